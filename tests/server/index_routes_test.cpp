// The index of endings and the training's random positions through the
// routes: every section's row as /stats gives its figures, the longest
// positions as /antichess answers them, draws named by their seeds, and the
// statuses of queries that cannot be answered.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/test_database.h"
#include "server/routes.h"

namespace triodex::server {
namespace {

using nlohmann::json;
using testing::database_prober;

const Routes& routes() {
  static const Routes shared(database_prober());
  return shared;
}

ApiResponse get(const std::string& path, std::multimap<std::string, std::string> params = {}) {
  return routes().handle({"GET", path, std::move(params), ""});
}

json get_json(const std::string& path, std::multimap<std::string, std::string> params = {}) {
  const ApiResponse r = get(path, params);
  EXPECT_EQ(r.status, 200) << path << ": " << r.body;
  return json::parse(r.body, nullptr, false);
}

TEST(IndexRoutes, SectionRowsAreTheStatisticsOfTheirEnding) {
  const json index = get_json("/stats/endings");
  const json& rows = index["endings"];
  ASSERT_EQ(rows.size(), 2u * (36 + 126 + 126));
  int sections = 0;
  for (const json& row : rows) {
    const std::string name = row["ending"].get<std::string>() + " " + row["side"].get<std::string>();
    SCOPED_TRACE(name);
    EXPECT_EQ(row["section"], row["black"].get<std::string>().size() == 2 && !row["pawns"]);
    if (row["section"]) {
      ++sections;
      const json stats = get_json("/stats", {{"ending", row["ending"]}, {"side", row["side"]}});
      const json& t = stats["totals"];
      EXPECT_EQ(row["positions"], t["total"]);
      EXPECT_EQ(row["counts"]["win"], t["wins_1"].get<int>() + t["wins_2"].get<int>() +
                                          t["wins_3_plus"].get<int>());
      EXPECT_EQ(row["counts"]["draw"], t["draws_1"].get<int>() + t["draws_2_plus"].get<int>());
      // The very numbers, not near ones.
      EXPECT_EQ(row["shares"], stats["shares"]);
    }
    // The positions named carry their figures: DTW of the win (+) or loss
    // (-), the capture distance either way (0).
    const struct {
      const char *key, *field;
      int sign;
    } longest[] = {{"longest_win", "dtw", 1}, {"longest_loss", "dtw", -1},
                   {"longest_capture", "capture_plies", 0}};
    for (const auto& [key, field, sign] : longest) {
      if (row[key].is_null()) continue;
      const int value = get_json("/antichess", {{"fen", row[key]["fen"]}})[field];
      const int plies = row[key]["plies"];
      EXPECT_EQ(sign == 0 ? std::abs(value) : value, sign == 0 ? plies : sign * plies) << key;
    }
  }
  EXPECT_EQ(sections, 150);
}

TEST(IndexRoutes, ASeedNamesItsPosition) {
  const std::multimap<std::string, std::string> query = {
      {"ending", "RvNN"}, {"side", "w"}, {"result", "win"}, {"min", "10"}, {"max", "20"}};
  auto with_seed = [&](const std::string& seed) {
    auto q = query;
    q.emplace("seed", seed);
    return q;
  };
  const json a = get_json("/random", with_seed("7"));
  EXPECT_EQ(a, get_json("/random", with_seed("7")));
  EXPECT_EQ(a["seed"], 7);
  EXPECT_EQ(a["ending"], "RvNN");
  EXPECT_EQ(a["side"], "w");
  const json answer = get_json("/antichess", {{"fen", a["fen"]}});
  EXPECT_EQ(answer["category"], "win");
  EXPECT_EQ(answer["dtw"], a["dtw"]);
  EXPECT_GE(a["dtw"].get<int>(), 10);
  EXPECT_LE(a["dtw"].get<int>(), 20);
  EXPECT_LT(a["index"].get<std::uint64_t>(), a["count"].get<std::uint64_t>());

  // Without a seed the server chooses one and says which.
  const json b = get_json("/random", query);
  EXPECT_EQ(get_json("/random", with_seed(std::to_string(b["seed"].get<std::uint64_t>())))["fen"],
            b["fen"]);
  // The largest seed that a page's numbers hold.
  EXPECT_EQ(get("/random", with_seed("9007199254740991")).status, 200);
}

TEST(IndexRoutes, QueriesThatCannotBeAnswered) {
  struct Case {
    std::string method;
    std::multimap<std::string, std::string> params;
    int status;
  } cases[] = {
      {"GET", {{"ending", "RvNNN"}}, 400},
      {"GET", {{"side", "white"}}, 400},
      {"GET", {{"result", "lose"}}, 400},
      {"GET", {{"min", "20"}, {"max", "10"}}, 400},
      {"GET", {{"seed", "-1"}}, 400},
      {"GET", {{"seed", "9007199254740992"}}, 400},
      {"GET", {{"seed", "x"}}, 400},
      {"GET", {{"ending", "PvK"}, {"result", "win"}, {"min", "100"}}, 404},
      {"GET", {{"ending", "RvNN"}, {"result", "draw"}, {"min", "1"}}, 404},
      {"GET", {{"level", "medium"}}, 400},
      {"GET", {{"level", "Hard"}}, 400},
      // The level's plies and the bounds given together: easy is 3 to 9.
      {"GET", {{"ending", "RvNN"}, {"result", "win"}, {"level", "easy"}, {"min", "10"}}, 404},
      {"POST", {}, 405},
  };
  for (const Case& c : cases) {
    const ApiResponse r = routes().handle({c.method, "/random", c.params, ""});
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_TRUE(json::parse(r.body, nullptr, false).contains("error")) << r.body;
  }
  EXPECT_EQ(routes().handle({"POST", "/stats/endings", {}, ""}).status, 405);
}

}  // namespace
}  // namespace triodex::server
