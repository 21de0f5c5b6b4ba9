#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/address.h"
#include "database/datum.h"
#include "play/play.h"
#include "support/fixture.h"

namespace triodex {
namespace {

using testing::DirectProgram;
using testing::make_position;

int row_of(const char* s) { return s[1] - '1'; }
int col_of(const char* s) { return s[0] - 'a'; }

// Sets the datum of one position (Black man 1, Black man 2, White man).
void put(Program& p, int wtm, const char* b1, const char* b2, const char* w, unsigned char d) {
  int slice, address;
  encode_address(slice, address, row_of(b1), col_of(b1), row_of(b2), col_of(b2), row_of(w),
                 col_of(w));
  (wtm ? p.section.wtm_data : p.section.btm_data)[slice][address] = d;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ResultWording, EveryDatum) {
  struct Case {
    int datum, wtm;
    const char* text;
    int length;
  } cases[] = {
      {'a', 1, "White wins in 1 move\n", 1},
      {'c', 0, "Black wins in 3 moves\n", 3},
      {'z', 1, "White wins in 26 moves\n", 26},
      {'B', 1, "White loses in 2 moves\n", 2},
      {'C', 0, "Black loses in 3 moves\n", 3},
      {'Z', 0, "Black loses in 26 moves\n", 26},
      {'A', 0, "Black loses by immediate capture\n", 0},
      {'|', 1, "White draws by immediate capture\n", 0},
      {'\\', 0, "Black wins by immediate capture\n", 0},
      {'~', 1, "Draw\n", 1},
      {0, 1, "result not recorded\n", 0},
      {'5', 1, "result not recorded\n", 0},
  };
  for (const auto& c : cases) {
    DirectProgram d;
    d.program.pos.wtm = c.wtm;
    EXPECT_EQ(print_and_echo_result(d.program, c.datum), c.length) << c.text;
    EXPECT_EQ(d.screen.text(), c.text);
    EXPECT_EQ(d.log.text(), c.text);
  }
}

// White queen d4 against a king on b1 and a knight on h2: 27 moves, two
// columns. Results chosen per target square.
TEST(MoveList, OrderColumnsAndMarks) {
  DirectProgram d;
  const SectionPosition pos = make_position(QUEEN, "d4", KNIGHT, "h2", KING, "b1", 1);
  d.load(pos, testing::all_draws);
  Program& p = d.program;
  put(p, 1, "h2", "b1", "d4", 'c');  // the position itself: White wins in 3
  put(p, 0, "h2", "b1", "d8", 'C');  // Black loses in 3: the mover wins in 3
  put(p, 0, "h2", "b1", "a7", 'E');  // wins in 5
  put(p, 0, "h2", "b1", "h8", 'C');
  put(p, 0, "h2", "b1", "d1", 'b');  // Black wins in 2: the mover loses in 2
  put(p, 0, "h2", "b1", "d2", 0);    // not recorded
  print_position_and_moves(p);

  const auto lines = lines_of(d.screen.text());
  ASSERT_EQ(lines.size(), 2u + 1 + 15);
  EXPECT_EQ(lines[1], "Qd4 v Nh2/Kb1, White to move:  White wins in 3 moves");
  EXPECT_EQ(lines[2], "");
  // Moves run down the columns: 1 and 16 on the first line.
  EXPECT_EQ(lines[3], "    1 Qd4-d8   3 *    16 Qd4-f4   0   ");
  EXPECT_EQ(lines[4], "    2 Qd4-h8   3 *    17 Qd4-g4   0   ");
  EXPECT_EQ(lines[5], "    3 Qd4-a7   5      18 Qd4-h4   0   ");
  for (size_t i = 3; i < 3 + 12; ++i) EXPECT_EQ(lines[i].size(), 38u) << i;
  for (size_t i = 15; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 19u) << i;
  EXPECT_NE(d.screen.text().find("Qd4-d1  -2  "), std::string::npos);
  EXPECT_NE(d.screen.text().find("Qd4-d2 -99  "), std::string::npos);
  EXPECT_EQ(d.log.text(), d.screen.text());

  EXPECT_EQ(p.move_list.moves, 27);
  EXPECT_EQ(p.move_list.best_result, 3);
  EXPECT_EQ(p.move_list.best_move, 1);
  EXPECT_EQ(p.move_list.unique_best_move, 0);
}

struct BestCase {
  const char* name;
  std::vector<int> results;  // the mover's results of the moves, in order
  int best_result, best_move, unique;
  const char* marks;
};

// The choice of the optimal move alone: a Black rook on a1, held by men on a2
// and e1, has the moves b1, c1 and d1, whose results are given per case; the
// king's moves carry no recorded result and so never take part.
TEST(MoveList, OptimalResult) {
  const BestCase cases[] = {
      {"win 3 beats win 5 and draw", {5, 3, 0}, 3, 2, 1, " * "},
      {"draws beat losses", {-2, 0, 0}, 0, 2, 0, " **"},
      {"longest loss", {-2, -5, -99}, -5, 2, 1, " * "},
      {"nothing recorded", {-99, -99, -99}, 0, 0, 1, "   "},
  };
  for (const auto& c : cases) {
    DirectProgram d;
    // Black to move: rook a1 (Black man 1), king e1 (Black man 2) walled by
    // White's knight on a2; the king's moves come second.
    const SectionPosition pos = make_position(KNIGHT, "a2", ROOK, "a1", KING, "e1", 0);
    d.load(pos, testing::all_draws);
    Program& p = d.program;
    put(p, 0, "a1", "e1", "a2", 'b');
    const char* targets[] = {"b1", "c1", "d1"};
    for (int i = 0; i < 3; ++i) {
      const int r = c.results[i];
      // The datum after the move is the opponent's: the mirror of r.
      const unsigned char datum = r == -99 ? 0 : r > 0 ? static_cast<unsigned char>('A' + r - 1)
                                  : r == 0 ? '~' : static_cast<unsigned char>('a' - r - 1);
      put(p, 1, targets[i], "e1", "a2", datum);
    }
    for (const char* k : {"d2", "e2", "f2", "f1", "d1"}) put(p, 1, "a1", k, "a2", 0);
    print_position_and_moves(p);
    std::string marks;
    for (int i = 0; i < 3; ++i) marks += p.move_list.move[i].mark;
    EXPECT_EQ(p.move_list.move[0].man_to_move, 1) << c.name;
    EXPECT_EQ(p.move_list.best_result, c.best_result) << c.name;
    EXPECT_EQ(p.move_list.best_move, c.best_move) << c.name;
    EXPECT_EQ(p.move_list.unique_best_move, c.unique) << c.name;
    EXPECT_EQ(marks, c.marks) << c.name;
  }
}

TEST(PositionReport, ImmediateCaptureHasNoList) {
  DirectProgram d;
  d.load(make_position(ROOK, "a1", KING, "a5", KING, "h8", 0), testing::all_draws);
  put(d.program, 0, "a5", "h8", "a1", 'A');
  d.program.move_list.moves = 7;
  print_position_and_moves(d.program);
  EXPECT_EQ(d.screen.text(), "\nRa1 v Ka5/Kh8, Black to move:  Black loses by immediate capture\n");
  EXPECT_EQ(d.program.move_list.moves, 0);
}

// Plays moves by number and by ENTER alone, lists them, retracts.
TEST(Game, ChooseListAndRetract) {
  DirectProgram d;
  Program& p = d.program;
  // Typed "Bd2 Kd5 Rd7 B": Black starts.
  d.load(make_position(BISHOP, "d2", ROOK, "d7", KING, "d5", 0, 1), testing::all_draws);
  start_game(p);
  EXPECT_STREQ(p.game.opening_position, "Bd2 v Kd5/Rd7");
  print_position_and_moves(p);
  ASSERT_GT(p.move_list.moves, 0);
  // All draws: every move is optimal, so ENTER plays move 1 with a blank mark.
  choose_move(p, 0);
  EXPECT_NE(d.screen.text().find("\nMove chosen: 1\n"), std::string::npos);
  EXPECT_EQ(p.game.moves_played, 1);
  EXPECT_EQ(p.game.move_played[1].mark, ' ');
  EXPECT_EQ(p.pos.wtm, 1);
  choose_move(p, 2);
  choose_move(p, 99);
  EXPECT_NE(d.screen.text().find("\nNot enough moves available\n"), std::string::npos);
  EXPECT_EQ(d.log.text().find("Not enough"), std::string::npos);
  EXPECT_EQ(p.game.moves_played, 2);

  d.screen.clear();
  d.log.clear();
  list_moves_played(p);
  const auto lines = lines_of(d.screen.text());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], "   Opening position Bd2 v Kd5/Rd7, Black to move");
  // Black started: a placeholder for White's half of number 1.
  EXPECT_EQ(lines[3].substr(0, 23), "        1  ......      ");
  // Number 2 holds White's half only: 11 + 12 + 12 + 11 + 12 characters.
  EXPECT_EQ(lines[3].size(), 58u);
  EXPECT_EQ(lines[5], "   Draw");
  EXPECT_EQ(lines[7], "   ! indicates a unique optimal move, ? a non-optimal move");
  EXPECT_EQ(d.log.text().substr(0, 50), "\nOpening position Bd2 v Kd5/Rd7, Black to move\n\n  ");

  d.screen.clear();
  retract_moves(p, 5);  // more than played: back to the opening position
  EXPECT_EQ(p.game.moves_played, 0);
  EXPECT_EQ(p.pos.wtm, 0);
  EXPECT_EQ(p.pos.b2_row, 4);
  EXPECT_EQ(lines_of(d.screen.text())[1], "Bd2 v Kd5/Rd7, Black to move:  Draw");
  d.screen.clear();
  retract_moves(p, 0);
  EXPECT_EQ(d.screen.text(), "\nNo moves to retract\n");
  d.screen.clear();
  list_moves_played(p);
  EXPECT_EQ(d.screen.text(), "\n   No moves played\n");
}

// Seven numbered moves from White: four lines, the last without a second
// cell; a unique optimal move carries "!", a non-optimal one "?".
TEST(Game, ListingLayoutAndMarks) {
  DirectProgram d;
  Program& p = d.program;
  d.load(make_position(KING, "a1", KING, "h8", KING, "h6", 1), testing::all_draws);
  start_game(p);
  GameRecord& g = p.game;
  g.moves_played = 13;
  for (int k = 1; k <= 13; ++k) {
    g.move_played[k] = {k % 2 ? 0 : 1, 0, 0, 7, 7, 5, 7, KING, 0, 0, 1, 1,
                        k == 1 ? '!' : k == 2 ? '?' : ' '};
  }
  p.pos.wtm = 0;
  list_moves_played(p);
  const auto lines = lines_of(d.screen.text());
  // Blank, opening, blank, four lines, blank, result, blank, legend.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[3], "        1  Ka1-b2 !    Ka1-b2 ?            5  Ka1-b2      Ka1-b2      ");
  EXPECT_EQ(lines[3].size(), 70u);
  EXPECT_EQ(lines[6], "        4  Ka1-b2      Ka1-b2      ");
  EXPECT_EQ(lines[5].substr(35, 11), "        7  ");
  EXPECT_EQ(lines[5].size(), 35u + 11 + 12);  // number 7 holds White's half only
}

}  // namespace
}  // namespace triodex

namespace triodex {
namespace {

// The refusals of a move choice: the record and the position stay as they
// were, and the position report follows.
TEST(Game, RefusedChoices) {
  struct Case {
    const char* name;
    int moves_played;
    bool nothing_recorded;  // every listed move without a result
    int number;
    const char* message;
  } cases[] = {
      {"record full", 100, false, 1, "\n100 moves already played\n"},
      {"record full, number beyond the list", 100, false, 99, "\n100 moves already played\n"},
      {"beyond the list", 3, false, 99, "\nNot enough moves available\n"},
      {"no optimal move for ENTER", 3, true, 0, "\nNo optimal move available\n"},
  };
  for (const auto& c : cases) {
    DirectProgram d;
    Program& p = d.program;
    const SectionPosition pos = make_position(ROOK, "a1", KING, "h8", KING, "h6", 1);
    d.load(pos, c.nothing_recorded
                    ? testing::DatumFunction([](int wtm, const Representative&) {
                        return static_cast<unsigned char>(wtm ? DRAW : NOT_RECORDED);
                      })
                    : testing::DatumFunction(testing::all_draws));
    start_game(p);
    print_position_and_moves(p);
    ASSERT_GT(p.move_list.moves, 0) << c.name;
    p.game.moves_played = c.moves_played;
    d.screen.clear();
    d.log.clear();
    choose_move(p, c.number);
    EXPECT_EQ(d.screen.text().substr(0, std::string(c.message).size()), c.message) << c.name;
    EXPECT_EQ(d.log.text().find("Move chosen"), std::string::npos) << c.name;
    EXPECT_EQ(p.game.moves_played, c.moves_played) << c.name;
    EXPECT_EQ(p.pos.w_row, 0) << c.name;
    EXPECT_EQ(p.pos.wtm, 1) << c.name;
    // The report of the unchanged position follows.
    EXPECT_NE(d.screen.text().find("Ra1 v Kh8/Kh6, White to move:  Draw\n"), std::string::npos)
        << c.name;
  }
}

}  // namespace
}  // namespace triodex
