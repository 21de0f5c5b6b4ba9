// The four-man distance to zeroing: whole sets against the count by levels
// from the definition, the proof naming planted faults, and the pass keeping
// finished files and making damaged ones again.
#include "generator/four_dtz.h"

#include <gtest/gtest.h>

#include <fstream>

#include "board/position.h"

#include "database/four_dtz_file.h"
#include "database/four_file.h"
#include "generator/dtz.h"
#include "generator/four_generator.h"
#include "generator/four_solver.h"
#include "generator/task_pool.h"
#include "support/four_dtz_database.h"
#include "support/four_dtz_levels.h"
#include "support/four_runs.h"

namespace triodex::generator {
namespace {

using testing::four_dtz_database;
using testing::four_dtz_prober;

int id_of(const char* name) {
  bool exchanged;
  return four::find_four_set(name, exchanged);
}

// The three-man depth to win and DTZ, solved once for the tests that
// solve or prove a four-man set themselves.
struct ThreeMen {
  DtwTables dtw, dtz;
  ThreeMen() {
    solve_all_sets(dtw, 4, [](const SetSummary&) {});
    solve_dtz_sets(dtw, dtz, 4);
  }
};
const ThreeMen& three_men() {
  static const ThreeMen three;
  return three;
}

std::string dtz_file_of(int id) { return four_dtz_database().file(four_dtz_file_name(four::four_sets()[id].name())); }

// A set's values as the generator and the proof read them: the places the
// file leaves to the captures filled from them.
std::vector<std::int16_t> stored_values(int id) {
  FourDtzTables tables(three_men().dtw, three_men().dtz);
  std::string error;
  EXPECT_TRUE(load_four_dtz(dtz_file_of(id), tables, id, 3, error)) << error;
  return tables.table(id);
}

TEST(FourDtz, WholeSetsAgreeWithTheCountByLevelsFromTheDefinition) {
  // Without pawns only captures zero; with the pawn its steps, double steps
  // and promotions (into the sets of three kings against a man) do too.
  for (const char* name : {"KKKvK", "KKKvQ", "KKKvP"}) {
    const int id = id_of(name);
    const std::vector<std::int16_t> stored = stored_values(id);
    std::string error;
    const std::vector<int> levels = testing::four_dtz_by_levels(four_dtz_prober(), id, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(levels.size(), stored.size()) << name;
    const four::FourIndex index(four::four_sets()[id]);
    std::uint64_t checked = 0, wins = 0, losses = 0, draws = 0;
    for (std::uint64_t p = 0; p < stored.size(); ++p) {
      int sq[4], side;
      if (!index.decode(p, sq, side)) continue;
      ++checked;
      four::Man men[4];
      four_men(four::four_sets()[id], sq, men);
      ASSERT_EQ(stored[p], levels[p]) << name << ": " << four_text(men, side);
      ++(stored[p] == 0 ? draws : stored[p] > 0 || stored[p] == FOUR_DTZ_NO_MOVE ? wins : losses);
    }
    EXPECT_GT(checked, 0u) << name;
    EXPECT_GT(wins, 0u) << name;
    EXPECT_GT(losses, 0u) << name;
    EXPECT_GT(draws, 0u) << name;
  }
}

// The pieces of a set's solve on several threads, in whatever order they
// run: the same values and summary as one thread's solve. With the pawn
// (groups by its progress, promotions into sets read back) and without.
TEST(FourDtz, ThePiecesOnManyThreadsGiveTheSameValues) {
  for (const char* name : {"KKKvP", "KKKvQ"}) {
    const int id = id_of(name);
    auto tables_for = [&](FourDtzTables& tables) {
      for (int d : four_dependencies(id)) {
        const std::vector<std::int16_t> v = stored_values(d);
        tables.table(d).assign(v.begin(), v.end());
        tables.keep_results(d);
      }
    };
    FourDtzTables serial(three_men().dtw, three_men().dtz);
    tables_for(serial);
    const FourDtzSummary one = solve_four_dtz_set(serial, id, nullptr);
    ASSERT_EQ(one.error, "") << name;
    // The file's values (filler, which nobody reads, apart).
    const std::vector<std::int16_t> stored = stored_values(id);
    ASSERT_EQ(serial.table(id).size(), stored.size()) << name;
    for (std::uint64_t p = 0; p < stored.size(); ++p) {
      int sq[4], side;
      if (!serial.index(id).decode(p, sq, side)) continue;
      ASSERT_EQ(serial.table(id)[p], stored[p]) << name << " " << p;
    }
    for (int threads : {2, 5}) {
      FourDtzTables pooled(three_men().dtw, three_men().dtz);
      tables_for(pooled);
      FourDtzSummary summary;
      TaskPool::run_one(threads, [&](TaskPool* pool) { summary = solve_four_dtz_set(pooled, id, pool); });
      ASSERT_EQ(summary.error, "") << name;
      EXPECT_TRUE(pooled.table(id) == serial.table(id)) << name << ", " << threads << " threads";
      EXPECT_EQ(summary.positions, one.positions) << name;
      EXPECT_TRUE(summary.histogram == one.histogram) << name << ", " << threads << " threads";
      EXPECT_EQ(summary.longest_win_at, one.longest_win_at) << name;
      EXPECT_EQ(summary.longest_loss_at, one.longest_loss_at) << name;
    }
  }
}

// The files leave out the positions where the side to move must capture
// (their places repeat the value before), one byte a value where all fit;
// reading them back fills exactly those places, to the solver's values.
TEST(FourDtz, TheFileLeavesTheCapturesToThemAndReadingFillsThemBack) {
  for (const char* name : {"KKKvP", "KKKvQ"}) {
    const int id = id_of(name);
    const four::FourSet& set = four::four_sets()[id];
    const four::FourIndex index(set);
    FourFile file;
    std::string error;
    ASSERT_TRUE(open_four_dtz(file, dtz_file_of(id), set.name(), index.per_side(), error)) << error;
    EXPECT_EQ(file.version(), FOUR_DTZ_VERSION);
    EXPECT_TRUE(four_dtz_leaves_captures(file));
    EXPECT_EQ(four_dtz_width(file, index.per_side()), 1) << name;
    std::vector<std::int16_t> raw;
    ASSERT_TRUE(read_four_dtz(file, index.per_side(), raw, error)) << error;
    const std::vector<std::int16_t> values = stored_values(id);
    ASSERT_EQ(raw.size(), values.size());
    std::uint64_t captures = 0, restored = 0;
    for (std::uint64_t p = 0; p < raw.size(); ++p) {
      int sq[4], side;
      if (!index.decode(p, sq, side)) continue;
      Position pos;
      for (int k = 0; k < 4; ++k)
        pos.squares[sq[k]] = {static_cast<std::int8_t>(set.type[k]), static_cast<std::int8_t>(set.colour[k])};
      pos.side = side;
      const std::vector<Move> moves = legal_moves(pos);
      four::Man men[4];
      four_men(set, sq, men);
      if (!moves.empty() && moves.front().capture) {
        ++captures;
        restored += raw[p] != values[p];
        ASSERT_EQ(raw[p], p == 0 ? 0 : raw[p - 1]) << name << ": " << four_text(men, side);
      } else {
        ASSERT_EQ(raw[p], values[p]) << name << ": " << four_text(men, side);
      }
    }
    EXPECT_GT(captures, 0u) << name;
    EXPECT_GT(restored, 0u) << name;  // the file alone would answer them wrongly
    FourDtzTables tables(three_men().dtw, three_men().dtz);
    tables.table(id) = raw;
    EXPECT_EQ(fill_four_dtz_captures(tables, id, 2), captures) << name;
    EXPECT_TRUE(tables.table(id) == values) << name;
  }
}

TEST(FourDtz, TheProofNamesAPlantedWrongValueAndAResultAgainstTheDepthToWin) {
  const DtwTables& three = three_men().dtw;
  const int id = id_of("KKKvP");
  FourDtzTables tables(three, three_men().dtz);
  const std::vector<std::int16_t> own = stored_values(id);
  tables.table(id).assign(own.begin(), own.end());
  for (int d : four_dependencies(id)) {
    const std::vector<std::int16_t> v = stored_values(d);
    tables.table(d).assign(v.begin(), v.end());
    tables.keep_results(d);
  }
  const four::FourIndex& index = tables.index(id);
  const std::uint64_t size = 2 * index.per_side();
  // The depth to win as --verify reads it: the places the file leaves to the
  // captures filled from them.
  FourTables depths(three);
  {
    FourFile file;
    std::string error;
    ASSERT_TRUE(file.open(four_dtz_database().file("KKKvP.dtw4"), "KKKvP", index.per_side(), error) &&
                file.read_all(depths.table(id), error))
        << error;
    fill_four_captures(depths, id, 4);
  }
  std::vector<std::uint8_t> dtw = depths.table(id);
  std::uint64_t checked = 0;
  ASSERT_EQ(verify_four_dtz_places(tables, dtw, id, 0, size, checked), "");
  EXPECT_GT(checked, 0u);
  struct Plant {
    const char* what;
    bool (*pick)(int);
    int (*change)(int);
  };
  const Plant plants[] = {
      {"a longer win", [](int v) { return v > 1 && v < 100; }, [](int v) { return v + 2; }},
      {"a win made a cursed win", [](int v) { return v > 1 && v < 100; }, [](int v) { return v + 100; }},
      {"a loss made a blessed loss", [](int v) { return v < -1 && v > -100; }, [](int v) { return v - 100; }},
      {"a draw made a win", [](int v) { return v == 0; }, [](int) { return 1; }},
      {"a loss made a draw", [](int v) { return v < 0 && v != FOUR_DTZ_NO_MOVE; }, [](int) { return 0; }},
  };
  std::vector<std::int16_t>& table = tables.table(id);
  for (const Plant& plant : plants) {
    std::uint64_t at = 0;
    int sq[4], side;
    while (!index.decode(at, sq, side) || !plant.pick(table[at])) ++at;
    const std::int16_t kept = table[at];
    table[at] = static_cast<std::int16_t>(plant.change(kept));
    // Found in the whole set, and named at the place itself (a predecessor
    // before it in the table may be the first fault found).
    EXPECT_NE(verify_four_dtz_places(tables, dtw, id, 0, size, checked), "") << plant.what;
    const std::string fault = verify_four_dtz_places(tables, dtw, id, at, at + 1, checked);
    table[at] = kept;
    four::Man men[4];
    four_men(four::four_sets()[id], sq, men);
    EXPECT_NE(fault.find("set KKKvP, " + four_text(men, side) + ": stored DTZ " +
                         std::to_string(plant.change(kept)) + ", its moves give " +
                         std::to_string(kept)),
              std::string::npos)
        << plant.what << ": " << fault;
  }
  // A depth to win of the other result, the DTZ file unchanged: the result
  // under the rule no longer agrees.
  std::uint64_t at = 0;
  int sq[4], side;
  while (!index.decode(at, sq, side) || !four::four_is_win(dtw[at]) || dtw[at] == 0) ++at;
  dtw[at] = static_cast<std::uint8_t>(dtw[at] + 1);
  const std::string fault = verify_four_dtz_places(tables, dtw, id, at, at + 1, checked);
  four::Man men[4];
  four_men(four::four_sets()[id], sq, men);
  EXPECT_NE(fault.find("set KKKvP, " + four_text(men, side) + ": stored DTZ"), std::string::npos)
      << fault;
  EXPECT_NE(fault.find("the depth to win -"), std::string::npos) << fault;
}

class FourDtzPassTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string run(int threads) { return testing::generate_four_set(dir, "KKKvK", threads); }
  static std::string bytes(const std::string& path) { return testing::read_file(path); }
  std::string verify() {
    StringSink screen;
    Output out(&screen, nullptr);
    int found = 0;
    verify_status = verify_four(dir.path(), 2, out, found);
    out.flush();
    return screen.text();
  }
  int verify_status = -1;
};

TEST_F(FourDtzPassTest, FinishedFilesStayADamagedOneIsMadeAgainAndAMissingOneIsNamed) {
  StringSink screen;
  Output out(&screen, nullptr);
  ASSERT_EQ(generate_database(dir.path(), out), 0);
  const std::string first = run(1);
  EXPECT_NE(first.find("four-man DTZ, 1 sets, 0 finished already, 1 to solve"), std::string::npos)
      << first;
  const std::string made = bytes(dir.file("KKKvK.dtz4"));
  ASSERT_FALSE(made.empty());
  EXPECT_NE(run(3).find("four-man DTZ, 1 sets, 1 finished already, 0 to solve"), std::string::npos);
  // One byte changed: solved again, on three threads, to the same bytes.
  std::string damaged = made;
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 1);
  std::ofstream(dir.file("KKKvK.dtz4"), std::ios::binary) << damaged;
  EXPECT_NE(run(3).find("four-man DTZ, 1 sets, 0 finished already, 1 to solve"), std::string::npos);
  EXPECT_EQ(bytes(dir.file("KKKvK.dtz4")), made);
  EXPECT_NE(bytes(dir.file("four-men.log")).find("KKKvK  DTZ"), std::string::npos);
  const std::string proved = verify();
  EXPECT_EQ(verify_status, 0) << proved;
  EXPECT_NE(proved.find("All 1 four-man DTZ files verified"), std::string::npos) << proved;
  // The depth to win without its DTZ is a fault of the directory.
  std::remove(dir.file("KKKvK.dtz4").c_str());
  const std::string missing = verify();
  EXPECT_EQ(verify_status, 1);
  EXPECT_NE(missing.find("KKKvK.dtw4 is there without KKKvK.dtz4"), std::string::npos) << missing;
}

// A DTZ file of an older version (every value its own, two bytes each) is
// read and proved as it is, and made again by the next run, to the bytes of
// the current version.
TEST_F(FourDtzPassTest, AFileOfTheOlderVersionIsReadProvedAndMadeAgain) {
  StringSink screen;
  Output out(&screen, nullptr);
  ASSERT_EQ(generate_database(dir.path(), out), 0);
  run(1);
  const std::string made = bytes(dir.file("KKKvK.dtz4"));
  const int id = id_of("KKKvK");
  FourDtzTables tables(three_men().dtw, three_men().dtz);
  std::string error;
  ASSERT_TRUE(load_four_dtz(dir.file("KKKvK.dtz4"), tables, id, 2, error)) << error;
  const std::vector<std::int16_t> values = tables.table(id);
  const std::string old = encode_four_dtz_file("KKKvK", tables.index(id).per_side(), values, nullptr, 3);
  ASSERT_NE(old, made);
  ASSERT_TRUE(write_file_atomically(dir.file("KKKvK.dtz4"), old, error)) << error;
  FourFile file;
  ASSERT_TRUE(open_four_dtz(file, dir.file("KKKvK.dtz4"), "KKKvK", tables.index(id).per_side(), error)) << error;
  EXPECT_EQ(file.version(), 3u);
  EXPECT_FALSE(four_dtz_leaves_captures(file));
  EXPECT_EQ(four_dtz_width(file, tables.index(id).per_side()), FOUR_DTZ_BYTES);
  ASSERT_TRUE(load_four_dtz(dir.file("KKKvK.dtz4"), tables, id, 2, error)) << error;
  EXPECT_TRUE(tables.table(id) == values);
  const std::string proved = verify();
  EXPECT_EQ(verify_status, 0) << proved;
  EXPECT_NE(run(2).find("four-man DTZ, 1 sets, 0 finished already, 1 to solve"), std::string::npos);
  EXPECT_EQ(bytes(dir.file("KKKvK.dtz4")), made);
}

}  // namespace
}  // namespace triodex::generator
