// The answers of the tools against the probe core: the JSON line against a
// document built independently from the core's answer, key order included;
// the mainline and its PGN against the core's line; the error forms; the text.
#include "api/answer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "api/test_database.h"
#include "probe/pgn.h"
#include "probe/san.h"

namespace triodex::api {
namespace {

using nlohmann::ordered_json;
using testing::database_prober;
using testing::fen_position;

// The position keys as the lichess server orders them, from the core's
// result, written without the code under test.
void position_keys(ordered_json& j, const probe::Result& r) {
  j["checkmate"] = false;
  j["stalemate"] = r.ending == probe::Ending::NO_MOVES;
  j["variant_win"] = r.ending == probe::Ending::NO_MEN || r.ending == probe::Ending::NO_MOVES;
  j["variant_loss"] = r.ending == probe::Ending::OPPONENT_NONE;
  j["insufficient_material"] = false;
  j["dtz"] = r.dtc;
  j["precise_dtz"] = r.dtc;
  j["dtm"] = nullptr;
  j["dtw"] = r.dtw;
  j["dtc"] = r.dtc;
  j["category"] = r.category == probe::Category::WIN    ? "win"
                  : r.category == probe::Category::LOSS ? "loss"
                                                        : "draw";
}

ordered_json expected_answer(const std::string& fen, const probe::Position& p,
                             const probe::Answer& a) {
  ordered_json j;
  j["fen"] = fen;
  position_keys(j, a.result);
  ordered_json moves = ordered_json::array();
  for (const probe::MoveInfo& info : a.moves) {
    ordered_json m;
    m["uci"] = probe::write_uci(info.move);
    m["san"] = probe::write_san(p, info.move);
    m["zeroing"] = info.move.capture;
    m["conversion"] = info.move.capture;
    position_keys(m, info.after);
    moves.push_back(std::move(m));
  }
  j["moves"] = std::move(moves);
  return j;
}

TEST(JsonAnswer, EqualsTheDocumentOfTheCoreAnswerForRandomPositions) {
  int captures = 0, game_over_after = 0;
  for (const probe::Position& p : testing::random_positions(3000, 7)) {
    const std::string fen = probe::write_fen(p);
    probe::Answer a;
    probe::Error error;
    ASSERT_TRUE(database_prober().answer(p, a, error)) << fen << ": " << error.message;
    const Reply reply = answer(database_prober(), fen, Format::JSON);
    ASSERT_EQ(reply.status, Status::OK) << fen << ": " << reply.error;
    ASSERT_EQ(reply.body, expected_answer(fen, p, a).dump()) << fen;
    for (const probe::MoveInfo& info : a.moves) {
      captures += info.move.capture;
      game_over_after += info.after.ending != probe::Ending::NONE;
    }
  }
  // The sample reaches the flags that are not always false.
  EXPECT_GT(captures, 100);
  EXPECT_GT(game_over_after, 10);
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
      {"8/8/8/8/4P3/8/8/k7 w - - 0 1", Status::OUTSIDE, "8/8/8/8/4P3/8/8/k7 w - - 0 1"},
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

TEST(Answer, TheFenIsEchoedAsGivenWhenItReads) {
  const Reply reply = answer(database_prober(), " 8/3r4/8/3k4/8/8/3B4/8_b \r", Format::JSON);
  ASSERT_EQ(reply.status, Status::OK) << reply.error;
  EXPECT_EQ(ordered_json::parse(reply.body)["fen"], "8/3r4/8/3k4/8/8/3B4/8_b");
}

// Won and lost positions from every kind of ending, and draws.
std::vector<probe::Position> decided_and_drawn() {
  std::vector<probe::Position> list;
  int draws = 0;
  for (const probe::Position& p : testing::random_positions(600, 11)) {
    probe::Result r;
    probe::Error error;
    if (!database_prober().probe(p, r, error)) continue;
    if (r.category == probe::Category::DRAW && ++draws > 20) continue;
    list.push_back(p);
  }
  return list;
}

TEST(Mainline, JsonAndPgnFollowTheCoreLine) {
  int decided = 0, drawn = 0;
  for (const probe::Position& p : decided_and_drawn()) {
    const std::string fen = probe::write_fen(p);
    std::vector<probe::Move> line;
    probe::Result start;
    probe::Error error;
    ASSERT_TRUE(database_prober().mainline(p, line, error)) << error.message;
    ASSERT_TRUE(database_prober().probe(p, start, error)) << error.message;

    const Reply json = answer(database_prober(), fen, Format::MAINLINE);
    ASSERT_EQ(json.status, Status::OK) << fen << ": " << json.error;
    const ordered_json j = ordered_json::parse(json.body);
    ASSERT_EQ(j["fen"], fen);
    EXPECT_EQ(j["dtw"], start.dtw) << fen;
    EXPECT_EQ(j["dtz"], start.dtc) << fen;
    const ordered_json& steps = j["mainline"];
    ASSERT_EQ(steps.size(), line.size()) << fen;
    probe::Position at = p;
    for (std::size_t i = 0; i < line.size(); ++i) {
      EXPECT_EQ(steps[i]["uci"], probe::write_uci(line[i])) << fen << " ply " << i;
      EXPECT_EQ(steps[i]["san"], probe::write_san(at, line[i])) << fen << " ply " << i;
      at = probe::play(at, line[i]);
      probe::Result after;
      ASSERT_TRUE(database_prober().probe(at, after, error)) << error.message;
      EXPECT_EQ(steps[i]["dtw"], after.dtw) << fen << " ply " << i;
      EXPECT_EQ(steps[i]["dtz"], after.dtc) << fen << " ply " << i;
      EXPECT_EQ(steps[i]["precise_dtz"], after.dtc) << fen << " ply " << i;
    }
    const int winner_side = start.category == probe::Category::WIN    ? p.side
                            : start.category == probe::Category::LOSS ? probe::opponent(p.side)
                                                                      : -1;
    if (winner_side < 0) {
      EXPECT_TRUE(j["winner"].is_null()) << fen;
      EXPECT_TRUE(line.empty()) << fen;
      ++drawn;
    } else {
      EXPECT_EQ(j["winner"], winner_side == probe::WHITE ? "w" : "b") << fen;
      // The line ends the game: the winner has no men left.
      EXPECT_EQ(at.count(winner_side), 0) << fen;
      ++decided;
    }

    const Reply pgn = answer(database_prober(), fen, Format::PGN);
    ASSERT_EQ(pgn.status, Status::OK) << fen << ": " << pgn.error;
    probe::PgnGame game;
    probe::PgnError pgn_error;
    ASSERT_TRUE(probe::read_pgn(pgn.body, game, pgn_error)) << pgn_error.message << "\n"
                                                            << pgn.body;
    EXPECT_EQ(game.moves, line) << fen;
    EXPECT_EQ(game.result, winner_side < 0               ? "1/2-1/2"
                           : winner_side == probe::WHITE ? "1-0"
                                                         : "0-1")
        << pgn.body;
    ASSERT_EQ(game.dtw.size(), line.size());
    for (std::size_t i = 0; i < line.size(); ++i)
      EXPECT_EQ(game.dtw[i], steps[i]["dtw"].get<int>()) << fen << " ply " << i;
  }
  EXPECT_GT(decided, 100);
  EXPECT_GT(drawn, 5);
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
  using probe::Category;
  using probe::Ending;
  struct Case {
    int side;
    probe::Result r;
    const char* words;
  } cases[] = {
      {probe::WHITE, {Category::WIN, 23, 11, -1, Ending::NONE}, "White wins in 23 plies; capture in 11"},
      {probe::WHITE, {Category::LOSS, -22, -9, -1, Ending::NONE}, "Black wins in 22 plies; capture in 9"},
      {probe::BLACK, {Category::WIN, 1, 1, -1, Ending::NONE}, "Black wins in 1 ply; capture in 1"},
      {probe::BLACK, {Category::DRAW, 0, 0, -1, Ending::NONE}, "Draw"},
      {probe::BLACK, {Category::WIN, 0, 0, -1, Ending::NO_MEN}, "Black has no men: Black has won"},
      {probe::WHITE, {Category::LOSS, 0, 0, -1, Ending::OPPONENT_NONE},
       "Black has no men: Black has won"},
      {probe::WHITE, {Category::WIN, 0, 0, -1, Ending::NO_MOVES}, "White has no move: White has won"},
  };
  for (const Case& c : cases) EXPECT_EQ(result_words(c.side, c.r), c.words);
}

}  // namespace
}  // namespace triodex::api
