// The distance to zeroing under the fifty-move rule: whole sets against an
// independent count, level by level, from the probe's rules and the depth to
// win; and the published counts of the field's giveaway tables for sets with
// pawns.
#include "generator/dtz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "database/dtz_file.h"
#include "database/pawn_file.h"
#include "probe/fen.h"
#include "support/database.h"

namespace triodex {
namespace {

using testing::database_prober;
using testing::generated_database;

struct Man {
  int type, colour;
};

// Every position of a set of men (a pawn on ranks 2 to 7), both sides to
// move, numbered by side and squares in the order of `men`.
class SetPositions {
 public:
  explicit SetPositions(std::vector<Man> men) : men_(std::move(men)) {}
  int count() const {
    int n = 2;
    for (std::size_t k = 0; k < men_.size(); ++k) n *= 64;
    return n;
  }
  // The position of number `index`, or false when two men share a square or
  // a pawn stands on the first or last rank.
  bool position(int index, Position& p) const {
    p = Position{};
    p.side = index % 2;
    index /= 2;
    for (const Man& m : men_) {
      const int sq = index % 64;
      index /= 64;
      if (!p.squares[sq].empty()) return false;
      if (m.type == PAWN_MAN && (sq < 8 || sq >= 56)) return false;
      p.squares[sq] = {static_cast<std::int8_t>(m.type), static_cast<std::int8_t>(m.colour)};
    }
    return true;
  }
  // The number of a position of the set: its men matched to `men` in order.
  int index(const Position& p) const {
    int index = 0, scale = 2;
    bool used[64] = {};
    for (const Man& m : men_) {
      for (int sq = 0; sq < 64; ++sq)
        if (!used[sq] && p.squares[sq].type == m.type && p.squares[sq].colour == m.colour) {
          used[sq] = true;
          index += sq * scale;
          break;
        }
      scale *= 64;
    }
    return index + p.side;
  }

 private:
  std::vector<Man> men_;
};

// The distance to zeroing of every position of a set, by its definition:
// a win is zeroed within k plies if one of its moves keeping the win zeroes
// (a capture, a pawn move) or reaches a loss zeroed within k - 1; a loss if
// every move zeroes, ends the game, or reaches a win zeroed within k - 1.
// Results come from the depth to win; nothing of the distance tables is used.
std::vector<int> distances_by_levels(const SetPositions& set) {
  const int count = set.count();
  std::vector<int> level(count, 0);
  enum Kind : char { NONE, WIN, LOSS, DRAW, WON };
  std::vector<char> kind(count, NONE);
  // Per position: its quiet moves (the positions they reach) and whether a
  // zeroing move keeps a win.
  std::vector<std::vector<int>> quiet(count);
  std::vector<char> zeroes(count, 0);
  for (int i = 0; i < count; ++i) {
    Position p;
    if (!set.position(i, p)) continue;
    probe::Result r;
    probe::Error error;
    EXPECT_TRUE(database_prober().probe(p, r, error)) << error.message;
    kind[i] = r.game_end == GameEnd::NO_MOVES ? WON
              : r.dtw > 0                         ? WIN
              : r.dtw < 0                         ? LOSS
                                                  : DRAW;
    if (kind[i] != WIN && kind[i] != LOSS) continue;
    for (const Move& m : legal_moves(p)) {
      const Position q = play(p, m);
      probe::Result after;
      EXPECT_TRUE(database_prober().probe(q, after, error)) << error.message;
      const bool keeps = kind[i] == LOSS || after.dtw < 0;
      if (!keeps) continue;
      const bool ends = after.game_end != GameEnd::NONE;
      if (m.capture || p.squares[m.from].type == PAWN_MAN || ends)
        zeroes[i] = 1;
      else
        quiet[i].push_back(set.index(q));
    }
  }
  for (int k = 1; k < 128; ++k) {
    std::vector<int> now;
    for (int i = 0; i < count; ++i) {
      if (level[i] != 0 || (kind[i] != WIN && kind[i] != LOSS)) continue;
      auto within = [&](int q) { return level[q] != 0 && level[q] < k; };
      const bool done = kind[i] == WIN
                            ? zeroes[i] || std::any_of(quiet[i].begin(), quiet[i].end(), within)
                            : std::all_of(quiet[i].begin(), quiet[i].end(), within);
      if (done) now.push_back(i);
    }
    if (now.empty()) break;
    for (int i : now) level[i] = k;
  }
  std::vector<int> dtz(count, 0);
  for (int i = 0; i < count; ++i)
    dtz[i] = kind[i] == WIN ? level[i] : kind[i] == LOSS ? -level[i] : kind[i] == WON ? 1 : 0;
  return dtz;
}

TEST(DtzTables, WholeSetsAgreeWithAnIndependentCountByLevels) {
  constexpr int W = WHITE, B = BLACK;
  const struct {
    const char* name;
    std::vector<Man> men;
  } sets[] = {
      {"PvK", {{PAWN_MAN, W}, {KING, B}}},
      {"PvP", {{PAWN_MAN, W}, {PAWN_MAN, B}}},
      {"KvP+P", {{KING, W}, {PAWN_MAN, B}, {PAWN_MAN, B}}},
      // The longest distance of all, 25 plies.
      {"NvP+N", {{KNIGHT, W}, {PAWN_MAN, B}, {KNIGHT, B}}},
      // Two White men against one, looked up with the colours exchanged.
      {"RPvK", {{ROOK, W}, {PAWN_MAN, W}, {KING, B}}},
      // Without pawns only captures zero: the five files' capture distance.
      {"KvB+B", {{KING, W}, {BISHOP, B}, {BISHOP, B}}},
  };
  for (const auto& s : sets) {
    const SetPositions set(s.men);
    const std::vector<int> dtz = distances_by_levels(set);
    long checked = 0, longest = 0;
    for (int i = 0; i < set.count(); ++i) {
      Position p;
      if (!set.position(i, p)) continue;
      probe::Result r;
      probe::Error error;
      ASSERT_TRUE(database_prober().probe(p, r, error)) << error.message;
      ASSERT_EQ(r.dtz, dtz[i]) << s.name << ": " << probe::write_fen(p);
      ++checked;
      longest = std::max<long>(longest, std::abs(dtz[i]));
    }
    EXPECT_GT(checked, 0) << s.name;
    if (std::string(s.name) == "NvP+N") {
      EXPECT_EQ(longest, 25);
    }
  }
}

// The counts of syzygy-tables.info's giveaway statistics (stats/suicide/
// giveaway-stats-2-3-4-5.txt): positions by distance to zeroing, a win in 0
// plies being a side without a move. They count each pair of mirror images
// once, two men of one type in one order, no en passant. Their sets have the
// side of two men as White: NPvQ is our Q v P+N with the colours exchanged,
// its White to move our Black to move.
TEST(DtzTables, PublishedGiveawayCounts) {
  struct Published {
    const char* name;
    Material::Key stored;       // our table
    bool their_white;    // their White to move is our White to move
    std::map<int, long> white, black;  // plies (+ win, - loss, 0 draw) to positions
  };
  const Published published[] = {
      {"NvP", {PAWN_MAN, KNIGHT, -1}, false,
       {{2, 678}, {-1, 142}, {-2, 692}},
       {{DTZ_NO_MOVE, 24}, {1, 1008}, {-1, 480}}},
      {"NPvP", {PAWN_MAN, PAWN_MAN, KNIGHT}, false,
       {{1, 23156}, {2, 7326}, {0, 12867}, {-1, 9481}, {-2, 17106}},
       {{DTZ_NO_MOVE, 2278}, {1, 35099}, {0, 12581}, {-1, 19978}}},
      {"NPvQ", {QUEEN, PAWN_MAN, KNIGHT}, false,
       {{1, 27523}, {2, 33897}, {4, 165}, {6, 1}, {0, 11}, {-1, 10133}, {-2, 1623},
        {-3, 18668}, {-4, 188}, {-5, 1511}, {-6, 7}, {-7, 17}},
       {{1, 28125}, {2, 35150}, {3, 399}, {4, 1900}, {5, 2}, {6, 10}, {-1, 28083}, {-3, 73},
        {-5, 1}, {-7, 1}}},
      {"NPvR", {ROOK, PAWN_MAN, KNIGHT}, false,
       {{1, 13809}, {2, 22982}, {0, 459}, {-1, 10133}, {-2, 1163}, {-3, 27243}, {-4, 381},
        {-5, 17384}, {-7, 190}},
       {{1, 23018}, {2, 45370}, {3, 604}, {4, 10426}, {6, 43}, {-1, 14278}, {-3, 5}}},
  };
  PawnFile file(DTZ_FORMAT_NAME);
  std::string error;
  ASSERT_TRUE(file.open(generated_database().file(dtz_filename), error)) << error;
  for (const Published& pub : published) {
    // NvP is stored as P v N, the colours exchanged: their White to move is
    // our Black to move there too.
    std::vector<std::int8_t> table;
    ASSERT_TRUE(file.read_set(pub.stored, table, error)) << error;
    const SetLayout layout(pub.stored);
    std::map<int, long> ours[2];
    for (int p = 0; p < layout.size(); ++p) {
      const SetLayout::Squares s = layout.squares(p);
      const bool three = pub.stored.b2 >= 0;
      if (s.w == s.b1 || (three && (s.w == s.b2 || s.b1 == s.b2))) continue;
      if (three && pub.stored.b1 == pub.stored.b2 && s.b1 > s.b2) continue;
      ++ours[s.wtm ? 0 : 1][table[p]];
    }
    const std::map<int, long>& their_white = pub.their_white ? ours[0] : ours[1];
    const std::map<int, long>& their_black = pub.their_white ? ours[1] : ours[0];
    EXPECT_EQ(their_white, pub.white) << pub.name << ", White to move";
    EXPECT_EQ(their_black, pub.black) << pub.name << ", Black to move";
  }
}

}  // namespace
}  // namespace triodex
