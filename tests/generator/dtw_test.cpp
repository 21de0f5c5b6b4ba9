// Depth to win: the published figures, the level-by-level solver on a graph
// small enough to follow by hand, and the limits and checks of the generator.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "board/address.h"
#include "board/types.h"
#include "database/dtw_file.h"
#include "generator/dtw.h"
#include "generator/solver.h"

namespace triodex {
namespace {

const generator::TwoManTables& two_man() {
  static const generator::TwoManTables two = generator::solve_two_man();
  return two;
}

// The men of a FEN board: White's and Black's, each as (man, square code).
struct Men {
  std::vector<std::pair<int, int>> white, black;
  bool wtm = true;
};
Men parse_fen(const std::string& fen) {
  Men men;
  int row = 7, col = 0;
  size_t i = 0;
  for (; i < fen.size() && fen[i] != ' '; ++i) {
    const char c = fen[i];
    if (c == '/') {
      --row;
      col = 0;
    } else if (c >= '1' && c <= '8') {
      col += c - '0';
    } else {
      const int man = find_char(man_letters, std::toupper(static_cast<unsigned char>(c)));
      (std::isupper(static_cast<unsigned char>(c)) ? men.white : men.black)
          .push_back({man, square_code(row, col++)});
    }
  }
  men.wtm = fen.substr(i + 1, 1) == "w";
  return men;
}

// The generator's DTW of a position of one White man against one or two Black
// men, the Black men in any order.
int generated_dtw(const std::string& fen) {
  const Men m = parse_fen(fen);
  const auto [w_man, w_sq] = m.white.at(0);
  if (m.black.size() == 1) return two_man().dtw(w_man, m.black[0].first, m.wtm, w_sq, m.black[0].second);
  auto b1 = m.black.at(0), b2 = m.black.at(1);
  if (b1.first < b2.first) std::swap(b1, b2);
  const generator::SectionSolution sol = generator::solve_section_both(two_man(), w_man, b1.first, b2.first);
  EXPECT_TRUE(sol.error.empty()) << sol.error;
  int slice, address;
  encode_address(slice, address, code_row(b1.second), code_col(b1.second), code_row(b2.second),
                 code_col(b2.second), code_row(w_sq), code_col(w_sq));
  return (m.wtm ? sol.dtw.wtm : sol.dtw.btm).at(slice * SLICE_SIZE + address);
}

TEST(DepthToWin, PublishedFigures) {
  const struct {
    const char* fen;
    int plies;
  } rows[] = {
      {"8/8/K7/8/8/6b1/8/3b4 w - - 0 1", -47},  // king a6 against bishops g3, d1
      {"8/8/7K/8/8/1b6/8/4b3 w - - 0 1", -47},  // its mirror image: h6 against b3, e1
      {"8/8/8/8/8/3k4/8/1R6 b - - 0 1", -35},   // rook b1 against king d3
      {"1R6/8/3k4/8/8/8/8/8 b - - 0 1", -35},   // its mirror image: b8 against d6
  };
  for (const auto& row : rows) EXPECT_EQ(generated_dtw(row.fen), row.plies) << row.fen;
}

// A graph of a few positions, followed by hand (a: White to move, b: Black):
//   b0 must capture: -1.            a1 -> b0: wins in 2, 1 quiet ply.
//   a2, a3 win in 2, a4 in 4, by captures (fixed): no quiet ply.
//   b1 -> a2: loses in 3 (1 quiet ply); b2 -> a1, a3: loses in 3, the
//   longer line through a1 (2 quiet plies), decided after b1.
//   a0 -> b1, b2: wins in 4; both moves optimal, the longer through b2: 3.
//   b3 -> a1, a4: loses in 5 through a4 only, so 1 quiet ply, not 2.
TEST(PlySolver, LevelsAndCaptureFreeStretchesOfASmallGraph) {
  generator::MoveGraph graph;
  const int most[2] = {2, 2};
  graph.start(5, most);
  auto identity = [](int t) { return t; };
  graph.add_moves(0, 0, 0b0110, identity);  // a0 -> b1, b2
  graph.add_moves(0, 1, 0b0001, identity);  // a1 -> b0
  graph.add_moves(1, 1, 0b00100, identity); // b1 -> a2
  graph.add_moves(1, 2, 0b01010, identity); // b2 -> a1, a3
  graph.add_moves(1, 3, 0b10010, identity); // b3 -> a1, a4
  ASSERT_TRUE(graph.finish());
  auto solve = [&](generator::PlySolver& plies, int max_dtw, int& side, int& i) {
    plies.start(5);
    plies.fix(1, 0, -1);
    plies.fix(0, 2, 2);
    plies.fix(0, 3, 2);
    plies.fix(0, 4, 4);
    return plies.solve(graph, max_dtw, side, i);
  };
  generator::PlySolver plies;
  int side = -1, i = -1;
  ASSERT_TRUE(solve(plies, generator::MAX_DTW, side, i));
  const struct {
    int side, i, value, quiet;
  } want[] = {{0, 0, 4, 3}, {0, 1, 2, 1}, {0, 2, 2, 0}, {0, 4, 4, 0},
              {1, 0, -1, 0}, {1, 1, -3, 1}, {1, 2, -3, 2}, {1, 3, -5, 1}};
  for (const auto& w : want) {
    EXPECT_EQ(plies.value(w.side, w.i), w.value) << "side " << w.side << " position " << w.i;
    EXPECT_EQ(plies.quiet(w.side, w.i), w.quiet) << "side " << w.side << " position " << w.i;
  }
  // One ply short of the longest, the solver names the position it cannot store.
  EXPECT_FALSE(solve(plies, 4, side, i));
  EXPECT_EQ(side, 1);
  EXPECT_EQ(i, 3);
}

// A depth beyond what a byte holds stops the run with the section or pair and
// a position; here the limits are set lower than the real depths.
TEST(DepthToWin, TooDeepIsAnErrorNamingAPosition) {
  generator::SectionGraph graph;
  graph.build(KING, BISHOP, BISHOP);
  const generator::SectionDtw sol = generator::solve_section_dtw(two_man(), graph, 40);
  EXPECT_EQ(sol.error.rfind("section KvB+B: DTW beyond 40 plies, at K", 0), 0u) << sol.error;
  EXPECT_TRUE(generator::solve_section_dtw(two_man(), graph).error.empty());

  generator::TwoManTables two;
  generator::solve_two_man_pair(two, ROOK, KING, 30);
  EXPECT_EQ(two.error().rfind("two-man tables: DTW beyond 30 plies at R", 0), 0u) << two.error();
}

// The category check finds a DTW that disagrees with the datum.
TEST(DepthToWin, CategoryDisagreeingWithTheDatumIsReported) {
  generator::SectionSolution sol = generator::solve_section_both(two_man(), QUEEN, ROOK, KING);
  ASSERT_TRUE(sol.error.empty()) << sol.error;
  const Representative& r = representatives(false).at(100);
  sol.dtw.btm[r.place] = static_cast<std::int8_t>(sol.dtw.btm[r.place] == 0 ? 2 : 0);
  const std::string error = generator::compare_categories(sol);
  EXPECT_EQ(error.rfind("section QvR+K, Q", 0), 0u) << error;
  EXPECT_NE(error.find(", Black to move: DTW "), std::string::npos) << error;
}

}  // namespace
}  // namespace triodex
