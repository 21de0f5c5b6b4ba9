// The answers in the lichess tablebase server's form: the cases where ours
// used to differ from it, and every answer of a large sample read with the
// field types of that server's response (lichess-org/lila-tablebase,
// src/response.rs), as a typed client reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/answer.h"
#include "api/test_database.h"
#include "probe/fen.h"

namespace triodex::api {
namespace {

using nlohmann::ordered_json;
using testing::database_prober;

Reply lichess(const std::string& fen, Format format = Format::JSON) {
  return answer(database_prober(), fen, format, Form::LICHESS);
}

std::vector<std::string> ucis_of(const ordered_json& j) {
  std::vector<std::string> ucis;
  for (const ordered_json& m : j["moves"]) ucis.push_back(m["uci"]);
  return ucis;
}

// Each case failed before the answers followed the lichess server.
TEST(LichessForm, TheCasesWhereOurAnswersDiffered) {
  struct Case {
    std::string fen, what;
    std::string category;                 // of the position
    std::optional<int> dtz;               // of the position; nullopt: null
    std::vector<std::string> first_ucis;  // the first moves, in this order
    std::string first_category;           // of the first move
    std::optional<int> first_dtz;         // of the first move
  } cases[] = {
      {"8/8/8/8/8/3k4/8/1R6 b - - 0 1", "no clock", "loss", -35, {"d3d4"}, "win", 34},
      {"8/8/8/8/8/3k4/8/1R6 b - - 90 50", "90 halfmoves and 34 more pass 100", "blessed-loss",
       -35, {"d3d4"}, "cursed-win", 34},
      {"8/8/8/8/8/3k4/8/1R6 b - - 65 50", "65, the move and 34 reach 100: in time", "loss",
       -35, {"d3d4"}, "win", 34},
      {"8/8/8/8/8/3k4/8/1R6 b - - 66 50", "66, the move and 34 pass it", "blessed-loss", -35,
       {"d3d4"}, "cursed-win", 34},
      {"8/8/8/8/8/8/1k6/K7 w - - 0 1", "the capture leaves a side that has won: dtz 1", "loss",
       -1, {"a1b2"}, "win", 1},
      {"8/8/8/4p3/4P3/8/8/8 w - - 0 1", "blocked: the side to move has won", "win", 1, {}, "",
       std::nullopt},
      {"8/P7/8/8/8/8/8/7k w - - 0 1", "a pawn: a number, not null", "win", 1, {"a7a8r"}, "loss",
       -19},
      {"7k/8/8/8/8/p7/P7/8 b - - 0 1",
       "every move leaves the opponent without a move: -1 as the tables (not -2)", "loss", -1,
       {"h8g7", "h8h7", "h8g8"}, "win", 1},
      {"7r/P7/8/8/8/8/8/8 w - - 0 1", "promotions that tie: K Q R B N", "win", 1,
       {"a7a8k", "a7a8q", "a7a8r", "a7a8b", "a7a8n"}, "loss", -1},
      {"8/8/8/8/8/8/8/nKk5 w - - 0 1", "captures that tie: the higher man first", "loss", -1,
       {"b1c1", "b1a1"}, "win", 2},
      {"8/8/8/8/8/1b6/8/B7 w - - 0 1", "bishops that never meet: insufficient", "draw", 0, {},
       "draw", 0},
      {"8/8/8/8/8/3k4/8/1R6 b KQkq - 0 1", "castling rights no king and rook back: dropped",
       "loss", -35, {"d3d4"}, "win", 34},
      {"8/8/8/3P4/8/8/8/7k w - e6 0 1", "an en passant square no pawn passed over: dropped",
       "win", 1, {}, "", std::nullopt},
      {"8/3r4/8/3k4/8/8/3B4/7N w - - 0 1", "four men: unknown, the moves listed", "unknown",
       std::nullopt, {}, "unknown", std::nullopt},
      {"8/8/8/8/8/2k5/1P6/KN6 w - - 0 1", "four men whose every move ends the game", "loss",
       std::nullopt, {"b1c3", "b2c3"}, "win", 1},
  };
  for (const Case& c : cases) {
    const Reply reply = lichess(c.fen);
    ASSERT_EQ(reply.status, Status::OK) << c.what << ": " << reply.error;
    const ordered_json j = ordered_json::parse(reply.body);
    EXPECT_EQ(j["category"], c.category) << c.what;
    if (c.dtz) {
      EXPECT_EQ(j["dtz"], *c.dtz) << c.what;
    } else {
      EXPECT_TRUE(j["dtz"].is_null()) << c.what;
    }
    EXPECT_EQ(j["precise_dtz"], j["dtz"]) << c.what;
    const std::vector<std::string> ucis = ucis_of(j);
    ASSERT_GE(ucis.size(), c.first_ucis.size()) << c.what;
    EXPECT_EQ(std::vector<std::string>(ucis.begin(), ucis.begin() + c.first_ucis.size()),
              c.first_ucis)
        << c.what;
    if (c.first_category.empty()) continue;
    if (j["moves"].empty()) {
      // No move: the position's own figures were asked for.
      EXPECT_EQ(j["insufficient_material"], c.category == "draw") << c.what;
      continue;
    }
    EXPECT_EQ(j["moves"][0]["category"], c.first_category) << c.what;
    if (c.first_dtz) {
      EXPECT_EQ(j["moves"][0]["dtz"], *c.first_dtz) << c.what;
    } else {
      EXPECT_TRUE(j["moves"][0]["dtz"].is_null()) << c.what;
    }
  }
}

// Beyond the tables the position is unknown, but a move into them carries the
// position it reaches as the tables answer it.
TEST(LichessForm, AMoveFromBeyondTheTablesIntoThemIsKnown) {
  const Reply reply = lichess("7n/8/8/8/8/2k5/8/KN6 w - - 0 1");
  ASSERT_EQ(reply.status, Status::OK) << reply.error;
  const ordered_json j = ordered_json::parse(reply.body);
  EXPECT_TRUE(j["dtz"].is_null());
  EXPECT_TRUE(j["dtw"].is_null());
  ASSERT_EQ(ucis_of(j), std::vector<std::string>{"b1c3"});  // the one capture
  const ordered_json after =
      ordered_json::parse(lichess("7n/8/8/8/8/2N5/8/K7 b - - 0 1").body);
  for (const char* key : {"dtz", "precise_dtz", "dtw", "category", "stalemate", "variant_win"})
    EXPECT_EQ(j["moves"][0][key], after[key]) << key;
  EXPECT_NE(after["category"], "unknown");
  // The position's own result is the move's, turned.
  const std::string turned = after["category"] == "win"    ? "loss"
                             : after["category"] == "loss" ? "win"
                                                           : "draw";
  EXPECT_EQ(j["category"], turned);
}

TEST(LichessForm, InsufficientMaterialAsShakmatyRulesIt) {
  const struct {
    std::string fen;
    bool insufficient;
  } cases[] = {
      {"8/8/8/8/8/1b6/8/B7 w - - 0 1", true},    // a1 dark, b3 light
      {"8/8/8/8/8/2b5/8/B7 w - - 0 1", false},   // both dark: one can take the other
      {"8/8/8/8/8/1b6/1b6/B7 w - - 0 1", false},  // b2 is dark: it meets a1
      {"8/8/8/8/8/1b6/8/N7 w - - 0 1", false},   // a knight meets everything
      {"8/8/8/8/8/1b6/8/B1B5 w - - 0 1", true},  // both White bishops dark
  };
  for (const auto& c : cases) {
    const Reply reply = lichess(c.fen);
    ASSERT_EQ(reply.status, Status::OK) << c.fen << ": " << reply.error;
    const ordered_json j = ordered_json::parse(reply.body);
    EXPECT_EQ(j["insufficient_material"], c.insufficient) << c.fen;
    if (c.insufficient) {
      EXPECT_EQ(j["category"], "draw") << c.fen;
    }
  }
}

// Statuses: the lichess server answers a legal position it has no table for,
// refuses one of no game; our strict form refuses both.
TEST(LichessForm, StatusesBesideOurStrictForm) {
  const struct {
    std::string fen;
    Status lichess, strict;
  } cases[] = {
      {"8/3r4/8/3k4/8/8/3B4/7N w - - 0 1", Status::OK, Status::OUTSIDE},
      {"8/8/8/8/8/3k4/8/1R6 b KQkq - 0 1", Status::OK, Status::OUTSIDE},
      {"8/8/8/3P4/8/8/8/7k w - e6 0 1", Status::OK, Status::IMPOSSIBLE},
      {"8/8/8/8/8/8/8/8 w - - 0 1", Status::IMPOSSIBLE, Status::OUTSIDE},
      {"P7/8/8/8/8/8/8/k7 w - - 0 1", Status::IMPOSSIBLE, Status::IMPOSSIBLE},
      {"8/8/9/8 w", Status::UNREADABLE, Status::UNREADABLE},
      // A king and a rook on their squares: castling we do not play.
      {"8/8/8/8/8/8/8/4K2R w K - 0 1", Status::OUTSIDE, Status::OUTSIDE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lichess(c.fen).status, c.lichess) << c.fen;
    EXPECT_EQ(answer(database_prober(), c.fen, Format::JSON).status, c.strict) << c.fen;
  }
  // The mainline of four men has no table to follow: not found, as there.
  EXPECT_EQ(lichess("8/3r4/8/3k4/8/8/3B4/7N w - - 0 1", Format::MAINLINE).status,
            Status::OUTSIDE);
}

// The mainline stops where the clock reaches 100, as the lichess server's;
// cut short, it shows no winner.
TEST(LichessForm, TheMainlineStopsAtTheFiftyMoveRule) {
  const Reply full = lichess("8/8/8/8/8/3k4/8/1R6 b - - 0 1", Format::MAINLINE);
  const Reply cut = lichess("8/8/8/8/8/3k4/8/1R6 b - - 90 50", Format::MAINLINE);
  ASSERT_EQ(full.status, Status::OK);
  ASSERT_EQ(cut.status, Status::OK);
  const ordered_json f = ordered_json::parse(full.body), c = ordered_json::parse(cut.body);
  EXPECT_EQ(f["mainline"].size(), 35u);
  EXPECT_EQ(f["winner"], "w");
  ASSERT_EQ(c["mainline"].size(), 10u);
  EXPECT_TRUE(c["winner"].is_null());
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(c["mainline"][i], f["mainline"][i]) << i;
  // Our strict form reads no clock: the line to the end.
  const Reply strict = answer(database_prober(), "8/8/8/8/8/3k4/8/1R6 b - - 90 50",
                              Format::MAINLINE);
  EXPECT_EQ(ordered_json::parse(strict.body)["mainline"].size(), 35u);
}

// The field types of the lichess server's answers, written down once from
// its source: which fields, which types, which may be null. A typed client
// (serde there) fails on a missing field that may not be null, a null where
// a number must be, a number beyond i32, or a category it does not know.
enum class Type { BOOL, I32, OPTIONAL_I32, STRING, CATEGORY, OPTIONAL_COLOUR };
struct Field {
  const char* name;
  Type type;
};
constexpr Field position_info[] = {
    {"checkmate", Type::BOOL},         {"stalemate", Type::BOOL},
    {"variant_win", Type::BOOL},       {"variant_loss", Type::BOOL},
    {"insufficient_material", Type::BOOL}, {"dtz", Type::OPTIONAL_I32},
    {"precise_dtz", Type::OPTIONAL_I32}, {"dtm", Type::OPTIONAL_I32},
    {"dtw", Type::OPTIONAL_I32},       {"category", Type::CATEGORY},
};
constexpr Field move_info[] = {{"uci", Type::STRING}, {"san", Type::STRING}, {"zeroing", Type::BOOL}};
constexpr Field mainline_response[] = {
    {"dtz", Type::I32}, {"precise_dtz", Type::OPTIONAL_I32}, {"winner", Type::OPTIONAL_COLOUR}};
constexpr Field mainline_step[] = {{"uci", Type::STRING},
                                   {"san", Type::STRING},
                                   {"dtz", Type::I32},
                                   {"precise_dtz", Type::OPTIONAL_I32}};

bool is_i32(const ordered_json& v) {
  return v.is_number_integer() && v.get<long long>() >= INT32_MIN &&
         v.get<long long>() <= INT32_MAX;
}

// Empty when `j` reads with the fields' types, else what does not.
std::string type_fault(const ordered_json& j, const Field* fields, std::size_t count) {
  static const std::vector<std::string> categories = {
      "loss", "unknown", "maybe-loss", "blessed-loss", "draw", "cursed-win", "maybe-win", "win"};
  if (!j.is_object()) return "not an object";
  for (std::size_t k = 0; k < count; ++k) {
    const Field& f = fields[k];
    const bool optional = f.type == Type::OPTIONAL_I32 || f.type == Type::OPTIONAL_COLOUR;
    if (!j.contains(f.name)) {
      if (optional) continue;  // serde reads a missing Option as None
      return std::string(f.name) + " missing";
    }
    const ordered_json& v = j[f.name];
    bool ok = false;
    switch (f.type) {
      case Type::BOOL: ok = v.is_boolean(); break;
      case Type::I32: ok = is_i32(v); break;
      case Type::OPTIONAL_I32: ok = v.is_null() || is_i32(v); break;
      case Type::STRING: ok = v.is_string(); break;
      case Type::CATEGORY:
        ok = v.is_string() &&
             std::find(categories.begin(), categories.end(), v.get<std::string>()) !=
                 categories.end();
        break;
      case Type::OPTIONAL_COLOUR: ok = v.is_null() || v == "w" || v == "b"; break;
    }
    if (!ok) return std::string(f.name) + " is " + v.dump();
  }
  return "";
}

std::string answer_fault(const ordered_json& j) {
  if (std::string f = type_fault(j, position_info, std::size(position_info)); !f.empty()) return f;
  if (!j.contains("moves") || !j["moves"].is_array()) return "moves missing";
  for (const ordered_json& m : j["moves"]) {
    for (const auto& [fields, count] : {std::pair{move_info, std::size(move_info)},
                                         std::pair{position_info, std::size(position_info)}})
      if (std::string f = type_fault(m, fields, count); !f.empty()) return "move: " + f;
    // Ours is stricter: within the tables the distance is always there.
    if (m["category"] != "unknown" && m["dtz"].is_null()) return "move: dtz null in the tables";
  }
  if (j["category"] != "unknown" && j["dtz"].is_null() && j["moves"].empty())
    return "dtz null in the tables";
  return "";
}

std::string mainline_fault(const ordered_json& j) {
  if (std::string f = type_fault(j, mainline_response, std::size(mainline_response)); !f.empty())
    return f;
  if (!j.contains("mainline") || !j["mainline"].is_array()) return "mainline missing";
  for (const ordered_json& s : j["mainline"])
    if (std::string f = type_fault(s, mainline_step, std::size(mainline_step)); !f.empty())
      return "step: " + f;
  return "";
}

TEST(LichessForm, EveryAnswerOfALargeSampleReadsWithTheServersTypes) {
  std::vector<std::string> fens;
  std::mt19937 rng(25);
  auto with_clock = [&](const Position& p) {
    // Clocks up to past the rule, so that cursed wins and blessed losses occur.
    return probe::write_fen(p, static_cast<int>(rng() % 130), 1 + static_cast<int>(rng() % 80));
  };
  for (const Position& p : testing::random_positions(4000, 251)) fens.push_back(with_clock(p));
  for (const Position& p : testing::random_pawn_positions(4000, 252))
    fens.push_back(with_clock(p));
  // Finished games, blocked pawns, four men, a usable en passant square.
  for (const char* fen :
       {"8/8/8/8/8/8/8/K7 w - - 0 1", "8/8/8/8/8/8/8/K7 b - - 0 1",
        "8/8/8/4p3/4P3/8/8/8 w - - 0 1", "8/8/8/8/8/8/p7/K7 b - - 0 1",
        "8/3r4/8/3k4/8/8/3B4/7N w - - 0 1", "8/8/8/8/8/2k5/1P6/KN6 w - - 0 1",
        "8/8/8/8/3pP3/8/8/7k b - e3 0 1", "8/8/8/8/8/1b6/8/B7 w - - 0 1"})
    fens.push_back(fen);
  long answers = 0, unknown = 0, cursed = 0, won_before = 0;
  for (std::size_t i = 0; i < fens.size(); ++i) {
    const Reply reply = lichess(fens[i]);
    ASSERT_EQ(reply.status, Status::OK) << fens[i] << ": " << reply.error;
    const ordered_json j = ordered_json::parse(reply.body);
    ASSERT_EQ(answer_fault(j), "") << fens[i];
    ++answers;
    unknown += j["category"] == "unknown";
    cursed += j["category"] == "cursed-win" || j["category"] == "blessed-loss";
    won_before += j["variant_win"] == true;
    if (i % 16 == 0) {
      const Reply line = lichess(fens[i], Format::MAINLINE);
      if (line.status == Status::OK) {
        ASSERT_EQ(mainline_fault(ordered_json::parse(line.body)), "") << fens[i];
      }
    }
  }
  // The sample holds each kind the types must carry.
  EXPECT_GT(unknown, 0);
  EXPECT_GT(cursed, 0);
  EXPECT_GT(won_before, 0);
  EXPECT_EQ(answers, static_cast<long>(fens.size()));
}

}  // namespace
}  // namespace triodex::api
