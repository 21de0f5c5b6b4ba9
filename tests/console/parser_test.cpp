/*
 * Feeds typed lines to scan_command and checks the ScannedCommand it returns. A call gets the
 * text, its length in bytes, and the counts of moves on offer and moves played, since the same
 * text can mean different things depending on those counts. One table covers the choice of action
 * and the errors; the tests after it cover the length limit, the decoded men, squares and side,
 * and an embedded NUL.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/parser.h"

namespace triodex {
namespace {

// One typed line with its context and expected result. A digit is accepted only when moves is
// non-zero, and "-" only when moves_played is.
struct LineCase {
  const char* typed;
  int moves, moves_played;
  int action;
  int number;                 // for moves and retractions
  const char* error_message;  // for errors
  // Counts columns from 0: "Bd9 Kd5 Rd7" gives 2, the 9. When the line stops too soon it is one
  // past the end, so "Bd2 Kd5" gives 7.
  int error_pointer;
};

// The scan does not hold a number to this count: "12" is still CHOOSE_MOVE 12 with five on offer.
constexpr int ON_OFFER = 5;

TEST(ScanCommand, ActionsAndErrors) {
  // An empty line is CHOOSE_MOVE 0 while moves are on offer and NOTHING otherwise. Text after the
  // side letter is ignored, as the x in the third case shows.
  const LineCase cases[] = {
      {"Bd2 Kd5 Rd7 B", 0, 0, NEW_POSITION, 0, nullptr, 0},
      {"bd2kd5rd7b", 0, 0, NEW_POSITION, 0, nullptr, 0},
      {"Bd2 Kd5 Rd7 W x", 0, 0, NEW_POSITION, 0, nullptr, 0},
      {"R ? Nd5 Ne5", 0, 0, QUERY, 0, nullptr, 0},
      {"Rh1 N ? N B", 0, 0, QUERY, 0, nullptr, 0},
      {"R ? N ? N", 0, 0, QUERY, 0, nullptr, 0},
      {"12", ON_OFFER, 0, CHOOSE_MOVE, 12, nullptr, 0},
      {"1 2", ON_OFFER, 0, CHOOSE_MOVE, 12, nullptr, 0},
      {"0", ON_OFFER, 0, CHOOSE_MOVE, 0, nullptr, 0},
      {"00", ON_OFFER, 0, CHOOSE_MOVE, 0, nullptr, 0},
      {"*", ON_OFFER, 0, CHOOSE_MOVE, 0, nullptr, 0},
      {"", ON_OFFER, 0, CHOOSE_MOVE, 0, nullptr, 0},
      {"", 0, 0, NOTHING, 0, nullptr, 0},
      {"-", 0, 3, RETRACT, 0, nullptr, 0},
      {"-05", 0, 3, RETRACT, 5, nullptr, 0},
      {"Hello", 0, 0, HELP, 0, nullptr, 0},
      {"l", 0, 0, LIST_MOVES, 0, nullptr, 0},
      {"p", 0, 0, PRINT_POSITION, 0, nullptr, 0},
      {"s", 0, 0, STATISTICS, 0, nullptr, 0},
      {"x", 0, 0, EXIT, 0, nullptr, 0},
      {"\xe9" "Bd2 Kd5 Rd7", 0, 0, NEW_POSITION, 0, nullptr, 0},  // 128+ is skipped
      {"Bd2 \tKd5 Rd7", 0, 0, NEW_POSITION, 0, nullptr, 0},
      // Errors, with the position of the offending character.
      {"Rd5 Nd5 Ne5", 0, 0, SHOW_ERROR, 0, "Men on the same square", 6},
      {"Rh1 Nd5 Nd5", 0, 0, SHOW_ERROR, 0, "Men on the same square", 10},
      {"Bd9 Kd5 Rd7", 0, 0, SHOW_ERROR, 0, "Row not in range 1-8", 2},
      {"Bd2 Kd5", 0, 0, SHOW_ERROR, 0, "Man not one of K N B R Q", 7},
      {"Rh1 Nd5 N ?", 0, 0, SHOW_ERROR, 0, "Query not allowed here", 10},
      {"Rh1 ? Nd5 Ne5", 0, 0, SHOW_ERROR, 0, "Man not one of K N B R Q", 4},
      {"R ? N ? Nd5", 0, 0, SHOW_ERROR, 0, "Side to move must be W or B", 9},
      {"123", ON_OFFER, 0, SHOW_ERROR, 0, "Too many digits", 2},
      {"12x", ON_OFFER, 0, SHOW_ERROR, 0, "Illegal character in number", 2},
      {"5", 0, 0, SHOW_ERROR, 0, "No moves listed", 0},
      {"-", 0, 0, SHOW_ERROR, 0, "No moves played", 0},
      {"quit", 0, 0, SHOW_ERROR, 0, "Column not in range a-h", 1},
      {"  ?", 0, 0, SHOW_ERROR, 0, "Input not understood", 2},
      {"Bz2 Kd5 Rd7", 0, 0, SHOW_ERROR, 0, "Column not in range a-h", 1},
      {"Bd2 Kd5 Rd7 Q", 0, 0, SHOW_ERROR, 0, "Side to move must be W or B", 12},
      {"Bd2 Kd5 Xd7", 0, 0, SHOW_ERROR, 0, "Man not one of K N B R Q", 8},
      // A character of several bytes (UTF-8) is one column for the star.
      {"Bd2\u00e9 Kd5 Rd7 Q", 0, 0, SHOW_ERROR, 0, "Side to move must be W or B", 13},
      {"Bd2 Kd5 R\u20acd9", 0, 0, SHOW_ERROR, 0, "Row not in range 1-8", 11},
      {"\u00e9\u00e95", 0, 0, SHOW_ERROR, 0, "No moves listed", 2},
      {"Bd2 Kd5\u00e9", 0, 0, SHOW_ERROR, 0, "Man not one of K N B R Q", 8},  // at the end
  };
  for (const auto& c : cases) {
    const std::string typed = c.typed;
    const ScannedCommand cmd =
        scan_command(typed, static_cast<int>(typed.size()), c.moves, c.moves_played);
    EXPECT_EQ(cmd.action, c.action) << '"' << c.typed << '"';
    // Only the fields that belong to the action are compared; in the other rows the zeros and
    // nullptr are filler.
    if (c.action == SHOW_ERROR) {
      EXPECT_STREQ(cmd.error_message, c.error_message) << '"' << c.typed << '"';
      EXPECT_EQ(cmd.error_pointer, c.error_pointer) << '"' << c.typed << '"';
    } else if (c.action == CHOOSE_MOVE || c.action == RETRACT) {
      EXPECT_EQ(cmd.number, c.number) << '"' << c.typed << '"';
    }
  }
}

// Scanned from the left, this line would fail within its first three characters, as B is no row.
// Error column 20, the first character over the limit, shows that the length is tested first.
TEST(ScanCommand, OverLongLineIsRefusedBeforeTheScan) {
  const std::string typed(21, 'B');
  const ScannedCommand cmd = scan_command(typed, 21, 0, 0);
  EXPECT_EQ(cmd.action, SHOW_ERROR);
  EXPECT_STREQ(cmd.error_message, "Too many characters (limit 20)");
  EXPECT_EQ(cmd.error_pointer, 20);
  // Twenty characters are still a line.
  EXPECT_EQ(scan_command("Bd2 Kd5 Rd7 B       ", 20, 0, 0).action, NEW_POSITION);
}

TEST(ScanCommand, MenSquaresAndSide) {
  ScannedCommand cmd = scan_command("Bd2 Kd5 Rd7 B", 13, 0, 0);
  // Men are numbered in the order K N B R Q from 0, so B is 2, K is 0 and R is 3.
  EXPECT_EQ(cmd.man[0], 2);
  EXPECT_EQ(cmd.man[1], 0);
  EXPECT_EQ(cmd.man[2], 3);
  // Rows and columns also count from 0: d5 is row 4, column 3.
  EXPECT_EQ(cmd.row[1], 4);
  EXPECT_EQ(cmd.col[1], 3);
  EXPECT_EQ(cmd.side_to_move, 'B');

  // A typed star ends the command in the side-to-move state: White.
  EXPECT_EQ(scan_command("Bd2 Kd5 Rd7 *B", 14, 0, 0).side_to_move, 'W');
  // With no side letter, White is to move.
  EXPECT_EQ(scan_command("Bd2 Kd5 Rd7", 11, 0, 0).side_to_move, 'W');

  cmd = scan_command("R ? Nd5 Ne5 B", 13, 0, 0);
  EXPECT_EQ(cmd.w_queried, 1);
  EXPECT_EQ(cmd.b_queried, 0);
  // A queried man has no square, which row -1 marks.
  EXPECT_EQ(cmd.row[0], -1);
  EXPECT_EQ(cmd.side_to_move, 'W');  // the B after a White-man query is ignored

  cmd = scan_command("Rh1 N ? N B", 11, 0, 0);
  EXPECT_EQ(cmd.w_queried, 0);
  EXPECT_EQ(cmd.b_queried, 1);
  // After a query of a Black man the side letter does count, unlike in the case above.
  EXPECT_EQ(cmd.side_to_move, 'B');
}

TEST(ScanCommand, NulIsSkippedLikeOtherControlCharacters) {
  // The explicit length keeps the text after the NUL; built from the literal alone, the string
  // would end at "Bd2 K".
  const std::string typed("Bd2 K\0d5 Rd7", 12);
  const ScannedCommand cmd = scan_command(typed, 12, 0, 0);
  EXPECT_EQ(cmd.action, NEW_POSITION);
  // The king still gets row 5, typed after the NUL.
  EXPECT_EQ(cmd.row[1], 4);
}

}  // namespace
}  // namespace triodex
