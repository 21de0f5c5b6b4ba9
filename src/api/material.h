// Material sets (the men of each side, such as a rook against two knights)
// and their positions, walked one per class of the board's symmetries. The
// walk knows the game's geometry only: which symmetries keep the moves (all
// eight without pawns, the a-h mirror with them) and where pawns may stand.
// It works for any set of up to three men, so a set that the database learns
// to answer needs nothing new here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/position.h"

namespace triodex::api {

// Types 0..5 of probe::piece_letters ("KNBRQP") for each side, each side's in
// the order of that text from its end (P, Q, R, B, N, K), as the board page
// names endings: "RvNN", "BvRK".
struct MaterialSet {
  std::vector<int> white, black;
  friend bool operator==(const MaterialSet&, const MaterialSet&) = default;
};

std::string set_name(const MaterialSet& set);
// "RvNN", "KvQ", "BvKR" (each side's men in any order); one or two men a
// side, three at most together. False and `error` otherwise.
bool parse_set(std::string_view text, MaterialSet& set, std::string& error);
bool has_pawns(const MaterialSet& set);
int men_of(const MaterialSet& set);

// Every placement of the set's men on distinct squares, pawns off the first
// and last ranks: the number of positions with one side to move.
std::int64_t placements(const MaterialSet& set);

// Calls `visit` with one position of each class of placements under the
// symmetries (side to move White; callers set it) and the number of distinct
// placements in its class, until it returns false. Classes come in a fixed
// order (by the squares of the men in the set's order, a1 = 0 first); the
// position of a class is the first of its members in that order.
void for_each_class(const MaterialSet& set,
                    const std::function<bool(const probe::Position&, int members)>& visit);

// The distinct placements of the class of `p` (a position of the set), in
// the same order; the side to move is kept.
std::vector<probe::Position> class_members(const MaterialSet& set, const probe::Position& p);

}  // namespace triodex::api
