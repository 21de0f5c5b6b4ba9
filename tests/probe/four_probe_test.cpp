// The probe core on four men, over the three-man database and one four-man
// set written beside it: values against the solver's table in either colour
// arrangement, each result against its moves, en passant, a missing set, a
// tight cache, five men.
#include <gtest/gtest.h>

#include <random>

#include "api/answer.h"
#include "database/four_file.h"
#include "generator/four_generator.h"
#include "generator/four_solver.h"
#include "generator/generator.h"
#include "probe/fen.h"
#include "probe/probe.h"
#include "support/fixture.h"
#include "support/four_dtz_database.h"

namespace triodex::probe {
namespace {

// The three-man files and KKKvK, made once for the test binary.
const testing::TempDir& four_database() {
  static const testing::TempDir dir;
  static const bool made = triodex::testing::make_four_database(dir, "KKKvK");
  EXPECT_TRUE(made);
  return dir;
}

std::unique_ptr<Prober> open_four(std::size_t cache = ProbeOptions{}.four_cache_bytes) {
  Error error;
  ProbeOptions options;
  options.four_cache_bytes = cache;
  auto p = Prober::open(four_database().path(), options, error);
  EXPECT_NE(p, nullptr) << error.message;
  return p;
}

Position from_fen(const char* fen) {
  Fen f;
  FenError error;
  EXPECT_TRUE(read_fen(fen, f, error, {.pawns = true, .max_men = 5})) << fen << ": " << error.message;
  return f.position;
}

int code_of(const Result& r) {
  if (r.game_end != GameEnd::NONE) return r.category == Outcome::WIN ? 0 : 1;
  return r.category == Outcome::DRAW ? four::FOUR_DRAW : r.dtw < 0 ? -r.dtw : r.dtw;
}

// Random positions of KKKvK with either side holding the three kings.
std::vector<Position> random_kings(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Position> out;
  while (static_cast<int>(out.size()) < n) {
    Position p;
    int placed = 0;
    const int three = static_cast<int>(rng() % 2);
    while (placed < 4) {
      const int sq = static_cast<int>(rng() % 64);
      if (!p.squares[sq].empty()) continue;
      p.squares[sq] = {KING, static_cast<std::int8_t>(placed < 3 ? three : 1 - three)};
      ++placed;
    }
    p.side = static_cast<int>(rng() % 2);
    out.push_back(p);
  }
  return out;
}

TEST(FourProbe, ValuesAreTheTablesInEitherColourArrangementAndFollowFromTheMoves) {
  const auto prober = open_four();
  // The solver's whole table for the values the probe must give: the file
  // holds those of the positions where the side to move must not capture,
  // the probe finds the others from the captures; both must agree with it.
  generator::DtwTables three;
  generator::solve_all_sets(three, 4, [](const generator::SetSummary&) {});
  generator::FourTables tables(three);
  bool exchanged;
  const int id = four::find_four_set("KKKvK", exchanged);
  ASSERT_TRUE(generator::solve_four_set(tables, id).error.empty());
  // And the file's own values where it holds them.
  FourFile file;
  std::string error;
  ASSERT_TRUE(file.open(four_database().file("KKKvK.dtw4"), "KKKvK", tables.index(id).per_side(), error))
      << error;
  std::vector<std::uint8_t> stored;
  ASSERT_TRUE(file.read_all(stored, error)) << error;
  int without_moves = 0, wins = 0, losses = 0, draws = 0, captures = 0;
  for (const Position& p : random_kings(3000, 5)) {
    four::Man men[4];
    int n = 0;
    for (int sq = 0; sq < 64; ++sq)
      if (!p.squares[sq].empty()) men[n++] = {p.squares[sq].type, p.squares[sq].colour, sq};
    Answer a, f;
    Error e;
    ASSERT_TRUE(prober->answer(p, a, e)) << e.message;
    ASSERT_TRUE(prober->answer(flipped(p), f, e)) << e.message;
    const int code = code_of(a.result);
    EXPECT_EQ(code, tables.value(men, p.side));
    if (!a.moves.empty() && a.moves.front().move.capture) {
      ++captures;
    } else {
      int sq[4];
      const four::SetOf set = four::arrange(men, sq);
      EXPECT_EQ(code, stored[tables.index(id).canonical(set.exchanged ? 1 - p.side : p.side, sq)]);
    }
    EXPECT_EQ(code, code_of(f.result));
    EXPECT_FALSE(a.result.has_dtc);
    if (a.moves.empty()) {
      EXPECT_EQ(a.result.game_end, GameEnd::NO_MOVES);
      ++without_moves;
      continue;
    }
    // The best move gives the result, one ply longer; no move does better.
    EXPECT_EQ(four::four_after_move(code_of(a.moves.front().after)), code);
    for (const MoveInfo& m : a.moves)
      EXPECT_EQ(four::four_better(code, four::four_after_move(code_of(m.after))), code);
    wins += a.result.category == Outcome::WIN;
    losses += a.result.category == Outcome::LOSS;
    draws += a.result.category == Outcome::DRAW;
  }
  EXPECT_GT(wins, 0);
  EXPECT_GT(losses, 0);
  EXPECT_GT(draws, 0);
  EXPECT_GT(captures, 0);
}

TEST(FourProbe, EnPassantAnswersFromTheCapturesAndAFullLineEnds) {
  const auto prober = open_four();
  Result r;
  Error error;
  // The published figure: the capture en passant is White's only move.
  ASSERT_TRUE(prober->probe(from_fen("8/8/8/pP6/8/5p2/1P6/8 w - a6 0 26"), r, error)) << error.message;
  EXPECT_EQ(r.dtw, -11);
  EXPECT_EQ(r.category, Outcome::LOSS);
  // Without the square the position is PPvPP's, whose file is not there.
  EXPECT_FALSE(prober->probe(from_fen("8/8/8/pP6/8/5p2/1P6/8 w - - 0 26"), r, error));
  EXPECT_EQ(error.kind, ErrorKind::DAMAGED);
  EXPECT_NE(error.message.find("PPvPP.dtw4"), std::string::npos) << error.message;
  // A line of KKKvK to its end: each ply one closer.
  const Position start = from_fen("8/8/8/8/8/8/8/K1K1K2k w - - 0 1");
  ASSERT_TRUE(prober->probe(start, r, error)) << error.message;
  std::vector<Move> line;
  ASSERT_TRUE(prober->mainline(start, line, error)) << error.message;
  if (r.category != Outcome::DRAW) {
    EXPECT_EQ(static_cast<int>(line.size()), r.dtw < 0 ? -r.dtw : r.dtw);
  }
}

TEST(FourProbe, ATightCacheAnswersAlikeAndFiveMenAreOutside) {
  const auto roomy = open_four();
  const auto tight = open_four(FOUR_BLOCK);  // one block at a time
  for (const Position& p : random_kings(500, 9)) {
    Result a, b;
    Error e;
    ASSERT_TRUE(roomy->probe(p, a, e)) << e.message;
    ASSERT_TRUE(tight->probe(p, b, e)) << e.message;
    EXPECT_EQ(code_of(a), code_of(b));
  }
  Result r;
  Error error;
  EXPECT_FALSE(roomy->probe(from_fen("8/8/8/8/8/8/8/K1K1K1kk w - - 0 1"), r, error));
  // A position of the game that no table holds.
  EXPECT_EQ(error.kind, ErrorKind::BEYOND);
  EXPECT_EQ(error.message, "5 men on the board: our endings have at most 4");
}

TEST(FourProbe, TheAnswerOfAFenCarriesTheFourManDepthAndFiveMenAreRefused) {
  const auto prober = open_four();
  api::Reply reply;
  api::answer(*prober, "8/8/8/8/8/8/8/K1K1K2k w - - 0 1", api::Format::JSON, reply);
  ASSERT_EQ(reply.status, api::Status::OK) << reply.error;
  Result r;
  Error error;
  ASSERT_TRUE(prober->probe(from_fen("8/8/8/8/8/8/8/K1K1K2k w - - 0 1"), r, error));
  EXPECT_NE(reply.body.find("\"dtw\":" + std::to_string(r.dtw) + ","), std::string::npos) << reply.body;
  api::answer(*prober, "8/8/8/8/8/8/8/K1K1K1kk w - - 0 1", api::Format::JSON, reply);
  EXPECT_EQ(reply.status, api::Status::OUTSIDE);
  EXPECT_EQ(reply.error, "5 men on the board: our endings have at most 4");
}

}  // namespace
}  // namespace triodex::probe
