// The decoding of one section from a database file, with no output of its
// own: it says how the read ended, and the caller words it. The console's
// reader prints the outcome as its screen messages; the probe core makes it
// an error value.
#pragma once

#include <cstdio>
#include <string>

namespace triodex {

enum class LoadFailure {
  NONE,                  // the section loaded
  OTHER_SECTION,         // the opening found holds another header
  UNEXPECTED_CHARACTER,  // a character that is no data character
  TOO_MANY_VALUES,       // more values than the section has places
  VALUE_COUNT,           // "{" reached with too few values
  CHARACTER_IN_SUM,      // a character that is no digit before "}"
  SUM_MISMATCH,          // the check sum read differs from the data's
  INCOMPLETE,            // the file ended first
};

// How a load went, with everything its messages need, in the order they
// happened: the openings passed over, then the header, then the data.
struct SectionLoad {
  LoadFailure failure = LoadFailure::INCOMPLETE;
  int sections_passed = 0;  // openings of other sections passed over
  bool header_read = false;  // the section's own header was found
  bool data_read = false;    // "{" was reached: values_read is the whole count
  long values_read = 0;
  long values_expected = 0;
  char actual_header[6] = {};  // for OTHER_SECTION: at most five characters
  int character = 0;           // for UNEXPECTED_CHARACTER and CHARACTER_IN_SUM
};

// Reads the section of w_man against b1_man and b2_man (b1_man not lower)
// from `file` into two tables of SLICES * SLICE_SIZE bytes indexed by place,
// White to move and Black to move. `brackets_read` counts the section
// openings read since the top of the file: a section at or before it is
// searched from the top again. The tables are cleared once the header is
// found, and filled only when the data are whole. On every way out the
// stream stands just after the last character used.
SectionLoad load_section(std::FILE* file, int& brackets_read, unsigned char* wtm_table,
                         unsigned char* btm_table, int w_man, int b1_man, int b2_man);

// The failure in a few words, such as "sum check not satisfied"; empty for
// NONE.
std::string failure_text(const SectionLoad& load);

}  // namespace triodex
