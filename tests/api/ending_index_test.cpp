// The index of endings against the statistics of each section (the figures
// of /stats, which its own tests hold to the console's complete analysis),
// its training counts against every placement probed one by one, and the
// seeded choice: reproducible, uniform, each position of a kind reached by
// exactly one index.
#include "api/ending_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "api/ending_stats.h"
#include "api/test_database.h"
#include "board/types.h"

namespace triodex::api {
namespace {

using testing::database_prober;

const EndingIndex& shared_index() {
  static const EndingIndex index(database_prober());
  return index;
}

const std::vector<IndexRow>& all_rows() {
  probe::Error error;
  const std::vector<IndexRow>* rows = shared_index().rows(error);
  EXPECT_NE(rows, nullptr) << error.message;
  static const std::vector<IndexRow> none;
  return rows != nullptr ? *rows : none;
}

const IndexRow* row_of(const std::string& name, int side) {
  for (const IndexRow& row : all_rows())
    if (material_name(row.set) == name && row.side == side) return &row;
  return nullptr;
}

Kind kind_of(const char* ending, const char* side, const char* result, const char* min = "",
             const char* max = "") {
  Kind kind;
  std::string error;
  EXPECT_TRUE(parse_kind(ending, side, result, min, max, kind, error)) << error;
  return kind;
}

// Every position of the kind, found by probing each placement of each set
// that the kind allows: what the index's draws must reach, each exactly once.
std::vector<Position> brute_force(const Kind& kind) {
  std::vector<Position> found;
  for (const IndexRow& row : all_rows()) {
    if ((kind.set && *kind.set != row.set) || (kind.side >= 0 && kind.side != row.side)) continue;
    for_each_class(row.set, [&](const Position& at, int) {
      for (Position p : class_members(row.set, at)) {
        p.side = row.side;
        probe::Result r;
        probe::Error error;
        EXPECT_TRUE(database_prober().probe(p, r, error)) << error.message;
        const int plies = std::abs(r.dtw);
        if (r.game_end == GameEnd::NONE && (!kind.result || *kind.result == r.category) &&
            plies >= kind.min_plies && plies <= kind.max_plies)
          found.push_back(p);
      }
      return true;
    });
  }
  return found;
}

bool before(const Position& a, const Position& b) {
  return std::lexicographical_compare(
      a.squares.begin(), a.squares.end(), b.squares.begin(), b.squares.end(),
      [](Piece x, Piece y) {
        return std::pair(x.type, x.colour) < std::pair(y.type, y.colour);
      }) || (a.squares == b.squares && a.side < b.side);
}

TEST(EndingIndex, SectionRowsHaveTheFiguresOfTheirStatistics) {
  int sections = 0;
  for (int w = 0; w < MAN_TYPES; ++w)
    for (int b1 = 0; b1 < MAN_TYPES; ++b1)
      for (int b2 = 0; b2 <= b1; ++b2)
        for (int side : {WHITE, BLACK}) {
          const Material set{{{w}, {b1, b2}}};
          const std::string name = material_name(set);
          SCOPED_TRACE(name + (side == WHITE ? " w" : " b"));
          const IndexRow* row = row_of(name, side);
          ASSERT_NE(row, nullptr);
          EXPECT_TRUE(row->section);
          EndingStats stats;
          probe::Error error;
          ASSERT_TRUE(ending_stats(database_prober(), set, side, stats, error));
          const Counts& t = stats.totals;
          EXPECT_EQ(row->positions, t[8]);
          EXPECT_EQ(row->wins, t[0] + t[1] + t[2]);
          EXPECT_EQ(row->draws, t[3] + t[4]);
          EXPECT_EQ(row->losses, t[5] + t[6] + t[7]);
          // The capture distance of a win in n moves is 2n plies, of a loss
          // in n 2n - 1: the longest lengths of the statistics give the
          // longest distance (a win in 1 may be an immediate capture, 1 ply).
          int longest = 0;
          for (int i = 0; i < LENGTHS; ++i) {
            if (stats.by_length[0][i] + stats.by_length[1][i] == 0) continue;
            if (i < 26) longest = std::max(longest, i == 0 ? 1 : 2 * (i + 1));
            if (i > 26) longest = std::max(longest, 2 * (53 - i) - 1);
          }
          if (longest > 2) {
            EXPECT_EQ(row->longest_capture.plies, longest);
          }
          ++sections;
        }
  EXPECT_EQ(sections, 150);
}

TEST(EndingIndex, LongestPositionsHaveTheirFigures) {
  for (const IndexRow& row : all_rows()) {
    SCOPED_TRACE(material_name(row.set) + (row.side == WHITE ? " w" : " b"));
    struct {
      const Extreme& extreme;
      int sign;  // +1 the DTW of a win, -1 of a loss, 0 the capture distance
    } const checks[] = {{row.longest_win, 1}, {row.longest_loss, -1}, {row.longest_capture, 0}};
    for (const auto& [extreme, sign] : checks) {
      if (extreme.plies == 0) continue;
      Position p = extreme.position;
      p.side = row.side;
      probe::Result r;
      probe::Error error;
      ASSERT_TRUE(database_prober().probe(p, r, error)) << error.message;
      if (sign != 0) {
        EXPECT_EQ(r.dtw, sign * extreme.plies);
      } else {
        EXPECT_EQ(std::abs(r.dtc), extreme.plies);
      }
    }
    // The longest DTW of each result bounds the training's counts.
    const int high = row.dtw_low + static_cast<int>(row.by_dtw.size()) - 1;
    if (!row.by_dtw.empty()) {
      EXPECT_NE(row.by_dtw.front(), 0);
      EXPECT_NE(row.by_dtw.back(), 0);
      EXPECT_EQ(std::max(high, 0), row.longest_win.plies);
      EXPECT_EQ(std::max(-row.dtw_low, 0), row.longest_loss.plies);
    }
  }
}

// Each longest position is the first of its length in the walk of the
// classes, as the index promises (a later one of the same length would do
// for the figure, not for the promise); for two men against one, the image
// of the first in the walk of the set it mirrors. One walk a set serves both
// its rows.
TEST(EndingIndex, LongestPositionsAreTheFirstOfTheWalk) {
  for (const IndexRow& white_row : all_rows()) {
    if (white_row.side != WHITE) continue;
    SCOPED_TRACE(material_name(white_row.set));
    const IndexRow* rows[2] = {&white_row, row_of(material_name(white_row.set), BLACK)};
    ASSERT_NE(rows[1], nullptr);
    const bool mirrored =
        white_row.set.men[WHITE].size() > white_row.set.men[BLACK].size();
    Extreme win[2], loss[2], capture[2];
    for_each_class(mirrored ? white_row.set.exchanged() : white_row.set,
                   [&](const Position& at, int) {
      for (int k = 0; k < 2; ++k) {
        const IndexRow& row = *rows[k];
        Position walked = at;
        walked.side = mirrored ? opponent(row.side) : row.side;
        const Position p = mirrored ? flipped(walked) : walked;
        probe::Result r;
        probe::Error error;
        EXPECT_TRUE(database_prober().probe(p, r, error)) << error.message;
        if (r.game_end != GameEnd::NONE) continue;
        const int dtc = r.has_dtc ? std::abs(r.dtc) : 0;
        if (r.dtw > 0 && r.dtw == row.longest_win.plies && win[k].plies == 0) win[k] = {r.dtw, p};
        if (r.dtw < 0 && -r.dtw == row.longest_loss.plies && loss[k].plies == 0)
          loss[k] = {-r.dtw, p};
        if (dtc > 0 && dtc == row.longest_capture.plies && capture[k].plies == 0)
          capture[k] = {dtc, p};
      }
      return true;
    });
    for (int k = 0; k < 2; ++k) {
      const struct {
        const char* what;
        const Extreme &index, &walk;
      } checks[] = {{"win", rows[k]->longest_win, win[k]},
                    {"loss", rows[k]->longest_loss, loss[k]},
                    {"capture", rows[k]->longest_capture, capture[k]}};
      for (const auto& c : checks) {
        EXPECT_EQ(c.index.plies, c.walk.plies) << c.what << (k ? " b" : " w");
        if (c.walk.plies != 0) {
          EXPECT_TRUE(c.index.position.squares == c.walk.position.squares)
              << c.what << (k ? " b" : " w");
        }
      }
    }
  }
}

TEST(EndingIndex, EveryEndingOfTheDatabaseAndNoOther) {
  // One man a side in both colour orders (36 sets, 11 with a pawn), one
  // against two (126 sets: the 75 sections and 51 with a pawn), two against
  // one (126 sets, 51 with a pawn), each with both sides to move.
  const std::vector<IndexRow>& rows = all_rows();
  ASSERT_EQ(rows.size(), 2u * (36 + 126 + 126));
  int with_pawns = 0, sections = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].side, i % 2 == 0 ? WHITE : BLACK);
    with_pawns += rows[i].set.has_pawn();
    sections += rows[i].section;
    EXPECT_EQ(rows[i].section, rows[i].set.men[WHITE].size() == 1 &&
                                   rows[i].set.count() == 3 && !rows[i].set.has_pawn())
        << material_name(rows[i].set);
    // No capture distance is known for positions with a pawn.
    if (rows[i].set.has_pawn()) {
      EXPECT_EQ(rows[i].longest_capture.plies, 0);
    }
  }
  EXPECT_EQ(with_pawns, 2 * (11 + 51 + 51));
  EXPECT_EQ(sections, 2 * 75);
}

// The draws' counts are every placement, not classes: probed one by one.
TEST(EndingIndex, TrainingCountsAreEveryPlacementOfTheirKind) {
  const Kind kinds[] = {
      kind_of("RvN", "w", "win"),         kind_of("QvK", "b", "loss", "3", "9"),
      kind_of("KvK", "any", "draw"),      kind_of("RvNN", "w", "win", "10", "20"),
      kind_of("KvBB", "b", "any", "40"),  kind_of("BvRK", "w", "draw", "1"),
      kind_of("KPvR", "w", "win"),        kind_of("NNvB", "b", "any", "5", "30"),
  };
  for (const Kind& kind : kinds) {
    std::uint64_t n = 0;
    probe::Error error;
    ASSERT_TRUE(shared_index().count(kind, n, error)) << error.message;
    EXPECT_EQ(n, brute_force(kind).size()) << (kind.set ? material_name(*kind.set) : "any");
  }
}

// Uniform over the positions of a kind: the indices below the count reach
// each of them exactly once, so a uniform index gives a uniform position.
TEST(EndingIndex, IndicesReachEachPositionOfTheKindOnce) {
  const Kind kinds[] = {
      kind_of("QvK", "b", "loss", "3", "9"),
      kind_of("KvN", "any", "win", "14"),
      kind_of("RvNN", "w", "win", "16"),
      kind_of("KvBB", "b", "any", "46"),
  };
  for (const Kind& kind : kinds) {
    std::vector<Position> want = brute_force(kind);
    ASSERT_FALSE(want.empty());
    std::vector<Position> got;
    for (std::uint64_t i = 0; i < want.size(); ++i) {
      Drawn d;
      probe::Error error;
      ASSERT_TRUE(shared_index().nth(kind, i, d, error)) << error.message;
      probe::Result r;
      ASSERT_TRUE(database_prober().probe(d.position, r, error));
      EXPECT_EQ(r.dtw, d.result.dtw);
      got.push_back(d.position);
    }
    std::sort(want.begin(), want.end(), before);
    std::sort(got.begin(), got.end(), before);
    EXPECT_EQ(got, want);
    Drawn d;
    probe::Error error;
    EXPECT_FALSE(shared_index().nth(kind, want.size(), d, error));
  }
}

// Any ending: the sets' positions one after another, in the index's order.
TEST(EndingIndex, AnyEndingRunsThroughTheSetsInTurn) {
  const Kind any = kind_of("any", "w", "win", "30", "33");
  std::uint64_t total = 0, offset = 0;
  probe::Error error;
  ASSERT_TRUE(shared_index().count(any, total, error));
  int sets = 0;
  for (const IndexRow& row : all_rows()) {
    if (row.side != WHITE) continue;
    Kind one = any;
    one.set = row.set;
    std::uint64_t n = 0;
    ASSERT_TRUE(shared_index().count(one, n, error));
    if (n == 0) continue;
    ++sets;
    for (std::uint64_t i : {std::uint64_t{0}, n - 1}) {
      Drawn a, b;
      ASSERT_TRUE(shared_index().nth(any, offset + i, a, error));
      ASSERT_TRUE(shared_index().nth(one, i, b, error));
      EXPECT_EQ(a.position, b.position);
      EXPECT_EQ(a.set, row.set);
    }
    offset += n;
  }
  EXPECT_EQ(offset, total);
  EXPECT_GT(sets, 1);
}

TEST(SeededIndex, IsSplitmix64BelowTheCount) {
  // The first splitmix64 value from seed 0, as its authors publish it: with
  // 2^64 - 1 positions only the value 2^64 - 1 is skipped.
  EXPECT_EQ(seeded_index(0, UINT64_MAX), 0xe220a8397b1dcdafULL);
  const std::uint64_t counts[] = {1, 2, 7, 1000, (std::uint64_t{1} << 63) + 1, UINT64_MAX};
  for (std::uint64_t count : counts) {
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
      const std::uint64_t k = seeded_index(seed, count);
      EXPECT_LT(k, count);
      EXPECT_EQ(seeded_index(seed, count), k);
    }
  }
}

// Seeds 0..69999 over seven positions: each count within five standard
// deviations of 10,000 (a fault that favours one index by 2% fails).
TEST(SeededIndex, SeedsSpreadEvenlyOverTheIndices) {
  constexpr int count = 7, seeds = 70000;
  int seen[count] = {};
  for (int seed = 0; seed < seeds; ++seed) ++seen[seeded_index(seed, count)];
  const double mean = static_cast<double>(seeds) / count;
  const double sd = std::sqrt(mean * (1 - 1.0 / count));
  for (int k = 0; k < count; ++k) EXPECT_NEAR(seen[k], mean, 5 * sd) << k;
}

TEST(EndingIndex, DrawsAreReproducibleAndOfTheirKind) {
  const Kind kind = kind_of("RvNN", "w", "win", "10", "20");
  std::map<std::uint64_t, int> indices;
  for (std::uint64_t seed = 0; seed < 30; ++seed) {
    Drawn a, b;
    probe::Error error;
    ASSERT_TRUE(shared_index().draw(kind, seed, a, error)) << error.message;
    ASSERT_TRUE(shared_index().draw(kind, seed, b, error));
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.index, seeded_index(seed, a.count));
    EXPECT_EQ(a.seed, seed);
    EXPECT_EQ(a.position.side, WHITE);
    EXPECT_EQ(a.result.category, Outcome::WIN);
    EXPECT_GE(a.result.dtw, 10);
    EXPECT_LE(a.result.dtw, 20);
    ++indices[a.index];
  }
  EXPECT_GT(indices.size(), 20u);
}

TEST(EndingIndex, DrawsOfNoPositionAreRefused) {
  const Kind kinds[] = {
      kind_of("PvK", "any", "win", "100"), // none so long with a pawn either
      kind_of("RvNN", "w", "draw", "1"),   // draws have no length
      kind_of("KvK", "any", "win", "200"), // none so long
  };
  for (const Kind& kind : kinds) {
    Drawn d;
    probe::Error error;
    EXPECT_FALSE(shared_index().draw(kind, 1, d, error));
    EXPECT_EQ(error.kind, probe::ErrorKind::OUTSIDE);
    EXPECT_NE(error.message, "");
  }
}

TEST(Kind, Parameters) {
  struct Case {
    const char *ending, *side, *result, *min, *max;
    bool good;
  };
  const Case cases[] = {
      {"", "", "", "", "", true},           {"any", "any", "any", "", "", true},
      {"RvNN", "w", "win", "10", "20", true}, {"KvQ", "b", "loss", "0", "1000", true},
      {"RvNN", "w", "draw", "", "", true},  {"RvNNN", "", "", "", "", false},
      {"", "white", "", "", "", false},     {"", "", "won", "", "", false},
      {"", "", "", "-1", "", false},        {"", "", "", "", "1001", false},
      {"", "", "", "20", "10", false},      {"", "", "", "1e3", "", false},
      {"", "", "", " 5", "", false},
  };
  for (const Case& c : cases) {
    Kind kind;
    std::string error;
    EXPECT_EQ(parse_kind(c.ending, c.side, c.result, c.min, c.max, kind, error), c.good)
        << c.ending << "|" << c.side << "|" << c.result << "|" << c.min << "|" << c.max;
    EXPECT_EQ(error.empty(), c.good) << error;
  }
  const Kind k = kind_of("BvKR", "b", "loss", "4", "8");
  ASSERT_TRUE(k.set.has_value());
  EXPECT_EQ(material_name(*k.set), "BvRK");
  EXPECT_EQ(k.side, BLACK);
  EXPECT_EQ(k.result, Outcome::LOSS);
  EXPECT_EQ(k.min_plies, 4);
  EXPECT_EQ(k.max_plies, 8);
}

}  // namespace
}  // namespace triodex::api
