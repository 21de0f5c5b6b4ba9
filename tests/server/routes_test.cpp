// The server's routes without a socket: every endpoint, status and header,
// each body byte for byte what triodex-probe writes for the same question.
#include "server/routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "api/answer.h"
#include "api/board_query.h"
#include "api/ending_stats.h"
#include "api/pawn_stats.h"
#include "api/test_database.h"
#include "support/fixture.h"
#include "tools/probe_tool.h"

namespace triodex::server {
namespace {

using nlohmann::ordered_json;
using testing::database_prober;

const std::string won = "8/8/8/8/8/3k4/8/1R6 b - - 0 1";
const std::string bad = "8/8/9/8 w";
const std::string pawn = "8/8/8/8/4P3/8/8/k7 w - - 0 1";
const std::string promotion = "1n6/P7/8/8/8/8/8/7k w - - 0 1";
const std::string en_passant = "8/8/8/8/3pP3/8/8/7k_b_-_e3";
const std::string blocked = "8/8/8/4p3/4P3/8/8/8 w - - 0 1";
const std::string four_men = "8/3r4/8/3k4/8/8/3B4/7N w - - 0 1";
const std::string impossible = "P7/8/8/8/8/8/8/k7 w - - 0 1";

// What triodex-probe writes for one FEN with `option`, without the newline.
std::string probe_output(const std::string& option, const std::string& fen) {
  std::istringstream in;
  std::ostringstream out, err;
  tools::probe_main({option, "--data", testing::generated_database().path(), fen}, in, out, err,
                    nullptr);
  std::string text = out.str();
  if (!text.empty()) text.pop_back();
  return text;
}

ApiResponse get(const std::string& path, std::multimap<std::string, std::string> params = {}) {
  return Routes(database_prober()).handle({"GET", path, std::move(params), ""});
}

std::string header(const ApiResponse& r, const std::string& name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return "";
}

TEST(Routes, PositionAnswersEqualTheProbeTool) {
  struct Case {
    std::string path, fen, option;
    int status;
    std::string content_type;
  } cases[] = {
      {"/antichess", won, "--json", 200, "application/json"},
      {"/antichess", bad, "--json", 400, "application/json"},
      {"/antichess", four_men, "--json", 404, "application/json"},
      {"/antichess", impossible, "--json", 400, "application/json"},
      {"/antichess", pawn, "--json", 200, "application/json"},
      {"/antichess", promotion, "--json", 200, "application/json"},
      {"/antichess", en_passant, "--json", 200, "application/json"},
      {"/antichess", blocked, "--json", 200, "application/json"},
      {"/antichess/mainline", won, "--mainline", 200, "application/json"},
      {"/antichess/mainline", bad, "--mainline", 400, "application/json"},
      {"/antichess/mainline", four_men, "--mainline", 404, "application/json"},
      {"/antichess/mainline", promotion, "--mainline", 200, "application/json"},
      {"/antichess/mainline", en_passant, "--mainline", 200, "application/json"},
      {"/antichess/pgn", won, "--pgn", 200, "application/x-chess-pgn"},
      {"/antichess/pgn", "8/3r4/8/3k4/8/8/3B4/8_b", "--pgn", 200, "application/x-chess-pgn"},
      {"/antichess/pgn", promotion, "--pgn", 200, "application/x-chess-pgn"},
      {"/antichess/pgn", blocked, "--pgn", 200, "application/x-chess-pgn"},
  };
  // Our strict form, asked for with strict=1, is the tool's default.
  for (const Case& c : cases) {
    const ApiResponse r = get(c.path, {{"fen", c.fen}, {"strict", "1"}});
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.fen;
    EXPECT_EQ(r.content_type, c.content_type) << c.path << " " << c.fen;
    const std::string expected = probe_output(c.option, c.fen);
    EXPECT_EQ(r.body, c.option == "--pgn" ? expected + "\n" : expected) << c.path << " " << c.fen;
    if (c.option == "--pgn") {
      EXPECT_EQ(header(r, "Content-Disposition"), "attachment; filename=\"triodex.pgn\"");
    }
  }
  // A PGN that cannot be made is a JSON error like the others.
  const ApiResponse r = get("/antichess/pgn", {{"fen", four_men}, {"strict", "1"}});
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, probe_output("--json", four_men));
}

// Not found is for what the tables do not hold; a FEN of no position of the
// game is a bad request, as the lichess server answers it.
TEST(Routes, StatusesOfRefusedPositions) {
  struct Case {
    std::string fen;
    int status;
    std::string error;
  } cases[] = {
      {impossible, 400, "a pawn on a8 at column 1: no pawn stands on the first or last rank"},
      {"8/8/8/8/8/8/8/k2p4_b", 400,
       "a pawn on d1 at column 17: no pawn stands on the first or last rank"},
      {"8/8/8/3P4/8/8/8/7k_w_-_e6", 400,
       "en passant square e6 at column 24: no pawn can just have passed over it"},
      {four_men, 404, "4 men on the board: our endings have at most 3"},
      {"8/8/8/8/8/8/4P3/k7 w Q - 0 1", 404,
       "castling rights 'Q' at column 22: there is no castling in Losing Chess"},
  };
  for (const Case& c : cases)
    for (const char* path : {"/antichess", "/antichess/mainline", "/antichess/pgn"}) {
      const ApiResponse r = get(path, {{"fen", c.fen}, {"strict", "1"}});
      EXPECT_EQ(r.status, c.status) << path << " " << c.fen;
      const ordered_json j = ordered_json::parse(r.body);
      EXPECT_EQ(j["error"], c.error) << path << " " << c.fen;
    }
}

TEST(Routes, TheBatchAnswersEveryLineInItsPlace) {
  const std::vector<std::string> lines = {won,      bad,        "8/3r4/8/3k4/8/8/3B4/8 b",
                                          pawn,     four_men,   impossible,
                                          blocked,  en_passant, ""};
  std::string body;
  for (const std::string& l : lines) body += l + "\r\n";
  const ApiResponse r =
      Routes(database_prober()).handle({"POST", "/antichess", {}, body});
  ASSERT_EQ(r.status, 200) << r.body;
  const ordered_json j = ordered_json::parse(r.body);
  ASSERT_EQ(j.size(), lines.size());
  std::string expected = "[";
  for (std::size_t i = 0; i < lines.size(); ++i)
    expected += (i ? "," : "") + probe_output("--json", lines[i]);
  EXPECT_EQ(r.body, expected + "]");
  // The last line needs no newline; an empty body is an empty batch.
  EXPECT_EQ(Routes(database_prober()).handle({"POST", "/antichess", {}, won}).body,
            "[" + probe_output("--json", won) + "]");
  EXPECT_EQ(Routes(database_prober()).handle({"POST", "/antichess", {}, ""}).body, "[]");
}

TEST(Routes, BatchLimits) {
  const Limits limits{3, 200};
  const Routes routes(database_prober(), limits);
  EXPECT_EQ(routes.handle({"POST", "/antichess", {}, won + "\n" + won + "\n" + won + "\n"}).status,
            200);
  EXPECT_EQ(routes.handle({"POST", "/antichess", {}, won + "\n" + won + "\n" + won + "\nx"}).status,
            413);
  EXPECT_EQ(routes.handle({"POST", "/antichess", {}, std::string(201, 'x')}).status, 413);
  // A body of exactly the limit is a batch.
  EXPECT_EQ(routes.handle({"POST", "/antichess", {}, std::string(200, 'x')}).status, 200);
  // The documented default.
  EXPECT_EQ(Routes(database_prober()).limits().batch_lines, 10000u);
}

// A database file damaged after the server started (here the rook's file
// cut short in its first section) fails every answer that needs it with 500,
// a batch as a whole too: per-line errors would pass the server's fault off
// as the client's.
TEST(Routes, ADamagedDatabaseIsA500WhereverItIsNeeded) {
  testing::TempDir dir;
  for (const auto& entry :
       std::filesystem::directory_iterator(testing::generated_database().path()))
    if (entry.path().filename() != "TRIODEXR.TXT")
      std::filesystem::create_symlink(entry.path(), dir.file(entry.path().filename().string()));
  const std::string rook_file =
      testing::read_file(testing::generated_database().path() + "/TRIODEXR.TXT");
  dir.write("TRIODEXR.TXT", rook_file.substr(0, 200));
  probe::Error error;
  const std::unique_ptr<probe::Prober> damaged = probe::Prober::open(dir.path(), error);
  ASSERT_NE(damaged, nullptr) << error.message;
  const Routes routes(*damaged);

  const std::string rook = "8/8/8/8/3k4/8/3n4/R7 w - - 0 1";
  const struct {
    const char* what;
    ApiRequest request;
    int status;
  } cases[] = {
      {"a position of the damaged file", {"GET", "/antichess", {{"fen", rook}}, ""}, 500},
      {"its line", {"GET", "/antichess/mainline", {{"fen", rook}}, ""}, 500},
      {"a batch with one such line", {"POST", "/antichess", {}, won + "\n" + rook + "\n" + bad}, 500},
      {"its statistics", {"GET", "/stats", {{"ending", "RvNN"}, {"side", "w"}}, ""}, 500},
      {"its board", {"GET", "/board", {{"white", "R"}, {"black", "Nd5,Ne5"}}, ""}, 500},
      // What needs no part of the damaged file is answered.
      {"a position of another file", {"GET", "/antichess", {{"fen", won}}, ""}, 200},
      {"a batch without such lines", {"POST", "/antichess", {}, won + "\n" + bad}, 200},
  };
  for (const auto& c : cases) {
    const ApiResponse r = routes.handle(c.request);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.body.substr(0, 200);
    // The error, in whichever form the route gives it, names the file.
    if (c.status == 500) {
      EXPECT_NE(r.body.find("TRIODEXR.TXT"), std::string::npos) << c.what << ": " << r.body;
    }
  }
}

TEST(Routes, StatisticsAndBoards) {
  EndingStats stats;
  probe::Error error;
  ASSERT_TRUE(api::ending_stats(database_prober(), {{{ROOK}, {KNIGHT, KNIGHT}}}, BLACK,
                                stats, error));
  const ApiResponse s = get("/stats", {{"ending", "RvNN"}, {"side", "b"}});
  EXPECT_EQ(s.status, 200);
  EXPECT_EQ(s.body, api::stats_json(stats));
  // White to move by default.
  EXPECT_EQ(ordered_json::parse(get("/stats", {{"ending", "RvNN"}}).body)["side"], "w");

  api::BoardQuery q;
  std::string message;
  ASSERT_TRUE(api::parse_board_query("Rh1", "N,N", "b", q, message));
  std::string json;
  ASSERT_TRUE(api::board_query_json(database_prober(), q, json, error));
  const ApiResponse b = get("/board", {{"white", "Rh1"}, {"black", "N,N"}, {"side", "b"}});
  EXPECT_EQ(b.status, 200);
  EXPECT_EQ(b.body, json);

  // Sets with pawns: every position counted, in plies.
  Material set;
  ASSERT_TRUE(parse_material("PvKN", set));
  api::PawnStats pawn_stats;
  ASSERT_TRUE(api::pawn_stats(database_prober(), set, BLACK, pawn_stats, error));
  const ApiResponse ps = get("/stats", {{"ending", "PvKN"}, {"side", "b"}});
  EXPECT_EQ(ps.status, 200);
  EXPECT_EQ(ps.body, api::pawn_stats_json(pawn_stats));
  ASSERT_TRUE(api::parse_board_query("P", "Kd5,Ne5", "", q, message));
  ASSERT_TRUE(api::board_query_json(database_prober(), q, json, error));
  const ApiResponse pb = get("/board", {{"white", "P"}, {"black", "Kd5,Ne5"}});
  EXPECT_EQ(pb.status, 200);
  EXPECT_EQ(pb.body, json);
}

TEST(Routes, StatusesOfRequestsThatCannotBeAnswered) {
  struct Case {
    std::string method, path;
    std::multimap<std::string, std::string> params;
    int status;
    std::string allow;  // the Allow header, where there is one
  } cases[] = {
      {"GET", "/antichess", {{"strict", "1"}}, 400, ""},
      {"GET", "/antichess", {{"fen", won}, {"fen", won}, {"strict", "1"}}, 400, ""},
      {"GET", "/stats", {{"ending", "RvNNN"}}, 400, ""},
      {"GET", "/stats", {{"ending", "RvNN"}, {"side", "x"}}, 400, ""},
      {"GET", "/stats", {{"ending", "PPPvK"}}, 400, ""},
      {"GET", "/stats", {{"ending", "KvPP"}, {"side", "x"}}, 400, ""},
      {"GET", "/board", {{"white", "Pa8"}, {"black", "N,N"}}, 400, ""},
      {"GET", "/board", {{"white", "R"}, {"black", "N,N"}}, 400, ""},
      {"GET", "/nowhere", {}, 404, ""},
      {"GET", "/antichess/", {}, 404, ""},
      {"POST", "/antichess/mainline", {}, 405, "GET, HEAD, OPTIONS"},
      {"PUT", "/antichess", {}, 405, "GET, HEAD, POST, OPTIONS"},
      {"DELETE", "/stats", {}, 405, "GET, HEAD, OPTIONS"},
      {"OPTIONS", "/antichess", {}, 204, "GET, HEAD, POST, OPTIONS"},
  };
  for (const Case& c : cases) {
    const ApiResponse r = Routes(database_prober()).handle({c.method, c.path, c.params, ""});
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(header(r, "Allow"), c.allow) << c.method << " " << c.path;
    if (c.status != 204) {
      const ordered_json j = ordered_json::parse(r.body);
      EXPECT_TRUE(j["error"].is_string()) << r.body;
      EXPECT_EQ(r.content_type, "application/json");
    }
  }
}

// A parameter given twice is refused by name; the first value is not taken
// for the answer, nor is the parameter taken as missing.
TEST(Routes, RepeatedParametersAreRefusedByName) {
  struct Case {
    std::string path;
    std::multimap<std::string, std::string> params;
    std::string message;
  } cases[] = {
      {"/random", {{"ending", "RvNN"}, {"result", "win"}, {"result", "loss"}},
       "the parameter result is given more than once"},
      {"/stats", {{"ending", "RvNN"}, {"side", "w"}, {"side", "b"}},
       "the parameter side is given more than once"},
      {"/stats", {{"ending", "RvNN"}, {"ending", "RvNN"}},
       "the parameter ending is given more than once"},
      {"/board", {{"white", "R"}, {"black", "Nd5,Ne5"}, {"black", "Nd5,Ne5"}},
       "the parameter black is given more than once"},
      {"/antichess", {{"fen", won}, {"x", "1"}, {"x", "1"}}, "the parameter x is given more than once"},
      {"/antichess", {{"fen", won}, {"fen", won}}, "give one fen parameter"},
  };
  for (const Case& c : cases) {
    const ApiResponse r = get(c.path, c.params);
    EXPECT_EQ(r.status, 400) << c.path << " " << c.message;
    // In JSON, or as lichess words a refused fen, in plain text.
    EXPECT_NE(r.body.find(c.message), std::string::npos) << r.body;
  }
  // Once each, the same parameters answer.
  EXPECT_EQ(get("/stats", {{"ending", "RvNN"}, {"side", "b"}}).status, 200);
}

TEST(Routes, HeadAnswersAsGetAndTheIndexListsTheRoutes) {
  const ApiResponse head =
      Routes(database_prober()).handle({"HEAD", "/antichess", {{"fen", won}}, ""});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, probe_output("--json", won));
  const ApiResponse index = get("/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.content_type, "text/plain; charset=utf-8");
  for (const char* route : {"/antichess?fen=", "POST /antichess", "/antichess/mainline?fen=",
                            "/antichess/pgn?fen=", "/stats?ending=", "/board?white="})
    EXPECT_NE(index.body.find(route), std::string::npos) << route;
}

// Every route that takes a set reads its name alike: a set the database
// answers, in either notation, is answered by each; any other gets the one
// message of what is accepted.
TEST(Routes, EveryRouteThatTakesASetAcceptsTheSameSets) {
  const Routes routes(database_prober());
  auto stats = [&](const std::string& name) {
    return routes.handle({"GET", "/stats", {{"ending", name}}, ""});
  };
  auto random = [&](const std::string& name) {
    return routes.handle({"GET", "/random", {{"ending", name}, {"seed", "7"}}, ""});
  };
  struct Case {
    const char* name;
    const char* written;  // the set's name in the answers
  };
  const Case held[] = {{"RvNN", "RvNN"}, {"R v N+N", "RvNN"}, {"K v B+B", "KvBB"},
                       {"KvK", "KvK"},   {"PvK", "PvK"},      {"KPvR", "KPvR"},
                       {"NNvB", "NNvB"}, {"KvPP", "KvPP"}};
  for (const Case& c : held) {
    SCOPED_TRACE(c.name);
    const ApiResponse s = stats(c.name);
    ASSERT_EQ(s.status, 200) << s.body;
    EXPECT_EQ(ordered_json::parse(s.body)["ending"], c.written);
    const ApiResponse r = random(c.name);
    ASSERT_EQ(r.status, 200) << r.body;
    // The drawn position is of the set: the index names its sets canonically.
    Material set;
    ASSERT_TRUE(parse_material(c.name, set));
    EXPECT_EQ(ordered_json::parse(r.body)["ending"], material_name(set.canonical()));
  }
  const std::string refusal = Routes::error_body(material_refusal());
  for (const char* name : {"RvNNN", "KKKvK", "Kv", "RvX", "rvnn", "R v N+"}) {
    SCOPED_TRACE(name);
    const ApiResponse s = stats(name), r = random(name);
    EXPECT_EQ(s.status, 400);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(s.body, refusal);
    EXPECT_EQ(r.body, refusal);
  }
}

// The same through the routes: lichess's plain-text error bodies, and our
// strict form with its JSON errors for a caller that asks for it.
TEST(Routes, TheLichessFormsStatusesAndBodiesBesideOurStrictForm) {
  const struct {
    std::string path, fen;
    bool strict;
    int status;
    std::string content_type;
  } cases[] = {
      {"/antichess", "8/8/9/8 w", false, 400, "text/plain; charset=utf-8"},
      {"/antichess", "8/8/8/8/8/8/8/8 w - - 0 1", false, 400, "text/plain; charset=utf-8"},
      {"/antichess", "8/3r4/8/3k4/8/8/3B4/7N w - - 0 1", false, 200, "application/json"},
      {"/antichess/mainline", "8/3r4/8/3k4/8/8/3B4/7N w - - 0 1", false, 404,
       "text/plain; charset=utf-8"},
      {"/antichess", "8/3r4/8/3k4/8/8/3B4/7N w - - 0 1", true, 404, "application/json"},
      {"/antichess", "8/8/9/8 w", true, 400, "application/json"},
  };
  for (const auto& c : cases) {
    std::multimap<std::string, std::string> params{{"fen", c.fen}};
    if (c.strict) params.emplace("strict", "1");
    const ApiResponse r = get(c.path, params);
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.fen;
    EXPECT_EQ(r.content_type, c.content_type) << c.path << " " << c.fen;
    const api::Format format =
        c.path == "/antichess" ? api::Format::JSON : api::Format::MAINLINE;
    const api::Reply reply = api::answer(database_prober(), c.fen, format,
                                         c.strict ? api::Form::STRICT : api::Form::LICHESS);
    if (r.status == 200) {
      EXPECT_EQ(r.body, reply.body);
      EXPECT_EQ(r.body, probe_output("--lichess", c.fen));
    } else if (c.strict) {
      EXPECT_EQ(ordered_json::parse(r.body)["error"], reply.error) << r.body;
    } else {
      EXPECT_EQ(r.body, reply.error);
    }
  }
}

}  // namespace
}  // namespace triodex::server
