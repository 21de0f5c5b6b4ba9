// The "?" queries of the console as 8x8 grids of results, from the probe
// core: the White man over every square for fixed Black men (both sides to
// move), or, for a fixed White man, a grid over the second Black man's
// squares for every square of the first. Any men, pawns included: a pawn
// that moves over the board stands only on ranks 2 to 7.
#pragma once

#include <string>
#include <string_view>

#include "probe/probe.h"

namespace triodex::api {

// One man as given: its type and square, or a type alone (square -1).
struct QueryMan {
  int type = 0;
  int square = -1;
};

struct BoardQuery {
  QueryMan white;
  QueryMan black[2];  // in the order given
  int side = WHITE;  // for the Black men's boards
  // True for the White man over every square ("R" against "Nd5,Ne5"); false
  // for the Black men's boards ("Rh1" against "N,N").
  bool white_map = true;
};

// `white` "R" or "Rh1", `black` "Nd5,Ne5" or "N,N" (men K, N, B, R, Q, P),
// `side` "w", "b" or empty. False and `error` for anything else, two men on
// one square, or a pawn given on the first or last rank.
bool parse_board_query(std::string_view white, std::string_view black, std::string_view side,
                       BoardQuery& query, std::string& error);

// The JSON answer. Grids list rank 8 first, each rank from file a; a cell is
// null where a man of the query stands or where the moving man is a pawn on
// the first or last rank, else {"category", "dtw", "dtc", "value"} for the
// side to move, `value` being the console's number (+n wins in n moves, 0
// draws, -n loses in n). With a pawn among the men `dtc` and `value` are
// null: those positions have no capture distance and no console number.
bool board_query_json(const probe::Prober& prober, const BoardQuery& query, std::string& json,
                      probe::Error& error);

}  // namespace triodex::api
