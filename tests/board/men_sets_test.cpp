#include "board/men_sets.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace triodex {
namespace {

// Square by square, as the sets are defined.
MenSets plainly(const Position& p) {
  MenSets sets;
  for (int sq = 0; sq < 64; ++sq) {
    if (p.squares[sq].empty()) continue;
    sets.occupied |= std::uint64_t{1} << sq;
    if (p.squares[sq].colour == BLACK) sets.black |= std::uint64_t{1} << sq;
  }
  return sets;
}

Position board(const std::vector<std::pair<int, Piece>>& men) {
  Position p;
  for (const auto& [square, piece] : men) p.squares[square] = piece;
  return p;
}

// Both ways of reading the board, on the edges of their words and vectors
// (squares 0, 3, 4, 7, 8, 15, 16, 63), every type of either colour, a full
// board, and random boards.
TEST(MenSets, EveryWayReadsTheBoardAsItStands) {
  std::vector<Position> boards = {
      Position{},
      board({{0, {KING, WHITE}}, {63, {QUEEN, BLACK}}}),
      board({{3, {PAWN_MAN, BLACK}},
             {4, {PAWN_MAN, WHITE}},
             {7, {KNIGHT, BLACK}},
             {8, {BISHOP, WHITE}}}),
      board(
          {{15, {ROOK, BLACK}}, {16, {KING, BLACK}}, {31, {QUEEN, WHITE}}, {32, {KNIGHT, WHITE}}}),
  };
  Position full;
  for (int sq = 0; sq < 64; ++sq)
    full.squares[sq] = {static_cast<std::int8_t>(sq % ALL_MAN_TYPES),
                        static_cast<std::int8_t>(sq / 3 % 2)};
  boards.push_back(full);
  std::mt19937 rng(11);
  for (int n = 0; n < 2000; ++n) {
    Position p;
    const int men = static_cast<int>(rng() % 12);
    for (int k = 0; k < men; ++k)
      p.squares[rng() % 64] = {static_cast<std::int8_t>(rng() % ALL_MAN_TYPES),
                               static_cast<std::int8_t>(rng() % 2)};
    boards.push_back(p);
  }
  for (const Position& p : boards) {
    const MenSets expected = plainly(p);
    EXPECT_EQ(men_sets_by_words(p), expected);
#if defined(__SSE2__)
    EXPECT_EQ(men_sets_by_vectors(p), expected);
#endif
    EXPECT_EQ(men_sets(p), expected);
  }
  EXPECT_EQ(men_sets(full).occupied, ~std::uint64_t{0});
}

}  // namespace
}  // namespace triodex
