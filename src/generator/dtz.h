// Distance to zeroing under the fifty-move rule for every set with pawns, by
// retrograde analysis (values as database/dtz_file.h defines them). Zeroing
// moves (captures, pawn moves, promotions) are valued by the result under the
// rule of the position they reach: a set with fewer men or pawns, or the same
// set with its pawns further on. So a set is solved in groups of positions by
// how far its pawns have come, the furthest first; inside a group only the
// quiet moves of the other men stay, and they are resolved ply by ply.
// Pawnless positions take their result from the depth to win: no pawnless
// DTW of ours passes 100 plies, so the rule changes none of them (checked).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/position.h"
#include "database/dtz_file.h"
#include "generator/pawn_solver.h"
#include "output/output.h"

namespace triodex::generator {

struct DtzSummary {
  Material::Key set;
  // Over the positions of the table (one of each mirror pair, one order of
  // two Black men of one type), by side to move, White first.
  long wins[2] = {}, cursed_wins[2] = {}, draws[2] = {}, blessed_losses[2] = {}, losses[2] = {},
       without_moves[2] = {};
  int longest_win = 0, longest_loss = 0;  // plies, over both sides to move
  std::string longest_win_at, longest_loss_at;
  std::string error;  // a value that does not fit the byte, or a DTW beyond the rule
};

// The result under the rule for the side to move of a position of one to
// three men, the game over included, from `dtz` where a pawn stands and from
// `dtw` elsewhere; `ep_square` (or -1) as in capture_value. `beyond` is set
// when a pawnless DTW is over 100 plies, where the rule could change it.
Wdl wdl_under_rule(const DtwTables& dtw, const DtwTables& dtz, const PlacedMan* men, int n,
                   int side, int ep_square, bool& beyond);

// Solves one set with pawns into its table of `dtz`; the sets its zeroing
// moves lead into must be there, the set's depth to win in `dtw`.
DtzSummary solve_dtz_set(const DtwTables& dtw, DtwTables& dtz, const Material::Key& set);

// Every set with pawns, on `threads` threads, fewer men and fewer pawns
// first; the summaries in all_sets() order.
std::vector<DtzSummary> solve_dtz_sets(const DtwTables& dtw, DtwTables& dtz, int threads);

// The bytes of the distance-to-zeroing file.
std::string dtz_file_bytes(const DtwTables& dtz);

// Per kind of set and overall: the counts by result under the rule and the
// longest DTZ with positions.
void print_dtz_summary(const std::vector<DtzSummary>& summaries, Output& out);

// Reads the distance-to-zeroing file of `directory` (with the depth-to-win and
// pawn files) and proves every value from its moves: moves by the probe's
// rules, a zeroing move by the result under the rule it reaches, a quiet move
// by the file's own value after it; and every result under the rule the same
// as the depth to win's. Empty when sound, else the first fault.
std::string verify_dtz_file(const std::string& directory, int threads, long& positions);

}  // namespace triodex::generator
