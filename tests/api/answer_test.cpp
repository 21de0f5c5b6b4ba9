// The answers of the tools against the probe core: the JSON line against a
// document built independently from the core's answer, key order included;
// the mainline and its PGN against the core's line; the error forms; the text.
#include "api/answer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "api/test_database.h"
#include "probe/pgn.h"
#include "probe/san.h"

namespace triodex::api {
namespace {

using nlohmann::ordered_json;
using testing::database_prober;
using testing::fen_position;

// The capture distance as the answers give it: null for a position with a
// pawn, which has none.
ordered_json dtc_of(const probe::Result& r) {
  return r.has_dtc ? ordered_json(r.dtc) : ordered_json(nullptr);
}

// The same in moves, as the lichess server counts its DTC: 2n plies of a
// win and 2n - 1 of a loss are n moves.
ordered_json dtc_moves_of(const probe::Result& r) {
  if (!r.has_dtc) return nullptr;
  return r.dtc > 0 ? (r.dtc + 1) / 2 : -((1 - r.dtc) / 2);
}

// The lichess server's names of the results under the rule.
const char* name_of(probe::RuleCategory c) {
  static const char* const names[] = {"loss", "unknown", "maybe-loss", "blessed-loss",
                                      "draw", "cursed-win", "maybe-win", "win"};
  return names[static_cast<int>(c)];
}

// The position keys as the lichess server orders them, from the core's
// result, written without the code under test.
void position_keys(ordered_json& j, const probe::Result& r, probe::RuleCategory c) {
  j["checkmate"] = false;
  j["stalemate"] = r.game_end == GameEnd::NO_MOVES;
  j["variant_win"] = r.game_end == GameEnd::NO_MEN || r.game_end == GameEnd::NO_MOVES;
  j["variant_loss"] = r.game_end == GameEnd::OPPONENT_NONE;
  j["insufficient_material"] = r.insufficient_material;
  j["dtz"] = r.dtz;
  j["precise_dtz"] = r.dtz;
  j["dtm"] = nullptr;
  j["dtw"] = r.dtw;
  j["dtc"] = dtc_moves_of(r);
  j["capture_plies"] = dtc_of(r);
  j["category"] = name_of(c);
}

ordered_json expected_answer(const std::string& fen, const Position& p,
                             const probe::Answer& a) {
  ordered_json j;
  j["fen"] = fen;
  position_keys(j, a.result, a.category);
  ordered_json moves = ordered_json::array();
  for (const probe::MoveInfo& info : a.moves) {
    ordered_json m;
    m["uci"] = probe::write_uci(info.move);
    m["san"] = probe::write_san(p, info.move);
    m["zeroing"] = info.move.capture || p.squares[info.move.from].type == PAWN_MAN;
    m["conversion"] = info.move.capture || info.move.promotion >= 0;
    position_keys(m, info.after, info.category);
    moves.push_back(std::move(m));
  }
  j["moves"] = std::move(moves);
  return j;
}

TEST(JsonAnswer, EqualsTheDocumentOfTheCoreAnswerForRandomPositions) {
  int captures = 0, game_over_after = 0;
  for (const Position& p : testing::random_positions(3000, 7)) {
    const std::string fen = probe::write_fen(p);
    probe::Answer a;
    probe::Error error;
    ASSERT_TRUE(database_prober().answer(p, a, error)) << fen << ": " << error.message;
    const Reply reply = answer(database_prober(), fen, Format::JSON);
    ASSERT_EQ(reply.status, Status::OK) << fen << ": " << reply.error;
    ASSERT_EQ(reply.body, expected_answer(fen, p, a).dump()) << fen;
    for (const probe::MoveInfo& info : a.moves) {
      captures += info.move.capture;
      game_over_after += info.after.game_end != GameEnd::NONE;
    }
  }
  // The sample reaches the flags that are not always false.
  EXPECT_GT(captures, 100);
  EXPECT_GT(game_over_after, 10);
}

// With pawns: null distances wherever a pawn stands, pawn moves zeroing,
// promotions converting; the sample reaches each of them.
TEST(JsonAnswer, EqualsTheDocumentOfTheCoreAnswerForRandomPawnPositions) {
  int promotions = 0, pawn_moves = 0, nulls = 0, numbers_after = 0, without_moves = 0;
  for (const Position& p : testing::random_pawn_positions(3000, 17)) {
    const std::string fen = probe::write_fen(p);
    probe::Answer a;
    probe::Error error;
    ASSERT_TRUE(database_prober().answer(p, a, error)) << fen << ": " << error.message;
    const Reply reply = answer(database_prober(), fen, Format::JSON);
    ASSERT_EQ(reply.status, Status::OK) << fen << ": " << reply.error;
    ASSERT_EQ(reply.body, expected_answer(fen, p, a).dump()) << fen;
    const ordered_json j = ordered_json::parse(reply.body);
    // With a pawn: no capture distance, but the distance to zeroing.
    ASSERT_TRUE(j["dtz"].is_number_integer() && j["precise_dtz"] == j["dtz"] &&
                j["dtc"].is_null())
        << fen;
    ++nulls;
    without_moves += a.result.game_end == GameEnd::NO_MOVES;
    for (const probe::MoveInfo& info : a.moves) {
      promotions += info.move.promotion >= 0;
      pawn_moves += p.squares[info.move.from].type == PAWN_MAN && !info.move.capture;
      // A promotion or a capture of the last pawn leads to a pawnless
      // position, which has its number again.
      numbers_after += info.after.has_dtc;
    }
  }
  EXPECT_GT(promotions, 100);
  EXPECT_GT(pawn_moves, 1000);
  EXPECT_GT(numbers_after, 100);
  EXPECT_GT(without_moves, 5);
  EXPECT_EQ(nulls, 3000);
}

// Positions with pawns as the tools answer them, each checked key by key.
TEST(JsonAnswer, PawnPositions) {
  struct Move {
    const char* uci;
    const char* san;
    bool zeroing, conversion;
  };
  struct Case {
    const char* fen;
    bool stalemate, variant_win;
    std::optional<int> dtw;  // where the rules alone fix it
    std::vector<Move> moves;  // every legal move, in any order
  } cases[] = {
      // Five promotions, the king among them.
      {"8/P7/8/8/8/8/8/7k w - - 0 1", false, false, {},
       {{"a7a8k", "a8=K", true, true}, {"a7a8n", "a8=N", true, true},
        {"a7a8b", "a8=B", true, true}, {"a7a8r", "a8=R", true, true},
        {"a7a8q", "a8=Q", true, true}}},
      // Promotions by capture are the only moves: captures are compulsory.
      {"1n6/P7/8/8/8/8/8/7k w - - 0 1", false, false, {},
       {{"a7b8k", "axb8=K", true, true}, {"a7b8n", "axb8=N", true, true},
        {"a7b8b", "axb8=B", true, true}, {"a7b8r", "axb8=R", true, true},
        {"a7b8q", "axb8=Q", true, true}}},
      // Black promotes on the first rank.
      {"K7/8/8/8/8/8/7p/8 b - - 0 1", false, false, {},
       {{"h2h1k", "h1=K", true, true}, {"h2h1n", "h1=N", true, true},
        {"h2h1b", "h1=B", true, true}, {"h2h1r", "h1=R", true, true},
        {"h2h1q", "h1=Q", true, true}}},
      // Right after e2-e4 the capture en passant is the only move, and it
      // takes White's last man.
      {"8/8/8/8/3pP3/8/8/7k b - e3 0 1", false, false, -1, {{"d4e3", "dxe3", true, true}}},
      // A step and a double step.
      {"8/8/8/8/8/8/4P3/k7 w - - 0 1", false, false, {},
       {{"e2e3", "e3", true, false}, {"e2e4", "e4", true, false}}},
      // Blocked pawns: the side to move has no move and has won.
      {"8/8/8/4p3/4P3/8/8/8 w - - 0 1", true, true, 0, {}},
      {"8/8/8/8/8/8/p7/K7 b - - 0 1", true, true, 0, {}},
  };
  for (const Case& c : cases) {
    const Reply reply = answer(database_prober(), c.fen, Format::JSON);
    ASSERT_EQ(reply.status, Status::OK) << c.fen << ": " << reply.error;
    const ordered_json j = ordered_json::parse(reply.body);
    EXPECT_EQ(j["stalemate"], c.stalemate) << c.fen;
    EXPECT_EQ(j["variant_win"], c.variant_win) << c.fen;
    EXPECT_EQ(j["variant_loss"], false) << c.fen;
    if (c.dtw) {
      EXPECT_EQ(j["dtw"], *c.dtw) << c.fen;
    }
    // The distance to zeroing is a number with pawns too; a side that has
    // won already has 1, as the field's probers give it.
    EXPECT_TRUE(j["dtz"].is_number_integer()) << c.fen;
    EXPECT_EQ(j["precise_dtz"], j["dtz"]) << c.fen;
    if (c.stalemate) {
      EXPECT_EQ(j["dtz"], 1) << c.fen;
    }
    EXPECT_TRUE(j["dtc"].is_null()) << c.fen;
    if (c.variant_win) {
      EXPECT_EQ(j["category"], "win") << c.fen;
    }
    std::vector<std::string> want, got;
    for (const Move& m : c.moves)
      want.push_back(ordered_json({m.uci, m.san, m.zeroing, m.conversion}).dump());
    for (const ordered_json& m : j["moves"])
      got.push_back(ordered_json({m["uci"], m["san"], m["zeroing"], m["conversion"]}).dump());
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << c.fen;
    // After a promotion the position is pawnless and has its distance again.
    for (const ordered_json& m : j["moves"])
      if (m["uci"].get<std::string>().size() == 5) {
        EXPECT_TRUE(m["dtz"].is_number()) << c.fen << " " << m["uci"];
        EXPECT_EQ(m["dtz"], m["capture_plies"]) << c.fen << " " << m["uci"];
      }
  }
}

TEST(JsonAnswer, GamesAlreadyOverAndTheirFlags) {
  struct Case {
    const char* fen;
    bool variant_win, variant_loss;
    const char* category;
  } cases[] = {
      {"8/8/8/8/8/8/8/R7 b - - 0 1", true, false, "win"},    // Black to move has no men
      {"8/8/8/8/8/8/8/R7 w - - 0 1", false, true, "loss"},   // White's opponent has none
      {"8/8/8/8/8/8/8/q1k5 w - - 0 1", true, false, "win"},
      {"8/8/8/8/8/3k4/8/1R6 b - - 0 1", false, false, "loss"},
  };
  for (const Case& c : cases) {
    const Reply reply = answer(database_prober(), c.fen, Format::JSON);
    ASSERT_EQ(reply.status, Status::OK) << c.fen << ": " << reply.error;
    const ordered_json j = ordered_json::parse(reply.body);
    EXPECT_EQ(j["variant_win"], c.variant_win) << c.fen;
    EXPECT_EQ(j["variant_loss"], c.variant_loss) << c.fen;
    EXPECT_EQ(j["stalemate"], false) << c.fen;
    EXPECT_EQ(j["category"], c.category) << c.fen;
    if (c.variant_win || c.variant_loss) {
      EXPECT_EQ(j["dtw"], 0) << c.fen;
      EXPECT_TRUE(j["moves"].empty()) << c.fen;
    }
  }
}

TEST(Answer, ErrorsKeepTheLineAsGivenAndSayWhy) {
  struct Case {
    std::string line;
    Status status;
    std::string echoed;  // the FEN as the answer gives it back
  } cases[] = {
      {"", Status::UNREADABLE, ""},
      {"hello", Status::UNREADABLE, "hello"},
      {"8/3r4/8/3k4/8/8/3B4/8 x", Status::UNREADABLE, "8/3r4/8/3k4/8/8/3B4/8 x"},
      {"8/3r4/8/3k4/8/8/3B4 b", Status::UNREADABLE, "8/3r4/8/3k4/8/8/3B4 b"},
      {"P7/8/8/8/8/8/8/k7 w - - 0 1", Status::IMPOSSIBLE, "P7/8/8/8/8/8/8/k7 w - - 0 1"},
      {"8/3r4/8/3k4/8/8/3B4/7N w - - 0 1", Status::OUTSIDE, "8/3r4/8/3k4/8/8/3B4/7N w - - 0 1"},
      {"8/3r4/8/3k4/8/8/3B4/8 b K - 0 1", Status::OUTSIDE, "8/3r4/8/3k4/8/8/3B4/8 b K - 0 1"},
      {"8/8/8/8/8/8/8/8 w - - 0 1", Status::OUTSIDE, "8/8/8/8/8/8/8/8 w - - 0 1"},
      {"  8/3r4/8/3k4/8/8/3B4/8_b x\r", Status::UNREADABLE, "8/3r4/8/3k4/8/8/3B4/8_b x"},
  };
  for (const Case& c : cases) {
    for (Format format : {Format::JSON, Format::MAINLINE, Format::TEXT, Format::PGN}) {
      const Reply reply = answer(database_prober(), c.line, format);
      EXPECT_EQ(reply.status, c.status) << c.line;
      EXPECT_FALSE(reply.error.empty()) << c.line;
      if (format == Format::JSON || format == Format::MAINLINE) {
        const ordered_json expected = {{"fen", c.echoed}, {"error", reply.error}};
        EXPECT_EQ(reply.body, expected.dump()) << c.line;
      } else {
        EXPECT_EQ(reply.body, "error: " + reply.error + ": \"" + c.echoed + "\"") << c.line;
      }
    }
  }
  // A line that is not UTF-8 still gives valid JSON.
  const Reply reply = answer(database_prober(), "8/8/\xff\xfe/8 w", Format::JSON);
  EXPECT_EQ(reply.status, Status::UNREADABLE);
  ordered_json parsed;
  EXPECT_NO_THROW(parsed = ordered_json::parse(reply.body)) << reply.body;
}

// What the tools refuse now that pawns are answered: positions no game can
// reach, and more men than the database holds.
TEST(Answer, RefusedPositionsWithTheirMessages) {
  struct Case {
    const char* fen;
    Status status;
    const char* message;
  } cases[] = {
      {"P7/8/8/8/8/8/8/k7 w - - 0 1", Status::IMPOSSIBLE,
       "a pawn on a8 at column 1: no pawn stands on the first or last rank"},
      {"8/8/8/8/8/8/8/k2p4 b - - 0 1", Status::IMPOSSIBLE,
       "a pawn on d1 at column 17: no pawn stands on the first or last rank"},
      {"7k/8/8/8/8/8/8/P7 w", Status::IMPOSSIBLE,
       "a pawn on a1 at column 16: no pawn stands on the first or last rank"},
      {"8/8/8/8/8/8/8/7p w", Status::IMPOSSIBLE,
       "a pawn on h1 at column 16: no pawn stands on the first or last rank"},
      // No Black pawn on e5 to have passed over e6; a square off the third
      // and sixth ranks; the pawn's square of departure taken.
      {"8/8/8/3P4/8/8/8/7k w - e6 0 1", Status::IMPOSSIBLE,
       "en passant square e6 at column 24: no pawn can just have passed over it"},
      {"8/8/8/3Pp3/8/8/8/7k w - e4 0 1", Status::IMPOSSIBLE,
       "en passant square e4 at column 25: no pawn can just have passed over it"},
      {"8/4k3/8/3Pp3/8/8/8/8 w - e6 0 1", Status::IMPOSSIBLE,
       "en passant square e6 at column 26: no pawn can just have passed over it"},
      // A White pawn that has just stepped, with White to move.
      {"8/8/8/8/3pP3/8/8/7k w - e3 0 1", Status::IMPOSSIBLE,
       "en passant square e3 at column 25: no pawn can just have passed over it"},
      {"8/8/8/8/3pP3/8/8/6kk b - e3 0 1", Status::OUTSIDE,
       "4 men on the board: our endings have at most 3"},
      {"8/pp6/8/8/8/8/PP6/8 w - - 0 1", Status::OUTSIDE,
       "4 men on the board: our endings have at most 3"},
      {"8/8/8/8/8/8/4P3/k7 w K - 0 1", Status::OUTSIDE,
       "castling rights 'K' at column 22: there is no castling in Losing Chess"},
  };
  for (const Case& c : cases) {
    const Reply reply = answer(database_prober(), c.fen, Format::JSON);
    EXPECT_EQ(reply.status, c.status) << c.fen;
    EXPECT_EQ(reply.error, c.message) << c.fen;
  }
}

TEST(Answer, TheFenIsEchoedAsGivenWhenItReads) {
  const Reply reply = answer(database_prober(), " 8/3r4/8/3k4/8/8/3B4/8_b \r", Format::JSON);
  ASSERT_EQ(reply.status, Status::OK) << reply.error;
  EXPECT_EQ(ordered_json::parse(reply.body)["fen"], "8/3r4/8/3k4/8/8/3B4/8_b");
}

// Won and lost positions from every kind of ending, pawns included, and
// draws.
std::vector<Position> decided_and_drawn() {
  std::vector<Position> list;
  int draws = 0;
  std::vector<Position> sample = testing::random_positions(600, 11);
  for (const Position& p : testing::random_pawn_positions(300, 12)) sample.push_back(p);
  for (const Position& p : sample) {
    probe::Result r;
    probe::Error error;
    if (!database_prober().probe(p, r, error)) continue;
    if (r.category == Outcome::DRAW && ++draws > 20) continue;
    list.push_back(p);
  }
  return list;
}

TEST(Mainline, JsonAndPgnFollowTheCoreLine) {
  int decided = 0, drawn = 0, pawn_lines = 0, promotions = 0;
  for (const Position& p : decided_and_drawn()) {
    const std::string fen = probe::write_fen(p);
    std::vector<Move> line;
    probe::Result start;
    probe::Error error;
    ASSERT_TRUE(database_prober().mainline(p, line, error)) << error.message;
    ASSERT_TRUE(database_prober().probe(p, start, error)) << error.message;

    const Reply json = answer(database_prober(), fen, Format::MAINLINE);
    ASSERT_EQ(json.status, Status::OK) << fen << ": " << json.error;
    const ordered_json j = ordered_json::parse(json.body);
    ASSERT_EQ(j["fen"], fen);
    EXPECT_EQ(j["dtw"], start.dtw) << fen;
    EXPECT_EQ(j["dtz"], start.dtz) << fen;
    EXPECT_EQ(j["precise_dtz"], start.dtz) << fen;
    const ordered_json& steps = j["mainline"];
    ASSERT_EQ(steps.size(), line.size()) << fen;
    Position at = p;
    for (std::size_t i = 0; i < line.size(); ++i) {
      EXPECT_EQ(steps[i]["uci"], probe::write_uci(line[i])) << fen << " ply " << i;
      EXPECT_EQ(steps[i]["san"], probe::write_san(at, line[i])) << fen << " ply " << i;
      at = play(at, line[i]);
      probe::Result after;
      ASSERT_TRUE(database_prober().probe(at, after, error)) << error.message;
      EXPECT_EQ(steps[i]["dtw"], after.dtw) << fen << " ply " << i;
      EXPECT_EQ(steps[i]["dtz"], after.dtz) << fen << " ply " << i;
      EXPECT_EQ(steps[i]["precise_dtz"], after.dtz) << fen << " ply " << i;
      promotions += line[i].promotion >= 0;
    }
    const int winner_side = start.category == Outcome::WIN    ? p.side
                            : start.category == Outcome::LOSS ? opponent(p.side)
                                                                      : -1;
    if (winner_side < 0) {
      EXPECT_TRUE(j["winner"].is_null()) << fen;
      EXPECT_TRUE(line.empty()) << fen;
      ++drawn;
    } else {
      EXPECT_EQ(j["winner"], winner_side == WHITE ? "w" : "b") << fen;
      // The line ends the game: the winner has no men left, or, with pawns,
      // no move, with the move.
      EXPECT_TRUE(at.count(winner_side) == 0 ||
                  (at.side == winner_side && legal_moves(at).empty()))
          << fen;
      ++decided;
      pawn_lines += !start.has_dtc;
    }

    const Reply pgn = answer(database_prober(), fen, Format::PGN);
    ASSERT_EQ(pgn.status, Status::OK) << fen << ": " << pgn.error;
    probe::PgnGame game;
    probe::PgnError pgn_error;
    ASSERT_TRUE(probe::read_pgn(pgn.body, game, pgn_error, {.pawns = true})) << pgn_error.message << "\n"
                                                            << pgn.body;
    EXPECT_EQ(game.moves, line) << fen;
    EXPECT_EQ(game.result, winner_side < 0               ? "1/2-1/2"
                           : winner_side == WHITE ? "1-0"
                                                         : "0-1")
        << pgn.body;
    ASSERT_EQ(game.dtw.size(), line.size());
    for (std::size_t i = 0; i < line.size(); ++i)
      EXPECT_EQ(game.dtw[i], steps[i]["dtw"].get<int>()) << fen << " ply " << i;
  }
  EXPECT_GT(decided, 100);
  EXPECT_GT(drawn, 5);
  EXPECT_GT(pawn_lines, 50);
  EXPECT_GT(promotions, 10);
}

TEST(TextAnswer, BoardResultAndMovesBestFirst) {
  const Reply reply = answer(database_prober(), "8/8/8/8/8/3k4/8/1R6 b - - 0 1", Format::TEXT);
  ASSERT_EQ(reply.status, Status::OK) << reply.error;
  const std::string head =
      "8/8/8/8/8/3k4/8/1R6 b - - 0 1\n"
      "\n"
      " 8  . . . . . . . .\n"
      " 7  . . . . . . . .\n"
      " 6  . . . . . . . .\n"
      " 5  . . . . . . . .\n"
      " 4  . . . . . . . .\n"
      " 3  . . . k . . . .\n"
      " 2  . . . . . . . .\n"
      " 1  . R . . . . . .\n"
      "    a b c d e f g h\n"
      "\n"
      "Black to move: White wins in 35 plies; capture in 35\n"
      "\n"
      "Moves, best first:\n"
      "  Kd4     d3d4   White wins in 34 plies; capture in 34\n";
  EXPECT_EQ(reply.body.substr(0, head.size()), head) << reply.body;
  // One line for each of the king's eight moves.
  EXPECT_EQ(std::count(reply.body.begin(), reply.body.end(), '\n'), 15 + 8 - 1) << reply.body;
}

TEST(TextAnswer, ResultWords) {
  struct Case {
    int side;
    probe::Result r;
    const char* words;
  } cases[] = {
      {WHITE, {Outcome::WIN, 23, 11, -1, GameEnd::NONE}, "White wins in 23 plies; capture in 11"},
      {WHITE, {Outcome::LOSS, -22, -9, -1, GameEnd::NONE}, "Black wins in 22 plies; capture in 9"},
      {BLACK, {Outcome::WIN, 1, 1, -1, GameEnd::NONE}, "Black wins in 1 ply; capture in 1"},
      {BLACK, {Outcome::DRAW, 0, 0, -1, GameEnd::NONE}, "Draw"},
      {BLACK, {Outcome::WIN, 0, 0, -1, GameEnd::NO_MEN}, "Black has no men: Black has won"},
      {WHITE, {Outcome::LOSS, 0, 0, -1, GameEnd::OPPONENT_NONE}, "Black has no men: Black has won"},
      {WHITE, {Outcome::WIN, 0, 0, -1, GameEnd::NO_MOVES}, "White has no move: White has won"},
      // Positions with a pawn: no capture distance.
      {WHITE, {Outcome::LOSS, -45, 0, -1, GameEnd::NONE, false}, "Black wins in 45 plies"},
      {BLACK, {Outcome::WIN, 1, 0, -1, GameEnd::NONE, false}, "Black wins in 1 ply"},
      {WHITE, {Outcome::DRAW, 0, 0, -1, GameEnd::NONE, false}, "Draw"},
      {BLACK,
       {Outcome::WIN, 0, 0, -1, GameEnd::NO_MOVES, false},
       "Black has no move: Black has won"},
  };
  for (const Case& c : cases) EXPECT_EQ(result_words(c.side, c.r), c.words);
}

}  // namespace
}  // namespace triodex::api
