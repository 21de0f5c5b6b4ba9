#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "support/fixture.h"

namespace triodex {
namespace {

using testing::make_position;

// The squares marked with `bits`, in reading order (a8 ... h1), as text.
std::string targets(const BoardState& b, int bits) {
  std::string text;
  for (int row = 7; row >= 0; --row)
    for (int col = 0; col < 8; ++col)
      if (b.target_board[board_square(row, col)] & bits) {
        if (!text.empty()) text += ' ';
        text += file_letter(col);
        text += rank_digit(row);
      }
  return text;
}

int count_targets(const BoardState& b, int bits) {
  int n = 0;
  for (int cell : b.target_board) n += (cell & bits) ? 1 : 0;
  return n;
}

struct MoveCase {
  const char* name;
  SectionPosition pos;
  int mover;  // 0 White man, 1 Black man 1, 2 Black man 2
  const char* expected;
};

TEST(CalculateMoves, TargetsOfOneMan) {
  const MoveCase cases[] = {
      // Six of the knight's jumps from a corner land on the border.
      {"knight a1", make_position(KNIGHT, "a1", KING, "h8", KING, "h6", 1), 0, "b3 c2"},
      // A man of either colour on a4 stops the rook and is not marked.
      {"rook a1 own", make_position(ROOK, "a1", KING, "a4", KING, "h8", 1), 0,
       "a3 a2 b1 c1 d1 e1 f1 g1 h1"},
      {"rook a1 black", make_position(KING, "h8", ROOK, "a1", KING, "a4", 0), 1,
       "a3 a2 b1 c1 d1 e1 f1 g1 h1"},
      // The increments +1, -9 and +11 from h4 land in border cells.
      {"king h4", make_position(KING, "h4", QUEEN, "a8", QUEEN, "a1", 1), 0, "g5 h5 g4 g3 h3"},
      // A bishop on h8 walled in by its own man on g7 has nothing.
      {"bishop h8", make_position(KING, "a1", BISHOP, "h8", KING, "g7", 0), 1, ""},
  };
  for (const auto& c : cases) {
    BoardState b;
    set_board(b, c.pos);
    clear_target_board(b);
    const SectionPosition& p = c.pos;
    if (c.mover == 0) calculate_moves(b, p.w_man, p.w_row, p.w_col, 1);
    if (c.mover == 1) calculate_moves(b, p.b1_man, p.b1_row, p.b1_col, 1);
    EXPECT_EQ(targets(b, 1), c.expected) << c.name;
  }
}

TEST(CalculateMoves, QueenInTheCentreAndSharedTargets) {
  BoardState b;
  // Black men on b1 and h2 lie off all the queen's lines: 27 targets.
  set_board(b, make_position(QUEEN, "d4", KING, "b1", KNIGHT, "h2", 1));
  clear_target_board(b);
  calculate_moves(b, QUEEN, 3, 3, 1);
  EXPECT_EQ(count_targets(b, 1), 27);

  // Two Black kings side by side: the squares both reach hold 3, those only
  // the second reaches hold 2.
  set_board(b, make_position(QUEEN, "h8", KING, "d4", KING, "e4", 0));
  clear_target_board(b);
  calculate_moves(b, KING, 3, 3, 1);
  calculate_moves(b, KING, 3, 4, 2);
  EXPECT_EQ(b.target_board[board_square(4, 3)], 3);  // d5
  EXPECT_EQ(b.target_board[board_square(4, 5)], 2);  // f5
  EXPECT_EQ(b.target_board[board_square(4, 2)], 1);  // c5
  EXPECT_EQ(b.target_board[board_square(3, 3)], 0);  // the king's own square
}

// A lone man summed over all 64 squares of an otherwise empty board: the
// classic totals 420 (king), 336 (knight), 560 (bishop), 896 (rook) and 1456
// (queen) check every increment table and the border at once.
TEST(CalculateMoves, EmptyBoardTotals) {
  const int expected[MAN_TYPES] = {420, 336, 560, 896, 1456};
  for (int man = 0; man < MAN_TYPES; ++man) {
    int total = 0;
    for (int sq = 0; sq < 64; ++sq) {
      BoardState b;
      for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) b.board[board_square(row, col)] = EMPTY;
      b.board[board_square(sq / 8, sq % 8)] = man;
      clear_target_board(b);
      calculate_moves(b, man, sq / 8, sq % 8, 1);
      total += count_targets(b, 1);
      // A capture test sees the same squares as the quiet moves.
      for (int to = 0; to < 64; ++to) {
        if (to == sq) continue;
        ASSERT_EQ(attacks(b, man, sq / 8, sq % 8, to / 8, to % 8),
                  b.target_board[board_square(to / 8, to % 8)] != 0);
      }
    }
    EXPECT_EQ(total, expected[man]) << man_letter(man);
  }
}

TEST(Attacks, StopsAtTheFirstMan) {
  BoardState b;
  set_board(b, make_position(ROOK, "a1", KING, "a4", KING, "a8", 1));
  EXPECT_TRUE(attacks(b, ROOK, 0, 0, 3, 0));
  EXPECT_FALSE(attacks(b, ROOK, 0, 0, 7, 0));  // behind the king on a4
  EXPECT_TRUE(attacks(b, KING, 3, 0, 2, 1));
  EXPECT_FALSE(attacks(b, KNIGHT, 0, 0, 1, 1));
}

TEST(SetPosition, BlackMenInTheOrderNamed) {
  char text[14];
  // Typed Bd2 Kd5 Rd7: the rook is Black man 1, named second.
  SectionPosition p = make_position(BISHOP, "d2", ROOK, "d7", KING, "d5", 0, 1);
  set_position(text, p, p.b1_row, p.b1_col, p.b2_row, p.b2_col, p.w_row, p.w_col);
  EXPECT_STREQ(text, "Bd2 v Kd5/Rd7");
  p.order_of_b_men = 0;
  set_position(text, p, p.b1_row, p.b1_col, p.b2_row, p.b2_col, p.w_row, p.w_col);
  EXPECT_STREQ(text, "Bd2 v Rd7/Kd5");
}

}  // namespace
}  // namespace triodex
