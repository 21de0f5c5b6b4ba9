// The walk of an ending's complete statistics, fed by a source of results
// of our own: which representatives it visits, and that a source that fails
// stops it at once.
#include "database/ending_stats.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "board/address.h"
#include "board/types.h"
#include "database/datum.h"

namespace triodex {
namespace {

struct WalkCase {
  Material set;
  int representatives;
  int passes;
};

// Every representative once, three squares of its own each, the first Black
// man named on the ten squares of the slices; every one counted.
TEST(EndingWalk, VisitsEachRepresentativeOnce) {
  const WalkCase cases[] = {
      {{{{ROOK}, {KNIGHT, KING}}}, REPRESENTATIVES_TWO_TYPES, 1},
      {{{{ROOK}, {KING, KNIGHT}}}, REPRESENTATIVES_TWO_TYPES, 1},
      {{{{KING}, {QUEEN, QUEEN}}}, REPRESENTATIVES_ONE_TYPE, 1},
      {{{{KING}, {KNIGHT, BISHOP}}}, REPRESENTATIVES_TWO_TYPES, 2},
      {{{{QUEEN}, {BISHOP, BISHOP}}}, REPRESENTATIVES_ONE_TYPE, 2},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(material_name(c.set));
    std::set<std::tuple<int, int, int>> seen;
    int calls = 0;
    auto data = [&](const Item& item, int& datum, int& otm_datum) {
      ++calls;
      seen.insert({item.m1_square, item.m2_square, item.w_square});
      EXPECT_TRUE(item.m1_square != item.m2_square && item.m1_square != item.w_square &&
                  item.m2_square != item.w_square);
      const int r = code_row(item.m1_square), col = code_col(item.m1_square);
      EXPECT_TRUE(r >= 4 && col >= 7 - r && col <= 3) << item.m1_square;
      datum = DRAW, otm_datum = loss_in(2);
      return true;
    };
    EndingStats s;
    ASSERT_TRUE(ending_stats(c.set, 1, data, s));
    EXPECT_EQ(calls, c.representatives);
    EXPECT_EQ(static_cast<int>(seen.size()), c.representatives);
    EXPECT_EQ(s.passes, c.passes);
    EXPECT_EQ(s.totals[C_DRAWS_2], c.representatives);
    EXPECT_EQ(s.totals[C_TOTAL], c.representatives);
    EXPECT_EQ(s.pass_totals[0][C_TOTAL] + s.pass_totals[1][C_TOTAL], c.representatives);
    if (c.passes == 2) {
      EXPECT_GT(s.pass_totals[1][C_TOTAL], 0);
    }
    EXPECT_EQ(s.draws.count, c.representatives);
    EXPECT_EQ(static_cast<int>(s.draws.stored.size()), s.draws.capacity);
    EXPECT_EQ(s.draw_wins.count, c.representatives);  // the opponent loses in 2
    EXPECT_EQ(s.loss_draws.count + s.loss_wins.count, 0);
  }
}

// The walk ends at the first result the source cannot give, and says so.
TEST(EndingWalk, StopsAtTheFirstFailure) {
  for (int failing : {1, 2, 4097, REPRESENTATIVES_TWO_TYPES}) {
    int calls = 0;
    auto data = [&](const Item&, int& datum, int& otm_datum) {
      datum = otm_datum = DRAW;
      return ++calls < failing;
    };
    EndingStats s;
    EXPECT_FALSE(ending_stats({{{ROOK}, {KNIGHT, KING}}}, 0, data, s)) << failing;
    EXPECT_EQ(calls, failing);
  }
}

}  // namespace
}  // namespace triodex
