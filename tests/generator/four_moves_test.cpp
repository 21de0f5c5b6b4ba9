#include "generator/four_moves.h"

#include <gtest/gtest.h>

#include <random>

namespace triodex::generator::four_moves {
namespace {

// Whether `side` has a capture among the men, as the solvers' first look
// finds it (en passant aside).
bool has_capture(const Man* men, int side) {
  for (int a = 0; a < MEN; ++a)
    for (int b = 0; b < MEN; ++b)
      if (men[a].colour == side && men[b].colour != side && takes(men, a, b)) return true;
  return false;
}

// For random placements of each set, each man and every empty square he
// could stand on instead: the square is in capture_squares() exactly when
// his side would then have a capture. The sets hold every kind of man on
// either side, pawns beside and in front of the others, and sliders whose
// lines the moved man may open or close.
TEST(FourMoves, CaptureSquaresAreWhereTheSideWouldHaveACapture) {
  const char* const sets[] = {"KQRvB", "KBNvK", "BNvQR", "QQvRR", "KRPvK", "QNvQP",
                              "BPvRP", "PPvPP", "KQvPP", "PPPvK", "RBPvN", "QPvBP"};
  std::mt19937 random(24);
  for (const char* name : sets) {
    bool exchanged;
    const int id = four::find_four_set(name, exchanged);
    ASSERT_GE(id, 0) << name;
    const four::FourSet& set = four::four_sets()[id];
    int checked = 0, captures = 0;
    for (int n = 0; n < 400; ++n) {
      Man men[MEN];
      std::uint64_t used = 0;
      for (int k = 0; k < MEN; ++k) {
        int sq;
        do {
          sq = static_cast<int>(random() % 64);
        } while ((used >> sq & 1) || (set.type[k] == PAWN_MAN && (sq < 8 || sq >= 56)));
        used |= std::uint64_t{1} << sq;
        men[k] = {set.type[k], set.colour[k], sq};
      }
      for (int i = 0; i < MEN; ++i) {
        const int side = men[i].colour;
        const std::uint64_t found = capture_squares(men, side, i);
        for (int f = 0; f < 64; ++f) {
          if (used >> f & 1) continue;
          if (men[i].type == PAWN_MAN && (f < 8 || f >= 56)) continue;
          Man moved[MEN] = {men[0], men[1], men[2], men[3]};
          moved[i].square = f;
          const bool capture = has_capture(moved, side);
          ASSERT_EQ((found >> f & 1) != 0, capture)
              << name << ": man " << i << " from " << men[i].square << " to " << f << ", men on "
              << men[0].square << " " << men[1].square << " " << men[2].square << " " << men[3].square;
          ++checked;
          captures += capture;
        }
      }
    }
    // Both answers met often in every set.
    EXPECT_GT(captures, checked / 20) << name;
    EXPECT_LT(captures, checked - checked / 20) << name;
  }
}

// between(): the squares a rook or bishop passes over, none for a knight's
// or any other pair.
TEST(FourMoves, BetweenIsTheSquaresPassedOver) {
  auto sq = [](const char* s) { return (s[1] - '1') * 8 + (s[0] - 'a'); };
  auto bits = [&](std::initializer_list<const char*> squares) {
    std::uint64_t b = 0;
    for (const char* s : squares) b |= std::uint64_t{1} << sq(s);
    return b;
  };
  struct Case {
    const char *a, *b;
    std::uint64_t squares;
  };
  const Case cases[] = {
      {"a1", "a4", bits({"a2", "a3"})},       {"a4", "a1", bits({"a2", "a3"})},
      {"b2", "g7", bits({"c3", "d4", "e5", "f6"})}, {"h1", "e4", bits({"g2", "f3"})},
      {"c5", "h5", bits({"d5", "e5", "f5", "g5"})}, {"d4", "e5", 0},
      {"d4", "e6", 0},                          {"a1", "h7", 0},
      {"a1", "a1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(between(sq(c.a), sq(c.b)), c.squares) << c.a << "-" << c.b;
}

}  // namespace
}  // namespace triodex::generator::four_moves
