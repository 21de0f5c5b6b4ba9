#include "board/four_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace triodex::four {
namespace {

TEST(FourSets, CatalogueHoldsEverySetOnceUpToColours) {
  const auto& sets = four_sets();
  ASSERT_EQ(sets.size(), 567u);
  int pawnless = 0;
  std::set<std::string> names;
  int last_pawns = 0;
  for (const FourSet& s : sets) {
    pawnless += s.pawns() == 0;
    // Fewer pawns first: the order the sets are solved in.
    EXPECT_GE(s.pawns(), last_pawns) << s.name();
    last_pawns = s.pawns();
    EXPECT_TRUE(names.insert(s.name()).second) << s.name();
    // The colour exchange of a set is the same set.
    bool exchanged = false;
    const std::string name = s.name();
    const auto v = name.find('v');
    const std::string other = name.substr(v + 1) + "v" + name.substr(0, v);
    EXPECT_EQ(find_four_set(other, exchanged), find_four_set(name, exchanged)) << name;
  }
  EXPECT_EQ(pawnless, 295);
  EXPECT_EQ(567 - pawnless, 272);
}

TEST(FourSets, NamesAndMenFindTheirSet) {
  struct Case {
    const char* name;
    std::vector<Man> men;
    bool exchanged;
  };
  const Case cases[] = {
      {"KBNvK", {{KING, WHITE, 0}, {BISHOP, WHITE, 1}, {KNIGHT, WHITE, 2}, {KING, BLACK, 3}}, false},
      {"KvKBN", {{KING, WHITE, 0}, {BISHOP, BLACK, 1}, {KNIGHT, BLACK, 2}, {KING, BLACK, 3}}, true},
      {"KQvRB", {{QUEEN, WHITE, 0}, {KING, WHITE, 9}, {BISHOP, BLACK, 1}, {ROOK, BLACK, 2}}, false},
      {"PPvPP", {{PAWN, WHITE, 8}, {PAWN, WHITE, 9}, {PAWN, BLACK, 48}, {PAWN, BLACK, 49}}, false},
  };
  for (const Case& c : cases) {
    bool exchanged = !c.exchanged;
    const int id = find_four_set(c.name, exchanged);
    ASSERT_GE(id, 0) << c.name;
    EXPECT_EQ(exchanged, c.exchanged) << c.name;
    const SetOf s = set_of(c.men.data());
    EXPECT_EQ(s.id, id) << c.name;
    if (four_sets()[id].name() != "PPvPP") {
      EXPECT_EQ(s.exchanged, c.exchanged) << c.name;
    }
  }
  bool exchanged;
  EXPECT_EQ(find_four_set("KBNvKQ", exchanged), -1);
  EXPECT_EQ(find_four_set("KBN", exchanged), -1);
  const Man five_types[4] = {{KING, WHITE, 0}, {6, WHITE, 1}, {KING, BLACK, 2}, {KING, BLACK, 3}};
  EXPECT_EQ(set_of(five_types).id, -1);
  const Man all_white[4] = {{KING, WHITE, 0}, {KING, WHITE, 1}, {KING, WHITE, 2}, {KING, WHITE, 3}};
  EXPECT_EQ(set_of(all_white).id, -1);
}

// A set is found by any name parse_material() reads, and by its material's
// canonical name; other names, and sets of other than four men, are not.
TEST(FourSets, AnyNotationOfTheMaterialFindsTheSet) {
  struct Case {
    const char* name;
    const char* same_as;  // nullptr: no four-man set
    bool exchanged;
  };
  const Case cases[] = {
      {"QKvRB", "KQvRB", false},     {"K+Q v R+B", "KQvRB", false}, {"RBvKQ", "KQvRB", true},
      {"B+R v Q+K", "KQvRB", true},  {"NBKvK", "KBNvK", false},     {"KvNKB", "KBNvK", true},
      {"PPvPP", "PPvPP", false},     {"KvK", nullptr, false},       {"KQRvBN", nullptr, false},
      {"KQvRX", nullptr, false},     {"KQRB", nullptr, false},      {"", nullptr, false},
  };
  for (const Case& c : cases) {
    bool exchanged = !c.exchanged, expected_exchanged = false;
    const int id = find_four_set(c.name, exchanged);
    if (!c.same_as) {
      EXPECT_EQ(id, -1) << c.name;
      continue;
    }
    ASSERT_GE(id, 0) << c.name;
    EXPECT_EQ(id, find_four_set(c.same_as, expected_exchanged)) << c.name;
    EXPECT_EQ(exchanged, c.exchanged) << c.name;
  }
  for (const FourSet& s : four_sets()) {
    bool exchanged = true;
    EXPECT_EQ(find_four_set(material_name(s.material().canonical()), exchanged),
              find_four_set(s.name(), exchanged))
        << s.name();
    EXPECT_EQ(s.material().count(), MEN);
  }
}

// The positions of a set equal up to the board's symmetries, as multisets of
// men: the brute-force measure the index is held to.
std::vector<std::pair<int, int>> men_of(const FourSet& set, const int* sq, int g) {
  std::vector<std::pair<int, int>> m;
  for (int k = 0; k < MEN; ++k) m.push_back({set.type[k] * 2 + set.colour[k], symmetry(g, sq[k])});
  std::sort(m.begin(), m.end());
  return m;
}

bool random_position(const FourSet& set, std::mt19937& rng, int* sq) {
  for (int k = 0; k < MEN; ++k) {
    sq[k] = set.type[k] == PAWN ? 8 + static_cast<int>(rng() % 48) : static_cast<int>(rng() % 64);
    for (int j = 0; j < k; ++j)
      if (sq[j] == sq[k]) return false;
  }
  return true;
}

class FourIndexTest : public ::testing::TestWithParam<const char*> {};

// Every image of a position has one place; the place decodes to an image of
// it (so two positions share a place only when they are images of each
// other); the symmetries counted are those that map it onto itself.
TEST_P(FourIndexTest, ImagesShareOnePlaceThatDecodesToAnImage) {
  bool exchanged;
  const int id = find_four_set(GetParam(), exchanged);
  ASSERT_GE(id, 0);
  const FourSet& set = four_sets()[id];
  const FourIndex index(set);
  const int gs = index.symmetries();
  std::mt19937 rng(12345);
  int tried = 0, symmetric = 0;
  while (tried < 20000) {
    int sq[MEN];
    if (!random_position(set, rng, sq)) continue;
    // Now and then a position on the long diagonal or mirrored, where the
    // symmetries that fix a position are met.
    if (tried % 8 == 0 && !index.pawns()) {
      for (int k = 0; k < MEN; ++k) sq[k] = (sq[k] & 7) * 9;
      std::set<int> distinct(sq, sq + MEN);
      if (distinct.size() != MEN) continue;
    }
    ++tried;
    const int side = tried % 2;
    int stab = 0;
    const std::uint64_t place = index.canonical(side, sq, &stab);
    ASSERT_LT(place, 2 * index.per_side());
    const auto me = men_of(set, sq, 0);
    int fixed = 0;
    for (int g = 0; g < gs; ++g) {
      int image[MEN];
      for (int k = 0; k < MEN; ++k) image[k] = symmetry(g, sq[k]);
      // Identical men given in the other order are the same position.
      for (int gr = 0; gr < set.groups; ++gr)
        if (set.group_count[gr] > 1 && g % 2 == 1)
          std::swap(image[set.group_first[gr]], image[set.group_first[gr] + 1]);
      ASSERT_EQ(index.canonical(side, image), place) << set.name() << " image " << g;
      fixed += men_of(set, sq, g) == me;
    }
    EXPECT_EQ(stab, fixed) << set.name();
    symmetric += stab > 1;
    int back[MEN], back_side;
    ASSERT_TRUE(index.decode(place, back, back_side)) << set.name();
    EXPECT_EQ(back_side, side);
    bool image = false;
    for (int g = 0; g < gs; ++g) image |= men_of(set, back, 0) == men_of(set, sq, g);
    EXPECT_TRUE(image) << set.name() << " place " << place;
  }
  if (!index.pawns()) {
    EXPECT_GT(symmetric, 0) << "no symmetric position met";
  }
}

// The short ways to a place the solver takes: canonical_image() gives
// canonical()'s place and turns the squares into the image decode() gives;
// moved() from a plain lead gives the place canonical() finds after the move.
TEST_P(FourIndexTest, TheShortWaysFindTheCanonicalPlace) {
  bool exchanged;
  const int id = find_four_set(GetParam(), exchanged);
  ASSERT_GE(id, 0);
  const FourSet& set = four_sets()[id];
  const FourIndex index(set);
  std::mt19937 rng(777);
  int tried = 0, moves = 0, plain = 0, diagonal = 0;
  while (tried < 4000) {
    int sq[MEN];
    if (!random_position(set, rng, sq)) continue;
    ++tried;
    const int side = tried % 2;
    const std::uint64_t place = index.canonical(side, sq);
    int image[MEN] = {sq[0], sq[1], sq[2], sq[3]};
    ASSERT_EQ(index.canonical_image(side, image), place) << set.name();
    int back[MEN], back_side;
    ASSERT_TRUE(index.decode(place, back, back_side));
    // Identical men in any order among themselves.
    for (int g = 0; g < set.groups; ++g) {
      const int first = set.group_first[g], count = set.group_count[g];
      std::sort(image + first, image + first + count);
      std::sort(back + first, back + first + count);
    }
    for (int k = 0; k < MEN; ++k) EXPECT_EQ(image[k], back[k]) << set.name() << " man " << k;
    const std::uint64_t own = place - static_cast<std::uint64_t>(side) * index.per_side();
    EXPECT_EQ(index.image_place(image), own) << set.name();
    // A lead on the diagonal: a man but the lead moved, the smaller of the
    // two images' places found by moved() is the place.
    if (index.diagonal_lead(image[0])) {
      ++diagonal;
      int t[MEN];
      for (int k = 0; k < MEN; ++k) t[k] = symmetry(4, image[k]);
      const std::uint64_t t_place = index.image_place(t);
      for (int man = 1; man < MEN; ++man)
        for (int to = 0; to < 64; ++to) {
          if (std::count(image, image + MEN, to) != 0) continue;
          int r[MEN] = {image[0], image[1], image[2], image[3]};
          r[man] = to;
          ASSERT_EQ(std::min(index.moved(own, image, man, to), index.moved(t_place, t, man, symmetry(4, to))),
                    index.canonical(0, r))
              << set.name() << " man " << man << " to " << to;
        }
    }
    // From the image, every man to every empty square his kind may stand on.
    if (!index.plain_lead(image[0])) continue;
    ++plain;
    for (int man = 0; man < MEN; ++man)
      for (int to = 0; to < 64; ++to) {
        if (set.type[man] == PAWN && (to < 8 || to >= 56)) continue;
        if (std::count(image, image + MEN, to) != 0) continue;
        if (man == 0 && !index.plain_lead(to)) continue;
        int r[MEN] = {image[0], image[1], image[2], image[3]};
        r[man] = to;
        ASSERT_EQ(index.moved(own, image, man, to), index.canonical(0, r))
            << set.name() << " man " << man << " to " << to;
        ++moves;
      }
  }
  // Sets whose lead is one of two identical men have no plain lead.
  if (set.group_count[0] == 1) {
    EXPECT_GT(plain, 0) << set.name();
    EXPECT_GT(moves, 0) << set.name();
    if (!index.pawns()) {
      EXPECT_GT(diagonal, 0) << set.name();
    }
  } else {
    EXPECT_EQ(plain, 0) << set.name();
    EXPECT_EQ(diagonal, 0) << set.name();
  }
}

// walk() visits exactly the places decode() takes, with decode()'s squares,
// side and symmetries, from any place to any other: windows that start and
// end anywhere (inside a group's codes, on the boundary of the two sides)
// and the whole of small sets.
TEST_P(FourIndexTest, TheWalkDecodesWhatDecodeDoes) {
  bool exchanged;
  const int id = find_four_set(GetParam(), exchanged);
  ASSERT_GE(id, 0);
  const FourIndex index(four_sets()[id]);
  const std::uint64_t size = 2 * index.per_side();
  std::mt19937_64 rng(99);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> windows = {
      {0, std::min<std::uint64_t>(size, 70000)},
      {index.per_side() - 3001, index.per_side() + 4999},  // across the sides
      {size - 2000, size},
      {17, 18},
      {5, 5}};  // empty
  for (int k = 0; k < 6; ++k) {
    const std::uint64_t a = rng() % size;
    windows.push_back({a, std::min(size, a + 1 + rng() % 40000)});
  }
  if (size <= 1200000) windows.push_back({0, size});
  for (const auto& [from, to] : windows) {
    std::vector<std::uint64_t> visited;
    bool same = true;
    index.walk(from, to, [&](std::uint64_t p, const int* sq, int side, int stab) {
      visited.push_back(p);
      int d[MEN], d_side, d_stab;
      same = same && index.decode(p, d, d_side, &d_stab) && d_side == side && d_stab == stab &&
             std::equal(d, d + MEN, sq);
    });
    EXPECT_TRUE(same) << GetParam() << " from " << from;
    std::vector<std::uint64_t> decoded;
    for (std::uint64_t p = from; p < to; ++p) {
      int d[MEN], d_side;
      if (index.decode(p, d, d_side)) decoded.push_back(p);
    }
    EXPECT_EQ(visited, decoded) << GetParam() << " from " << from << " to " << to;
  }
}

// step(place, squares, man).at(to) is moved() for every man but the lead and
// every square he may go to, from images of every kind of lead.
TEST_P(FourIndexTest, AStepIsMovedForEachSquare) {
  bool exchanged;
  const int id = find_four_set(GetParam(), exchanged);
  ASSERT_GE(id, 0);
  const FourSet& set = four_sets()[id];
  const FourIndex index(set);
  std::mt19937 rng(31);
  int checked = 0;
  for (int tried = 0; tried < 300;) {
    int sq[MEN];
    if (!random_position(set, rng, sq)) continue;
    ++tried;
    int image[MEN] = {sq[0], sq[1], sq[2], sq[3]};
    const std::uint64_t own = index.canonical_image(0, image);
    for (int man = 1; man < MEN; ++man) {
      const FourIndex::Step step = index.step(own, image, man);
      for (int to = 0; to < 64; ++to) {
        if (set.type[man] == PAWN && (to < 8 || to >= 56)) continue;
        if (std::count(image, image + MEN, to) != 0) continue;
        ASSERT_EQ(step.at(to), index.moved(own, image, man, to)) << set.name() << " man " << man << " to " << to;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Sets, FourIndexTest,
                         ::testing::Values("KQRvB", "KBNvK", "NNvBB", "KKvKK", "KKKvK", "KQvPP",
                                           "PPvPP", "KRPvK", "PPPvK"));

TEST(FourIndex, FillerNeverDecodesAndEveryPlaceIsCanonical) {
  // A set small enough to walk whole: every place that decodes is its own
  // canonical place, and the stored positions are as many as the orbits.
  bool exchanged;
  const FourSet& set = four_sets()[find_four_set("QQQvR", exchanged)];
  const FourIndex index(set);
  std::uint64_t valid = 0;
  for (std::uint64_t p = 0; p < index.per_side(); ++p) {
    int sq[MEN], side;
    if (!index.decode(p, sq, side)) continue;
    ++valid;
    EXPECT_EQ(index.canonical(side, sq), p);
  }
  // The orbits of the positions under the eight symmetries, by Burnside's
  // count: the mean over the symmetries of the positions each one fixes.
  std::uint64_t fixed_sum = 0;
  for (int g = 0; g < 8; ++g)
    for (int r = 0; r < 64; ++r) {
      if (symmetry(g, r) != r) continue;
      for (int a = 0; a < 64; ++a)
        for (int b = a + 1; b < 64; ++b)
          for (int c = b + 1; c < 64; ++c) {
            if (a == r || b == r || c == r) continue;
            auto bit = [](int square) { return std::uint64_t{1} << square; };
            fixed_sum += (bit(a) | bit(b) | bit(c)) ==
                         (bit(symmetry(g, a)) | bit(symmetry(g, b)) | bit(symmetry(g, c)));
          }
    }
  ASSERT_EQ(fixed_sum % 8, 0u);
  EXPECT_EQ(valid, fixed_sum / 8);
}

}  // namespace
}  // namespace triodex::four
