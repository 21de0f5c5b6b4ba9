// State that the complete analyses leave for the rest of the run: the run
// table that "S" prints.
#pragma once

namespace triodex {

inline constexpr int MAX_ANALYSES = 150;
inline constexpr int ANALYSIS_VALUES = 13;

// The thirteen values of a row, in the order of the printed columns.
enum AnalysisValue : int {
  WINS_1 = 0,
  WINS_2,
  WINS_3_PLUS,
  DRAWS_1,
  DRAWS_2_PLUS,
  LOSSES_1,
  LOSSES_2,
  LOSSES_3_PLUS,
  MAX_WIN,
  MAX_LOSS,
  LOSS_WINS,
  LOSS_DRAWS,
  DRAW_WINS,
};

struct RunTable {
  unsigned char men[MAX_ANALYSES][4] = {};  // White man, Black men as typed, wtm
  int analysis_data[MAX_ANALYSES][ANALYSIS_VALUES] = {};
  int analyses = 0;  // may exceed MAX_ANALYSES; only that many rows are kept
};

}  // namespace triodex
