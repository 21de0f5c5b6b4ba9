// The arithmetic of depth to win and the order of moves.
#include "board/rules.h"

#include <gtest/gtest.h>


namespace triodex {
namespace {

TEST(Rules, TheValueOfAMoveIsOnePlyMoreForTheOtherSide) {
  struct Case {
    int after, move;
  };
  const Case cases[] = {
      {DTW_NO_MOVE, -1},  // takes the last man or leaves no move: the opponent has won
      {1, -2},  {7, -8},  {-1, 2}, {-6, 7}, {0, 0}, {126, -127}, {-127, 128},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dtw_of_move(c.after), c.move) << c.after;
    EXPECT_EQ(dtw_plies(c.move), dtw_plies(c.after) + (c.after == 0 ? 0 : 1)) << c.after;
  }
  EXPECT_EQ(dtw_outcome(DTW_NO_MOVE), Rules::side_without_moves);
  EXPECT_EQ(dtw_outcome(DTW_TAKES_LAST_MAN), capturer_of_last_man);
}

TEST(Rules, TheBetterOfTwoValues) {
  struct Case {
    int a, b, better;
  };
  const Case cases[] = {
      {2, 4, 2},   {4, 2, 2},    {1, 0, 1},     {0, -3, 0},  {-3, 0, 0}, {-3, -7, -7},
      {-7, -3, -7}, {-1, 9, 9},  {5, 5, 5},     {DTW_NO_MOVE, 1, DTW_NO_MOVE},
  };
  for (const Case& c : cases) EXPECT_EQ(dtw_better(c.a, c.b), c.better) << c.a << " " << c.b;
}

}  // namespace
}  // namespace triodex
