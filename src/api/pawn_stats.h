// The statistics of a material set, for one side to move, from the probe
// core: every position of the set counted once (no symmetry stands for
// another, as the console's walk has none for pawns), by result and by
// length in plies, with the longest wins and losses. For the sets with a
// pawn, and the others outside the console's sections (one man a side, two
// against one): they have no datum, so lengths are the depth to win.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/material.h"
#include "probe/probe.h"

namespace triodex::api {

// The positions of a set: every man on every square where he may stand (a
// pawn on ranks 2 to 7), no two on one square, men of one type and colour
// interchangeable, no en passant square. The first man given is the outer
// loop, each over a1, b1, ..., h8.
long pawn_set_positions(const Material& set);

struct PawnStats {
  Material set;
  int side = WHITE;
  long positions = 0;               // wins + draws + losses
  long wins = 0, draws = 0, losses = 0;
  long no_moves = 0;                // wins in 0 plies: the side to move has no move
  // Wins and losses by length in plies, 0 ... 127 (a win in 0 plies is a side
  // without a move).
  std::vector<long> win_lengths = std::vector<long>(128), loss_lengths = std::vector<long>(128);
  int max_win = 0, max_loss = 0;    // plies; 0 when there is none
  // The first positions of the longest wins and losses, in the walk's order,
  // as FENs, and how many there are in all.
  static constexpr int LISTED = 50;
  std::vector<std::string> longest_wins, longest_losses;
  long longest_win_count = 0, longest_loss_count = 0;
};

bool pawn_stats(const probe::Prober& prober, const Material& set, int side, PawnStats& stats,
                probe::Error& error);

// The JSON answer: "unit": "plies" tells it from the console's statistics of
// pawnless endings, which count moves.
std::string pawn_stats_json(const PawnStats& stats);

}  // namespace triodex::api
