/*
 * Checks the PGN writer and reader against exact texts: written tags, move numbers, depth comments
 * and results, reading back, refusals with line and column, walking through a text of several
 * games, and the offsets a layout gives. The helpers build the input: one reads a FEN, one turns
 * UCI moves into a game, and one calls the reader again and again with the same place until it
 * reports the end. Expected messages and offsets are counted by hand from the literals, so
 * changing a literal by one character shifts them.
 */
#include "probe/pgn.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "probe/san.h"

namespace triodex::probe {
namespace {

// Reads with the default options, so the test that needs a pawn on the board calls read_fen with
// its own. A refused text marks the test as failed but does not stop it: the caller still gets a
// Fen.
Fen start(const char* text) {
  Fen fen;
  FenError error;
  EXPECT_TRUE(read_fen(text, fen, error)) << text << ": " << error.message;
  return fen;
}

// The moves given in UCI, played one after another from `game.start`.
void add_moves(PgnGame& game, std::initializer_list<const char*> ucis) {
  // Each call begins at the start position again, not after the moves the game already holds. A
  // second call on the same game therefore fits only if the first brought every man back to where
  // it began.
  Position p = game.start.position;
  for (const char* uci : ucis) {
    Move m;
    MoveError error;
    // A UCI move is read against the position before it, so p has to be played forward after each
    // one. A failed assertion leaves only this helper; the calling test goes on with the moves
    // added so far.
    ASSERT_TRUE(read_uci(p, uci, m, error)) << uci << ": " << error.message;
    game.moves.push_back(m);
    p = play(p, m);
  }
}

// The tags written between Event and Result when the game does not give them, each with its
// placeholder value.
constexpr const char* roster =
    "[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n";

TEST(ProbePgn, WritesTagsMoveNumbersCommentsAndResult) {
  // Black moves first: numbered "7..."; the capture ends the game and the
  // side left without men, White, has won.
  PgnGame game;
  game.start = start("8/8/8/8/8/8/3k4/3R4 b - - 0 7");
  add_moves(game, {"d2d1"});
  game.dtw = {0};
  // The Result given here contradicts the board on purpose: the text must say 1-0, taken from the
  // last position. The tags also change places, as Event goes first and Annotator after SetUp.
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
  // One entry for each move, empty where no comment is to be written. The 5 stands after Ka2 and
  // so forces the number "12..." before Kh2, while Kh1 follows Ka1 directly and needs none.
  kings.dtw = {5, std::nullopt, std::nullopt, -2};
  const std::string text = write_pgn(kings);
  EXPECT_NE(text.find("[Result \"*\"]\n"), std::string::npos);
  // The first empty line ends the tags, so what follows it is the move text alone.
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
  // A side without men has won whoever is to move: the lone Black king gives 1-0 with either side
  // to move, although with Black to move it still has squares to go to.
  for (const Case& c : cases) EXPECT_EQ(pgn_result(start(c.fen).position), c.result) << c.fen;
  // Blocked pawns: the side to move has men but no move, and has won.
  Fen blocked;
  FenError error;
  FenOptions pawns;
  pawns.pawns = true;
  // The king on e3 stops the pawn on e2, and there is nothing on d3 or f3 for it to take, so White
  // is without a move.
  ASSERT_TRUE(read_fen("8/8/8/8/8/4k3/4P3/8 w", blocked, error, pawns));
  EXPECT_EQ(pgn_result(blocked.position), "1-0");
}

TEST(ProbePgn, ReadsBackWhatItWrites) {
  PgnGame game;
  game.start = start("8/8/8/8/8/8/8/K6k w - - 3 40");
  // Forty plies of kings walking: long enough to wrap the move text.
  std::initializer_list<const char*> walk = {"a1a2", "h1h2", "a2a1", "h2h1"};
  // The four plies of the walk end in the starting arrangement, which is what lets add_moves run
  // ten times on one game.
  for (int i = 0; i < 10; ++i) {
    add_moves(game, walk);
    // Only k = 0 and k = 3 carry a depth: the first round gives 0, none, none, -3 and the last -9,
    // none, none, -12. Zero, negative and absent values all have to survive the round trip.
    for (int k = 0; k < 4; ++k) game.dtw.push_back(k % 3 ? std::optional<int>() : -(i + k));
  }
  game.tags = {{"White", "Triodex"}, {"Opening", "Kings [walking]"}};
  const std::string text = write_pgn(game);
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 79u) << line;
  // Eleven tags, the empty line and a single line of moves would make 13, so more than that shows
  // that the move text was wrapped.
  EXPECT_GT(count, 13);

  PgnGame back;
  PgnError error;
  ASSERT_TRUE(read_pgn(text, back, error)) << error.message;
  EXPECT_EQ(write_fen(back.start), "8/8/8/8/8/8/8/K6k w - - 3 40");
  EXPECT_EQ(back.moves, game.moves);
  EXPECT_EQ(back.dtw, game.dtw);
  EXPECT_EQ(back.result, "*");
  // Seven roster tags, then Variant, FEN, SetUp and the one extra tag. White replaces its
  // placeholder in the fifth place instead of being added again at the end.
  ASSERT_EQ(back.tags.size(), 11u);
  EXPECT_EQ(back.tags[4], (PgnTag{"White", "Triodex"}));
  EXPECT_EQ(back.tags[10], (PgnTag{"Opening", "Kings [walking]"}));
  // The game read back holds Result, Variant, FEN and SetUp among its tags, and writing it must
  // not put them in twice.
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
    // In the case ending in two backslashes, the second belongs to the escape and does not escape
    // the quote after it, so the value still closes.
    EXPECT_EQ(game.tags[0].value, c.value) << c.written;
    PgnGame again;
    // Only the value is compared, not the text: a lone backslash may be written back in another
    // form as long as it reads the same.
    ASSERT_TRUE(read_pgn(write_pgn(game), again, error)) << c.written << ": " << error.message;
    ASSERT_FALSE(again.tags.empty()) << c.written;
    EXPECT_EQ(again.tags[0].value, c.value) << c.written;
  }
}

TEST(ProbePgn, ReadsTheMainLineOfOrdinaryPgn) {
  // The bracket inside the comment {)} must not close the variation around it, and the nested
  // variation must close before the outer one. Otherwise moves of the side lines would end up in
  // the game.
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

// The move in a message is counted in plies, not by its printed number: Bxe5 stands after "3." but
// is the fourth move played, hence "move 4". Where the FEN is refused, the line and column are
// those of the move text, while the column inside the message counts within the FEN itself: the
// pawn on d2 is its 18th character.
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
    // An unclosed comment or variation is reported where it opens, an unclosed tag value at the
    // line end where it runs out.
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


// The games of a text one after another, as read_next_pgn gives them.
struct Outcome {
  // The moves and the text are filled only for a game that reads, the message only for a bad one;
  // for the end all three stay empty.
  PgnNext next;
  std::string moves;  // UCI, blank after each
  std::string message;
  std::string text;   // the game's text from its layout
};

std::vector<Outcome> read_all(std::string_view text) {
  std::vector<Outcome> all;
  PgnPlace place;
  FenOptions any;
  any.pawns = true;
  any.max_men = 32;
  // The bound keeps a reader that fails to move its place forward from looping without end; the
  // test then fails on the count instead of hanging.
  for (int guard = 0; guard < 20; ++guard) {
    PgnGame game;
    PgnError error;
    PgnLayout layout;
    const PgnNext next = read_next_pgn(text, place, game, error, any, &layout);
    Outcome o{next, "", "", ""};
    if (next == PgnNext::GAME) {
      for (const Move& m : game.moves) o.moves += write_uci(m) + " ";
      // The layout's offsets count from the start of the whole text, not of the game, and its end
      // is one past the last character.
      o.text = std::string(text.substr(layout.begin, layout.end - layout.begin));
    } else if (next == PgnNext::BAD_GAME) {
      o.message = error.message;
    }
    // The end is stored as an entry too, so three games give four entries.
    all.push_back(o);
    if (next == PgnNext::END) break;
  }
  return all;
}

constexpr const char* game_one =
    "[Event \"one\"]\n[Variant \"Antichess\"]\n[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n\n"
    "1... Rd8 { [%clk 0:01:00] } 2. Bc3 { [%clk 0:00:59] } 0-1";
constexpr const char* game_three =
    "[Event \"three\"]\n[Variant \"Antichess\"]\n[FEN \"8/8/8/8/8/8/3k4/3R4 b - - 0 7\"]\n\n"
    "7... Kxd1 1-0";

TEST(ProbePgn, ReadsTheGamesOfAFileOneAfterAnother) {
  const std::string text = std::string("\n") + game_one + "\n\n\n" +
                           "[Event \"two\"]\n[Variant \"antichess\"]\n\n1. e3 b5 2. Bxb5 *\n\n" +
                           game_three + "\n  \n";
  const std::vector<Outcome> all = read_all(text);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].next, PgnNext::GAME);
  EXPECT_EQ(all[0].moves, "d7d8 d2c3 ");
  EXPECT_EQ(all[0].text, game_one);
  EXPECT_EQ(all[1].next, PgnNext::GAME);
  EXPECT_EQ(all[1].moves, "e2e3 b7b5 f1b5 ");  // from the initial position
  EXPECT_EQ(all[1].text, "[Event \"two\"]\n[Variant \"antichess\"]\n\n1. e3 b5 2. Bxb5 *");
  EXPECT_EQ(all[2].next, PgnNext::GAME);
  EXPECT_EQ(all[2].text, game_three);
  EXPECT_EQ(all[3].next, PgnNext::END);

  // A game without a result ends where the next game's tags begin.
  const std::string unended = "[FEN \"8/8/8/8/8/8/3k4/3R4 b - - 0 7\"]\n7... Kxd1\n" +
                              std::string(game_three);
  const std::vector<Outcome> two = read_all(unended);
  ASSERT_EQ(two.size(), 3u);
  // The line end before the next tag does not belong to the game.
  EXPECT_EQ(two[0].text, "[FEN \"8/8/8/8/8/8/3k4/3R4 b - - 0 7\"]\n7... Kxd1");
  EXPECT_EQ(two[1].text, game_three);
  // Blank lines, escaped lines and line comments alone do not make a game, not even a bad one.
  EXPECT_TRUE(read_all(" \n% escaped\n; a remark\n").front().next == PgnNext::END);
}

TEST(ProbePgn, AGameThatDoesNotReadIsSkippedToTheNext) {
  // The middle game of three is bad in each way; its message has its place
  // in the whole text, and the third game reads whole.
  struct Case {
    const char* game;
    const char* message;
  } cases[] = {
      {"[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n1... Rd8 2. Bd3 { a } 2... Kc4 0-1",
       "line 8, column 13: move 2: 'Bd3' is not legal here"},
      {"[Event \"two]\n[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n1... Rd8 0-1",
       "line 7, column 13: the value of the tag Event has no closing '\"'"},
      {"[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n1... Rd8 (1... Kd6 2. Bc3\n",
       "line 8, column 10: a variation without its closing ')'"},
      {"[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n1... Rd8 ) 2. Bc3 *",
       "line 8, column 10: unexpected ')'"},
      {"[Variant \"Atomic\"]\n\n1. e4 *", "line 9, column 1: the variant 'Atomic' is not Antichess"},
      {"[FEN \"8/3r4/8/3k4/8/8/3B4/8 b KQ - 0 1\"]\n[Event \"x\"]\n\n1... Rd8 2. Bc3 1/2-1/2",
       "line 10, column 1: the FEN tag: castling rights 'KQ' at column 25: there is no castling in "
       "Losing Chess"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(game_one) + "\n\n" + c.game + "\n\n" + game_three + "\n";
    const std::vector<Outcome> all = read_all(text);
    // Four entries mean that the rest of the bad game was passed over as a whole: neither the tags
    // left after its error nor its remaining moves came back as a game of their own.
    ASSERT_EQ(all.size(), 4u) << c.game;
    EXPECT_EQ(all[0].next, PgnNext::GAME) << c.game;
    EXPECT_EQ(all[1].next, PgnNext::BAD_GAME) << c.game;
    EXPECT_EQ(all[1].message, c.message) << c.game;
    EXPECT_EQ(all[2].next, PgnNext::GAME) << c.game;
    EXPECT_EQ(all[2].text, game_three) << c.game;
    EXPECT_EQ(all[3].next, PgnNext::END) << c.game;
  }
  // A comment never closed runs to the end: nothing after it is read.
  const std::vector<Outcome> all =
      read_all(std::string(game_one) + "\n\n[FEN \"8/8/8/8/8/8/3k4/3R4 b - - 0 7\"]\n7... Kxd1 "
                                       "{ unended\n\n" + game_three);
  // The third game lies inside the open comment, so only the good game, the bad one and the end
  // remain. An open variation, in contrast, stops at the next game's tags.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].message, "line 8, column 11: a comment without its closing '}'");
  EXPECT_EQ(all[2].next, PgnNext::END);
}

TEST(ProbePgn, TheLayoutLocatesEveryMoveAndWhatFollowsIt) {
  const std::string text =
      "[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n\n"
      "1... Rd8!? $5 { [%clk 0:01:00] } { two } 2.Bc3 (2. Be3 Rd4) Kc4 { -13 } 0-1";
  PgnPlace place;
  PgnGame game;
  PgnError error;
  PgnLayout layout;
  ASSERT_EQ(read_next_pgn(text, place, game, error, {}, &layout), PgnNext::GAME) << error.message;
  ASSERT_EQ(layout.moves.size(), 3u);
  auto at = [&](std::size_t from, std::size_t to) { return text.substr(from, to - from); };
  EXPECT_EQ(layout.begin, 0u);
  EXPECT_EQ(layout.end, text.size());
  EXPECT_EQ(at(layout.movetext, layout.movetext + 4), "1...");
  const PgnMoveSpan& rd8 = layout.moves[0];
  EXPECT_EQ(at(rd8.begin, rd8.san_end), "Rd8");
  // The san_end offset closes the bare move and end also takes in the suffix, so the two are equal
  // where a move has none.
  EXPECT_EQ(at(rd8.san_end, rd8.end), "!?");
  EXPECT_TRUE(rd8.numbered);
  // With two comments after a move the span is that of the first, braces left out, while after
  // runs on past both of them.
  EXPECT_EQ(at(rd8.comment, rd8.comment_end), " [%clk 0:01:00] ");
  EXPECT_EQ(at(rd8.end, rd8.after), " $5 { [%clk 0:01:00] } { two }");
  const PgnMoveSpan& bc3 = layout.moves[1];
  EXPECT_EQ(at(bc3.begin, bc3.end), "Bc3");
  EXPECT_TRUE(bc3.numbered);  // glued to its number
  EXPECT_EQ(bc3.comment, PgnLayout::npos);
  EXPECT_EQ(at(bc3.end, bc3.after), " (2. Be3 Rd4)");
  const PgnMoveSpan& kc4 = layout.moves[2];
  EXPECT_FALSE(kc4.numbered);
  EXPECT_EQ(at(kc4.comment, kc4.comment_end), " -13 ");
  EXPECT_EQ(game.dtw, (std::vector<std::optional<int>>{std::nullopt, std::nullopt, -13}));
}

// A bare number counts only if it is the whole comment, blanks aside; otherwise a complete [%dtw
// n] is looked for among other commands. A number of seven digits is not taken as a depth.
TEST(ProbePgn, CommentsGiveTheirDtw) {
  struct Case {
    const char* body;
    std::optional<int> dtw;
    const char* part;  // what gives it
  } cases[] = {
      {"-34", -34, "-34"},
      {" +7 ", 7, " +7 "},
      {" [%dtw -35] ", -35, "[%dtw -35]"},
      {"[%eval 0.2] [%dtw 12] [%clk 0:00:30]", 12, "[%dtw 12]"},
      {" [%dtw] ", std::nullopt, ""},
      {"[%dtw 12", std::nullopt, ""},
      {"[%clk 0:00:30]", std::nullopt, ""},
      {"12 moves", std::nullopt, ""},
      {"1234567", std::nullopt, ""},
      {"-", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // Both start at a value that no case expects, so a call that leaves them unset is noticed. For
    // the comment with the eval command they must become 12 and 9, the place and length of "[%dtw
    // 12]".
    std::size_t at = 99, size = 99;
    EXPECT_EQ(comment_dtw(c.body, &at, &size), c.dtw) << c.body;
    if (c.dtw) {
      EXPECT_EQ(std::string_view(c.body).substr(at, size), c.part) << c.body;
    }
  }
}

}  // namespace
}  // namespace triodex::probe
