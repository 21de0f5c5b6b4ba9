// The probe core's distance to zeroing for four men, over the three-man
// files and K+K+K against a pawn with its closure (K+K+K against any man): each answer's DTZ from its
// moves (the definition, one ply deep) and from the file, en passant from the
// captures, the results under the rule with the halfmove clock, and the
// order of moves by the DTZ where all else ties.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <map>
#include <random>

#include "api/answer.h"
#include "board/four_index.h"
#include "database/four_dtz_file.h"
#include "probe/fen.h"
#include "probe/probe.h"
#include "support/four_dtz_database.h"
#include "support/four_dtz_levels.h"

namespace triodex::probe {
namespace {

using testing::four_dtz_prober;

Position from_fen(const std::string& fen) {
  Fen f;
  FenError error;
  EXPECT_TRUE(read_fen(fen, f, error, {.pawns = true, .max_men = 5})) << fen << ": " << error.message;
  return f.position;
}

// Random positions of K+K+K against one man (a pawn, or the man a pawn
// promotes to), either side holding the kings, either side to move.
std::vector<Position> random_positions(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Position> out;
  while (static_cast<int>(out.size()) < n) {
    Position p;
    const int kings = static_cast<int>(rng() % 2);
    const int lone = static_cast<int>(rng() % ALL_MAN_TYPES);
    int placed = 0;
    while (placed < 4) {
      const int sq = static_cast<int>(rng() % 64);
      const bool last = placed == 3;
      if (!p.squares[sq].empty() || (last && lone == PAWN_MAN && (sq < 8 || sq >= 56))) continue;
      p.squares[sq] = {static_cast<std::int8_t>(last ? lone : KING),
                       static_cast<std::int8_t>(last ? 1 - kings : kings)};
      ++placed;
    }
    p.side = static_cast<int>(rng() % 2);
    out.push_back(p);
  }
  return out;
}

// The value of a move for its mover from the answer of the position it
// reaches: a game that ends is a loss in one (the opponent has won), a
// zeroing move the result under the rule it reaches, a quiet move one ply
// more than the opponent's distance, the other way round.
int move_value(const Position& p, const Move& m, const Result& after) {
  if (after.game_end != GameEnd::NONE) return -1;
  if (m.capture || p.squares[m.from].type == PAWN_MAN)
    return dtz_of_zeroing(testing::wdl_of_result(after));
  return after.dtz > 0 ? -(after.dtz + 1) : after.dtz < 0 ? -after.dtz + 1 : 0;
}

TEST(FourDtzProbe, EachAnswerFollowsFromItsMovesAndEveryMoveCarriesItsDtz) {
  const Prober& prober = four_dtz_prober();
  int wins = 0, losses = 0, draws = 0, longer = 0;
  for (const Position& p : random_positions(3000, 5)) {
    Answer a;
    Error error;
    ASSERT_TRUE(prober.answer(p, a, error)) << error.message;
    if (a.result.game_end != GameEnd::NONE) continue;
    int expected = 0;
    bool first = true;
    for (const MoveInfo& m : a.moves) {
      const int v = move_value(p, m.move, m.after);
      expected = first ? v : dtz_better(expected, v);
      first = false;
    }
    ASSERT_EQ(a.result.dtz, expected) << write_fen(p);
    // The answer works its own values out from its moves where none is a
    // capture; the probe alone reads them from the files: the same.
    Result alone;
    ASSERT_TRUE(prober.probe(p, alone, error)) << error.message;
    EXPECT_EQ(alone.dtz, a.result.dtz) << write_fen(p);
    EXPECT_EQ(alone.dtw, a.result.dtw) << write_fen(p);
    EXPECT_EQ(alone.category, a.result.category) << write_fen(p);
    // Its result under the rule is the depth to win's: no cursed one here.
    EXPECT_EQ(a.result.dtz > 0, a.result.dtw > 0) << write_fen(p);
    EXPECT_EQ(a.result.dtz < 0, a.result.dtw < 0) << write_fen(p);
    ++(a.result.dtz > 0 ? wins : a.result.dtz < 0 ? losses : draws);
    longer += a.result.dtz > 2 || a.result.dtz < -2;
  }
  EXPECT_GT(wins, 0);
  EXPECT_GT(losses, 0);
  EXPECT_GT(draws, 0);
  EXPECT_GT(longer, 0);
}

TEST(FourDtzProbe, WhereTheSideToMoveMustCaptureTheCapturesGiveTheValueOfTheDefinition) {
  // The probe reads no DTZ block where every move is a capture (the files
  // hold no value of their own there); what it works out from the captures
  // must be the set's value by the count by levels from the definition.
  std::map<int, std::vector<int>> levels;
  int captures = 0, kinds[3] = {0, 0, 0};
  for (const Position& p : random_positions(3000, 17)) {
    const std::vector<Move> moves = legal_moves(p);
    if (moves.empty() || !moves.front().capture) continue;
    four::Man men[4];
    int n = 0;
    for (int sq = 0; sq < 64; ++sq)
      if (!p.squares[sq].empty()) men[n++] = {p.squares[sq].type, p.squares[sq].colour, sq};
    int squares[4];
    const four::SetOf where = four::arrange(men, squares);
    const four::FourIndex index(four::four_sets()[where.id]);
    if (!levels.count(where.id)) {
      std::string error;
      levels[where.id] = testing::four_dtz_by_levels(four_dtz_prober(), where.id, error);
      ASSERT_EQ(error, "");
    }
    const int stored = levels[where.id][index.canonical(where.exchanged ? 1 - p.side : p.side, squares)];
    Result r;
    Error e;
    ASSERT_TRUE(four_dtz_prober().probe(p, r, e)) << e.message;
    EXPECT_EQ(r.dtz, stored) << write_fen(p);
    ++captures;
    ++kinds[r.dtz > 0 ? 0 : r.dtz < 0 ? 1 : 2];
  }
  EXPECT_GT(captures, 100);
  EXPECT_GT(kinds[0], 0);
  EXPECT_GT(kinds[1], 0);
}

TEST(FourDtzProbe, AUsableEnPassantSquareAnswersFromTheCaptures) {
  const Prober& prober = four_dtz_prober();
  Result r;
  Error error;
  // The capture en passant is White's only move, into a lost three-man
  // position: a loss in one to zeroing, whatever the depth.
  ASSERT_TRUE(prober.probe(from_fen("8/8/8/pP6/8/5p2/1P6/8 w - a6 0 26"), r, error)) << error.message;
  EXPECT_EQ(r.dtw, -11);
  EXPECT_EQ(r.dtz, -1);
  // Without the square the position is PPvPP's, whose files are not there.
  EXPECT_FALSE(prober.probe(from_fen("8/8/8/pP6/8/5p2/1P6/8 w - - 0 26"), r, error));
  EXPECT_EQ(error.kind, ErrorKind::DAMAGED);
}

// A position of the sample whose DTZ is at least `least` plies, a win or a
// loss as asked.
Position with_dtz(bool win, int least, int& dtz) {
  for (const Position& p : random_positions(20000, 11)) {
    Result r;
    Error error;
    EXPECT_TRUE(four_dtz_prober().probe(p, r, error)) << error.message;
    if (r.game_end == GameEnd::NONE && (win ? r.dtz >= least : r.dtz <= -least)) {
      dtz = r.dtz;
      return p;
    }
  }
  ADD_FAILURE() << "no position with a DTZ of " << least;
  return {};
}

TEST(FourDtzProbe, TheLichessFormCountsTheHalfmoveClockAgainstTheFourManDtz) {
  for (bool win : {true, false}) {
    int dtz = 0;
    const Position p = with_dtz(win, 6, dtz);
    const int plies = dtz < 0 ? -dtz : dtz;
    struct Case {
      int clock;
      const char* category;
    } cases[] = {{0, win ? "win" : "loss"},
                 {100 - plies, win ? "win" : "loss"},
                 {101 - plies, win ? "cursed-win" : "blessed-loss"}};
    for (const Case& c : cases) {
      const std::string fen = write_fen(p, c.clock, 60);
      const api::Reply reply = api::answer(four_dtz_prober(), fen, api::Format::JSON, api::Form::LICHESS);
      ASSERT_EQ(reply.status, api::Status::OK) << fen << ": " << reply.error;
      const nlohmann::ordered_json j = nlohmann::ordered_json::parse(reply.body);
      EXPECT_EQ(j["category"], c.category) << fen;
      EXPECT_EQ(j["dtz"], dtz) << fen;
      EXPECT_EQ(j["precise_dtz"], dtz) << fen;
      for (const auto& m : j["moves"]) EXPECT_TRUE(m["dtz"].is_number()) << fen << " " << m["uci"];
    }
  }
}

TEST(FourDtzProbe, MovesThatTieOnAllElseComeInTheOrderOfTheirDtz) {
  // lichess's key: after the results, the DTW and the zeroing and capture
  // preferences, the opponent's DTZ, the smaller (turned) first.
  int pairs = 0;
  for (const Position& p : random_positions(3000, 23)) {
    Answer a;
    Error error;
    ASSERT_TRUE(four_dtz_prober().answer(p, a, error)) << error.message;
    for (std::size_t i = 1; i < a.moves.size(); ++i) {
      const MoveInfo& x = a.moves[i - 1];
      const MoveInfo& y = a.moves[i];
      auto zeroing = [&](const Move& m) { return m.capture || p.squares[m.from].type == PAWN_MAN; };
      if (x.category != y.category || x.after.dtw != y.after.dtw ||
          zeroing(x.move) != zeroing(y.move) || x.move.capture != y.move.capture ||
          x.after.game_end != y.after.game_end || x.after.dtz == y.after.dtz)
        continue;
      EXPECT_LT(-x.after.dtz, -y.after.dtz) << write_fen(p);
      ++pairs;
    }
  }
  EXPECT_GT(pairs, 0);
}

}  // namespace
}  // namespace triodex::probe
