#include <gtest/gtest.h>

#include "analysis/analysis.h"
#include "analysis_support.h"
#include "database/datum.h"

namespace triodex {
namespace {

using namespace testing;

std::string repeat(const std::string& cell, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += cell;
  return text;
}

// R ? Nd5 Ke5: chosen results on rank 8 with White to move, every other
// position a draw with White to move and a loss in 2 with Black to move.
TEST(WhiteManQuery, CellsAndLayoutOnScreenAndLog) {
  PlacedResults results;
  results.btm_otherwise = 'B';
  struct Cell {
    const char* square;
    unsigned char datum;
    const char* text;
  };
  const Cell cells[] = {
      {"a8", 'A', "   ."},  {"b8", 'Z', " -26"}, {"c8", '\\', "   1"}, {"d8", '|', "   ="},
      {"e8", 'c', "   3"},  {"f8", 0, "  b*"},   {"g8", 'a', "   1"},  {"h8", '~', "   ="},
  };
  for (const Cell& c : cells) results.wtm[place_of("d5", "e5", c.square)] = c.datum;

  std::string outputs[2];
  for (int wtm : {0, 1}) {
    DirectProgram d;
    SectionPosition pos = make_position(ROOK, "a1", KNIGHT, "d5", KING, "e5", wtm);
    pos.w_row = pos.w_col = -1;
    d.load(pos, results.function());
    analyse_black_position(d.program);

    const std::vector<std::string> log = lines_of(d.log.text());
    ASSERT_EQ(log.size(), 13u) << d.log.text();
    EXPECT_EQ(log[1], "Analysis of R v Nd5/Ke5");
    EXPECT_EQ(log[3], "              White to move                      Black to move");
    std::string rank8 = "   ";
    for (const Cell& c : cells) rank8 += c.text;
    rank8 += "   " + repeat("  -2", 8);
    EXPECT_EQ(log[5], rank8);
    const std::string rank5 = "   " + repeat("   =", 3) + "  bN  bK" + repeat("   =", 3) +
                              "   " + repeat("  -2", 3) + "  bN  bK" + repeat("  -2", 3);
    EXPECT_EQ(log[8], rank5);
    for (size_t i = 5; i < log.size(); ++i) EXPECT_EQ(log[i].size(), 70u) << log[i];

    // The screen shows the same text, its heading indented by three blanks.
    std::string screen = d.screen.text();
    ASSERT_EQ(screen.substr(0, 4), "\n   ");
    EXPECT_EQ(screen.erase(1, 3), d.log.text());
    outputs[wtm] = d.log.text();
  }
  EXPECT_EQ(outputs[0], outputs[1]) << "the side to move typed plays no part";
}

TEST(WhiteManQuery, TypedOrderOnlyChangesTheHeading) {
  std::string log[2];
  for (int order : {0, 1}) {
    DirectProgram d;
    d.load(make_position(QUEEN, "a1", KNIGHT, "d5", KING, "e5", 1, order), all_draws);
    analyse_black_position(d.program);
    log[order] = d.log.text();
  }
  EXPECT_NE(log[0].find("Analysis of Q v Nd5/Ke5\n"), std::string::npos);
  EXPECT_NE(log[1].find("Analysis of Q v Ke5/Nd5\n"), std::string::npos);
  EXPECT_EQ(log[0].substr(30), log[1].substr(30));
}

TEST(WhiteManQuery, BlackMenOfOneTypeShowTheirLetterTwice) {
  DirectProgram d;
  d.load(make_position(ROOK, "a1", KNIGHT, "d5", KNIGHT, "e5", 1), all_draws);
  analyse_black_position(d.program);
  const std::vector<std::string> log = lines_of(d.log.text());
  ASSERT_EQ(log.size(), 13u);
  EXPECT_EQ(log[8].substr(3, 32), repeat("   =", 3) + "  bN  bN" + repeat("   =", 3));
}

std::string heading(char w, char m1, char m2, const char* side) {
  return std::string("\nAnalysis of ") + w + " v " + m1 + "+" + m2 +
         " for various positions of b" + m2 + ", " + side + " to move\n";
}

// Boards of the log: blocks of eight lines after a blank line.
std::vector<std::vector<std::string>> boards_of(const std::string& log) {
  std::vector<std::vector<std::string>> boards;
  const std::vector<std::string> lines = lines_of(log);
  for (size_t i = 2; i + 8 < lines.size(); ++i)
    if (lines[i].empty() && lines[i + 1].size() == 35)
      boards.emplace_back(lines.begin() + static_cast<long>(i) + 1,
                          lines.begin() + static_cast<long>(i) + 9);
  return boards;
}

TEST(BlackManQuery, EveryPositionTrivialWritesNoBoard) {
  DirectProgram d;
  d.load(make_position(ROOK, "h1", KNIGHT, "a8", KING, "a8", 1), [](int, const Representative&) {
    return static_cast<unsigned char>('a');
  });
  analyse_white_position(d.program);
  EXPECT_EQ(d.log.text(), heading('R', 'N', 'K', "White") + "\nNo non-trivial positions\n");
  EXPECT_EQ(d.screen.text(), "\n   Analysing...\n\n   Analysis written to log file\n");
}

TEST(BlackManQuery, AllDrawsWriteEveryBoardButTheWhiteMansSquare) {
  DirectProgram d;
  d.load(make_position(ROOK, "h1", KNIGHT, "a8", KING, "a8", 0), all_draws);
  analyse_white_position(d.program);
  const std::string& log = d.log.text();
  EXPECT_EQ(log.substr(0, heading('R', 'N', 'K', "Black").size()),
            heading('R', 'N', 'K', "Black"));
  const auto boards = boards_of(log);
  ASSERT_EQ(boards.size(), 63u);
  // The first board: first man on a8; the last: first man on g1, next to the
  // White man on h1.
  EXPECT_EQ(boards.front()[0], "     bN" + repeat("   =", 7));
  EXPECT_EQ(boards.back()[7], "   " + repeat("   =", 6) + "  bN  wR");
  for (const auto& board : boards)
    for (const auto& line : board) EXPECT_EQ(line.size(), 35u);
  EXPECT_EQ(log.substr(log.size() - 30), "\n\nOther positions are trivial\n");
}

// Rh1 K ? N: one class of non-trivial positions (loss in 26, Black to move),
// the rest wins in 1. With the White man held on h1 only the reflection in
// the diagonal a8-h1 keeps the class: Nd5 with Ke5 or Kd4, two boards.
TEST(BlackManQuery, OneNonTrivialClassWritesItsBoardsInTypedOrder) {
  PlacedResults results;
  results.btm_otherwise = 'a';
  results.btm[place_of("d5", "e5", "h1")] = 'Z';
  DirectProgram d;
  // Typed K first: the knight is Black man 1 but the boards run over the
  // king's squares, the knight's square in each cell.
  d.load(make_position(ROOK, "h1", KNIGHT, "a8", KING, "a8", 0, 1), results.function());
  analyse_white_position(d.program);
  const std::string& log = d.log.text();
  EXPECT_EQ(log.substr(0, heading('R', 'K', 'N', "Black").size()),
            heading('R', 'K', 'N', "Black"));
  const auto boards = boards_of(log);
  ASSERT_EQ(boards.size(), 2u) << log;
  // Rank 8 down: the king on e5 first, then on d4; the knight's cell d5.
  EXPECT_EQ(boards[0][3], "   " + repeat("   1", 3) + " -26" + "  bK" + repeat("   1", 3));
  EXPECT_EQ(boards[0][7], "   " + repeat("   1", 7) + "  wR");
  EXPECT_EQ(boards[1][3], "   " + repeat("   1", 3) + " -26" + repeat("   1", 4));
  EXPECT_EQ(boards[1][4], "   " + repeat("   1", 3) + "  bK" + repeat("   1", 4));
  EXPECT_EQ(log.substr(log.size() - 30), "\n\nOther positions are trivial\n");
}

}  // namespace
}  // namespace triodex
