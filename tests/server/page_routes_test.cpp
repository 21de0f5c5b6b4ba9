// What the board page and the training page ask of the routes beyond the
// lichess answers: training lengths for /random, every set's statistics in
// DTW plies counted as the index counts them, the map of any man of any
// position, and positions a person typed checked without a failed request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "api/test_database.h"
#include "server/routes.h"

namespace triodex::server {
namespace {

using nlohmann::json;
using testing::database_prober;
using Params = std::multimap<std::string, std::string>;

const Routes& routes() {
  static const Routes shared(database_prober());
  return shared;
}

ApiResponse get(const std::string& path, Params params = {}) {
  return routes().handle({"GET", path, std::move(params), ""});
}

json get_json(const std::string& path, Params params = {}) {
  const ApiResponse r = get(path, params);
  EXPECT_EQ(r.status, 200) << path << ": " << r.body;
  return json::parse(r.body, nullptr, false);
}

const json& index_row(const std::string& ending, const std::string& side) {
  static const json index = get_json("/stats/endings");
  for (const json& row : index["endings"])
    if (row["ending"] == ending && row["side"] == side) return row;
  ADD_FAILURE() << ending << " " << side << " is not in the index";
  static const json none;
  return none;
}

// Draws by twenty seeds: each position's DTW within the bounds the answer
// names, which are the level's; the answer of /antichess agrees.
TEST(PageRoutes, TrainingLevelsBoundTheDepths) {
  struct Case {
    Params query;
    int low, high;  // the plies expected, -1 for the row's longest
  } cases[] = {
      // The default with any ending: at least 10 plies.
      {{{"side", "w"}, {"result", "win"}}, 10, -1},
      // A chosen ending: from half its longest (K v B+B, White loses in up to
      // 47 plies with the test database's tables).
      {{{"ending", "KvBB"}, {"side", "w"}, {"result", "loss"}}, -2, -1},
      {{{"ending", "KvBB"}, {"side", "w"}, {"result", "loss"}, {"level", "longest"}}, -1, -1},
      {{{"ending", "KvBB"}, {"side", "w"}, {"result", "loss"}, {"level", "easy"}}, 3, 9},
      {{{"ending", "RvK"}, {"side", "w"}, {"result", "win"}, {"level", "hard"}}, -2, -1},
      // Bounds given keep the request's own, short ones included.
      {{{"ending", "KvBB"}, {"side", "w"}, {"result", "loss"}, {"min", "1"}, {"max", "4"}}, 1, 4},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& [k, v] : c.query) name += k + "=" + v + " ";
    SCOPED_TRACE(name);
    const auto ending = c.query.find("ending");
    int longest = 0;
    if (ending != c.query.end()) {
      const json& row = index_row(ending->second, c.query.find("side")->second);
      const char* key = c.query.find("result")->second == "win" ? "longest_win" : "longest_loss";
      longest = row[key]["plies"];
      ASSERT_GE(longest, 10);
    }
    const int low = c.low == -1 ? longest : c.low == -2 ? (longest + 1) / 2 : c.low;
    const int high = c.high == -1 ? (longest ? longest : 1000) : c.high;
    for (int seed = 1; seed <= 20; ++seed) {
      Params q = c.query;
      q.emplace("seed", std::to_string(seed));
      const json drawn = get_json("/random", q);
      const int plies = std::abs(drawn["dtw"].get<int>());
      EXPECT_GE(plies, low) << drawn["fen"];
      EXPECT_LE(plies, high) << drawn["fen"];
      if (c.high != -1 || longest) {
        EXPECT_EQ(drawn["max"], high);
      }
      EXPECT_EQ(drawn["min"], low);
      EXPECT_EQ(get_json("/antichess", {{"fen", drawn["fen"]}})["dtw"], drawn["dtw"]);
    }
  }
}

// The statistics in DTW plies of sets of every shape count what the index
// counts, their histograms sum to their totals, and their longest
// positions are the index's and carry the DTW named.
TEST(PageRoutes, DtwStatisticsAreTheIndexFigures) {
  const struct {
    const char* ending;
    const char* side;
  } cases[] = {{"KvK", "w"}, {"RvK", "w"}, {"RvK", "b"}, {"QvBK", "w"},
               {"RvNN", "w"}, {"KvBB", "w"}, {"PvK", "w"}, {"PvPQ", "w"}, {"RvKP", "b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ending) + " " + c.side);
    const json stats = get_json("/stats", {{"ending", c.ending}, {"side", c.side}, {"measure", "dtw"}});
    const json& row = index_row(stats["ending"], c.side);
    EXPECT_EQ(stats["unit"], "plies");
    EXPECT_EQ(stats["counted"], "classes");
    EXPECT_EQ(stats["positions"], row["positions"]);
    EXPECT_EQ(stats["totals"]["wins"], row["counts"]["win"]);
    EXPECT_EQ(stats["totals"]["draws"], row["counts"]["draw"]);
    EXPECT_EQ(stats["totals"]["losses"], row["counts"]["loss"]);
    EXPECT_EQ(stats["shares"], row["shares"]);
    const json& placed = stats["placement_totals"];
    EXPECT_EQ(placed["total"], stats["placements"]);
    EXPECT_EQ(placed["wins"].get<long>() + placed["draws"].get<long>() + placed["losses"].get<long>(),
              stats["placements"].get<long>());
    // Each class stands for one to eight placements.
    EXPECT_GE(stats["placements"].get<long>(), stats["positions"].get<long>());
    EXPECT_LE(stats["placements"].get<long>(), 8 * stats["positions"].get<long>());
    for (const auto& [kind, total, longest, sign] :
         {std::tuple{"wins", "wins", "longest_win", 1}, std::tuple{"losses", "losses", "longest_loss", -1}}) {
      long sum = 0;
      int top = 0;
      for (const json& r : stats["by_length"][kind]) {
        sum += r[1].get<long>();
        top = std::max(top, r[0].get<int>());
      }
      EXPECT_EQ(sum, stats["totals"][total].get<long>()) << kind;
      const json& list = stats[std::string("longest_") + kind];
      const int max = stats[sign > 0 ? "max_win" : "max_loss"];
      EXPECT_EQ(max, top) << kind;
      if (row[longest].is_null()) {
        EXPECT_EQ(list["count"], 0) << kind;
        continue;
      }
      EXPECT_EQ(max, row[longest]["plies"]) << kind;
      ASSERT_FALSE(list["fens"].empty()) << kind;
      EXPECT_EQ(list["fens"][0], row[longest]["fen"]) << kind;
      for (const json& fen : list["fens"])
        EXPECT_EQ(get_json("/antichess", {{"fen", fen}})["dtw"], sign * max) << fen;
    }
  }
  // A set with a pawn: the a-h mirror halves the placements, which the
  // statistics of every placement count.
  const json pawn = get_json("/stats", {{"ending", "PvPQ"}, {"side", "w"}, {"measure", "dtw"}});
  const json every = get_json("/stats", {{"ending", "PvPQ"}, {"side", "w"}});
  EXPECT_EQ(pawn["placements"], every["positions"]);
  EXPECT_EQ(pawn["placement_totals"]["wins"], every["totals"]["wins"]);
  // A pawnless section: its classes are the console's positions.
  const json section = get_json("/stats", {{"ending", "RvNN"}, {"side", "w"}});
  EXPECT_EQ(get_json("/stats", {{"ending", "RvNN"}, {"side", "w"}, {"measure", "dtw"}})["positions"],
            section["totals"]["total"]);

  for (const auto& [ending, measure, status] :
       {std::tuple{"RvNNN", "dtw", 400}, std::tuple{"RvNN", "moves", 400}, std::tuple{"", "dtw", 400}}) {
    const ApiResponse r = get("/stats", {{"ending", ending}, {"measure", measure}});
    EXPECT_EQ(r.status, status) << ending << " " << measure << ": " << r.body;
  }
}

// The map of any man: each cell is /antichess's answer for the position
// with the man there; other men's squares, and a pawn's back ranks, null.
TEST(PageRoutes, AManOverEverySquare) {
  const struct {
    const char* fen;
    const char* square;
  } cases[] = {
      {"8/8/8/3n4/8/8/8/R7 b - - 0 1", "d5"},     // one man a side
      {"8/8/8/3n4/8/8/8/R7 b - - 0 1", "a1"},
      {"8/8/2k5/8/8/8/1N6/1N6 w - - 0 1", "b2"},  // two White men against one
      {"8/8/8/3kn3/8/8/P7/8 w - - 0 1", "a2"},    // a pawn
      {"8/8/8/3kn3/8/8/P7/8 w - - 0 1", "e5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.square);
    const json map = get_json("/board", {{"fen", c.fen}, {"square", c.square}});
    std::string placement = std::string(c.fen).substr(0, std::string(c.fen).find(' '));
    // The men as squares: "a1" -> letter.
    std::map<std::string, char> men;
    int rank = 7, file = 0;
    for (char ch : placement) {
      if (ch == '/') --rank, file = 0;
      else if (ch >= '1' && ch <= '8') file += ch - '0';
      else men[{static_cast<char>('a' + file++), static_cast<char>('1' + rank)}] = ch;
    }
    const char man = men.at(c.square);
    men.erase(c.square);
    int cells = 0;
    for (const char* side : {"w", "b"}) {
      const json& grid = map[side[0] == 'w' ? "white_to_move" : "black_to_move"];
      ASSERT_EQ(grid.size(), 8u);
      for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
          const std::string sq{static_cast<char>('a' + f), static_cast<char>('8' - r)};
          const json& cell = grid[r][f];
          const bool back = (man == 'P' || man == 'p') && (sq[1] == '1' || sq[1] == '8');
          if (men.count(sq) || back) {
            EXPECT_TRUE(cell.is_null()) << side << " " << sq;
            continue;
          }
          // Every fourth square against /antichess, so that the loop stays short.
          if ((r * 8 + f) % 4 != 0 && sq != c.square) continue;
          std::map<std::string, char> placed = men;
          placed[sq] = man;
          std::string fen;
          for (int rr = 7; rr >= 0; --rr) {
            int empty = 0;
            for (int ff = 0; ff < 8; ++ff) {
              const auto at = placed.find({static_cast<char>('a' + ff), static_cast<char>('1' + rr)});
              if (at == placed.end()) { ++empty; continue; }
              if (empty) fen += std::to_string(empty);
              empty = 0;
              fen += at->second;
            }
            if (empty) fen += std::to_string(empty);
            if (rr) fen += '/';
          }
          fen += std::string(" ") + side + " - - 0 1";
          const json answer = get_json("/antichess", {{"fen", fen}});
          EXPECT_EQ(cell["category"], answer["category"]) << fen;
          EXPECT_EQ(cell["dtw"], answer["dtw"]) << fen;
          ++cells;
        }
    }
    EXPECT_GT(cells, 20);
  }
  const struct {
    const char *fen, *square;
  } refused[] = {{"8/8/8/3n4/8/8/8/R7 b - - 0 1", "e5"},   // no man there
                 {"8/8/8/3n4/8/8/8/R7 b - - 0 1", "d9"},
                 {"8/8/8/3n4/8/8/8/R7 b - - 0 1", ""},
                 {"8/8/8/3n4/8/8/8/R8 b - - 0 1", "d5"},   // unreadable
                 {"8/8/8/3nn3/8/8/8/RR6 b - - 0 1", "d5"}};  // four men
  for (const auto& c : refused) {
    const ApiResponse r = get("/board", {{"fen", c.fen}, {"square", c.square}});
    EXPECT_EQ(r.status, 400) << c.fen << " " << c.square << ": " << r.body;
    EXPECT_TRUE(json::parse(r.body, nullptr, false).contains("error")) << r.body;
  }
}

// A typed position: always 200, the status /antichess would give inside,
// with its answer or its error.
TEST(PageRoutes, ATypedPositionIsCheckedWithoutAFailedRequest) {
  const struct {
    const char* fen;
    int status;
  } cases[] = {
      {"8/8/8/3n4/8/8/8/R7 b - - 0 1", 200},
      {"8/8/8/4nn2/8/8/8/7R w", 200},
      {"8/8/8/8/8/8/8/9 w - - 0 1", 400},          // unreadable
      {"P7/8/8/8/8/8/8/k7 w - - 0 1", 400},        // no game reaches it
      {"8/8/8/3nnn2/8/8/8/7R w - - 0 1", 404},     // four men
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    const json checked = get_json("/antichess/setup", {{"fen", c.fen}});
    EXPECT_EQ(checked["status"], c.status);
    // The setup route is ours: it answers as our strict form.
    const ApiResponse direct = get("/antichess", {{"fen", c.fen}, {"strict", "1"}});
    EXPECT_EQ(direct.status, c.status);
    EXPECT_EQ(checked["answer"], json::parse(direct.body));
  }
  EXPECT_EQ(get("/antichess/setup").status, 400);
}

}  // namespace
}  // namespace triodex::server
