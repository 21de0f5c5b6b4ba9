#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include "analysis/analysis.h"
#include "analysis_support.h"
#include "database/datum.h"

namespace triodex {
namespace {

using namespace testing;

bool is_placement_line(const std::string& line) {
  return line.size() > 7 && line[3] == '/' && line[0] >= 'A' && line[0] <= 'Z' &&
         line[1] >= 'a' && line[1] <= 'h';
}
bool is_white_line(const std::string& line) {
  return line.size() > 7 && line[0] >= 'A' && line[0] <= 'Z' && line[1] >= 'a' &&
         line[1] <= 'h' && line.compare(3, 4, "    ") == 0;
}

// The nine count fields after a label of seven characters.
std::vector<long> fields(const std::string& line) {
  std::vector<long> values;
  for (size_t at = 7; at + 6 <= 61 && at + 6 <= line.size(); at += 6)
    values.push_back(std::strtol(line.substr(at, 6).c_str(), nullptr, 10));
  return values;
}

std::string line_starting(const std::string& text, const std::string& start) {
  for (const auto& line : lines_of(text))
    if (line.compare(0, start.size(), start) == 0) return line;
  return "";
}

// The screen summary's numbers, in the order of the run-table values 0..8 and
// the three counts of non-trivial pairs.
std::vector<long> summary_numbers(const std::string& screen) {
  std::vector<long> numbers;
  for (const auto& line : lines_of(screen))
    if (line.size() == 59 && line.compare(0, 6, "      ") == 0)
      numbers.push_back(std::strtol(line.substr(54).c_str(), nullptr, 10));
  return numbers;
}

struct Material {
  int w, b1, b2, order;
  long total;
  int passes;
  const char* heading;  // of the first table
};

// Every position a draw: the grand total is the number of representatives,
// "Both" is the table by White man's "Total", the row is the summary.
TEST(CompleteAnalysis, SoundSectionCountsEveryPositionOnce) {
  const Material cases[] = {
      {ROOK, KNIGHT, KING, 0, 31332, 1, "Analysis of R v N+K, White to move"},
      {ROOK, KNIGHT, KING, 1, 31332, 1, "Analysis of R v K+N, White to move"},
      {KING, QUEEN, QUEEN, 0, 15722, 1, "Analysis of K v Q+Q, White to move"},
      {KING, BISHOP, KNIGHT, 0, 31332, 2, "Analysis of K v B+N, unlike squares, White to move"},
      {QUEEN, BISHOP, BISHOP, 0, 15722, 2, "Analysis of Q v B+B, unlike squares, White to move"},
  };
  for (const Material& m : cases) {
    SCOPED_TRACE(m.heading);
    DirectProgram d;
    d.load(make_position(m.w, "a1", m.b1, "a1", m.b2, "a1", 1, m.order), all_draws);
    analyse_complete_database(d.program);
    const std::string& log = d.log.text();
    const std::vector<std::string> lines = lines_of(log);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[1], m.heading);

    int placement_lines = 0, white_lines = 0;
    std::vector<std::string> totals;
    for (const auto& line : lines) {
      if (is_placement_line(line)) {
        ++placement_lines;
        EXPECT_EQ(line.size(), 79u) << line;
      }
      if (is_white_line(line)) {
        ++white_lines;
        EXPECT_EQ(line.size(), 61u) << line;
      }
      if (line.compare(0, 7, "Total  ") == 0 || line.compare(0, 7, "Both   ") == 0) {
        totals.push_back(line);
        EXPECT_EQ(line.size(), 61u) << line;
      }
    }
    EXPECT_EQ(white_lines, 10);
    EXPECT_GT(placement_lines, 0);
    // A Total per pass, Both with two passes, then the table by White man.
    ASSERT_EQ(totals.size(), m.passes == 2 ? 4u : 2u);
    const std::vector<long> grand = fields(totals.back());
    ASSERT_EQ(grand.size(), 9u);
    EXPECT_EQ(grand[DRAWS_2_PLUS], m.total);
    EXPECT_EQ(grand[8], m.total);
    // The length table: one count column per pass, unlike squares first.
    const std::string draws = line_starting(log, "   Draws:  ");
    if (m.passes == 2) {
      std::string like_heading = m.heading;
      like_heading.replace(like_heading.find("unlike"), 6, "like");
      EXPECT_NE(log.find("\n" + like_heading + "\n"), std::string::npos);
      ASSERT_EQ(draws.size(), 29u) << draws;
      EXPECT_EQ(std::strtol(draws.substr(13, 8).c_str(), nullptr, 10), fields(totals[0])[8]);
      EXPECT_EQ(std::strtol(draws.substr(21, 8).c_str(), nullptr, 10), fields(totals[1])[8]);
      EXPECT_EQ(totals[2].substr(7), totals[3].substr(7)) << "Both equals the grand total";
      EXPECT_EQ(fields(totals[0])[8] + fields(totals[1])[8], m.total);
    } else {
      EXPECT_EQ(draws, "   Draws:    " + std::string(8 - std::to_string(m.total).size(), ' ') +
                           std::to_string(m.total));
    }

    // Screen summary and run-table row agree with the grand total.
    const std::vector<long> summary = summary_numbers(d.screen.text());
    ASSERT_EQ(summary.size(), 12u) << d.screen.text();
    const int* row = d.program.run_table.analysis_data[0];
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(summary[k], grand[k]) << k;
      EXPECT_EQ(row[k], grand[k]) << k;
    }
    EXPECT_EQ(summary[8], m.total);
    EXPECT_EQ(d.program.run_table.analyses, 1);
    EXPECT_EQ(d.program.run_table.men[0][1], m.order ? m.b2 : m.b1);
    EXPECT_EQ(line_starting(log, "More than 600"), "More than 600 non-trivial draws");
  }
}

// R v N+K, White to move: wins in 2 except two wins in 5 and one loss in 4,
// all with the Black men on a8 and b8.
TEST(CompleteAnalysis, LongestFieldsAndLengthTable) {
  PlacedResults results;
  results.wtm_otherwise = 'b';
  results.wtm[place_of("a8", "b8", "c8")] = 'e';
  results.wtm[place_of("a8", "b8", "d8")] = 'e';
  results.wtm[place_of("a8", "b8", "h1")] = 'D';
  DirectProgram d;
  d.load(make_position(ROOK, "a1", KNIGHT, "a1", KING, "a1", 1), results.function());
  analyse_complete_database(d.program);
  const std::string& log = d.log.text();

  const std::string blanks(6, ' ');
  // The first of two equal longest wins is named; zero counts are blanks.
  const std::string expected = "\n\nNa8/Kb8" + blanks + "    59" + "     2" + blanks + blanks +
                               blanks + blanks + "     1" + "    62" + "     5 Rc8" +
                               "   4 Rh1\n";
  EXPECT_NE(log.find(expected), std::string::npos) << log.substr(0, 600);
  // A placement with wins in 2 only leaves both longest fields blank.
  EXPECT_EQ(line_starting(log, "Na8/Kc8"),
            "Na8/Kc8" + blanks + "    62" + std::string(6 * 6, ' ') + "    62" +
                std::string(18, ' '));
  EXPECT_NE(log.find("\nAnalysis of wins and losses by length\n"
                     "\n   Wins:    2   31329\n"
                     "            5       2\n"
                     "\n   Losses:  4       1\n"
                     "\n   Total        31332\n"),
            std::string::npos);
  EXPECT_NE(log.find("\nList of longest wins\n\n   Na8/Kb8 v Rc8,d8\n"), std::string::npos);
  EXPECT_NE(log.find("\nList of longest losses\n\n   Na8/Kb8 v Rh1\n"), std::string::npos);
  EXPECT_EQ(d.program.run_table.analysis_data[0][MAX_WIN], 5);
  EXPECT_EQ(d.program.run_table.analysis_data[0][MAX_LOSS], 4);
}

// Representatives in section order: Na8/Kb8 with the rook on c8, d8, ... h8,
// a7, ... so index 10, 11, 12 are e7, f7, g7.
TEST(CompleteAnalysis, LongerResultRestartsTheLongestList) {
  struct Case {
    unsigned char shorter, longer;
    const char* found;    // the list written
    const char* missing;  // the other, empty
    int value, other_value;
  };
  const Case cases[] = {
      {'c', 'e', "\nList of longest wins\n\n   Na8/Kb8 v Re7,f7,g7\n", "\nNo longest losses\n",
       MAX_WIN, MAX_LOSS},
      {'C', 'E', "\nList of longest losses\n\n   Na8/Kb8 v Re7,f7,g7\n", "\nNo longest wins\n",
       MAX_LOSS, MAX_WIN},
  };
  for (const Case& c : cases) {
    std::map<int, unsigned char> wtm;
    for (int i = 0; i < 10; ++i) wtm[i] = c.shorter;
    for (int i = 10; i < 13; ++i) wtm[i] = c.longer;
    wtm[13] = c.shorter;
    DirectProgram d;
    d.load(make_position(ROOK, "a1", KNIGHT, "a1", KING, "a1", 1), by_index(false, wtm, {}, 'a'));
    analyse_complete_database(d.program);
    EXPECT_NE(d.log.text().find(c.found), std::string::npos) << c.found;
    EXPECT_NE(d.log.text().find(c.missing), std::string::npos) << c.missing;
    EXPECT_EQ(d.program.run_table.analysis_data[0][c.value], 5);
    EXPECT_EQ(d.program.run_table.analysis_data[0][c.other_value], 0);
  }
}

// Items listed after "List of <title>": the White squares of all its lines.
int listed_items(const std::string& log, const std::string& title) {
  const std::vector<std::string> lines = lines_of(log);
  int items = -1;
  for (const auto& line : lines) {
    if (items < 0) {
      if (line == "List of " + title) items = 0;
      continue;
    }
    if (line.empty()) continue;
    if (line.compare(0, 3, "   ") != 0 || line.find(" v ") == std::string::npos) break;
    items += 1 + static_cast<int>(std::count(line.begin(), line.end(), ','));
  }
  return items;
}

// Each list at its capacity and one past it; the first N representatives
// qualify, every other position is a win in 1 with either side to move.
TEST(CompleteAnalysis, ListCapacities) {
  struct Case {
    const char* title;
    int capacity;
    unsigned char wtm, btm;
    int summary;  // index among the screen summary's numbers, -1 none
  };
  const Case cases[] = {
      {"non-trivial draws", 600, '~', 'a', -1},
      {"non-trivial losses (wins with opponent to move)", 100, 'B', 'C', 9},
      {"non-trivial losses (draws with opponent to move)", 400, 'Z', '~', 10},
      {"non-trivial draws (wins with opponent to move)", 400, '~', 'B', 11},
  };
  for (const Case& c : cases) {
    for (int n : {0, c.capacity, c.capacity + 1}) {
      SCOPED_TRACE(std::string(c.title) + " " + std::to_string(n));
      std::map<int, unsigned char> wtm, btm;
      for (int i = 0; i < n; ++i) wtm[i] = c.wtm, btm[i] = c.btm;
      DirectProgram d;
      d.load(make_position(ROOK, "a1", KNIGHT, "a1", KING, "a1", 1),
             by_index(false, wtm, btm, 'a'));
      analyse_complete_database(d.program);
      const std::string& log = d.log.text();
      if (n == 0) {
        EXPECT_NE(log.find("\n\nNo " + std::string(c.title) + "\n"), std::string::npos);
      } else if (n == c.capacity) {
        EXPECT_EQ(listed_items(log, c.title), n);
      } else {
        EXPECT_EQ(listed_items(log, c.title), -1);
        EXPECT_NE(log.find("\n\nMore than " + std::to_string(c.capacity) + " " + c.title + "\n"),
                  std::string::npos);
      }
      if (c.summary >= 0) {
        EXPECT_EQ(summary_numbers(d.screen.text())[c.summary], n);
        EXPECT_EQ(d.program.run_table.analysis_data[0][LOSS_WINS + c.summary - 9], n);
      }
    }
  }
}

// Which pairs of results (side to move, opponent to move) enter the three
// lists of non-trivial pairs: only plain results, never one by immediate
// capture, on either side.
TEST(CompleteAnalysis, NonTrivialPairsTakePlainResultsOnly) {
  struct Case {
    unsigned char to_move, opponent;
    int loss_win, loss_draw, draw_win;
  };
  const Case cases[] = {
      {'B', 'Z', 1, 0, 0}, {'Z', 'B', 1, 0, 0},
      {'B', LOSS_BY_CAPTURE, 0, 0, 0}, {LOSS_BY_CAPTURE, 'B', 0, 0, 0},
      {'C', DRAW, 0, 1, 0}, {'C', DRAW_BY_CAPTURE, 0, 0, 0}, {LOSS_BY_CAPTURE, DRAW, 0, 0, 0},
      {DRAW, 'C', 0, 0, 1}, {DRAW, LOSS_BY_CAPTURE, 0, 0, 0}, {DRAW_BY_CAPTURE, 'C', 0, 0, 0},
      {'C', 'c', 0, 0, 0}, {DRAW, DRAW, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.to_move)) + " " +
                 std::string(1, static_cast<char>(c.opponent)));
    DirectProgram d;
    d.load(make_position(ROOK, "a1", KNIGHT, "a1", KING, "a1", 1),
           by_index(false, {{0, c.to_move}}, {{0, c.opponent}}, 'a'));
    analyse_complete_database(d.program);
    const std::vector<long> summary = summary_numbers(d.screen.text());
    ASSERT_EQ(summary.size(), 12u);
    EXPECT_EQ(summary[9], c.loss_win);
    EXPECT_EQ(summary[10], c.loss_draw);
    EXPECT_EQ(summary[11], c.draw_win);
  }
}

TEST(CompleteAnalysis, ListGroupsByPlacement) {
  std::map<int, unsigned char> wtm;
  for (int i = 0; i < 64; ++i) wtm[i] = '~';
  DirectProgram d;
  d.load(make_position(ROOK, "a1", KNIGHT, "a1", KING, "a1", 1), by_index(false, wtm, {}, 'a'));
  analyse_complete_database(d.program);
  // 62 squares with the king on b8, then b8 and d8 with it on c8.
  std::string first = "   Na8/Kb8 v Rc8,d8,e8,f8,g8,h8";
  for (char rank = '7'; rank >= '1'; --rank)
    for (char file = 'a'; file <= 'h'; ++file) first += std::string(",") + file + rank;
  EXPECT_NE(d.log.text().find("\nList of non-trivial draws\n\n" + first +
                              "\n   Na8/Kc8 v Rb8,d8\n\nNo longest wins\n"),
            std::string::npos);
}

}  // namespace
}  // namespace triodex
