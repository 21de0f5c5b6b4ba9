// The solver's move sets against the board itself: for every man, square and
// placing of the two other men (both on one square too: one man alone), the
// set must hold exactly the squares that calculate_moves marks, and its
// attack test must agree with attacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/board.h"
#include "generator/rules.h"

namespace triodex {
namespace {

using generator::MoveSets;

// The one is 64 bits wide before the shift because square codes run up to 63, and shifting a plain
// int that far is undefined.
std::uint64_t bit(int row, int col) { return std::uint64_t{1} << square_code(row, col); }

struct KnownCase {
  const char* what;
  int man, from, other1, other2;
  // The empty squares the man can reach. An occupied square is left out and ends the line: the
  // rook on a1 with men on a3 and c1 has a2 and b1 only.
  std::uint64_t quiet;
};

// A few sets worked out by hand: they pin the bit order and the blocking.
TEST(MoveSets, KnownPositions) {
  const int a1 = square_code(0, 0), a3 = square_code(2, 0), c1 = square_code(0, 2);
  const int b2 = square_code(1, 1), h8 = square_code(7, 7), d4 = square_code(3, 3);
  const KnownCase cases[] = {
      {"rook a1 boxed in by a3 and c1", ROOK, a1, a3, c1, bit(1, 0) | bit(0, 1)},
      {"bishop a1 stopped at once by b2", BISHOP, a1, b2, h8, 0},
      {"knight a1, b2 and h8 in no way", KNIGHT, a1, b2, h8, bit(2, 1) | bit(1, 2)},
      {"king a1 beside b2", KING, a1, b2, d4, bit(1, 0) | bit(0, 1)},
      {"queen h8, d4 on the long diagonal", QUEEN, h8, d4, a1,
       bit(6, 6) | bit(5, 5) | bit(4, 4) |                                      // diagonal to e5
           bit(7, 0) | bit(7, 1) | bit(7, 2) | bit(7, 3) | bit(7, 4) | bit(7, 5) | bit(7, 6) |
           bit(0, 7) | bit(1, 7) | bit(2, 7) | bit(3, 7) | bit(4, 7) | bit(5, 7) | bit(6, 7)},
  };
  for (const KnownCase& c : cases)
    EXPECT_EQ(MoveSets::quiet(c.man, c.from, c.other1, c.other2), c.quiet) << c.what;
  // The third argument is the square attacked and the fourth a man that may block, so their order
  // matters: from h8 the queen attacks d4 with a1 behind it, but not a1 with d4 between.
  EXPECT_TRUE(MoveSets::attacks(ROOK, a1, a3, c1));
  EXPECT_FALSE(MoveSets::attacks(BISHOP, a1, h8, b2)) << "b2 stands in the way";
  EXPECT_TRUE(MoveSets::attacks(QUEEN, h8, d4, a1));
  EXPECT_FALSE(MoveSets::attacks(QUEEN, h8, a1, d4)) << "d4 stands in the way";
}

TEST(MoveSets, AgreeWithTheBoardForEveryArrangement) {
  BoardState board;
  // Emptied once only; each arrangement below clears the three cells it filled, so the next starts
  // from an empty board.
  for (int sq = 0; sq < 64; ++sq) board.board[generator::cell_of(sq)] = EMPTY;
  long arrangements = 0;
  for (int man = 0; man < MAN_TYPES; ++man)
    for (int from = 0; from < 64; ++from)
      for (int o1 = 0; o1 < 64; ++o1)
        for (int o2 = 0; o2 < 64; ++o2) {
          // The two others may share a square, which stands for a single other man.
          if (o1 == from || o2 == from) continue;
          board.board[generator::cell_of(from)] = man;
          board.board[generator::cell_of(o1)] = KNIGHT;
          // With o1 equal to o2 the rook replaces the knight, leaving one man there. MoveSets is
          // given only the squares of these two, not their types.
          board.board[generator::cell_of(o2)] = ROOK;
          // Every nonzero target is collected below, so a mark left from the arrangement before
          // would count as a move.
          clear_target_board(board);
          calculate_moves(board, man, code_row(from), code_col(from), 1);
          std::uint64_t want = 0;
          for (int sq = 0; sq < 64; ++sq)
            if (board.target_board[generator::cell_of(sq)] != 0) want |= std::uint64_t{1} << sq;
          const std::string where = "man " + std::to_string(man) + " on " +
                                    std::to_string(from) + ", others on " + std::to_string(o1) +
                                    " and " + std::to_string(o2);
          ASSERT_EQ(MoveSets::quiet(man, from, o1, o2), want) << where;
          // With one other man, the overloads that take a single square must give the same answers
          // as the board.
          if (o1 == o2) {
            ASSERT_EQ(MoveSets::quiet(man, from, o1), want) << where;
            ASSERT_EQ(MoveSets::attacks(man, from, o1),
                      attacks(board, man, code_row(from), code_col(from), code_row(o1),
                              code_col(o1)))
                << where;
          } else {
            // Testing o1 as the target is enough, since the loops also reach the same two squares
            // swapped.
            ASSERT_EQ(MoveSets::attacks(man, from, o1, o2),
                      attacks(board, man, code_row(from), code_col(from), code_row(o1),
                              code_col(o1)))
                << where;
          }
          board.board[generator::cell_of(from)] = EMPTY;
          board.board[generator::cell_of(o1)] = EMPTY;
          board.board[generator::cell_of(o2)] = EMPTY;
          ++arrangements;
        }
  // Five men, 64 squares, and 63 squares for each other man, shared ones included: 1,270,080
  // arrangements, so a loop that skipped some would fail here.
  EXPECT_EQ(arrangements, 5L * 64 * 63 * 63);
}

}  // namespace
}  // namespace triodex
