// The annotator: a file of games written back with the DTW, the marks and
// the best moves, everything else as it was; read in pieces of any size;
// bad games named and skipped; and over random games, every note held
// against the database probed position by position.
#include "api/annotate.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "api/test_database.h"
#include "probe/san.h"
#include "support/random_games.h"

namespace triodex::api {
namespace {

using testing::database_prober;

struct Annotated {
  bool done = false;
  AnnotateRun counts;
  std::string out;
  std::vector<std::pair<int, std::string>> bad;
};

Annotated annotate_text(const std::string& text, std::size_t piece = 1 << 20) {
  Annotated r;
  std::istringstream in(text);
  std::ostringstream out;
  probe::Error error;
  r.done = annotate_pgn(
      database_prober(), in, out,
      [&](int number, const std::string& reason) { r.bad.emplace_back(number, reason); },
      r.counts, error, piece);
  EXPECT_TRUE(r.done) << error.message;
  r.out = out.str();
  return r;
}

// A game from four men into the bishops' ending whose White to move loses in
// 47 plies: a slow move of White's, then Black's win given away; a game with
// two best moves of which the second of the order is played, a slow move
// and a lost win; a game from the initial position that never reaches our
// endings.
const std::string games =
    "[Event \"Rated Antichess game\"]\n"
    "[Site \"https://lichess.org/AbCdEfGh\"]\n"
    "[White \"one\"]\n"
    "[Black \"two\"]\n"
    "[Result \"*\"]\n"
    "[Variant \"Antichess\"]\n"
    "[FEN \"8/8/K7/8/8/6R1/8/3bb3 b - - 0 30\"]\n"
    "[SetUp \"1\"]\n"
    "\n"
    "30... Bxg3 { [%clk 0:00:41] } 31. Kb5 { [%clk 0:00:40] } 31... Ba4 { [%clk 0:00:39] } "
    "32. Kxa4 { [%clk 0:00:38] } *\n"
    "\n"
    "\n"
    "[Event \"two\"]\n"
    "[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n"
    "\n"
    "1... Rd8! 2. Bc3 Kc4 *\n"
    "\n"
    "[Event \"Rated Antichess game\"]\n"
    "[Variant \"Antichess\"]\n"
    "\n"
    "1. e3 { [%clk 0:03:00] } 1... b5 { [%clk 0:03:00] } 2. Bxb5 { [%clk 0:02:59] } 0-1\n";

const std::string annotated =
    "[Event \"Rated Antichess game\"]\n"
    "[Site \"https://lichess.org/AbCdEfGh\"]\n"
    "[White \"one\"]\n"
    "[Black \"two\"]\n"
    "[Result \"*\"]\n"
    "[Variant \"Antichess\"]\n"
    "[FEN \"8/8/K7/8/8/6R1/8/3bb3 b - - 0 30\"]\n"
    "[SetUp \"1\"]\n"
    "\n"
    "30... Bxg3 { [%dtw -47] [%clk 0:00:41] } 31. Kb5? { [%dtw 30] [%clk 0:00:40] } "
    "(31. Kb6 { [%dtw 46] }) 31... Ba4?? { [%dtw 0] [%clk 0:00:39] } (31... Bg4 { [%dtw -29] }) "
    "32. Kxa4 { [%dtw 0] [%clk 0:00:38] } *\n"
    "\n"
    "[Event \"two\"]\n"
    "[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n"
    "\n"
    "{ [%dtw 16] } 1... Rd8! { [%dtw -15] } 2. Bc3? { [%dtw 4] } (2. Bc1 { [%dtw 14] }) "
    "2... Kc4?? { [%dtw 2] } (2... Ke5 { [%dtw -3] }) *\n"
    "\n"
    "[Event \"Rated Antichess game\"]\n"
    "[Variant \"Antichess\"]\n"
    "\n"
    "1. e3 { [%clk 0:03:00] } 1... b5 { [%clk 0:03:00] } 2. Bxb5 { [%clk 0:02:59] } 0-1\n";

TEST(Annotate, WritesTheNotesIntoTheGamesText) {
  const Annotated r = annotate_text(games);
  EXPECT_EQ(r.out, annotated);
  EXPECT_TRUE(r.bad.empty());
  EXPECT_EQ(r.counts.games, 3);
  EXPECT_EQ(r.counts.annotated, 2);
}

TEST(Annotate, OwnCommentsAreReplacedNotRepeated) {
  struct Case {
    const char* movetext;
    const char* written;
  } cases[] = {
      // The bare DTW of --pgn, a [%dtw] command among others (a wrong one
      // corrected), a remark, an empty comment, a NAG before the comment.
      {"1... Rd8 {15} *", "{ [%dtw 16] } 1... Rd8 { [%dtw -15] } *"},
      {"1... Rd8 { [%eval 1] [%dtw 99] } *", "{ [%dtw 16] } 1... Rd8 { [%eval 1] [%dtw -15] } *"},
      {"1... Rd8 {good} *", "{ [%dtw 16] } 1... Rd8 { [%dtw -15] good} *"},
      {"1... Rd8 {} *", "{ [%dtw 16] } 1... Rd8 { [%dtw -15] } *"},
      {"1... Rd8 $1 { a } *", "{ [%dtw 16] } 1... Rd8 $1 { [%dtw -15] a } *"},
      // A mark of the game's own is kept on a best move, replaced where the
      // database judges otherwise.
      {"1... Kd6?! *", "{ [%dtw 16] } 1... Kd6?! { [%dtw -15] } *"},
      {"1... Kc6! *", "{ [%dtw 16] } 1... Kc6?? { [%dtw 0] } (1... Kd6 { [%dtw -15] }) *"},
      // A move in UCI is kept as it is, its mark a NAG.
      {"1... d5c6 *", "{ [%dtw 16] } 1... d5c6 $4 { [%dtw 0] } (1... Kd6 { [%dtw -15] }) *"},
      // A White move with something new after it: Black's is numbered.
      {"1... Rd8 2. Bc3 Kc4 3. Bf6 *",
       "{ [%dtw 16] } 1... Rd8 { [%dtw -15] } 2. Bc3? { [%dtw 4] } (2. Bc1 { [%dtw 14] }) "
       "2... Kc4?? { [%dtw 2] } (2... Ke5 { [%dtw -3] }) 3. Bf6?? { [%dtw 4] } (3. Bd2 { [%dtw -1] }) *"},
  };
  for (const Case& c : cases) {
    const std::string head = "[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n\n";
    const Annotated r = annotate_text(head + c.movetext);
    EXPECT_EQ(r.out, head + c.written + "\n") << c.movetext;
    // What was written is annotated to itself but for the variations.
    if (std::string(c.written).find('(') == std::string::npos) {
      EXPECT_EQ(annotate_text(r.out).out, r.out) << c.movetext;
    }
  }
}

TEST(Annotate, ReadsInPiecesOfAnySize) {
  // The same games cut into pieces down to a byte: a game is taken only
  // whole, never at a piece's end.
  for (std::size_t piece : {1u, 2u, 7u, 64u, 333u}) {
    const Annotated r = annotate_text(games + "\n" + games, piece);
    EXPECT_EQ(r.out, annotated + "\n" + annotated) << piece;
    EXPECT_EQ(r.counts.games, 6) << piece;
  }
}

TEST(Annotate, BadGamesAreNamedAndTheOthersWritten) {
  const std::string bad_move =
      "[Event \"bad\"]\n[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n\n1... Rd8 2. Bd3 *\n\n";
  const std::string standard = "[Event \"chess\"]\n[Variant \"Standard\"]\n\n1. e4 e5 *\n\n";
  const Annotated r = annotate_text(bad_move + games + standard);
  EXPECT_EQ(r.out, annotated);
  ASSERT_EQ(r.bad.size(), 2u);
  EXPECT_EQ(r.bad[0].first, 1);
  EXPECT_EQ(r.bad[0].second, "line 4, column 13: move 2: 'Bd3' is not legal here");
  EXPECT_EQ(r.bad[1].first, 5);
  EXPECT_EQ(r.bad[1].second, "line 30, column 1: the variant 'Standard' is not Antichess");
  EXPECT_EQ(r.counts.games, 5);
  EXPECT_EQ(r.counts.bad, 2);

  const Annotated empty = annotate_text(" \n\n");
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.counts.games, 0);
}

// The result of a position for the side to move, from the core, or none.
std::optional<probe::Result> probed(const Position& p) {
  probe::Result r;
  probe::Error error;
  if (!database_prober().probe(p, r, error)) return std::nullopt;
  return r;
}

TEST(Annotate, EveryNoteAgreesWithTheDatabase) {
  // Random games: every tag, move and result read back as before; every
  // DTW comment that of the position after its move, and none where the
  // position is not ours; each mark and variation where the move's result
  // or length says so, on that move.
  testing::RandomGames random(23);
  std::string text;
  for (int g = 0; g < 120; ++g)
    text += g % 4 == 0 ? random.from_start() : random.from_ending(database_prober(), 3);
  const Annotated r = annotate_text(text);
  ASSERT_TRUE(r.bad.empty());
  EXPECT_GT(r.counts.annotated, 90);

  probe::PgnPlace before_place, after_place;
  int marks = 0, slow = 0, variations = 0;
  for (int g = 0; g < 120; ++g) {
    probe::PgnGame before, after;
    probe::PgnError error;
    probe::PgnLayout layout;
    ASSERT_EQ(probe::read_next_pgn(text, before_place, before, error, game_options()),
              probe::PgnNext::GAME);
    ASSERT_EQ(probe::read_next_pgn(r.out, after_place, after, error, game_options(), &layout),
              probe::PgnNext::GAME)
        << error.message;
    ASSERT_EQ(after.tags, before.tags);
    ASSERT_EQ(after.moves, before.moves);
    ASSERT_EQ(after.result, before.result);
    Position p = before.start.position;
    for (std::size_t i = 0; i < before.moves.size(); ++i) {
      const std::optional<probe::Result> from = probed(p);
      const Position next = play(p, before.moves[i]);
      const std::optional<probe::Result> to = probed(next);
      ASSERT_EQ(after.dtw[i].has_value(), to.has_value()) << g << " " << i;
      if (to) {
        ASSERT_EQ(*after.dtw[i], to->dtw) << g << " " << i;
      }
      const probe::PgnMoveSpan& span = layout.moves[i];
      const std::string mark = r.out.substr(span.san_end, span.end - span.san_end);
      const std::string rest = r.out.substr(span.end, span.after - span.end);
      std::string wanted_mark;
      bool best = true;
      if (from && to && from->game_end == GameEnd::NONE) {
        // The best value over every move, probed one by one.
        std::optional<probe::Result> best_after;
        for (const Move& m : legal_moves(p)) {
          const probe::Result a = *probed(play(p, m));
          auto score = [](const probe::Result& x) {  // for the side that moves: higher better
            const int n = x.dtw < 0 ? -x.dtw : x.dtw;
            return x.category == Outcome::LOSS  ? 1000 - n
                   : x.category == Outcome::DRAW ? 0
                                                         : -1000 + n;
          };
          if (!best_after || score(a) > score(*best_after)) best_after = a;
        }
        const auto keeps = [](Outcome mover_before, const probe::Result& opponent_after) {
          return opponent_after.category == Outcome::LOSS   ? mover_before == Outcome::WIN
                 : opponent_after.category == Outcome::WIN ? mover_before == Outcome::LOSS
                                                                   : mover_before == Outcome::DRAW;
        };
        best = to->category == best_after->category && to->dtw == best_after->dtw;
        const int lost = std::abs(std::abs(to->dtw) - std::abs(best_after->dtw));
        if (!keeps(from->category, *to))
          wanted_mark = "??";
        else if (from->category != Outcome::DRAW && lost >= slow_move_plies)
          wanted_mark = "?";
      }
      ASSERT_EQ(mark, wanted_mark) << g << " " << i << " " << probe::write_san(p, before.moves[i]);
      ASSERT_EQ(rest.find('(') != std::string::npos, !best) << g << " " << i << rest;
      marks += !wanted_mark.empty();
      slow += wanted_mark == "?";
      variations += !best;
      p = next;
    }
  }
  // The random moves give every kind of note.
  EXPECT_GT(marks, 50);
  EXPECT_GT(slow, 5);
  EXPECT_GT(variations, marks);
}

}  // namespace
}  // namespace triodex::api
