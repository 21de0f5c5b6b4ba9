/*
 * Answers for pawn positions by bringing them into the one arrangement the file stores, finding
 * the set's number there and indexing that set's values. The set number ties the layouts to the
 * tables, so both follow the order of the stored sets. Tables are filled on first use under a flag
 * of their own, and an error met then is kept with the table.
 */
#include "probe/pawn_tables.h"

#include <utility>

namespace triodex::probe {

PawnTables::PawnTables(const char (&format_name)[8]) : file_(format_name) {
  for (const Material::Key& set : stored_pawn_sets()) layouts_.emplace_back(set);
  tables_ = std::make_unique<Table[]>(layouts_.size());
}

PawnTables::~PawnTables() = default;

bool PawnTables::open(const std::string& path, std::string& error) {
  return file_.open(path, error);
}

bool PawnTables::value(const Position& p, int& value, std::string& error) const {
  struct Man {
    int type, colour, square;
  };
  Man men[3];
  int n = 0, count[2] = {0, 0};
  // The scan stops at three men, the size of the array; a fourth would be ignored rather than
  // overflow it.
  for (int sq = 0; sq < 64 && n < 3; ++sq)
    if (!p.squares[sq].empty()) {
      men[n++] = {p.squares[sq].type, p.squares[sq].colour, sq};
      ++count[p.squares[sq].colour];
    }
  int side = p.side;
  // The file holds one White man against one or two Black men, and against
  // one Black man only a White pawn.
  const bool man_against_pawn =
      n == 2 && (men[0].colour == WHITE ? men[0] : men[1]).type != PAWN_MAN;
  // A White rook on a1 against a Black pawn on e5 becomes a White pawn on e4 against a Black rook
  // on a8. The side to move is exchanged too, so the value still belongs to the player who moves.
  if (count[WHITE] > count[BLACK] || man_against_pawn) {
    for (int k = 0; k < n; ++k) {
      men[k].colour = opponent(men[k].colour);
      men[k].square = flipped_square(men[k].square);
    }
    side = opponent(side);
  }
  // The White man first, then the Black men, the higher type first.
  for (int a = 1; a < n; ++a)
    for (int b = a; b > 0; --b) {
      const Man &x = men[b - 1], &y = men[b];
      if (x.colour > y.colour || (x.colour == y.colour && x.type < y.type))
        std::swap(men[b - 1], men[b]);
    }
  const Material::Key set{men[0].type, men[1].type, n == 3 ? men[2].type : -1};
  const int k = PawnFile::stored(set);
  if (k < 0) {
    error = "no table for " + material_plus_name(set.material());
    return false;
  }
  Table& t = tables_[k];
  // The flag is per table, so threads asking for different sets do not wait for each other here.
  // Once it is set, values and error are only read.
  std::call_once(t.once, [&] { file_.read_set(set, t.values, t.error); });
  if (!t.error.empty()) {
    error = t.error;
    return false;
  }
  value = t.values[layouts_[k].place(side == WHITE, men[0].square, men[1].square,
                                     n == 3 ? men[2].square : 0)];
  return true;
}

}  // namespace triodex::probe
