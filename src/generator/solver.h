// Retrograde solution of the endings: the two-man tables (win, draw or loss)
// and the 75 three-man sections with the database metric.
#pragma once

#include <string>
#include <vector>

#include "board/address.h"
#include "generator/rules.h"

namespace triodex::generator {

// One White man against one Black man, either side to move: the outcome for
// the side to move. Squares as square_code(row, column).
class TwoManTables {
 public:
  TwoManTables() : outcome_(MAN_TYPES * MAN_TYPES * 2 * 4096, Outcome::UNKNOWN) {}
  Outcome at(int w_man, int b_man, bool wtm, int w_sq, int b_sq) const {
    return outcome_[index(w_man, b_man, wtm, w_sq, b_sq)];
  }
  Outcome& at(int w_man, int b_man, bool wtm, int w_sq, int b_sq) {
    return outcome_[index(w_man, b_man, wtm, w_sq, b_sq)];
  }

 private:
  static int index(int w_man, int b_man, bool wtm, int w_sq, int b_sq) {
    return (((w_man * MAN_TYPES + b_man) * 2 + (wtm ? 1 : 0)) * 64 + w_sq) * 64 + b_sq;
  }
  std::vector<Outcome> outcome_;
};

// All 25 pairs by retrograde analysis.
TwoManTables solve_two_man();
// One pair, filling only its own entries: pairs may be solved side by side.
void solve_two_man_pair(TwoManTables& tables, int w_man, int b_man);

// The datum of White to move with a capture: the best of its captures, each
// leading to a two-man position with Black to move.
unsigned char white_capture_datum(const TwoManTables& two, int w_man, int b1_man, int b2_man,
                                  int b1_sq, int b2_sq, int w_sq, bool takes_b1, bool takes_b2);

// The text of a position for messages, such as "Kd5 v Ke3/Ke4, White to move".
std::string position_text(int w_man, int b1_man, int b2_man, int b1_sq, int b2_sq, int w_sq,
                          bool wtm);

struct SectionSolution {
  int w_man = 0, b1_man = 0, b2_man = 0;
  // Both tables by place (slice * 4096 + address); 0 where no position is.
  std::vector<unsigned char> wtm, btm;
  int longest_win = 0, longest_loss = 0;   // of the coded lengths a..z, B..Z
  std::string longest_win_at, longest_loss_at;
  long positions_without_moves = 0;        // by the rules, wins; never seen
  long wins = 0, draws = 0, losses = 0;    // over representatives, both sides
  std::string error;                       // set when the section cannot be coded
};

// Builds the shared look-up table of the sections with Black men of one type
// or of two; solve_section builds it when first needed, and every thread that
// needs it waits. Called ahead, the building overlaps other work.
void prepare_sections(bool same_type);

// A loss longer than `max_length` (the longest the datum can code) stops the
// section with an error that names it and a position; nothing is clipped.
SectionSolution solve_section(const TwoManTables& two, int w_man, int b1_man, int b2_man,
                              int max_length = MAX_LENGTH);

}  // namespace triodex::generator
