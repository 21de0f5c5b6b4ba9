// The complete statistics of an ending of one White man against two Black
// men, for one side to move: one walk over the database's representatives
// that counts them by placement of the Black men, by square of the White man
// and by length, and keeps the lists of notable positions. The console
// writes them out as its complete analysis, the API as JSON; where each
// position's result comes from (a section in memory, the probe core) is the
// caller's.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "board/material.h"

namespace triodex {

// Result columns of the count tables: wins in 1, 2, 3+ moves (a win by
// immediate capture counts as 1), draws by capture and plain draws, losses in
// 1 (by immediate capture), 2, 3+; the total of every result code.
enum StatsColumn : int {
  C_WINS_1, C_WINS_2, C_WINS_3, C_DRAWS_1, C_DRAWS_2, C_LOSSES_1, C_LOSSES_2, C_LOSSES_3,
  C_TOTAL
};
inline constexpr int COLUMNS = 9;
using Counts = std::array<int, COLUMNS>;

// Lengths in moves: wins in 1..26 at 0..25, draws at 26, losses in 26..1 at
// 27..52.
inline constexpr int LENGTHS = 53;
inline constexpr int LENGTH_DRAWS = 26;

// Squares are coded row * 8 + column (a1 = 0).
struct Placement {
  int pass = 0;
  int m1_square = 0, m2_square = 0;
  Counts counts{};
  int max_win = 0, max_win_square = -1;  // longest win of 3+ moves, 0 if none
  int max_loss = 0, max_loss_square = -1;
};

// A representative: the first Black man as named, the second, the White man.
struct Item {
  int m1_square, m2_square, w_square;
};

// A list of notable positions: every qualifying position counted, the first
// `capacity` of them kept.
struct PositionList {
  int capacity = 0;
  int count = 0;
  std::vector<Item> stored;
};

struct EndingStats {
  // A section's set: one White man against two Black men, no pawns, the
  // Black men in the order given (which orders the walk and the lists).
  Material set;
  int side = 0;  // 0 White to move, 1 Black
  // Two for a bishop pair and bishop with knight: the Black men on squares of
  // unlike colours, then of like colours.
  int passes = 1;
  std::vector<Placement> placements;  // the rows with any position, walk order
  Counts pass_totals[2]{};
  Counts totals{};
  // By the class of the White man's square, named by its square in the
  // triangle a1-d1-d4, in the order a1 b1 c1 d1 b2 c2 d2 c3 d3 d4.
  std::array<int, 10> white_squares{};
  Counts by_white_square[10]{};
  int by_length[2][LENGTHS]{};
  int max_win = 0, max_loss = 0;
  PositionList draws, longest_wins, longest_losses;
  PositionList loss_wins;   // losses, wins with the opponent to move
  PositionList loss_draws;  // losses, draws with the opponent to move
  PositionList draw_wins;   // draws, wins with the opponent to move
};

// The result datums of a representative: with `side` to move and with the
// other side to move. False stops the walk.
using EndingData = std::function<bool(const Item& item, int& datum, int& otm_datum)>;

// The walk, rank 8 first: the first Black man over the slice squares a8, b8,
// c8, d8, b7, ..., the second and the White man over every square. False when
// `data` stopped it. `set` must be a section's (is_section).
bool ending_stats(const Material& set, int side, const EndingData& data, EndingStats& stats);

}  // namespace triodex
