// The statistics of any material set the database answers (one man a side,
// two against one, one against two, pawns or none), for one side to move,
// in the depth to win: the plies to the end of the game that the move
// lists, the status lines and the index of endings give. Positions are
// counted as the index counts them, one per class of the board's symmetries
// (the eight of a pawnless board, the a-h mirror with a pawn), with the
// placements on the board beside them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/classes.h"
#include "probe/probe.h"

namespace triodex::api {

struct DtwStats {
  Material set;
  int side = WHITE;
  // Classes, by the result for the side to move; and placements.
  std::int64_t positions = 0, wins = 0, draws = 0, losses = 0;
  std::int64_t placements = 0, placed_wins = 0, placed_draws = 0, placed_losses = 0;
  // Classes of wins and losses by their plies, 0 ... 255 (a win in 0 plies:
  // the side to move has no move).
  std::vector<std::int64_t> win_plies = std::vector<std::int64_t>(256),
                            loss_plies = std::vector<std::int64_t>(256);
  int max_win = 0, max_loss = 0;  // plies; 0 when there is none
  // The first classes of the longest wins and losses in the walk's order
  // (the positions the index names come first), and how many there are.
  static constexpr int LISTED = 50;
  std::vector<Position> longest_wins, longest_losses;
  std::int64_t longest_win_count = 0, longest_loss_count = 0;
};

// OUTSIDE when the database does not answer the set. Four-man sets come
// from the figures beside their tables (api/four_figures.h): the first
// longest positions in the table's order; DAMAGED when those figures are
// missing or damaged.
bool dtw_stats(const probe::Prober& prober, const Material& set, int side, DtwStats& stats,
               probe::Error& error);

// The JSON answer of /stats?measure=dtw: "unit": "plies", "counted":
// "classes", lengths as [plies, count] rows of classes.
std::string dtw_stats_json(const DtwStats& stats);

}  // namespace triodex::api
