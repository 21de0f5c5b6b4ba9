// The pawn file proved from successors. It trusts nothing of the pawn solver
// but the tables' layout: moves come from the probe's rules (legal_moves,
// play), every value is checked against the values its moves reach as read
// from the files, and since a win's or a loss's length falls by one along its
// best move down to the end of the game, this local check proves the whole
// file (a draw has a drawing move and no winning one).
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "board/position.h"
#include "database/format.h"
#include "database/pawn_file.h"
#include "generator/generator.h"
#include "generator/pawn_generator.h"

namespace triodex::generator {

namespace {

std::string in_directory(const std::string& directory, const char* name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The value for the side to move after `m` in `p`, whose men are `men` of the
// set laid out by `layout` with the table `same`: looked up, or after a
// double step that allows en passant, the best of the captures that are then
// the only moves (and none of which stays in the set).
int reached(const DtwTables& tables, const SetLayout& layout, const std::vector<std::int8_t>* same,
            const Position& p, const PlacedMan* men, int n, const Move& m) {
  // A rook or a queen may move two ranks too: the distance is asked first,
  // the board only then.
  if (std::abs(m.to - m.from) == 16 && p.squares[m.from].type == PAWN_MAN) {
    const Position q = play(p, m);
    MoveList moves;
    if (!legal_moves(q, moves)) std::abort();  // one man to move: there is room
    if (std::any_of(moves.begin(), moves.end(),
                    [](const Move& r) { return r.en_passant; })) {
      PlacedMan moved[3];
      std::copy(men, men + n, moved);
      for (int k = 0; k < n; ++k)
        if (moved[k].square == m.from) moved[k].square = m.to;
      int best = 0;
      for (int i = 0; i < moves.size(); ++i) {
        const int v = dtw_of_move(reached(tables, layout, nullptr, q, moved, n, moves[i]));
        best = i == 0 ? v : dtw_better(best, v);
      }
      return best;
    }
  }
  if (!m.capture && m.promotion < 0) {
    // The same set, the men in their places: the table at hand.
    int sq[3] = {men[0].square, men[1].square, n == 3 ? men[2].square : 0};
    for (int k = 0; k < n; ++k)
      if (sq[k] == m.from) sq[k] = m.to;
    return (*same)[layout.place(p.side != WHITE, sq[0], sq[1], sq[2])];
  }
  // The men after the move, from the move alone: no board to scan. The
  // table's value does not depend on an en passant square.
  PlacedMan after[3];
  int ep_square;
  const int left = men_after(men, n, m, after, ep_square);
  return tables.value(after, left, 1 - p.side);
}

// A move's value for the side that makes it and dtw_rank of that value in
// one number, the rank first: the largest over the moves is the best move by
// dtw_better's ranking, whose ranks differ for different values.
constexpr int move_key(int value) { return (dtw_rank(value) + 2048) * 1024 + value + 512; }
constexpr int key_value(int key) { return key % 1024 - 512; }
static_assert(key_value(move_key(DTW_NO_MOVE)) == DTW_NO_MOVE && key_value(move_key(129)) == 129);
static_assert(move_key(dtw_better(2, 4)) > move_key(4) && move_key(0) > move_key(-3));

// move_key(dtw_of_move(after)) for each value `after` a table holds: the
// inner loop looks it up.
constexpr std::array<int, 256> key_after = [] {
  std::array<int, 256> keys{};
  for (int after = -128; after < 128; ++after) keys[after + 128] = move_key(dtw_of_move(after));
  return keys;
}();

// The squares a man of `type` may stand on, in the order of the layout.
struct SquareRange {
  int first, end;
};
constexpr SquareRange squares_of(int type) {
  return type == PAWN_MAN ? SquareRange{8, 56} : SquareRange{0, 64};
}

// Every position of one stored set with `wtm` and the White man on `w`, a
// square of files a-d: one run of the table's places, with the Black men's
// squares counted off in loops rather than worked out from each place, and
// one board on which only the Black men move. Of two Black men of one type,
// one order is checked against its moves and the other against the first.
// Empty when sound.
std::string check_white_square(const DtwTables& tables, const Material::Key& set, bool wtm, int w,
                               long& positions) {
  const int id = DtwTables::id(set);
  const SetLayout& layout = tables.layout(id);
  const std::vector<std::int8_t>& table = tables.table(id);
  const int n = set.men();
  const SquareRange b1_squares = squares_of(set.b1);
  const SquareRange b2_squares = n == 3 ? squares_of(set.b2) : SquareRange{0, 1};
  auto fault = [&](int b1, int b2, const std::string& what) {
    return "set " + material_plus_name(set.material()) + ": " +
           placed_text(set, {wtm, w, b1, n == 3 ? b2 : -1}) + " holds " + what;
  };
  auto piece = [](int type, int colour) {
    return Piece{static_cast<std::int8_t>(type), static_cast<std::int8_t>(colour)};
  };
  Position pos;
  pos.side = wtm ? WHITE : BLACK;
  pos.squares[w] = piece(set.w, WHITE);
  MoveList moves;
  for (int b1 = b1_squares.first; b1 < b1_squares.end; ++b1) {
    int p = layout.place(wtm, w, b1, b2_squares.first);
    if (b1 != w) pos.squares[b1] = piece(set.b1, BLACK);
    for (int b2 = b2_squares.first; b2 < b2_squares.end; ++b2, ++p) {
      if (w == b1 || (n == 3 && (w == b2 || b1 == b2))) {
        if (table[p] != 0)
          return "set " + material_plus_name(set.material()) + ": a value where no position is";
        continue;
      }
      if (n == 3 && set.b2 == set.b1 && b1 > b2) {
        // The same position as with the two Black men exchanged, checked there.
        const int twin = layout.place(wtm, w, b2, b1);
        if (table[p] != table[twin])
          return fault(b1, b2,
                       std::to_string(table[p]) + ", the same with the Black men exchanged " +
                           std::to_string(table[twin]));
        ++positions;
        continue;
      }
      const PlacedMan men[3] = {
          {set.w, WHITE, w}, {set.b1, BLACK, b1}, {set.b2, BLACK, b2}};
      if (n == 3) pos.squares[b2] = piece(set.b2, BLACK);
      if (!legal_moves(pos, moves)) std::abort();  // three men at most: there is room
      int best = -1;
      for (const Move& m : moves) {
        int key;
        if (!m.capture && m.promotion < 0 &&
            !(std::abs(m.to - m.from) == 16 && pos.squares[m.from].type == PAWN_MAN)) {
          // Most moves: a quiet move that stays in the set and allows no
          // capture en passant, its value at hand in the set's own table.
          const int to_w = m.from == w ? m.to : w, to_b1 = m.from == b1 ? m.to : b1,
                    to_b2 = m.from == b2 ? m.to : b2;
          key = key_after[table[layout.place(!wtm, to_w, to_b1, to_b2)] + 128];
        } else {
          key = move_key(dtw_of_move(reached(tables, layout, &table, pos, men, n, m)));
        }
        best = std::max(best, key);
      }
      const int expected = moves.empty() ? DTW_NO_MOVE : key_value(best);
      if (n == 3) pos.squares[b2] = Piece{};
      ++positions;
      if (table[p] != expected)
        return fault(b1, b2,
                     std::to_string(table[p]) + ", its moves give " + std::to_string(expected));
    }
    if (b1 != w) pos.squares[b1] = Piece{};
  }
  return "";
}

}  // namespace

std::string load_tables(const DtwFile& dtw, const PawnFile& pawns, int threads, DtwTables& tables) {
  constexpr int SECTION_COUNT = MAN_TYPES * SECTIONS;
  std::vector<std::int8_t> sections[SECTION_COUNT][2];
  const std::vector<Material::Key> stored = stored_pawn_sets();
  const int stored_count = static_cast<int>(stored.size());
  std::vector<std::string> errors(SECTION_COUNT + stored_count);
  run_in_order(
      SECTION_COUNT + stored_count, threads,
      [&](int k) {
        if (k >= SECTION_COUNT) {
          const Material::Key& set = stored[k - SECTION_COUNT];
          pawns.read_set(set, tables.table(DtwTables::id(set)), errors[k]);
          return;
        }
        const SectionMen men = section_men(k % SECTIONS + 1);
        dtw.read_section(k / SECTIONS, men.b1_man, men.b2_man, sections[k][0], sections[k][1],
                         errors[k]);
      },
      [](int) {});
  for (const std::string& error : errors)
    if (!error.empty()) return error;
  DtwSource source;
  source.two_man = [&](int w_man, int b_man, bool wtm, int w_sq, int b_sq) {
    return dtw.two_man(w_man, b_man, wtm, w_sq, b_sq);
  };
  source.section = [&](int k, bool wtm) { return sections[k][wtm ? 0 : 1].data(); };
  take_pawnless(tables, source, threads);
  exchange_man_against_pawn(tables);
  return "";
}

std::string verify_pawn_file(const std::string& directory, int threads, long& positions) {
  positions = 0;
  DtwFile dtw;
  PawnFile pawns;
  std::string error;
  if (!dtw.open(in_directory(directory, dtw_filename), error)) return error;
  if (!pawns.open(in_directory(directory, pawn_filename), error)) return error;
  DtwTables tables;
  if (error = load_tables(dtw, pawns, threads, tables); !error.empty()) return error;

  // A piece of work for each side to move and square of the White man, a few
  // thousand positions: the threads end together.
  struct Piece {
    Material::Key set;
    bool wtm;
    int w;
    std::string error;
    long positions = 0;
  };
  std::vector<Piece> pieces;
  for (const Material::Key& set : stored_pawn_sets()) {
    const SquareRange w_squares = squares_of(set.w);
    for (bool wtm : {true, false})
      for (int w = w_squares.first; w < w_squares.end; ++w)
        if (code_col(w) < 4) pieces.push_back({set, wtm, w, "", 0});
  }
  const int count = static_cast<int>(pieces.size());
  // Pieces are taken in order and every piece taken is finished; after a
  // fault none is taken, so the first fault in order is still found.
  std::atomic<int> next{0};
  std::atomic<bool> faulty{false};
  auto worker = [&] {
    while (!faulty) {
      const int k = next++;
      if (k >= count) break;
      Piece& piece = pieces[k];
      // Counted on the thread's own stack: the pieces lie side by side, and
      // a count in one would share a cache line with its neighbours'.
      long checked = 0;
      piece.error = check_white_square(tables, piece.set, piece.wtm, piece.w, checked);
      piece.positions = checked;
      if (!piece.error.empty()) faulty = true;
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < std::max(threads, 1); ++t) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  for (const Piece& piece : pieces) {
    if (!piece.error.empty()) return in_directory(directory, pawn_filename) + ": " + piece.error;
    positions += piece.positions;
  }
  return "";
}

}  // namespace triodex::generator
