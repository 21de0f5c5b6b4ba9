// The distance-to-zeroing file proved from successors. Moves come from the
// probe's rules; a zeroing move is valued by the result under the rule of the
// position it reaches, a quiet move by the file's value there. A win's or a
// loss's distance falls by one along its best quiet move down to a zeroing
// move of the right result, so the local check proves every distance; and as
// every result under the rule must be the depth to win's (no value of ours
// passes the rule), the draws are proved by the depth-to-win file.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "board/position.h"
#include "database/pawn_file.h"
#include "generator/dtz.h"
#include "generator/generator.h"
#include "generator/pawn_generator.h"

namespace triodex::generator {

namespace {

std::string in_directory(const std::string& directory, const char* name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

int men_type_at(const PlacedMan* men, int n, int square) {
  for (int k = 0; k < n; ++k)
    if (men[k].square == square) return men[k].type;
  return -1;
}

bool same_result(int dtz, int dtw) {
  if (dtz == DTZ_NO_MOVE || dtw == DTW_NO_MOVE) return dtz == dtw;
  return (dtz > 0) == (dtw > 0) && (dtz < 0) == (dtw < 0);
}

// The places [first, end) of one stored set. Empty when sound.
std::string check_places(const DtwTables& dtw, const DtwTables& dtz, const Material::Key& set,
                         int first, int end, long& positions) {
  const int id = DtwTables::id(set);
  const SetLayout& layout = dtz.layout(id);
  const std::vector<std::int8_t>& table = dtz.table(id);
  const std::vector<std::int8_t>& depth = dtw.table(id);
  const int n = set.men();
  // One board and one list of moves for every place: only the men's squares
  // are set and cleared again.
  Position pos;
  MoveList moves;
  for (int p = first; p < end; ++p) {
    const SetLayout::Squares s = layout.squares(p);
    const bool wtm = s.wtm;
    const int side = wtm ? WHITE : BLACK;
    auto fault = [&](const std::string& what) {
      return "set " + material_plus_name(set.material()) + ": " + placed_text(set, s) + " holds " +
             std::to_string(table[p]) + ", " + what;
    };
    if (s.w == s.b1 || (n == 3 && (s.w == s.b2 || s.b1 == s.b2))) {
      if (table[p] != 0)
        return "set " + material_plus_name(set.material()) + ": a value where no position is";
      continue;
    }
    if (n == 3 && set.b1 == set.b2 && s.b1 > s.b2) {
      const int twin = layout.place(wtm, s.w, s.b2, s.b1);
      if (table[p] != table[twin])
        return fault("the same with the Black men exchanged " + std::to_string(table[twin]));
      ++positions;
      continue;
    }
    const PlacedMan men[3] = {
        {set.w, WHITE, s.w}, {set.b1, BLACK, s.b1}, {set.b2, BLACK, s.b2}};
    for (int k = 0; k < n; ++k)
      pos.squares[men[k].square] = {static_cast<std::int8_t>(men[k].type),
                                    static_cast<std::int8_t>(men[k].colour)};
    pos.side = side;
    if (!legal_moves(pos, moves)) std::abort();  // three men at most: there is room
    for (int k = 0; k < n; ++k) pos.squares[men[k].square] = Piece{};
    int expected = moves.empty() ? DTZ_NO_MOVE : INT_MIN;
    bool beyond = false;
    for (const Move& m : moves) {
      int v;
      if (!m.capture && m.promotion < 0 && men_type_at(men, n, m.from) != PAWN_MAN) {
        // Most moves: a quiet move, its value at hand in the set's own table.
        const int to_w = m.from == s.w ? m.to : s.w, to_b1 = m.from == s.b1 ? m.to : s.b1,
                  to_b2 = n == 3 && m.from == s.b2 ? m.to : s.b2;
        v = dtz_of_quiet(table[layout.place(!wtm, to_w, to_b1, n == 3 ? to_b2 : 0)]);
        expected = expected == INT_MIN ? v : dtz_better(expected, v);
        continue;
      }
      PlacedMan after[3];
      int ep_square = -1;
      const int left = men_after(men, n, m, after, ep_square);
      v = dtz_of_zeroing(wdl_under_rule(dtw, dtz, after, left, 1 - side, ep_square, beyond));
      expected = expected == INT_MIN ? v : dtz_better(expected, v);
    }
    ++positions;
    if (beyond) return fault("a pawnless DTW over the rule among its moves");
    if (table[p] != expected) return fault("its moves give " + std::to_string(expected));
    if (!same_result(table[p], depth[p]))
      return fault("the depth to win " + std::to_string(depth[p]));
  }
  return "";
}

}  // namespace

std::string verify_dtz_file(const std::string& directory, int threads, long& positions) {
  positions = 0;
  DtwFile dtw_file;
  PawnFile pawn_file;
  PawnFile dtz_file(DTZ_FORMAT_NAME);
  std::string error;
  if (!dtw_file.open(in_directory(directory, dtw_filename), error)) return error;
  if (!pawn_file.open(in_directory(directory, pawn_filename), error)) return error;
  if (!dtz_file.open(in_directory(directory, dtz_filename), error)) return error;
  DtwTables dtw, dtz;
  if (error = load_tables(dtw_file, pawn_file, threads, dtw); !error.empty()) return error;
  const std::vector<Material::Key> stored = stored_pawn_sets();
  for (const Material::Key& set : stored)
    if (!dtz_file.read_set(set, dtz.table(DtwTables::id(set)), error)) return error;
  exchange_man_against_pawn(dtz);
  // Pieces of a few thousand places: the threads end together.
  constexpr int PIECE = 8192;
  struct Piece {
    Material::Key set;
    int first, end;
  };
  std::vector<Piece> pieces;
  for (const Material::Key& set : stored) {
    const int size = dtz.layout(DtwTables::id(set)).size();
    for (int first = 0; first < size; first += PIECE)
      pieces.push_back({set, first, std::min(size, first + PIECE)});
  }
  const int count = static_cast<int>(pieces.size());
  std::vector<std::string> errors(count);
  std::vector<long> checked(count, 0);
  run_in_order(
      count, threads,
      [&](int k) {
        const Piece& piece = pieces[k];
        errors[k] = check_places(dtw, dtz, piece.set, piece.first, piece.end, checked[k]);
      },
      [](int) {});
  for (int k = 0; k < count; ++k) {
    if (!errors[k].empty()) return in_directory(directory, dtz_filename) + ": " + errors[k];
    positions += checked[k];
  }
  return "";
}

}  // namespace triodex::generator
