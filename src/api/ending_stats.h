// The complete statistics of an ending of one White man against two Black
// men, for one side to move, computed from the probe core: the same walk over
// the database's representatives, the same counts and lists as the console's
// complete analysis of that ending, as plain data and as JSON.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "board/material.h"
#include "probe/probe.h"

namespace triodex::api {

// Result columns of the count tables: wins in 1, 2, 3+ moves (a win by
// immediate capture counts as 1), draws by capture and plain draws, losses in
// 1 (by immediate capture), 2, 3+; the total.
inline constexpr int COLUMNS = 9;
using Counts = std::array<int, COLUMNS>;
inline constexpr const char* column_names[COLUMNS] = {
    "wins_1", "wins_2", "wins_3_plus", "draws_1", "draws_2_plus",
    "losses_1", "losses_2", "losses_3_plus", "total"};

// Lengths in moves: wins in 1..26 at 0..25, draws at 26, losses in 26..1 at
// 27..52.
inline constexpr int LENGTHS = 53;

// Squares are coded row * 8 + column (a1 = 0).
struct Placement {
  int pass = 0;
  int m1_square = 0, m2_square = 0;
  Counts counts{};
  int max_win = 0, max_win_square = -1;  // longest win of 3+ moves, 0 if none
  int max_loss = 0, max_loss_square = -1;
};

struct Item {
  int m1_square, m2_square, w_square;
};

struct PositionList {
  int capacity = 0;
  int count = 0;             // every qualifying position
  std::vector<Item> stored;  // the first `capacity` of them
};

struct EndingStats {
  // A section's set: one White man against two Black men, no pawns, the
  // Black men in the order given (which orders the walk and the lists, as
  // in the console).
  Material set;
  int side = probe::WHITE;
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

// False and `error` when the probe core cannot answer; `set` must be a
// section's (is_section).
bool ending_stats(const probe::Prober& prober, const Material& set, int side,
                  EndingStats& stats, probe::Error& error);

// The position of an item with `side` to move, for FEN.
probe::Position item_position(const Material& set, const Item& item, int side);

std::string stats_json(const EndingStats& stats);

}  // namespace triodex::api
