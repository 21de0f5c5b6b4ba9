// Retrograde solution of the endings: the two-man tables (win, draw or loss,
// and the depth to win) and the 75 three-man sections with the database
// metric.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/address.h"
#include "generator/dtw.h"
#include "generator/graph.h"
#include "generator/rules.h"

namespace triodex::generator {

// One White man against one Black man, either side to move: the outcome for
// the side to move. Squares as square_code(row, column).
// The depth to win in plies beside the outcome, with the figures of each pair.
class TwoManTables {
 public:
  TwoManTables()
      : outcome_(MAN_TYPES * MAN_TYPES * 2 * 4096, Outcome::UNKNOWN),
        dtw_(MAN_TYPES * MAN_TYPES * 2 * 4096, 0) {}
  Outcome at(int w_man, int b_man, bool wtm, int w_sq, int b_sq) const {
    return outcome_[index(w_man, b_man, wtm, w_sq, b_sq)];
  }
  Outcome& at(int w_man, int b_man, bool wtm, int w_sq, int b_sq) {
    return outcome_[index(w_man, b_man, wtm, w_sq, b_sq)];
  }
  int dtw(int w_man, int b_man, bool wtm, int w_sq, int b_sq) const {
    return dtw_[index(w_man, b_man, wtm, w_sq, b_sq)];
  }
  std::int8_t& dtw(int w_man, int b_man, bool wtm, int w_sq, int b_sq) {
    return dtw_[index(w_man, b_man, wtm, w_sq, b_sq)];
  }
  DtwFigures& figures(int w_man, int b_man) { return pairs_[w_man * MAN_TYPES + b_man].figures; }
  const DtwFigures& figures(int w_man, int b_man) const {
    return pairs_[w_man * MAN_TYPES + b_man].figures;
  }
  // Set when a depth of the pair cannot be stored.
  std::string& error(int w_man, int b_man) { return pairs_[w_man * MAN_TYPES + b_man].error; }
  // The first pair's error, or empty.
  std::string error() const {
    for (const Pair& p : pairs_)
      if (!p.error.empty()) return p.error;
    return "";
  }

 private:
  static int index(int w_man, int b_man, bool wtm, int w_sq, int b_sq) {
    return (((w_man * MAN_TYPES + b_man) * 2 + (wtm ? 1 : 0)) * 64 + w_sq) * 64 + b_sq;
  }
  struct Pair {
    DtwFigures figures;
    std::string error;
  };
  std::vector<Outcome> outcome_;
  std::vector<std::int8_t> dtw_;
  Pair pairs_[MAN_TYPES * MAN_TYPES];
};

// All 25 pairs by retrograde analysis.
TwoManTables solve_two_man();
// One pair, filling only its own entries: pairs may be solved side by side.
// The outcome is the category of the depth to win; a depth beyond `max_dtw`
// sets the pair's error.
void solve_two_man_pair(TwoManTables& tables, int w_man, int b_man, int max_dtw = MAX_DTW);

// The datum of White to move with a capture: the best of its captures, each
// leading to a two-man position with Black to move.
unsigned char white_capture_datum(const TwoManTables& two, int w_man, int b1_man, int b2_man,
                                  int b1_sq, int b2_sq, int w_sq, bool takes_b1, bool takes_b2);

struct SectionSolution {
  int w_man = 0, b1_man = 0, b2_man = 0;
  // Both tables by place (slice * 4096 + address); 0 where no position is.
  std::vector<unsigned char> wtm, btm;
  int longest_win = 0, longest_loss = 0;   // of the coded lengths a..z, B..Z
  std::string longest_win_at, longest_loss_at;
  long positions_without_moves = 0;        // by the rules, wins; never seen
  long wins = 0, draws = 0, losses = 0;    // over representatives, both sides
  std::string error;                       // set when the section cannot be coded
  SectionDtw dtw;                          // when solved: the depth to win
};

// A loss longer than `max_length` (the longest the datum can code) stops the
// section with an error that names it and a position; nothing is clipped.
SectionSolution solve_section(const TwoManTables& two, const SectionGraph& graph,
                              int max_length = MAX_LENGTH);
// The same on a graph built here; the depth to win is left unsolved.
SectionSolution solve_section(const TwoManTables& two, int w_man, int b1_man, int b2_man,
                              int max_length = MAX_LENGTH);

// The datum and the depth to win of one section on one graph, their
// categories compared: what triodex-gen computes for each section.
SectionSolution solve_section_both(const TwoManTables& two, int w_man, int b1_man, int b2_man);

}  // namespace triodex::generator
