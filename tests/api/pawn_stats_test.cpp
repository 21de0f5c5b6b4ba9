// The statistics of sets with pawns against a count of their own: every
// placement of the men on the board, duplicates found by their FEN, each
// position probed; the totals, the lengths and the longest positions must be
// those numbers exactly.
#include "api/pawn_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "api/test_database.h"
#include "probe/fen.h"

namespace triodex::api {
namespace {

using nlohmann::ordered_json;
using testing::database_prober;

Material set_of(const std::string& name) {
  Material set;
  EXPECT_TRUE(parse_material(name, set)) << name;
  return set;
}

// Every position of a set with `side` to move, found the slow way: the men
// on every tuple of squares, twins in both orders, kept once by FEN.
std::set<std::string> placements(const Material& set, int side) {
  std::vector<Piece> men;
  for (int colour : {WHITE, BLACK})
    for (int type : set.men[colour])
      men.push_back({static_cast<std::int8_t>(type), static_cast<std::int8_t>(colour)});
  std::set<std::string> fens;
  const int n = static_cast<int>(men.size());
  int tuples = 1;
  for (int i = 0; i < n; ++i) tuples *= 64;
  for (int t = 0; t < tuples; ++t) {
    Position p;
    p.side = side;
    bool good = true;
    for (int i = 0, rest = t; i < n && good; ++i, rest /= 64) {
      const int sq = rest % 64;
      const bool back_rank = sq < 8 || sq >= 56;
      good = p.squares[sq].empty() && !(men[i].type == PAWN_MAN && back_rank);
      p.squares[sq] = men[i];
    }
    if (good) fens.insert(probe::write_fen(p));
  }
  return fens;
}

TEST(PawnStats, CountsAddUpToEveryPositionOfTheSet) {
  struct Case {
    const char* set;
    int side;
    long positions;  // worked out by hand below
  } cases[] = {
      // The pawn on 48 squares, the king on the 63 others.
      {"PvK", WHITE, 48 * 63},
      {"PvK", BLACK, 48 * 63},
      // Two Black pawns on 48 squares, any order; the king on a back rank
      // (16 squares) or among the pawns' ranks (48, one taken).
      {"KvPP", WHITE, 16 * (48 * 47 / 2) + 48 * (47 * 46 / 2)},
      {"PPvK", BLACK, 16 * (48 * 47 / 2) + 48 * (47 * 46 / 2)},
      // Pawn, then king and rook on the 63 and 62 squares left.
      {"RvPK", WHITE, 48 * 63 * 62},
      {"PvPN", BLACK, 48 * 47 * 62},
  };
  for (const Case& c : cases) {
    const Material set = set_of(c.set);
    EXPECT_EQ(pawn_set_positions(set), c.positions) << c.set;
    PawnStats s;
    probe::Error error;
    ASSERT_TRUE(pawn_stats(database_prober(), set, c.side, s, error)) << error.message;

    // The slow count: each position probed once.
    const std::set<std::string> fens = placements(set, c.side);
    ASSERT_EQ(static_cast<long>(fens.size()), c.positions) << c.set;
    long wins = 0, draws = 0, losses = 0, no_moves = 0;
    std::map<int, long> win_lengths, loss_lengths;
    int max_win = 0, max_loss = 0;
    for (const std::string& fen : fens) {
      probe::Result r;
      ASSERT_TRUE(database_prober().probe(testing::fen_position(fen), r, error)) << fen;
      if (r.category == Outcome::WIN) {
        ++wins, ++win_lengths[r.dtw];
        no_moves += r.game_end == GameEnd::NO_MOVES;
        max_win = std::max(max_win, r.dtw);
      } else if (r.category == Outcome::LOSS) {
        ++losses, ++loss_lengths[-r.dtw];
        max_loss = std::max(max_loss, -r.dtw);
      } else {
        ++draws;
      }
    }
    EXPECT_EQ(s.positions, c.positions) << c.set;
    EXPECT_EQ(s.wins + s.draws + s.losses, s.positions) << c.set;
    EXPECT_EQ(s.wins, wins) << c.set;
    EXPECT_EQ(s.draws, draws) << c.set;
    EXPECT_EQ(s.losses, losses) << c.set;
    EXPECT_EQ(s.no_moves, no_moves) << c.set;
    EXPECT_EQ(s.max_win, max_win) << c.set;
    EXPECT_EQ(s.max_loss, max_loss) << c.set;
    std::map<int, long> got_wins, got_losses;
    for (int plies = 0; plies < 128; ++plies) {
      if (s.win_lengths[plies] > 0) got_wins[plies] = s.win_lengths[plies];
      if (s.loss_lengths[plies] > 0) got_losses[plies] = s.loss_lengths[plies];
    }
    EXPECT_EQ(got_wins, win_lengths) << c.set;
    EXPECT_EQ(got_losses, loss_lengths) << c.set;

    // The longest are what they say, each a position of the set.
    for (const auto& [list, longest, count] :
         {std::tuple(&s.longest_wins, s.max_win, s.longest_win_count),
          std::tuple(&s.longest_losses, -s.max_loss, s.longest_loss_count)}) {
      EXPECT_EQ(static_cast<long>(list->size()), std::min<long>(count, PawnStats::LISTED));
      for (const std::string& fen : *list) {
        EXPECT_TRUE(fens.count(fen)) << fen;
        probe::Result r;
        ASSERT_TRUE(database_prober().probe(testing::fen_position(fen), r, error)) << fen;
        EXPECT_EQ(r.dtw, longest) << fen;
      }
    }
    EXPECT_EQ(s.longest_win_count, s.max_win > 0 ? win_lengths[s.max_win] : 0) << c.set;
    EXPECT_EQ(s.longest_loss_count, s.max_loss > 0 ? loss_lengths[s.max_loss] : 0) << c.set;
  }
}

TEST(PawnStats, JsonCarriesTheCountsInPlies) {
  PawnStats s;
  probe::Error error;
  ASSERT_TRUE(pawn_stats(database_prober(), set_of("KvPP"), BLACK, s, error));
  const ordered_json j = ordered_json::parse(pawn_stats_json(s));
  EXPECT_EQ(j["ending"], "KvPP");
  EXPECT_EQ(j["side"], "b");
  EXPECT_EQ(j["unit"], "plies");
  EXPECT_EQ(j["positions"], s.positions);
  EXPECT_EQ(j["totals"]["wins"].get<long>() + j["totals"]["draws"].get<long>() +
                j["totals"]["losses"].get<long>(),
            s.positions);
  long wins = 0, losses = 0;
  for (const ordered_json& row : j["by_length"]["wins"]) wins += row[1].get<long>();
  for (const ordered_json& row : j["by_length"]["losses"]) losses += row[1].get<long>();
  EXPECT_EQ(wins, s.wins);
  EXPECT_EQ(losses, s.losses);
  EXPECT_EQ(j["by_length"]["draws"], ordered_json::array({s.draws}));
  EXPECT_EQ(j["max_win"], s.max_win);
  EXPECT_EQ(j["longest_wins"]["count"], s.longest_win_count);
  EXPECT_EQ(j["longest_wins"]["fens"].size(), s.longest_wins.size());
  const double total = j["shares"]["win"].get<double>() + j["shares"]["draw"].get<double>() +
                       j["shares"]["loss"].get<double>();
  EXPECT_NEAR(total, 1.0, 1e-12);
}

}  // namespace
}  // namespace triodex::api
