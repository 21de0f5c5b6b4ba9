// "S": one line per complete analysis of the run, in groups of five.
#include "analysis/analysis.h"
#include "board/types.h"
#include "session/session.h"

namespace triodex {

// Prints the rows that analyse_complete_database stored. With none, the log is left untouched.
void report_run_statistics(Session& p) {
  Output& out = p.out;
  const RunTable& table = p.run_table;
  out.screen("\n");
  if (table.analyses == 0) {
    out.screen("   No analyses performed\n");
    return;
  }
  out.log("\n");
  out.log("Summary of analyses\n");
  out.log("\n");
  out.log("- Men -  T      --- Wins ---       Draws      -- Losses --    Max   Max  Loss  Loss  Draw\n");
  out.log("W   -B-  M      1     2    3+     1    2+     1     2    3+   win  loss  /win /draw  /win\n");
  // Analyses past MAX_ANALYSES are counted but have no row, so the loop must stop at the table's
  // size.
  const int limit = table.analyses < MAX_ANALYSES ? table.analyses : MAX_ANALYSES;
  for (int count = 0; count < limit; ++count) {
    // True at rows 0, 5, 10 and so on, so a blank line also parts the headings from the first row.
    if (count % 5 == 0) out.log("\n");
    const unsigned char* men = table.men[count];
    out.log("%c v %c+%c  %c ", man_letter(men[0]), man_letter(men[1]), man_letter(men[2]),
            men[3] != 0 ? 'W' : 'B');
    for (int column_count = 0; column_count < ANALYSIS_VALUES; ++column_count) {
      const int value = table.analysis_data[count][column_count];
      // Zeros become six blanks, the width of a printed field.
      if (value > 0)
        out.log(" %5u", static_cast<unsigned>(value));
      else
        out.log("      ");
    }
    out.log("\n");
  }
  if (table.analyses > MAX_ANALYSES) {
    out.log("\n");
    out.log("More than %u analyses performed\n", static_cast<unsigned>(MAX_ANALYSES));
  }
  // The full number performed, including those without a row.
  out.screen("   Analyses performed: %u\n", static_cast<unsigned>(table.analyses));
  out.screen("\n");
  out.screen("   Statistics written to log file\n");
}

}  // namespace triodex
