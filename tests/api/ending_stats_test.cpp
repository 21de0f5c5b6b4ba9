// The statistics of an ending from the probe core against the console's
// complete analysis of the same ending, for every section and both sides to
// move: the statistics are written out in the console's own layout and must
// give its log and its screen summary byte for byte. Then the JSON form.
#include "api/ending_stats.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "analysis/position_lists.h"
#include "api/test_database.h"
#include "board/types.h"
#include "database/format.h"
#include "output/output.h"

namespace triodex::api {
namespace {

using testing::database_prober;
using testing::generated_database;

// vsnprintf cuts text at 255 characters without an error, so each piece formatted here has to stay
// shorter than that.
std::string format(const char* f, ...) {
  char text[256];
  va_list args;
  va_start(args, f);
  std::vsnprintf(text, sizeof text, f, args);
  va_end(args);
  return text;
}

unsigned u(int n) { return static_cast<unsigned>(n); }

// A zero is printed as six blanks, the width of " %5u", so that the columns stay aligned. The
// total rows use " %5u" directly and do show zeros.
std::string count_field(int n) { return n > 0 ? format(" %5u", u(n)) : "      "; }

std::string square(int sq) { return {file_letter(code_col(sq)), rank_digit(code_row(sq))}; }

// What the console writes to its log for the complete analysis.
std::string log_text(const EndingStats& s) {
  const char w = man_letter(s.set.men[WHITE][0]);
  const char m1 = man_letter(s.set.men[BLACK][0]), m2 = man_letter(s.set.men[BLACK][1]);
  const char* side = s.side == WHITE ? "White" : "Black";
  std::string t;
  // One table for each pass. With two passes the first is headed "unlike squares" and the second
  // "like squares"; with a single pass the heading leaves the phrase out.
  for (int pass = 0; pass < s.passes; ++pass) {
    t += format("\nAnalysis of %c v %c+%c,", w, m1, m2);
    if (s.passes == 2) t += format(" %slike squares,", pass == 0 ? "un" : "");
    t += format(" %s to move\n\n", side);
    t += "Black       --- Wins ---       Draws      -- Losses --   Total      Max     Max\n";
    t += "pieces      1     2    3+     1    2+     1     2    3+             win    loss\n";
    int last_m1 = -1, last_row = -1;
    for (const Placement& p : s.placements) {
      if (p.pass != pass) continue;
      // A new block starts when the first Black man changes square or the second changes row:
      // after a1/b1, a1/c1 follows directly but a1/a2 gets a blank line first. The -1 start values
      // match nothing, so each table's first placement gets one too.
      if (p.m1_square != last_m1 || code_row(p.m2_square) != last_row) t += "\n";
      last_m1 = p.m1_square, last_row = code_row(p.m2_square);
      t += format("%c%s/%c%s", m1, square(p.m1_square).c_str(), m2, square(p.m2_square).c_str());
      for (int k = 0; k < COLUMNS; ++k) t += count_field(p.counts[k]);
      // A maximum of 0 means there is no win, and ten blanks take the place of four spaces, two
      // digits, a space, the man's letter and its square. The loss column below does the same with
      // eight.
      t += p.max_win > 0 ? format("    %2u %c%s", u(p.max_win), w, square(p.max_win_square).c_str())
                         : "          ";
      t += p.max_loss > 0
               ? format("  %2u %c%s", u(p.max_loss), w, square(p.max_loss_square).c_str())
               : "        ";
      t += "\n";
    }
    t += "\nTotal  ";
    for (int k = 0; k < COLUMNS; ++k) t += format(" %5u", u(s.pass_totals[pass][k]));
    t += "\n";
  }
  if (s.passes == 2) {
    t += "\nBoth   ";
    for (int k = 0; k < COLUMNS; ++k) t += format(" %5u", u(s.totals[k]));
    t += "\n";
  }
  t += "\nAnalysis by position of White man\n\n";
  t += "            --- Wins ---       Draws      -- Losses --  Total\n";
  t += "            1     2    3+     1    2+     1     2    3+      \n";
  for (int c = 0; c < 10; ++c) {
    const int sq = s.white_squares[c];
    if (code_col(sq) == code_row(sq)) t += "\n";  // a1, b2, c3, d4 start a rank
    t += format("%c%s    ", w, square(sq).c_str());
    for (int k = 0; k < COLUMNS; ++k) t += count_field(s.by_white_square[c][k]);
    t += "\n";
  }
  t += "\nTotal  ";
  for (int k = 0; k < COLUMNS; ++k) t += format(" %5u", u(s.totals[k]));
  t += "\n";

  t += "\nAnalysis of wins and losses by length\n";
  int total[2] = {0, 0};
  bool title_needed = true;
  // Rows 0 to 25 are wins in 1 to 26, row 26 is the draws, and from row 27 the losses run
  // downwards: 27 prints 26, 28 prints 25. The extra step at LENGTHS is the total row, which reads
  // the sums gathered by the steps before it.
  for (int i = 0; i <= LENGTHS; ++i) {
    const bool total_row = i == LENGTHS;
    const int n0 = total_row ? total[0] : s.by_length[0][i];
    const int n1 = total_row ? total[1] : s.by_length[1][i];
    const bool first = i == 0 || i == 26 || i == 27 || total_row;
    // The request for a title stays open until a row with a count is printed. If no win in 1
    // occurs, the title goes on the row of wins in 2; a group without rows gets no title.
    if (first) title_needed = true;
    if (n0 + n1 == 0) continue;
    if (title_needed) {
      t += "\n";
      t += i < 26 ? "   Wins:   " : i == 26 ? "   Draws:  " : !total_row ? "   Losses: " : "   Total   ";
      title_needed = false;
    } else {
      t += "           ";
    }
    t += i < 26 ? format("%2u", u(i + 1)) : i == 26 || total_row ? "  " : format("%2u", u(53 - i));
    t += format("   %5u", u(n0));
    if (s.passes == 2) t += format("   %5u", u(n1));
    t += "\n";
    if (!total_row) total[0] += n0, total[1] += n1;
  }

  // The position lists are laid out by list_positions itself, so this part checks which positions,
  // counts and titles the statistics supply, not the layout.
  StringSink screen, log;
  Output out(&screen, &log);
  auto list = [&](const PositionList& l, const char* title) {
    list_positions(out, l.count, l.capacity, l.stored.data(), s.set.men[WHITE][0],
                   s.set.men[BLACK][0], s.set.men[BLACK][1], title);
  };
  list(s.draws, "non-trivial draws");
  list(s.longest_wins, "longest wins");
  list(s.longest_losses, "longest losses");
  list(s.loss_wins, "non-trivial losses (wins with opponent to move)");
  list(s.loss_draws, "non-trivial losses (draws with opponent to move)");
  list(s.draw_wins, "non-trivial draws (wins with opponent to move)");
  out.flush();
  return t + log.text();
}

// The summary the console shows on the screen.
std::string screen_summary(const EndingStats& s) {
  // The name has the form RvK+N: men[0] is the White letter, and skipping two characters drops it
  // and the v, which gives "R v K+N". This holds only for a single White man.
  const std::string men = material_plus_name(s.set);
  std::string t = format("   Analysis of %c v %s, %s to move\n\n", men[0], men.c_str() + 2,
                         s.side == WHITE ? "White" : "Black");
  const char* labels[COLUMNS] = {
      "      Wins:    1                                      ",
      "               2                                      ",
      "               3+                                     ",
      "      Draws:   1                                      ",
      "               2+                                     ",
      "      Losses:  1                                      ",
      "               2                                      ",
      "               3+                                     ",
      "      Total                                           "};
  for (int k = 0; k < COLUMNS; ++k) {
    t += format("%s%5u\n", labels[k], u(s.totals[k]));
    // Columns 0 to 2 are wins, 3 and 4 draws, 5 to 7 losses and 8 the total, so a blank line
    // closes each group.
    if (k == 2 || k == 4 || k == 7 || k == 8) t += "\n";
  }
  t += format("      Non-trivial losses, wins with opponent to move  %5u\n", u(s.loss_wins.count));
  t += format("      Non-trivial losses, draws with opponent to move %5u\n", u(s.loss_draws.count));
  t += format("      Non-trivial draws, wins with opponent to move   %5u\n", u(s.draw_wins.count));
  return t;
}

class AgainstTheConsole : public ::testing::TestWithParam<int> {};

// For each White man: the thirty analyses of its fifteen sections, both sides
// to move, the Black men named once in each order so that the walk's
// ordering by the first man typed is covered too.
TEST_P(AgainstTheConsole, EveryAnalysisOfTheWhiteMan) {
  const int w_man = GetParam();
  std::vector<std::string> lines;
  std::string log_expected, screen_expected;
  for (int section = 1; section <= SECTIONS; ++section) {
    const SectionMen men = section_men(section);
    for (int side : {WHITE, BLACK}) {
      // Alternate the order in which the Black men are named.
      const bool swapped = (section + side) % 2 == 1;
      // WHITE and BLACK differ by one, so the two requests of a section name the Black men in
      // opposite orders.
      const int m1 = swapped ? men.b2_man : men.b1_man, m2 = swapped ? men.b1_man : men.b2_man;
      const Material e{{{w_man}, {m1, m2}}};
      // Input lines and expected texts are gathered in the same order, because the console runs
      // once over the whole list and its log is compared as one piece.
      lines.push_back(format("%c ? %c ? %c %c", man_letter(w_man), man_letter(m1),
                             man_letter(m2), side == WHITE ? 'W' : 'B'));
      EndingStats stats;
      probe::Error error;
      ASSERT_TRUE(ending_stats(database_prober(), e, side, stats, error)) << error.message;
      log_expected += log_text(stats);
      screen_expected += screen_summary(stats);
    }
  }
  lines.push_back("X");
  const testing::Transcript t = testing::run_program(lines, generated_database().path());
  // The log's first line belongs to no analysis and is cut off. If the log had no newline, npos +
  // 1 would wrap to 0, the cut would be empty and the whole log would be compared.
  const std::string first_line = t.log.substr(0, t.log.find('\n') + 1);
  EXPECT_EQ(t.log.substr(first_line.size()), log_expected);

  // The screen summaries, cut out of the rest of the screen.
  std::string summaries;
  for (std::size_t at = 0;;) {
    const std::size_t start = t.screen.find("   Analysis of ", at);
    if (start == std::string::npos) break;
    // The marker begins with the newline before its text, so the piece keeps the newline of its
    // own last line and drops that of the blank line after it.
    const std::size_t end = t.screen.find("\n   Full analysis written to log file", start);
    ASSERT_NE(end, std::string::npos);
    summaries += t.screen.substr(start, end - start);
    at = end + 1;
  }
  EXPECT_EQ(summaries, screen_expected);
}

INSTANTIATE_TEST_SUITE_P(WhiteMen, AgainstTheConsole,
                         ::testing::Values(KING, KNIGHT, BISHOP, ROOK, QUEEN),
                         [](const auto& info) { return std::string(1, man_letter(info.param)); });

TEST(EndingStats, JsonCarriesTheNumbersAndTheLongestPositions) {
  const Material e{{{ROOK}, {KING, KNIGHT}}};
  EndingStats s;
  probe::Error error;
  ASSERT_TRUE(ending_stats(database_prober(), e, BLACK, s, error)) << error.message;
  const auto j = nlohmann::ordered_json::parse(stats_json(s));
  EXPECT_EQ(j["ending"], "RvKN");
  EXPECT_EQ(j["side"], "b");
  for (int k = 0; k < COLUMNS; ++k) EXPECT_EQ(j["totals"][column_names[k]], s.totals[k]);
  // The two Black men are of different types, so the number of representative positions is the one
  // for two types.
  EXPECT_EQ(j["totals"]["total"], REPRESENTATIVES_TWO_TYPES);
  const double shares = j["shares"]["win"].get<double>() + j["shares"]["draw"].get<double>() +
                        j["shares"]["loss"].get<double>();
  EXPECT_NEAR(shares, 1.0, 1e-9);
  EXPECT_EQ(j["max_win"], s.max_win);
  EXPECT_EQ(j["by_black_men"].size(), s.placements.size());
  // Each longest loss is a position of the ending, with the side to move,
  // that loses in that many moves.
  ASSERT_GT(s.max_loss, 0);
  EXPECT_EQ(j["longest_losses"]["count"], s.longest_losses.count);
  // An empty list would let the loop below pass without checking a position.
  ASSERT_FALSE(j["longest_losses"]["fens"].empty());
  for (const auto& fen : j["longest_losses"]["fens"]) {
    probe::Result r;
    ASSERT_TRUE(database_prober().probe(testing::fen_position(fen), r, error)) << fen;
    EXPECT_EQ(r.category, Outcome::LOSS) << fen;
    // max_loss counts moves, while dtc counts plies and is negative for the side that loses: a
    // longest loss of 3 moves must read -5.
    EXPECT_EQ(r.dtc, -(2 * s.max_loss - 1)) << fen;
  }
}

}  // namespace
}  // namespace triodex::api
