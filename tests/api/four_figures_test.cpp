// The four-man answers that come from the figures beside the tables: the
// index's rows and the statistics against every position of the set probed
// one by one, the colour-exchanged set as the image of the stored one, the
// training's draws of their kind and reproducible, the maps; a database
// without four-man files answering as before, and figures missing beside a
// table named.
#include "api/four_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "api/dtw_stats.h"
#include "api/ending_index.h"
#include "api/test_database.h"
#include "api/training_length.h"
#include <nlohmann/json.hpp>

#include "board/four_index.h"
#include "board/types.h"
#include "database/four_file.h"
#include "generator/four_generator.h"
#include "generator/generator.h"
#include "output/output.h"
#include "probe/fen.h"
#include "server/routes.h"
#include "support/fixture.h"
#include "support/four_dtz_database.h"

namespace triodex::api {
namespace {


// The three-man files and KKKvK with its figures, made once for the binary.
const triodex::testing::TempDir& four_database() {
  // The first caller builds the files, later calls reuse the directory, and it lasts until the
  // program ends. The outcome is kept as well, so a failed build is reported at each call.
  static const triodex::testing::TempDir dir;
  static const bool made = triodex::testing::make_four_database(dir, "KKKvK");
  EXPECT_TRUE(made);
  return dir;
}

const probe::Prober& four_prober() {
  // The call to four_database() inside the initialiser completes the directory first, so at exit
  // the prober is destroyed before the directory it was opened on.
  static const std::unique_ptr<probe::Prober> prober = [] {
    probe::Error error;
    auto p = probe::Prober::open(four_database().path(), error);
    EXPECT_NE(p, nullptr) << error.message;
    return p;
  }();
  return *prober;
}

Material material(const char* name) {
  Material set;
  EXPECT_TRUE(parse_material(name, set, 4)) << name;
  return set.canonical();
}

// Every class of KKKvK's table as a position of `set` (the set or its
// colour image), `side` to move, with the placements it stands for.
template <typename Visit>
void every_class(const Material& set, int side, Visit visit) {
  const FourPlace place = four_place(set);
  const four::FourIndex index(four::four_sets()[place.id]);
  // In a colour-exchanged set the colours swap roles: White to move in KvKKK is Black to move in
  // the table of KKKvK.
  const int table_side = place.exchanged ? 1 - side : side;
  for (std::uint64_t p = 0; p < index.per_side(); ++p) {
    int s[4], decoded_side, stab;
    // The indices of one side to move form a block of per_side() entries. decode returns false for
    // an index with no position to visit; stab receives the number of symmetries that leave the
    // position as it is.
    if (!index.decode(table_side * index.per_side() + p, s, decoded_side, &stab)) continue;
    const FourSquares q = {static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]),
                           static_cast<std::uint8_t>(s[2]), static_cast<std::uint8_t>(s[3])};
    // A class has symmetries / stab different images on the board: of 8 symmetries, a position
    // that 2 of them leave unchanged has 4 placements. four_position puts the table's squares back
    // into the colours of `set`.
    visit(four_position(set, q, side), index.symmetries() / stab);
  }
}

TEST(FourFigures, IndexRowsAndStatisticsAreThoseOfEveryPositionProbed) {
  const EndingIndex index(four_prober());
  probe::Error error;
  const std::vector<IndexRow>* rows = index.rows(error);
  ASSERT_NE(rows, nullptr) << error.message;
  for (const char* name : {"KKKvK", "KvKKK"}) {
    const Material set = material(name);
    for (int side : {WHITE, BLACK}) {
      const auto row = std::find_if(rows->begin(), rows->end(),
                                    [&](const IndexRow& r) { return r.set == set && r.side == side; });
      ASSERT_NE(row, rows->end()) << name << " " << side;
      // Each class probed: its result, its DTW, its placements.
      std::int64_t positions = 0, wins = 0, draws = 0, losses = 0, placements = 0;
      int longest_win = 0, longest_loss = 0;
      std::vector<std::int64_t> by_plies(256);
      every_class(set, side, [&](const Position& p, int weight) {
        probe::Result r;
        // ASSERT_TRUE in a lambda returns from the lambda only: the failure is recorded, but the
        // walk goes on with the next class.
        ASSERT_TRUE(four_prober().probe(p, r, error)) << error.message;
        ++positions;
        ++(r.category == Outcome::WIN ? wins : r.category == Outcome::DRAW ? draws : losses);
        // Finished games count among the positions and results above, but not among the placements
        // or lengths below, so the order of these lines matters.
        if (r.game_end != GameEnd::NONE) return;
        placements += weight;
        longest_win = std::max(longest_win, r.dtw);
        longest_loss = std::max(longest_loss, -r.dtw);
        // Wins and losses of one length share a slot, and classes are counted here, not
        // placements. A DTW of 0 stays out.
        if (r.dtw != 0) ++by_plies[std::abs(r.dtw)];
      });
      EXPECT_EQ(row->positions, positions) << name;
      EXPECT_EQ(row->wins, wins) << name;
      EXPECT_EQ(row->draws, draws) << name;
      EXPECT_EQ(row->losses, losses) << name;
      // by_dtw counts placements on the board, whereas positions, wins, draws and losses count
      // classes, so its sum is compared with the weighted count.
      std::int64_t placed = 0;
      for (std::int64_t n : row->by_dtw) placed += n;
      EXPECT_EQ(placed, placements) << name;
      EXPECT_EQ(row->longest_win.plies, longest_win) << name;
      EXPECT_EQ(row->longest_loss.plies, longest_loss) << name;
      EXPECT_FALSE(row->section);
      EXPECT_EQ(row->longest_capture.plies, 0) << "four men have no capture distance";
      // The longest positions named are of their set and length.
      probe::Result r;
      ASSERT_TRUE(four_prober().probe(row->longest_win.position, r, error));
      EXPECT_EQ(r.dtw, longest_win) << name;
      ASSERT_TRUE(four_prober().probe(row->longest_loss.position, r, error));
      EXPECT_EQ(r.dtw, -longest_loss) << name;

      // The statistics agree, class by class of each length.
      DtwStats stats;
      ASSERT_TRUE(dtw_stats(four_prober(), set, side, stats, error)) << error.message;
      EXPECT_EQ(stats.positions, positions);
      EXPECT_EQ(stats.wins, wins);
      EXPECT_EQ(stats.max_win, longest_win);
      EXPECT_EQ(stats.max_loss, longest_loss);
      // The statistics keep wins and losses apart; they are added here because by_plies does not.
      // The loop starts at 1 because length 0 was not counted above.
      for (int plies = 1; plies < 256; ++plies)
        EXPECT_EQ(stats.win_plies[plies] + stats.loss_plies[plies], by_plies[plies]) << plies;
      ASSERT_FALSE(stats.longest_wins.empty());
      for (const Position& p : stats.longest_wins) {
        ASSERT_TRUE(four_prober().probe(p, r, error));
        EXPECT_EQ(r.dtw, longest_win);
        EXPECT_EQ(p.side, side);
      }
      // The index and the statistics have to choose the same example: the row's longest win is the
      // first in the list.
      EXPECT_EQ(stats.longest_wins.front(), row->longest_win.position);
    }
  }
  // Only the sets whose tables are there have rows.
  EXPECT_EQ(std::count_if(rows->begin(), rows->end(), [](const IndexRow& r) { return r.set.count() == 4; }), 4);
}

TEST(FourFigures, TheColourImageIsTheStoredSetMirrored) {
  const EndingIndex index(four_prober());
  probe::Error error;
  const std::vector<IndexRow>* rows = index.rows(error);
  ASSERT_NE(rows, nullptr) << error.message;
  auto row = [&](const char* name, int side) {
    return *std::find_if(rows->begin(), rows->end(),
                         [&](const IndexRow& r) { return r.set == material(name) && r.side == side; });
  };
  for (int side : {WHITE, BLACK}) {
    // Exchanging the colours also exchanges the side to move. Results are seen from the side to
    // move, so wins stay wins and by_dtw is equal slot by slot.
    const IndexRow a = row("KKKvK", side), b = row("KvKKK", 1 - side);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.wins, b.wins);
    EXPECT_EQ(a.losses, b.losses);
    EXPECT_EQ(a.by_dtw, b.by_dtw);
    EXPECT_EQ(flipped(a.longest_win.position), b.longest_win.position);
  }
}

TEST(FourFigures, TrainingDrawsAreOfTheirKindReproducibleAndCountEveryPlacement) {
  const EndingIndex index(four_prober());
  probe::Error error;
  struct Case {
    const char* ending;
    const char* side;
    const char* result;
    Level level;
  };
  const Case cases[] = {
      {"KKKvK", "w", "win", Level::LONGEST}, {"KvKKK", "b", "loss", Level::HARD},
      {"KKKvK", "b", "draw", Level::DEFAULT}, {"KvKKK", "any", "any", Level::EASY},
      {"any", "any", "win", Level::DEFAULT},
  };
  for (const Case& c : cases) {
    Kind kind;
    std::string message;
    ASSERT_TRUE(parse_kind(c.ending, c.side, c.result, "", "", kind, message, 4)) << message;
    // The level is applied to the parsed kind, and the checks below read the ply limits from the
    // kind as it is afterwards.
    ASSERT_TRUE(apply_level(index, c.level, false, kind, error)) << error.message;
    for (std::uint64_t seed : {1u, 2u, 77u}) {
      Drawn drawn, again;
      ASSERT_TRUE(index.draw(kind, seed, drawn, error)) << c.ending << ": " << error.message;
      ASSERT_TRUE(index.draw(kind, seed, again, error));
      EXPECT_EQ(drawn.position, again.position) << c.ending;
      EXPECT_EQ(drawn.index, again.index);
      probe::Result r;
      ASSERT_TRUE(four_prober().probe(drawn.position, r, error));
      EXPECT_EQ(r.dtw, drawn.result.dtw);
      if (kind.result) {
        EXPECT_EQ(r.category, *kind.result) << c.ending;
      }
      // The limits are lengths without a sign, so a loss with DTW -12 is checked as 12.
      EXPECT_GE(std::abs(r.dtw), kind.min_plies) << c.ending;
      EXPECT_LE(std::abs(r.dtw), kind.max_plies) << c.ending;
      if (kind.set) {
        EXPECT_EQ(drawn.set, *kind.set);
      }
    }
  }
  // The placements of one length: the indices reach min(count, samples) of
  // them (the samples the generator drew from all of them; their own tests
  // hold that, with all of a length taken where there are no more), and the
  // count is every placement of that length on the board.
  // The kinds: the longest wins and losses of each side, and the lengths
  // with fewest placements.
  const std::vector<IndexRow>* rows = index.rows(error);
  ASSERT_NE(rows, nullptr);
  std::vector<Kind> kinds;
  for (const IndexRow& row : *rows) {
    if (row.set != material("KKKvK")) continue;
    std::size_t fewest = 0;
    // Finds the smallest count above zero. The test for by_dtw[fewest] == 0 lets the first filled
    // slot replace an empty slot 0: for the counts 0, 5, 2, 0 fewest goes from 0 to 1 to 2.
    for (std::size_t i = 0; i < row.by_dtw.size(); ++i)
      if (row.by_dtw[i] > 0 && (row.by_dtw[fewest] == 0 || row.by_dtw[i] < row.by_dtw[fewest])) fewest = i;
    // Slot i of by_dtw stands for DTW dtw_low + i: with dtw_low at -20, slot 3 is a loss in 17
    // plies. The longest loss is held as a positive length and gets its sign here.
    const int dtws[] = {row.longest_win.plies, -row.longest_loss.plies, row.dtw_low + static_cast<int>(fewest)};
    for (const int dtw : dtws) {
      Kind kind;
      kind.set = row.set;
      kind.side = row.side;
      kind.result = dtw > 0 ? Outcome::WIN : dtw < 0 ? Outcome::LOSS : Outcome::DRAW;
      // Equal limits pin the kind to one length; the sign of the DTW has already gone into the
      // result.
      kind.min_plies = kind.max_plies = std::abs(dtw);
      kinds.push_back(kind);
    }
  }
  // One set, two sides to move, three lengths each.
  ASSERT_EQ(kinds.size(), 6u);
  for (const Kind& kind : kinds) {
    {
      const char* side = kind.side == WHITE ? "w" : "b";
      const int result = static_cast<int>(*kind.result);
      std::uint64_t n = 0;
      ASSERT_TRUE(index.count(kind, n, error));
      ASSERT_GT(n, 0u);
      std::set<std::string> reached;
      // Each k below n must give a position, even where n is larger than the number of samples;
      // several k then lead to the same position, which the set keeps once.
      for (std::uint64_t k = 0; k < n; ++k) {
        Drawn drawn;
        ASSERT_TRUE(index.nth(kind, k, drawn, error)) << error.message;
        reached.insert(probe::write_fen(drawn.position));
      }
      std::set<std::string> all;
      every_class(material("KKKvK"), kind.side, [&](const Position& p, int) {
        probe::Result r;
        ASSERT_TRUE(four_prober().probe(p, r, error));
        // Both tests are needed: a win and a loss in the same number of plies differ only in
        // category.
        if (std::abs(r.dtw) != kind.max_plies || r.category != *kind.result) return;
        // Every image of the class on the board.
        for (int g = 0; g < SYMMETRIES; ++g) {
          Position image;
          image.side = p.side;
          for (int sq = 0; sq < 64; ++sq) image.squares[symmetric_square(g, sq)] = p.squares[sq];
          all.insert(probe::write_fen(image));
        }
      });
      EXPECT_EQ(all.size(), n) << side << " " << result;
      EXPECT_EQ(reached.size(), std::min<std::uint64_t>(n, FOUR_SAMPLES)) << side << " " << result;
      // std::includes needs sorted ranges, which std::set provides. Both sets are filled through
      // write_fen, so equal positions are equal strings.
      EXPECT_TRUE(std::includes(all.begin(), all.end(), reached.begin(), reached.end()));
    }
  }
}

server::ApiResponse get(const server::Routes& routes, const std::string& path,
                        std::multimap<std::string, std::string> params) {
  return routes.handle({"GET", path, std::move(params), ""});
}

TEST(FourFigures, RoutesAnswerFourMenWhereTheFilesAreAndAsBeforeWhereNot) {
  const server::Routes four(four_prober());
  const server::Routes three(testing::database_prober());
  struct Case {
    const server::Routes& routes;
    std::string path;
    std::multimap<std::string, std::string> params;
    int status;
    const char* contains;
  };
  // KQvKR has no table in the four-man database and gives a 404 that names the set as QKvRK. On
  // the three-man database four men are too many, and the same kinds of request give 400.
  const Case cases[] = {
      {four, "/stats", {{"ending", "KvKKK"}, {"side", "b"}}, 200, R"("ending":"KvKKK","side":"b","measure":"dtw")"},
      {four, "/stats", {{"ending", "KKKvK"}, {"measure", "dtw"}}, 200, R"("counted":"classes","positions":318150)"},
      {four, "/stats", {{"ending", "KQvKR"}}, 404, "QKvRK is not one of the endings of the database"},
      {four, "/random", {{"ending", "KKKvK"}, {"seed", "7"}, {"level", "longest"}}, 200, R"("ending":"KKKvK")"},
      {four, "/board", {{"fen", "8/8/8/8/8/k7/8/KK1K4 w"}, {"square", "a3"}}, 200, R"("man":"Black K")"},
      {four, "/stats/endings", {}, 200, R"({"ending":"KvKKK","side":"w","white":"K","black":"KKK")"},
      {three, "/stats", {{"ending", "KKKvK"}}, 400, "3 at most in all"},
      {three, "/random", {{"ending", "KvKKK"}}, 400, "3 at most in all"},
      {three, "/board", {{"fen", "8/8/8/8/8/k7/8/KK1K4 w"}, {"square", "a3"}}, 400, "4 men on the board"},
  };
  for (const Case& c : cases) {
    const server::ApiResponse res = get(c.routes, c.path, c.params);
    EXPECT_EQ(res.status, c.status) << c.path << " " << res.body;
    EXPECT_NE(res.body.find(c.contains), std::string::npos) << c.path << " " << res.body.substr(0, 300);
  }
  // Without four-man files the index is as it was: no row of four men.
  EXPECT_EQ(get(three, "/stats/endings", {}).body.find(R"("black":"KKK")"), std::string::npos);
}

// A set whose files are named by their storage key (each side K Q R B N P:
// KKNvK) and not by the set's name (each side highest first: NKKvK): every
// answer names the set, whichever name or colour arrangement was asked.
TEST(FourFigures, EveryAnswerNamesTheSetNotItsFileKey) {
  static const triodex::testing::TempDir dir;
  ASSERT_TRUE(triodex::testing::make_four_database(dir, "KKNvK"));
  // Without this check the test could pass on a set whose key and name are the same.
  ASSERT_TRUE(std::filesystem::exists(dir.file("KKNvK.dtw4"))) << "the file is named by its key";
  probe::Error error;
  const std::unique_ptr<probe::Prober> prober = probe::Prober::open(dir.path(), error);
  ASSERT_NE(prober, nullptr) << error.message;
  const server::Routes routes(*prober);
  struct Case {
    std::string path;
    std::multimap<std::string, std::string> params;
    const char* contains;
  };
  // The set is asked by its key, by a spelling with plus signs and with the colours exchanged; the
  // answer has to use one name for each colour arrangement.
  const Case cases[] = {
      {"/stats", {{"ending", "KKNvK"}}, R"("ending":"NKKvK","side":"w")"},
      {"/stats", {{"ending", "N+K+K v K"}, {"side", "b"}}, R"("ending":"NKKvK","side":"b")"},
      {"/stats", {{"ending", "KvKKN"}}, R"("ending":"KvNKK","side":"w")"},
      {"/stats", {{"ending", "KKNvK"}, {"measure", "dtw"}}, R"("ending":"NKKvK")"},
      {"/random", {{"ending", "KKNvK"}, {"seed", "3"}}, R"("ending":"NKKvK")"},
      {"/random", {{"ending", "KvKKN"}, {"seed", "3"}, {"side", "b"}}, R"("ending":"KvNKK")"},
      {"/stats/endings", {}, R"({"ending":"NKKvK","side":"w","white":"NKK","black":"K")"},
      {"/stats/endings", {}, R"({"ending":"KvNKK","side":"b","white":"K","black":"NKK")"},
  };
  for (const Case& c : cases) {
    const server::ApiResponse res = get(routes, c.path, c.params);
    SCOPED_TRACE(c.path + " " + res.body.substr(0, 300));
    EXPECT_EQ(res.status, 200);
    EXPECT_NE(res.body.find(c.contains), std::string::npos);
    // The leading quote ties the search to the start of a JSON string, so "KKN also finds "KKNvK,
    // while the same letters in the middle of another string do not count.
    for (const char* key : {"KKNvK", "KvKKN", "KKN", "K+K+N"})
      EXPECT_EQ(res.body.find(std::string("\"") + key), std::string::npos) << key;
  }
}

TEST(FourFigures, TheMapOfAFourManPositionIsItsPositionsProbed) {
  const server::Routes routes(four_prober());
  const server::ApiResponse res = get(routes, "/board", {{"fen", "8/8/8/8/8/k7/8/KK1K4 w"}, {"square", "a3"}});
  ASSERT_EQ(res.status, 200) << res.body;
  const nlohmann::json map = nlohmann::json::parse(res.body);
  probe::Fen f;
  probe::FenError fen_error;
  // The same board without the king on a3, which is the man the map moves; the three White kings
  // stay where they are.
  ASSERT_TRUE(probe::read_fen("8/8/8/8/8/8/8/KK1K4 w", f, fen_error, {.pawns = true, .max_men = 4}));
  int answered = 0;
  for (int sq = 0; sq < 64; ++sq)
    for (int side : {WHITE, BLACK}) {
      // The map lists the highest row first: sq 0 is at [7][0] and sq 16, a3, at [5][0].
      const nlohmann::json& cell =
          map[side == WHITE ? "white_to_move" : "black_to_move"][7 - sq / 8][sq % 8];
      if (!f.position.squares[sq].empty()) {
        EXPECT_TRUE(cell.is_null()) << sq;
        continue;
      }
      Position p = f.position;
      p.squares[sq] = {KING, BLACK};
      p.side = side;
      probe::Result r;
      probe::Error error;
      ASSERT_TRUE(four_prober().probe(p, r, error)) << error.message;
      EXPECT_EQ(cell["dtw"], r.dtw) << sq;
      EXPECT_TRUE(cell["dtc"].is_null());
      ++answered;
    }
  // 64 squares less the three White kings, for both sides to move. The count shows that the loop
  // skipped no others.
  EXPECT_EQ(answered, 2 * 61);
}

TEST(FourFigures, FiguresMissingBesideATableAreNamedAndTheTableStillAnswers) {
  triodex::testing::TempDir dir;
  // The tables without KKKvK.stats4, copied to a directory of their own so that the database
  // shared by the other tests stays whole.
  for (const std::string name : {"KKKvK.dtw4", "KKKvK.dtz4", "TRIODEXK.TXT", "TRIODEXN.TXT", "TRIODEXB.TXT", "TRIODEXR.TXT",
                                 "TRIODEXQ.TXT", "TRIODEXW.DTW", "TRIODEXP.DTW", "TRIODEXZ.DTZ"})
    dir.write(name, triodex::testing::read_file(four_database().file(name)));
  probe::Error error;
  // Opening must succeed: the missing figures are reported by the requests that need them, not at
  // the start.
  const auto prober = probe::Prober::open(dir.path(), error);
  ASSERT_NE(prober, nullptr) << error.message;
  const server::Routes routes(*prober);
  // These answers need the figures, so each must fail with 500 and name both the missing file and
  // the command triodex-gen --men 4.
  for (const char* path : {"/stats", "/stats/endings", "/random"}) {
    const server::ApiResponse res = get(routes, path, {{"ending", "KKKvK"}});
    EXPECT_EQ(res.status, 500) << path;
    EXPECT_NE(res.body.find("KKKvK.stats4"), std::string::npos) << path << " " << res.body;
    EXPECT_NE(res.body.find("triodex-gen --men 4"), std::string::npos) << path << " " << res.body;
  }
  // The answer for a single position does not need the figures, so it still succeeds.
  EXPECT_EQ(get(routes, "/antichess", {{"fen", "8/8/8/8/8/k7/8/KK1K4 w"}}).status, 200);
}

}  // namespace
}  // namespace triodex::api
