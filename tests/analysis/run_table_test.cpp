/*
 * Checks the table of run statistics that builds up as complete databases are analysed. Where a
 * test needs results, it loads a position with a function giving each position's result code, and
 * analyse_complete_database adds a row to the program's run_table. report_run_statistics then
 * prints the stored rows to the log and a short count to the screen. Both outputs accumulate, so
 * tests clear them between analysis and report when they compare whole texts.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "analysis/analysis.h"
#include "analysis_support.h"
#include "database/datum.h"

namespace triodex {
namespace {

using namespace testing;

const std::string heading =
    "\nSummary of analyses\n\n"
    "- Men -  T      --- Wins ---       Draws      -- Losses --    Max   Max  Loss  Loss  Draw\n"
    "W   -B-  M      1     2    3+     1    2+     1     2    3+   win  loss  /win /draw  /win\n";

// Picks out table rows by shape: in "R v N+K  W " the " v " starts at index 1 and the plus is at
// index 5. Heading and blank lines fail this test.
std::vector<std::string> row_lines(const std::string& log) {
  std::vector<std::string> rows;
  for (const auto& line : lines_of(log))
    if (line.size() > 11 && line.compare(1, 3, " v ") == 0 && line[5] == '+') rows.push_back(line);
  return rows;
}

TEST(RunTable, NoAnalysesWritesNothingToTheLog) {
  DirectProgram d;
  report_run_statistics(d.program);
  EXPECT_EQ(d.screen.text(), "\n   No analyses performed\n");
  EXPECT_EQ(d.log.text(), "");
}

// Wins in 2 everywhere: no longest win, so its field is blank like the zeros.
TEST(RunTable, RowsNameTheMenAsTypedAndTheSideToMove) {
  DirectProgram d;
  // The same code for both sides to move puts all 31332 positions in the second column, wins in 2.
  const auto wins_in_2 = [](int, const Representative&) { return static_cast<unsigned char>('b'); };
  d.load(make_position(ROOK, "a1", KNIGHT, "a1", KING, "a1", 1, 0), wins_in_2);
  analyse_complete_database(d.program);
  EXPECT_NE(d.log.text().find("\nNo longest wins\n"), std::string::npos);
  d.load(make_position(ROOK, "a1", KNIGHT, "a1", KING, "a1", 0, 1), wins_in_2);
  analyse_complete_database(d.program);
  d.log.clear(), d.screen.clear();
  report_run_statistics(d.program);
  const std::string blanks(6, ' ');
  // Thirteen fields of six characters: one blank, the count, then eleven blanks.
  std::string rest = blanks + " 31332";
  for (int i = 0; i < 11; ++i) rest += blanks;
  EXPECT_EQ(d.log.text(), heading + "\nR v N+K  W " + rest + "\nR v K+N  B " + rest + "\n");
  EXPECT_EQ(d.screen.text(), "\n   Analyses performed: 2\n\n   Statistics written to log file\n");
}

// Mixed results from a hash of the place, so that every value of the row is
// non-zero: the row, the screen summary and the printed line agree.
TEST(RunTable, RowEqualsTheScreenSummary) {
  const char codes[] = "abcdefz\\|~ABCDEZ";
  const auto mixed = [&](int wtm, const Representative& r) {
    // The two shifts give the sides to move different codes for the same place.
    const unsigned h = (r.place * 2654435761u) >> (wtm ? 7 : 13);
    return static_cast<unsigned char>(codes[h % 16]);
  };
  DirectProgram d;
  d.load(make_position(QUEEN, "a1", ROOK, "a1", BISHOP, "a1", 0), mixed);
  analyse_complete_database(d.program);
  std::vector<long> summary;
  for (const auto& line : lines_of(d.screen.text()))
    if (line.size() == 59 && line.compare(0, 6, "      ") == 0)
      summary.push_back(std::strtol(line.substr(54).c_str(), nullptr, 10));
  ASSERT_EQ(summary.size(), 12u);
  const int* row = d.program.run_table.analysis_data[0];
  for (int k = 0; k < 8; ++k) EXPECT_EQ(row[k], summary[k]) << k;
  EXPECT_EQ(row[LOSS_WINS], summary[9]);
  EXPECT_EQ(row[LOSS_DRAWS], summary[10]);
  EXPECT_EQ(row[DRAW_WINS], summary[11]);
  long total = 0;
  for (int k = 0; k < 8; ++k) total += row[k];
  EXPECT_EQ(total, summary[8]);
  EXPECT_EQ(total, 31332);
  EXPECT_EQ(row[MAX_WIN], 26);
  EXPECT_EQ(row[MAX_LOSS], 26);

  d.log.clear();
  report_run_statistics(d.program);
  const auto rows = row_lines(d.log.text());
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 89u);
  EXPECT_EQ(rows[0].substr(0, 11), "Q v R+B  B ");
  for (int k = 0; k < ANALYSIS_VALUES; ++k) {
    // A zero prints as blanks, which strtol also reads as 0, so only positive values prove that
    // the field was printed.
    ASSERT_GT(row[k], 0) << k;
    EXPECT_EQ(std::strtol(rows[0].substr(11 + 6 * k, 6).c_str(), nullptr, 10), row[k]) << k;
  }
}

// 149 rows stored already; the 150th analysis is kept, the 151st only counted.
TEST(RunTable, OverflowPastOneHundredAndFiftyAnalyses) {
  DirectProgram d;
  d.load(make_position(ROOK, "a1", KNIGHT, "a1", KING, "a1", 1), all_draws);
  RunTable& table = d.program.run_table;
  // Only the counter is moved, so rows 0 to 148 stay zero and print as "K v K+K  B " with 78
  // blanks.
  table.analyses = 149;
  struct Case {
    int analyses;
    bool overflow;
  };
  // Both cases run on the same program, so the second analysis takes the counter from 150 to 151.
  for (const Case& c : {Case{150, false}, Case{151, true}}) {
    SCOPED_TRACE(c.analyses);
    analyse_complete_database(d.program);
    ASSERT_EQ(table.analyses, c.analyses);
    EXPECT_EQ(table.men[149][0], ROOK);
    EXPECT_EQ(table.analysis_data[149][DRAWS_2_PLUS], 31332);
    d.log.clear(), d.screen.clear();
    report_run_statistics(d.program);
    const std::string& log = d.log.text();
    const auto rows = row_lines(log);
    ASSERT_EQ(rows.size(), 150u);
    for (const auto& row : rows) EXPECT_EQ(row.size(), 89u) << row;
    EXPECT_EQ(rows[0], "K v K+K  B " + std::string(78, ' '));
    // Groups of five, each after a blank line.
    const auto lines = lines_of(log);
    for (size_t i = 0; i < 150; ++i) {
      const size_t at = 5 + i + i / 5 + 1;
      ASSERT_LT(at, lines.size());
      EXPECT_EQ(lines[at], rows[i]);
      if (i % 5 == 0) {
        EXPECT_EQ(lines[at - 1], "");
      }
    }
    const std::string overflow = "\n\nMore than 150 analyses performed\n";
    // Compared with the flag, this also requires the notice to be absent at exactly 150. The size
    // check comes first because the subtraction is unsigned.
    EXPECT_EQ(log.size() >= overflow.size() &&
                  log.compare(log.size() - overflow.size(), overflow.size(), overflow) == 0,
              c.overflow);
    EXPECT_EQ(d.screen.text(), "\n   Analyses performed: " + std::to_string(c.analyses) +
                                   "\n\n   Statistics written to log file\n");
  }
}

}  // namespace
}  // namespace triodex
