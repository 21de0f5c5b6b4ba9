// The positions of a material set walked one per class of the board's
// symmetries that keep the set's moves (board/material.h). The walk knows
// the game's geometry only, so a set that the database learns to answer
// needs nothing new here.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "board/material.h"
#include "board/position.h"

namespace triodex::api {

// Every placement of the set's men on distinct squares, pawns off the first
// and last ranks: the number of positions with one side to move.
std::int64_t placements(const Material& set);

// Calls `visit` with one position of each class of placements under the
// symmetries (side to move White; callers set it) and the number of distinct
// placements in its class, until it returns false. Classes come in a fixed
// order (by the squares of the men, White's then Black's, each side's
// highest first, a1 = 0 first); the
// position of a class is the first of its members in that order.
void for_each_class(const Material& set,
                    const std::function<bool(const Position&, int members)>& visit);

// The distinct placements of the class of `p` (a position of the set), in
// the same order; the side to move is kept.
std::vector<Position> class_members(const Material& set, const Position& p);

}  // namespace triodex::api
