#include "probe/pgn.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "probe/san.h"

namespace triodex::probe {
namespace {

Fen start(const char* text) {
  Fen fen;
  FenError error;
  EXPECT_TRUE(read_fen(text, fen, error)) << text << ": " << error.message;
  return fen;
}

// The moves given in UCI, played one after another from `game.start`.
void add_moves(PgnGame& game, std::initializer_list<const char*> ucis) {
  Position p = game.start.position;
  for (const char* uci : ucis) {
    Move m;
    MoveError error;
    ASSERT_TRUE(read_uci(p, uci, m, error)) << uci << ": " << error.message;
    game.moves.push_back(m);
    p = play(p, m);
  }
}

constexpr const char* roster =
    "[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n";

TEST(ProbePgn, WritesTagsMoveNumbersCommentsAndResult) {
  // Black moves first: numbered "7..."; the capture ends the game and the
  // side left without men, White, has won.
  PgnGame game;
  game.start = start("8/8/8/8/8/8/3k4/3R4 b - - 0 7");
  add_moves(game, {"d2d1"});
  game.dtw = {0};
  game.tags = {{"Event", "Line \"one\""}, {"Result", "0-1"}, {"Annotator", "Triodex"}};
  EXPECT_EQ(write_pgn(game), std::string("[Event \"Line \\\"one\\\"\"]\n") + roster +
                                 "[Result \"1-0\"]\n[Variant \"Antichess\"]\n"
                                 "[FEN \"8/8/8/8/8/8/3k4/3R4 b - - 0 7\"]\n[SetUp \"1\"]\n"
                                 "[Annotator \"Triodex\"]\n\n7... Kxd1 {0} 1-0\n");

  // Black's move is numbered again after a comment only; a line that stops
  // before the end is "*", a draw what the caller says.
  PgnGame kings;
  kings.start = start("8/8/8/8/8/8/8/K6k w - - 0 12");
  add_moves(kings, {"a1a2", "h1h2", "a2a1", "h2h1"});
  kings.dtw = {5, std::nullopt, std::nullopt, -2};
  const std::string text = write_pgn(kings);
  EXPECT_NE(text.find("[Result \"*\"]\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.find("\n\n") + 2), "12. Ka2 {5} 12... Kh2 13. Ka1 Kh1 {-2} *\n");
  kings.result = "1/2-1/2";
  EXPECT_NE(write_pgn(kings).find("Kh1 {-2} 1/2-1/2\n"), std::string::npos);
}

TEST(ProbePgn, ResultFromTheLastPosition) {
  struct Case {
    const char* fen;
    const char* result;
  } cases[] = {
      {"8/8/8/8/8/8/8/3k4 w", "1-0"},  // White to move has no men: White has won
      {"8/8/8/8/8/8/8/3k4 b", "1-0"},  // Black to move, White has none
      {"8/8/8/8/8/8/8/3K4 w", "0-1"},
      {"8/8/8/8/8/8/3k4/3R4 b", "*"},
  };
  for (const Case& c : cases) EXPECT_EQ(pgn_result(start(c.fen).position), c.result) << c.fen;
  // Blocked pawns: the side to move has men but no move, and has won.
  Fen blocked;
  FenError error;
  FenOptions pawns;
  pawns.pawns = true;
  ASSERT_TRUE(read_fen("8/8/8/8/8/4k3/4P3/8 w", blocked, error, pawns));
  EXPECT_EQ(pgn_result(blocked.position), "1-0");
}

TEST(ProbePgn, ReadsBackWhatItWrites) {
  PgnGame game;
  game.start = start("8/8/8/8/8/8/8/K6k w - - 3 40");
  // Forty plies of kings walking: long enough to wrap the move text.
  std::initializer_list<const char*> walk = {"a1a2", "h1h2", "a2a1", "h2h1"};
  for (int i = 0; i < 10; ++i) {
    add_moves(game, walk);
    for (int k = 0; k < 4; ++k) game.dtw.push_back(k % 3 ? std::optional<int>() : -(i + k));
  }
  game.tags = {{"White", "Triodex"}, {"Opening", "Kings [walking]"}};
  const std::string text = write_pgn(game);
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_GT(count, 13);

  PgnGame back;
  PgnError error;
  ASSERT_TRUE(read_pgn(text, back, error)) << error.message;
  EXPECT_EQ(write_fen(back.start), "8/8/8/8/8/8/8/K6k w - - 3 40");
  EXPECT_EQ(back.moves, game.moves);
  EXPECT_EQ(back.dtw, game.dtw);
  EXPECT_EQ(back.result, "*");
  ASSERT_EQ(back.tags.size(), 11u);
  EXPECT_EQ(back.tags[4], (PgnTag{"White", "Triodex"}));
  EXPECT_EQ(back.tags[10], (PgnTag{"Opening", "Kings [walking]"}));
  EXPECT_EQ(write_pgn(back), text);
}

// A tag value as the PGN standard escapes it: \" and \\ stand for the quote
// and the backslash; any other backslash stands for itself. What is read is
// written back so that it reads the same again.
TEST(ProbePgn, TagValuesUnescapedAndEscapedAgain) {
  struct Case {
    const char* written;  // between the quotes
    const char* value;
  } cases[] = {
      {R"(a \"quoted\" word)", R"(a "quoted" word)"},
      {R"(C:\\games)", R"(C:\games)"},
      {R"(C:\games)", R"(C:\games)"},
      {R"(ends in \\)", R"(ends in \)"},
      {R"(not a tab: \t)", R"(not a tab: \t)"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("[Event \"") + c.written +
                             "\"]\n[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n\n*\n";
    PgnGame game;
    PgnError error;
    ASSERT_TRUE(read_pgn(text, game, error)) << c.written << ": " << error.message;
    ASSERT_FALSE(game.tags.empty()) << c.written;
    EXPECT_EQ(game.tags[0].name, "Event") << c.written;
    EXPECT_EQ(game.tags[0].value, c.value) << c.written;
    PgnGame again;
    ASSERT_TRUE(read_pgn(write_pgn(game), again, error)) << c.written << ": " << error.message;
    ASSERT_FALSE(again.tags.empty()) << c.written;
    EXPECT_EQ(again.tags[0].value, c.value) << c.written;
  }
}

TEST(ProbePgn, ReadsTheMainLineOfOrdinaryPgn) {
  const char* text =
      "% an escaped line\n"
      "[Variant \"antichess\"]\n[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n"
      "[Result \"0-1\"]\n"
      "{ before the moves } 1... Rd8! $1 {+13} (1... Rd6 2. Bf4 (2. Be3) {)} ) ; a line comment\n"
      "2.Bc3 {a remark} Kc4 3. Bf6 Rd7+\n";
  PgnGame game;
  PgnError error;
  ASSERT_TRUE(read_pgn(text, game, error)) << error.message;
  ASSERT_EQ(game.moves.size(), 5u);
  std::string ucis;
  for (const Move& m : game.moves) ucis += write_uci(m) + " ";
  EXPECT_EQ(ucis, "d7d8 d2c3 d5c4 c3f6 d8d7 ");
  ASSERT_EQ(game.dtw.size(), 5u);
  EXPECT_EQ(game.dtw[0], 13);
  EXPECT_EQ(game.dtw[1], std::nullopt);
  EXPECT_EQ(game.result, "0-1");  // from the tag: no result at the end
}

TEST(ProbePgn, RefusesWithLineAndColumn) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n\n1... Rd8 2. Bd3 *",
       "line 3, column 13: move 2: 'Bd3' is not legal here"},
      {"[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n1... Rd8 2. Bc3 Kc4 3.Bxe5 *",
       "line 2, column 23: move 4: 'Bxe5' is not legal here: there is nothing to take on e5"},
      {"[Variant \"Atomic\"]\n[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n1... Rd8 *",
       "line 3, column 1: the variant 'Atomic' is not Antichess"},
      {"[FEN \"8/3r4/8/3k4/8/8/3P4/8 b - - 0 1\"]\n1... Rd8 *",
       "line 2, column 1: the FEN tag: a pawn on d2 at column 18: our endings have no pawns"},
      {"1. e4 *",
       "line 1, column 1: no FEN tag, so the initial position: a pawn on a7 at column 10: our "
       "endings have no pawns"},
      {"[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n1... Rd8 {-12\n*",
       "line 2, column 10: a comment without its closing '}'"},
      {"[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1]\n", "line 1, column 39: the value of the tag FEN has no closing '\"'"},
      {"[FEN]\n", "line 1, column 5: the tag FEN has no quoted value"},
      // A backslash escapes a quote or a backslash only: before a line end it
      // leaves the value unclosed, as a value may not hold a line end.
      {"[Event \"a\\\nb\"]\n", "line 1, column 11: the value of the tag Event has no closing '\"'"},
      {"[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n1... Rd8 ) *", "line 2, column 10: unexpected ')'"},
  };
  for (const Case& c : cases) {
    PgnGame game;
    PgnError error;
    EXPECT_FALSE(read_pgn(c.text, game, error)) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
  }

  // The initial position itself is read where the options allow it.
  PgnGame game;
  PgnError error;
  FenOptions any;
  any.pawns = true;
  any.max_men = 32;
  ASSERT_TRUE(read_pgn("1. e4 Nc6 2. Bb5 *", game, error, any)) << error.message;
  EXPECT_EQ(game.moves.size(), 3u);
}

}  // namespace
}  // namespace triodex::probe
