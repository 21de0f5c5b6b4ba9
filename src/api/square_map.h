// The map of one man: the position of a FEN with that man moved over every
// square and the other men where they stand, for both sides to move. It
// works for every position the database answers (one man a side, two
// against one, one against two, pawns or none), where the console's "?"
// queries know one White man against two Black men only.
#pragma once

#include <string>
#include <string_view>

#include "probe/probe.h"

namespace triodex::api {

struct SquareMap {
  Position position;  // as read, its side to move kept
  int square = 0;            // the man that moves, a1 = 0
};

// `fen` a position the database may answer (up to `max_men` men, pawns
// allowed: 4 where the database holds four-man sets), `square` such as
// "e5", where a man of it stands. False and `error` otherwise.
bool parse_square_map(std::string_view fen, std::string_view square, SquareMap& map,
                      std::string& error, int max_men = 3);

// {"fen", "square", "man", "white_to_move", "black_to_move"}: grids of rank
// 8 first, each rank from file a; a cell is null where another man stands or
// where the man is a pawn on the first or last rank, else {"category",
// "dtw", "dtc"} for the side to move (dtc null with a pawn on the board).
// The man's own square holds the position itself.
bool square_map_json(const probe::Prober& prober, const SquareMap& map, std::string& json,
                     probe::Error& error);

}  // namespace triodex::api
