// The figures of four-man sets: counts against every placement on the board
// counted one by one, the listed and sampled positions against the table,
// the file's round trip and damage, the generator writing them beside every
// table (and making them again where they are missing), --verify holding
// them to the tables; and the longest quiet run on an optimal line against
// a plain iteration.
#include "generator/four_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "board/position.h"
#include "database/four_file.h"
#include "generator/four_generator.h"
#include "generator/four_solver.h"
#include "output/output.h"
#include "support/fixture.h"

namespace triodex::generator {
namespace {

using four::FOUR_DRAW;
using four::MEN;

const DtwTables& three_men() {
  static const DtwTables* tables = [] {
    auto* t = new DtwTables;
    solve_all_sets(*t, 4, [](const SetSummary&) {});
    return t;
  }();
  return *tables;
}

const four::FourIndex& index_of(const char* name) {
  bool exchanged;
  const int id = four::find_four_set(name, exchanged);
  EXPECT_GE(id, 0) << name;
  static std::vector<std::unique_ptr<four::FourIndex>> kept;
  kept.push_back(std::make_unique<four::FourIndex>(four::four_sets()[id]));
  return *kept.back();
}

// A table whose values follow from the place alone (any value is as good as
// a solved one for counting), filler included.
std::vector<std::uint8_t> synthetic_table(const four::FourIndex& index) {
  std::vector<std::uint8_t> table(2 * index.per_side());
  for (std::uint64_t p = 0; p < table.size(); ++p) {
    const std::uint64_t h = p * 0x9e3779b97f4a7c15ULL >> 58;  // 0..63
    // Mostly short values, a draw now and then, and a few long ones.
    table[p] = h < 4 ? FOUR_DRAW : h < 60 ? static_cast<std::uint8_t>(h % 9) : static_cast<std::uint8_t>(100 + h);
  }
  return table;
}

// Every board of the set's men (identical men once, a pawn on ranks 2 to
// 7), each side to move: `visit(side, squares)`.
template <typename Visit>
void every_board(const four::FourSet& set, Visit visit) {
  int s[MEN];
  auto place = [&](auto& self, int k) -> void {
    if (k == MEN) {
      for (int side = 0; side < 2; ++side) visit(side, s);
      return;
    }
    const bool pawn = set.type[k] == four::PAWN;
    // Identical men in rising order: one board each.
    const bool same = k > 0 && set.type[k] == set.type[k - 1] && set.colour[k] == set.colour[k - 1];
    for (int sq = same ? s[k - 1] + 1 : 0; sq < 64; ++sq) {
      if (pawn && (sq < 8 || sq >= 56)) continue;
      if (std::find(s, s + k, sq) != s + k) continue;
      s[k] = sq;
      self(self, k + 1);
    }
  };
  place(place, 0);
}

struct Counted {
  std::array<std::uint64_t, FOUR_CODES> placements{};
  // Classes: each board adds stab / symmetries of one.
  std::array<std::uint64_t, FOUR_CODES> class_parts{};
  std::set<FourSquares> boards[FOUR_CODES];  // of the codes with few boards
};

class FourStatsCounts : public ::testing::TestWithParam<const char*> {};

TEST_P(FourStatsCounts, EveryPlacementOnTheBoardIsCountedOnceUnderItsValue) {
  const four::FourIndex& index = index_of(GetParam());
  const std::vector<std::uint8_t> table = synthetic_table(index);
  const FourStats stats = four_set_stats(index, table);
  EXPECT_EQ(stats.name, GetParam());
  EXPECT_EQ(stats.per_side, index.per_side());
  Counted counted[2];
  every_board(index.set(), [&](int side, const int* s) {
    int stab = 0;
    const int code = table[index.canonical(side, s, &stab)];
    Counted& c = counted[side];
    ++c.placements[code];
    c.class_parts[code] += static_cast<std::uint64_t>(stab);
    if (c.boards[code].size() <= FOUR_SAMPLES)
      c.boards[code].insert({static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]),
                             static_cast<std::uint8_t>(s[2]), static_cast<std::uint8_t>(s[3])});
  });
  for (int side = 0; side < 2; ++side) {
    const FourSideStats& f = stats.side[side];
    for (int code = 0; code < FOUR_CODES; ++code) {
      EXPECT_EQ(f.placements[code], counted[side].placements[code]) << side << " " << code;
      EXPECT_EQ(f.classes[code] * static_cast<std::uint64_t>(index.symmetries()),
                counted[side].class_parts[code])
          << side << " " << code;
      // Samples: as many as there are up to the bound, each a placement of
      // that value, no two alike; all of them where there are few.
      const std::vector<FourSquares>& samples = f.samples[code];
      if (code == 0) {
        EXPECT_TRUE(samples.empty());
        continue;
      }
      ASSERT_EQ(samples.size(), std::min<std::uint64_t>(FOUR_SAMPLES, f.placements[code])) << code;
      const std::set<FourSquares> distinct(samples.begin(), samples.end());
      EXPECT_EQ(distinct.size(), samples.size()) << code;
      for (const FourSquares& q : samples) {
        const int s[MEN] = {q[0], q[1], q[2], q[3]};
        EXPECT_EQ(table[index.canonical(side, s)], code) << code;
      }
      if (f.placements[code] <= FOUR_SAMPLES) {
        EXPECT_EQ(distinct, counted[side].boards[code]) << code;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, FourStatsCounts, ::testing::Values("KKKvK", "PPvPP"));

TEST(FourStats, LongestAreTheFirstOfTheirValueAndSamplesComeFromTheWholeTable) {
  const four::FourIndex& index = index_of("KKKvK");
  const std::vector<std::uint8_t> table = synthetic_table(index);
  const FourStats stats = four_set_stats(index, table);
  for (int side = 0; side < 2; ++side) {
    const FourSideStats& f = stats.side[side];
    // The longest of each kind and the first positions that have it, in the
    // order of the places.
    int win = 0, loss = 0;
    std::vector<std::uint64_t> first_wins, first_losses;
    for (std::uint64_t p = side * index.per_side(); p < (side + 1) * index.per_side(); ++p) {
      int s[MEN], decoded_side;
      if (!index.decode(p, s, decoded_side)) continue;
      const int code = table[p];
      if (code == FOUR_DRAW || code == 0) continue;
      int& longest = code % 2 == 0 ? win : loss;
      auto& list = code % 2 == 0 ? first_wins : first_losses;
      if (code > longest) {
        longest = code;
        list.clear();
      }
      if (code == longest && list.size() < FOUR_LISTED) list.push_back(p);
    }
    EXPECT_EQ(f.longest_win(), win);
    EXPECT_EQ(f.longest_loss(), loss);
    auto places = [&](const std::vector<FourSquares>& list) {
      std::vector<std::uint64_t> out;
      for (const FourSquares& q : list) {
        const int s[MEN] = {q[0], q[1], q[2], q[3]};
        out.push_back(index.canonical(side, s));
      }
      return out;
    };
    EXPECT_EQ(places(f.longest_wins), first_wins);
    EXPECT_EQ(places(f.longest_losses), first_losses);
    // The samples of a common value are spread over the table, not its
    // first places.
    const std::vector<std::uint64_t> sampled = places(f.samples[2]);
    ASSERT_EQ(sampled.size(), static_cast<std::size_t>(FOUR_SAMPLES));
    EXPECT_GT(*std::max_element(sampled.begin(), sampled.end()),
              side * index.per_side() + index.per_side() / 2);
  }
  // The same figures on every run, and from the solver's weights as from
  // the decoded places.
  EXPECT_EQ(four_set_stats(index, table), stats);
  std::vector<std::uint8_t> weights(table.size());
  for (std::uint64_t p = 0; p < table.size(); ++p) {
    int s[MEN], side, stab;
    weights[p] = index.decode(p, s, side, &stab) ? static_cast<std::uint8_t>(8 / stab) : 0;
  }
  EXPECT_EQ(four_set_stats(index, table, &weights), stats);
}

TEST(FourStatsFile, ReadsBackAsWrittenAndRefusesDamageWithItsReason) {
  const four::FourIndex& index = index_of("KKKvK");
  const FourStats stats = four_set_stats(index, synthetic_table(index));
  const std::string bytes = encode_four_stats(stats);
  FourStats back;
  std::string error;
  ASSERT_TRUE(decode_four_stats(bytes, "KKKvK", index.per_side(), back, error)) << error;
  EXPECT_EQ(back, stats);
  EXPECT_EQ(encode_four_stats(back), bytes);

  auto flipped = [&](std::size_t at) {
    std::string b = bytes;
    b[at] = static_cast<char>(b[at] ^ 0x10);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* name;
    std::uint64_t per_side;
    const char* reason;
  };
  const std::uint64_t n = index.per_side();
  const Case cases[] = {
      {"empty", "", "KKKvK", n, "too short"},
      {"magic", flipped(0), "KKKvK", n, "not the figures"},
      {"header", flipped(20), "KKKvK", n, "header check sum wrong"},
      {"counts", flipped(FOUR_STATS_HEADER_SIZE + 3), "KKKvK", n, "check sum wrong"},
      {"samples", flipped(bytes.size() - 2), "KKKvK", n, "check sum wrong"},
      {"truncated", bytes.substr(0, bytes.size() - 4), "KKKvK", n, "size does not match"},
      {"longer", bytes + "x", "KKKvK", n, "size does not match"},
      {"another set", bytes, "KKvKK", n, "holds set KKKvK, not KKvKK"},
      {"other places", bytes, "KKKvK", n + 1, "wrong number of places"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(decode_four_stats(c.bytes, c.name, c.per_side, back, error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }

  // Figures whose sums are right but whose contents no table has.
  struct Wrong {
    const char* what;
    void (*change)(FourStats&);
    const char* reason;
  };
  const Wrong wrong[] = {
      {"fewer placements than classes", [](FourStats& s) { s.side[0].placements[2] = s.side[0].classes[2] - 1; },
       "counts that no table has"},
      {"more positions than places",
       [](FourStats& s) {
         for (int code : {2, 4}) s.side[1].classes[code] = s.side[1].placements[code] = s.per_side / 2 + 1;
       },
       "more positions than places"},
      {"a sample off the board", [](FourStats& s) { s.side[0].samples[2][0][1] = 64; }, "sample positions damaged"},
      {"two men on one square", [](FourStats& s) { s.side[1].samples[2][0][0] = s.side[1].samples[2][0][3]; },
       "sample positions damaged"},
  };
  for (const Wrong& w : wrong) {
    FourStats changed = stats;
    w.change(changed);
    error.clear();
    EXPECT_FALSE(decode_four_stats(encode_four_stats(changed), "KKKvK", n, back, error)) << w.what;
    EXPECT_NE(error.find(w.reason), std::string::npos) << w.what << ": " << error;
  }
}

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class FourStatsGenerateTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string run() {
    StringSink screen;
    Output out(&screen, nullptr);
    FourOptions options;
    options.threads = 2;
    options.only = "KKKvK";
    options.progress = false;
    EXPECT_EQ(generate_four(dir.path(), options, out), 0);
    out.flush();
    return screen.text();
  }
  std::string verify(int expected_status) {
    StringSink screen;
    Output out(&screen, nullptr);
    int found = 0;
    EXPECT_EQ(verify_four(dir.path(), 2, out, found), expected_status);
    out.flush();
    return screen.text();
  }
};

TEST_F(FourStatsGenerateTest, EveryTableHasItsFiguresAndTheProofHoldsThemToIt) {
  run();
  const std::string stats_path = dir.file("KKKvK.stats4");
  const std::string made = bytes_of(stats_path);
  ASSERT_FALSE(made.empty());
  // The figures are those of the table's values (the places its file
  // leaves to the captures filled from them).
  const four::FourIndex& index = index_of("KKKvK");
  FourFile file;
  FourTables tables(three_men());
  bool exchanged;
  const int id = four::find_four_set("KKKvK", exchanged);
  std::string error;
  ASSERT_TRUE(file.open(dir.file("KKKvK.dtw4"), "KKKvK", index.per_side(), error) &&
              file.read_all(tables.table(id), error))
      << error;
  fill_four_captures(tables, id, 2);
  const std::vector<std::uint8_t>& values = tables.table(id);
  FourStats stored;
  ASSERT_TRUE(read_four_stats(stats_path, "KKKvK", index.per_side(), stored, error)) << error;
  EXPECT_EQ(four_stats_difference(stored, four_set_stats(index, values)), "");
  EXPECT_GT(stored.side[0].classes[2] + stored.side[1].classes[2], 0u);
  EXPECT_NE(verify(0).find("All 1 four-man files verified"), std::string::npos);

  // Missing or damaged, they are made again from the table, byte for byte,
  // and the table is kept.
  for (const bool damage : {false, true}) {
    if (damage) {
      std::string b = made;
      b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 1);
      std::ofstream(stats_path, std::ios::binary) << b;
    } else {
      std::remove(stats_path.c_str());
    }
    EXPECT_NE(verify(1).find("KKKvK.stats4"), std::string::npos);
    const std::string again = run();
    EXPECT_NE(again.find("the figures of 1 finished sets made from their files"), std::string::npos) << again;
    EXPECT_NE(again.find("1 finished already, 0 to solve"), std::string::npos) << again;
    EXPECT_EQ(bytes_of(stats_path), made) << damage;
  }

  // Figures that read back whole but are not the table's: the proof names
  // the file and what differs.
  FourStats changed = stored;
  --changed.side[1].classes[2];
  ++changed.side[1].classes[4];
  --changed.side[1].placements[2];
  ++changed.side[1].placements[4];
  std::string wrong_error;
  ASSERT_TRUE(write_file_atomically(stats_path, encode_four_stats(changed), wrong_error)) << wrong_error;
  const std::string proof = verify(1);
  EXPECT_NE(proof.find("KKKvK.stats4: not the figures of its table (Black to move: the positions that wins in 2 plies)"),
            std::string::npos)
      << proof;
}

// The longest quiet optimal run by plain iteration: each position's quiet
// moves one ply nearer the end listed once, then pass after pass each run
// from those of its successors, until nothing changes.
int iterated_stretch(const four::FourIndex& index, const std::vector<std::uint8_t>& table) {
  const four::FourSet& set = index.set();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;  // from, to
  for (std::uint64_t p = 0; p < table.size(); ++p) {
    int s[MEN], side;
    if (!index.decode(p, s, side) || table[p] == FOUR_DRAW || table[p] == 0) continue;
    Position pos;
    for (int k = 0; k < MEN; ++k)
      pos.squares[s[k]] = {static_cast<std::int8_t>(set.type[k]), static_cast<std::int8_t>(set.colour[k])};
    pos.side = side;
    for (const Move& m : legal_moves(pos)) {
      if (m.capture || pos.squares[m.from].type == four::PAWN) continue;
      int r[MEN];
      for (int k = 0; k < MEN; ++k) r[k] = s[k] == m.from ? m.to : s[k];
      const std::uint64_t q = index.canonical(1 - side, r);
      if (table[q] + 1 == table[p]) edges.emplace_back(p, q);
    }
  }
  std::vector<int> run(table.size(), 0);
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& [p, q] : edges)
      if (run[q] + 1 > run[p]) {
        run[p] = run[q] + 1;
        changed = true;
      }
  }
  return *std::max_element(run.begin(), run.end());
}


TEST(FourQuietStretch, IsTheLongestRunAPlainIterationFinds) {
  FourTables tables(three_men());
  for (const char* name : {"KKKvK", "KKvKK"}) {
    bool exchanged;
    const int id = four::find_four_set(name, exchanged);
    ASSERT_TRUE(solve_four_set(tables, id).error.empty()) << name;
    const four::FourIndex& index = tables.index(id);
    const QuietStretch q = four_quiet_stretch(index, tables.table(id));
    EXPECT_EQ(q.plies, iterated_stretch(index, tables.table(id))) << name;
    // A run is no longer than the line it is on, and starts where its value
    // says.
    EXPECT_GT(q.plies, 0) << name;
    EXPECT_LE(q.plies, q.value) << name;
    EXPECT_EQ(tables.table(id)[index.canonical(q.side, q.squares)], q.value) << name;
  }
}

}  // namespace
}  // namespace triodex::generator
