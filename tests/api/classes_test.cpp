// The walk over the classes of a material set against a plain enumeration of
// every placement: each placement is a member of exactly one class, the
// classes' sizes add up, and the sections' classes are the console's count of
// positions.
#include "api/classes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "board/address.h"

namespace triodex::api {
namespace {

Material set_of(const std::string& name) {
  Material set;
  EXPECT_TRUE(parse_material(name, set)) << name;
  return set;
}

// A placement as one number, the men in board order: one key per placement
// whatever the order in which two men of one kind were put down.
std::uint64_t key_of(const Position& p) {
  std::uint64_t key = 0;
  for (int sq = 0; sq < 64; ++sq) {
    const Piece piece = p.squares[sq];
    if (!piece.empty()) key = key * 1024 + sq * 16 + piece.type * 2 + piece.colour + 1;
  }
  return key;
}

// Every placement of the set, by brute force over all squares of every man;
// sorted, without repeats.
std::vector<std::uint64_t> every_placement(const Material& set) {
  std::vector<std::pair<int, int>> men;  // type, colour
  for (int t : set.men[WHITE]) men.emplace_back(t, WHITE);
  for (int t : set.men[BLACK]) men.emplace_back(t, BLACK);
  std::vector<std::uint64_t> out;
  Position p;
  auto put = [&](auto& self, std::size_t i) -> void {
    if (i == men.size()) {
      out.push_back(key_of(p));
      return;
    }
    for (int sq = 0; sq < 64; ++sq) {
      const bool back_rank = sq < 8 || sq >= 56;
      if (!p.squares[sq].empty() || (men[i].first == PAWN_MAN && back_rank)) continue;
      p.squares[sq] = {static_cast<std::int8_t>(men[i].first),
                       static_cast<std::int8_t>(men[i].second)};
      self(self, i + 1);
      p.squares[sq] = {};
    }
  };
  put(put, 0);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

struct SetCase {
  const char* name;
  std::int64_t placements;
  std::int64_t classes;
};

// Placements counted by hand; classes for one man a side by Burnside's
// lemma: the two diagonal mirrors fix the 8 * 7 placements on their
// diagonal, nothing else fixes any. With a pawn the a-h mirror alone is left,
// and it fixes no placement, so the classes are half the placements.
const SetCase set_cases[] = {
    {"KvK", 64 * 63, (64 * 63 + 2 * 8 * 7) / 8},
    {"RvN", 64 * 63, (64 * 63 + 2 * 8 * 7) / 8},
    {"QvNB", 64 * 63 * 62, REPRESENTATIVES_TWO_TYPES},
    {"NvBB", 64 * 63 * 62 / 2, REPRESENTATIVES_ONE_TYPE},
    {"PvK", 48 * 63, 48 * 63 / 2},
    {"KvP", 48 * 63, 48 * 63 / 2},
    {"KvPP", 16 * 48 * 47 / 2 + 48 * 47 * 46 / 2, (16 * 48 * 47 / 2 + 48 * 47 * 46 / 2) / 2},
    {"PvPN", 48 * 47 * 62, 48 * 47 * 62 / 2},
};

TEST(Material, EveryPlacementIsAMemberOfExactlyOneClass) {
  for (const SetCase& c : set_cases) {
    SCOPED_TRACE(c.name);
    const Material set = set_of(c.name);
    const std::vector<std::uint64_t> all = every_placement(set);
    ASSERT_EQ(static_cast<std::int64_t>(all.size()), c.placements);

    std::vector<std::uint64_t> seen;
    std::int64_t classes = 0;
    for_each_class(set, [&](const Position& p, int members) {
      ++classes;
      const std::vector<Position> list = class_members(set, p);
      EXPECT_EQ(static_cast<int>(list.size()), members);
      // The class's position is its first member.
      EXPECT_EQ(list.front(), p);
      for (const Position& m : list) seen.push_back(key_of(m));
      // Another member names the same class, in the same order.
      EXPECT_EQ(class_members(set, list.back()), list);
      return true;
    });
    // Each placement once: no two classes share one, none is left out.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, all);
    EXPECT_EQ(classes, c.classes);
    EXPECT_EQ(seen, all);
    EXPECT_EQ(placements(set), c.placements);
  }
}

TEST(Material, TheSectionsHaveTheConsolesNumberOfPositions) {
  for (int w = 0; w < MAN_TYPES; ++w)
    for (int b1 = 0; b1 < MAN_TYPES; ++b1)
      for (int b2 = 0; b2 <= b1; ++b2) {
        std::int64_t classes = 0;
        for_each_class({{{w}, {b1, b2}}}, [&](const Position&, int) {
          ++classes;
          return true;
        });
        EXPECT_EQ(classes, b1 == b2 ? REPRESENTATIVES_ONE_TYPE : REPRESENTATIVES_TWO_TYPES)
            << w << b1 << b2;
      }
}

TEST(Material, TheWalkStopsWhenAsked) {
  int visits = 0;
  for_each_class(set_of("RvNN"), [&](const Position&, int) { return ++visits < 5; });
  EXPECT_EQ(visits, 5);
}

}  // namespace
}  // namespace triodex::api
