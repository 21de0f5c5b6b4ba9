// POST /antichess/annotate: the board page's pasted game, each move with the
// position after it and its notes, beside the game's annotated text as
// triodex-probe --annotate writes it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "api/test_database.h"
#include "server/routes.h"
#include "tools/probe_tool.h"

namespace triodex::server {
namespace {

using nlohmann::json;
using testing::database_prober;

// Calls Routes::handle directly, with no socket between. Each call builds its own Routes, so one
// test can shrink the limits without touching the others.
ApiResponse post(const std::string& body, const std::string& method = "POST",
                 Limits limits = {}) {
  return Routes(database_prober(), limits).handle({method, "/antichess/annotate", {}, body});
}

// Black is to move, so the score opens with "1..." and its three moves are Black's, White's and
// Black's.
const std::string game =
    "[Event \"x\"]\n[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n\n1... Rd8 2. Bc3 Kc4 *\n";

TEST(AnnotateRoute, MovesWithTheirPositionsAndNotes) {
  const ApiResponse r = post(game);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.content_type, "application/json; charset=utf-8");
  const json j = json::parse(r.body);
  EXPECT_EQ(j["tags"], json::parse(R"([["Event","x"],["FEN","8/3r4/8/3k4/8/8/3B4/8 b - - 0 1"]])"));
  EXPECT_EQ(j["fen"], "8/3r4/8/3k4/8/8/3B4/8 b - - 0 1");
  EXPECT_EQ(j["dtw"], 16);
  EXPECT_EQ(j["result"], "*");
  // Stops here on a wrong count, since indexing a const json array past its end is undefined.
  ASSERT_EQ(j["moves"].size(), 3u);
  // The distance is seen from the side to move: 16 for Black before Rd8, -15 for White after it.
  // Nothing was lost, so there is no mark and no better move. The FEN already says move 2, as its
  // counter goes up after Black moves.
  EXPECT_EQ(j["moves"][0], json::parse(R"({"number":1,"side":"b","san":"Rd8","uci":"d7d8",
      "best":null,"fen":"3r4/8/8/3k4/8/8/3B4/8 w - - 1 2","dtw":-15,"mark":""})"));
  EXPECT_EQ(j["moves"][1]["mark"], "?");
  EXPECT_EQ(j["moves"][1]["best"],
            json::parse(R"({"san":"Bc1","uci":"d2c1","fen":"3r4/8/8/3k4/8/8/8/2B5 b - - 2 2",
                            "dtw":14})"));
  EXPECT_EQ(j["moves"][2]["number"], 2);
  // White is now to move with a positive distance: Kc4 turned Black's win into White's, while Bc3
  // only shortened a lost game.
  EXPECT_EQ(j["moves"][2]["mark"], "??");
  EXPECT_EQ(j["moves"][2]["dtw"], 2);

  // The text is the tool's.
  std::istringstream in(game);
  std::ostringstream out, err;
  tools::probe_main({"--data", testing::generated_database().path(), "--annotate"}, in, out, err,
                    nullptr);
  EXPECT_EQ(j["pgn"].get<std::string>() + "\n", out.str());
}

TEST(AnnotateRoute, RefusedWithTheirStatus) {
  struct Case {
    std::string body, method;
    int status;
    std::string error_part;
  } cases[] = {
      {"[FEN \"8/3r4/8/3k4/8/8/3B4/8 b - - 0 1\"]\n1... Rd8 2. Bd3 *", "POST", 400,
       "line 2, column 13: move 2: 'Bd3' is not legal here"},
      {"  \n", "POST", 400, "no game in the text"},
      {game, "GET", 405, "GET is not allowed on /antichess/annotate"},
  };
  for (const Case& c : cases) {
    const ApiResponse r = post(c.body, c.method);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_NE(json::parse(r.body)["error"].get<std::string>().find(c.error_part),
              std::string::npos)
        << r.body;
  }
  // The game is longer than 20 bytes, so this shows that the route's body limit is batch_bytes.
  Limits small;
  small.batch_bytes = 20;
  EXPECT_EQ(post(game, "POST", small).status, 413);
  EXPECT_EQ(Routes::allowed_methods("/antichess/annotate"), "POST, OPTIONS");
}

}  // namespace
}  // namespace triodex::server
