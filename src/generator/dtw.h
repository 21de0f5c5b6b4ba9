// Depth to win in plies by retrograde analysis, level by level: the two-man
// tables first, since a White capture leads into them, then every section.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/dtw_file.h"
#include "generator/graph.h"
#include "output/output.h"

namespace triodex::generator {

// The largest depth a signed byte holds beside the reserved DTW_NO_MOVE.
inline constexpr int MAX_DTW = 127;

static_assert(Rules::side_without_moves == Outcome::WIN && Rules::side_without_men == Outcome::WIN,
              "DTW_NO_MOVE and DTW_TAKES_LAST_MAN code these rules");

// The longest of a figure over positions, and the first position in walk
// order where it occurs.
struct Longest {
  int value = 0;
  std::string at;
  template <typename Text>
  void offer(int v, Text text) {
    if (v > value) {
      value = v;
      at = text();
    }
  }
  void offer(const Longest& other) {
    if (other.value > value) *this = other;
  }
};

// The longest win, the longest loss and the longest stretch of plies without
// a capture on a DTW-optimal line, in plies.
struct DtwFigures {
  Longest win, loss, quiet;
  void offer(const DtwFigures& other) {
    win.offer(other.win);
    loss.offer(other.loss);
    quiet.offer(other.quiet);
  }
};

// Values in plies on a move graph. The positions whose value the rules fix
// (a capture to make, no move) are given first; the others follow from their
// successors level by level: a loss in L makes its predecessors wins in L + 1
// (the first met is the shortest), and the win in L that resolves the last
// move of a predecessor makes it a loss in L + 1 (the last met is the
// longest). What no level reaches is a draw.
class PlySolver {
 public:
  void start(int size);
  // A value fixed by the rules; 0 for a draw.
  void fix(int side, int i, int value) { fixed_.push_back({side, i, value}); }
  // False when a value would exceed `max_dtw` plies; `beyond_side` and
  // `beyond_i` then name the first such position.
  bool solve(const MoveGraph& graph, int max_dtw, int& beyond_side, int& beyond_i);

  int value(int side, int i) const { return value_[side][i]; }
  // The most plies without a capture from this position on any optimal line:
  // 0 where the side to move captures or the game is over. Draws have none.
  int quiet(int side, int i) const { return quiet_[side][i]; }

 private:
  struct Fixed {
    int side, i, value;
  };
  struct Node {
    std::int32_t side, i;
  };
  void decide(Node node, int value, int quiet);
  std::vector<Fixed> fixed_, by_level_;
  std::vector<Node> order_;  // decided positions, level by level
  std::vector<std::int8_t> value_[2];
  std::vector<unsigned char> known_[2], unresolved_[2], quiet_[2];
  // For an undecided position: level << 8 | the longest capture-free plies
  // through a successor won at that level, the latest level met.
  std::vector<std::uint16_t> candidate_[2];
};

// The depth to win of one section, both sides, by place; 0 where no
// position is.
struct SectionDtw {
  std::vector<std::int8_t> wtm, btm;
  DtwFigures figures;
  std::string error;
};

class TwoManTables;
struct SectionSolution;

// One section from its graph and the two-man depths. A depth beyond
// `max_dtw` is an error naming the section and a position.
SectionDtw solve_section_dtw(const TwoManTables& two, const SectionGraph& graph,
                             int max_dtw = MAX_DTW);

// The first position whose DTW category (win, draw, loss) differs from that
// of its datum, as a message; empty when all agree.
std::string compare_categories(const SectionSolution& solution);

// The bytes of TRIODEXW.DTW.
std::string dtw_file_bytes(const TwoManTables& two, const std::vector<SectionSolution>& all);

// The section's longest depths and capture-free stretch, with positions.
void print_section_dtw(const SectionDtw& dtw, Output& out);
// The longest depths and capture-free stretches: of the two-man tables, per
// White man and overall.
void print_dtw_summary(const TwoManTables& two, const std::vector<SectionSolution>& all,
                       Output& out);

// The verifier's checks of the file, each value against the values its moves
// reach and its category against the outcome proved otherwise. Empty when
// sound, else the first fault. Two-man tables against `outcomes`:
std::string verify_two_man_dtw(const DtwFile& file, const TwoManTables& outcomes);
// One section against the datum tables of the five files (blocks by place).
std::string verify_section_dtw(const DtwFile& file, int w_man, int b1_man, int b2_man,
                               const unsigned char* wtm_datum, const unsigned char* btm_datum,
                               long& positions);

}  // namespace triodex::generator
