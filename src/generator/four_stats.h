// The figures of a four-man set from its solved table (database/
// four_stats_file.h), made by the generator right after the set is solved,
// and the longest capture- and pawn-move-free stretch of its optimal lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/four_index.h"
#include "database/four_stats_file.h"

namespace triodex::generator {

// The figures of a set whose values, White to move then Black, are `table`
// (filler places ignored). The samples are drawn by a generator seeded from
// the set's name: the same figures on every run. `weights`, when given,
// holds for each place the placements it stands for (0 for filler, else the
// board's symmetries over those that fix the position), as a solver that
// has decoded every place knows them; without it each place is decoded
// here, most of the walk's cost.
FourStats four_set_stats(const four::FourIndex& index, const std::vector<std::uint8_t>& table,
                         const std::vector<std::uint8_t>* weights = nullptr);

// Where two sets of figures of one set differ first ("White to move: the
// classes of 12 plies"), or empty when they agree.
std::string four_stats_difference(const FourStats& a, const FourStats& b);

// The longest run of moves that are neither captures nor pawn moves on a
// line of optimal play by the depth to win (the winner shortest, the loser
// longest: each move to a position one ply nearer the end), over every
// position of the set, with the position it starts from. Draws have no
// such line. A run stays in its set: only captures and pawn moves leave it.
struct QuietStretch {
  int plies = 0;
  int side = 0;
  int squares[four::MEN] = {};  // in the set's order
  int value = 0;                // the start's value code
};
QuietStretch four_quiet_stretch(const four::FourIndex& index, const std::vector<std::uint8_t>& table);

}  // namespace triodex::generator
