// Material sets: the names users type, the names we write, the sets held.
#include "board/material.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "board/types.h"

namespace triodex {
namespace {

// The set keeps the men in the order typed; canonical() then puts the highest man of each side
// first and the king last, without swapping the sides: BvKR becomes BvRK, and KPvR becomes PKvR.
TEST(Material, NamesAsTypedAndAsWritten) {
  struct Case {
    const char* text;
    const char* name;       // in the order typed; nullptr: refused
    const char* canonical;  // the set's one name
    const char* plus;       // as the files write it
  };
  const Case cases[] = {
      {"RvNN", "RvNN", "RvNN", "RvN+N"},
      {"R v N+N", "RvNN", "RvNN", "RvN+N"},
      {"K v B+B", "KvBB", "KvBB", "KvB+B"},
      {"BvKR", "BvKR", "BvRK", "BvR+K"},
      {"KPvR", "KPvR", "PKvR", "P+KvR"},
      {"K+P v R", "KPvR", "PKvR", "P+KvR"},
      {"KvK", "KvK", "KvK", "KvK"},
      {"PvPK", "PvPK", "PvPK", "PvP+K"},
      {"NBvQ", "NBvQ", "BNvQ", "B+NvQ"},
      {"PvP", "PvP", "PvP", "PvP"},
      {"PPvP", "PPvP", "PPvP", "P+PvP"},
      {"KvPP", "KvPP", "KvPP", "KvP+P"},
      {" Q v  Q ", "QvQ", "QvQ", "QvQ"},
      // Four men and more, one side without men, unknown men, stray marks.
      {"RvNNN", nullptr, nullptr, nullptr},
      {"RNvNN", nullptr, nullptr, nullptr},
      {"KKKvK", nullptr, nullptr, nullptr},
      {"vNN", nullptr, nullptr, nullptr},
      {"Rv", nullptr, nullptr, nullptr},
      {"RNN", nullptr, nullptr, nullptr},
      {"rvnn", nullptr, nullptr, nullptr},
      {"RvXN", nullptr, nullptr, nullptr},
      {"", nullptr, nullptr, nullptr},
      {"RvvN", nullptr, nullptr, nullptr},
      {"R+vN", nullptr, nullptr, nullptr},
      {"Rv+N", nullptr, nullptr, nullptr},
      {"RvN+", nullptr, nullptr, nullptr},
      {"RvN++N", nullptr, nullptr, nullptr},
      {"R\tvN", nullptr, nullptr, nullptr},
      {"PPvPP", nullptr, nullptr, nullptr},
      {"PPPvK", nullptr, nullptr, nullptr},
      {"Pv", nullptr, nullptr, nullptr},
      {"vP", nullptr, nullptr, nullptr},
      {"PxK", nullptr, nullptr, nullptr},
      {"PvKX", nullptr, nullptr, nullptr},
      {"pvk", nullptr, nullptr, nullptr},
      {"R-NN", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Material set;
    const bool read = parse_material(c.text, set);
    // Has to stop the test on a mismatch: were a text meant for refusal read, c.name would be a
    // null pointer in the comparisons below.
    ASSERT_EQ(read, c.name != nullptr);
    if (!read) {
      EXPECT_EQ(set, Material{});
      continue;
    }
    EXPECT_EQ(material_name(set), c.name);
    EXPECT_EQ(material_name(set.canonical()), c.canonical);
    EXPECT_EQ(material_plus_name(set.canonical()), c.plus);
    // The written names are read back as the same set.
    Material again;
    // The plus form is written from the set as typed, not from its canonical form, so the order of
    // the men has to survive the round trip too.
    ASSERT_TRUE(parse_material(material_plus_name(set), again));
    EXPECT_EQ(again, set);
  }
}

// Looks for fragments, so the wording may change as long as the examples, the six letters and the
// limit stay. The limit follows the argument and is 3 when none is given.
TEST(Material, TheRefusalNamesWhatIsAccepted) {
  const std::string message = material_refusal();
  for (const char* part : {"RvNN", "KPvR", "K v B+B", "K, N, B, R, Q, P", "3 at most"})
    EXPECT_NE(message.find(part), std::string::npos) << part;
  EXPECT_NE(material_refusal(4).find("4 at most"), std::string::npos);
}

// A side of two men has 6 equal pairs and 15 mixed ones, 21 in all. Three men therefore give 126
// sets with one White man and 126 with two, 288 together with the 36 smaller ones; four men give
// 1401. With that count met, and each set canonical and named once, none is left out.
TEST(Material, TheHeldSetsAreEveryCanonicalSetOnce) {
  struct Case {
    int most;
    std::size_t sets;
  };
  // Sides of n men of six kinds: 6, 21, 56 for n = 1, 2, 3.
  const Case cases[] = {{2, 36}, {3, 36 + 2 * 6 * 21}, {4, 36 + 2 * 6 * 21 + 2 * 6 * 56 + 21 * 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.most);
    const std::vector<Material> sets = held_sets(c.most);
    EXPECT_EQ(sets.size(), c.sets);
    std::set<std::string> names;
    for (const Material& set : sets) {
      EXPECT_TRUE(held(set, c.most)) << material_name(set);
      EXPECT_EQ(set.canonical(), set) << material_name(set);
      names.insert(material_name(set));
      Material read;
      // The limit has to be passed on: at the default of three men a name such as PPvPP is
      // refused.
      EXPECT_TRUE(parse_material(material_name(set), read, c.most)) << material_name(set);
    }
    EXPECT_EQ(names.size(), sets.size());
  }
  // The order: by men, fewer White men first, then by type from K.
  const std::vector<Material> three = held_sets();
  EXPECT_EQ(material_name(three[0]), "KvK");
  EXPECT_EQ(material_name(three[1]), "KvN");
  EXPECT_EQ(material_name(three[35]), "PvP");
  // Index 36 is the first three-man set, after the 6 x 6 sets of two men. Black's higher man
  // changes slowest: KK, then NK and NN.
  EXPECT_EQ(material_name(three[36]), "KvKK");
  EXPECT_EQ(material_name(three[37]), "KvNK");
  EXPECT_EQ(material_name(three[38]), "KvNN");
  // The 126 sets of one White man against two come first, so two White men start at 36 + 126 =
  // 162.
  EXPECT_EQ(material_name(three[36 + 126]), "KKvK");
  EXPECT_EQ(material_name(three.back()), "PPvP");
}

// Pawns of both colours count, and a single one cuts the eight symmetries to two, since only the
// a-h mirror keeps a pawn's direction. RvNN is a section, NNvR is not: the lone man must be White.
TEST(Material, PawnsSymmetriesAndSections) {
  struct Case {
    const char* name;
    int pawns, symmetries;
    bool section;  // one White man against two Black men, no pawns
  };
  const Case cases[] = {{"RvNN", 0, 8, true},  {"QvKB", 0, 8, true},  {"KvQQ", 0, 8, true},
                        {"KvK", 0, 8, false},  {"RvN", 0, 8, false},  {"NNvR", 0, 8, false},
                        {"PvNN", 1, 2, false}, {"KPvR", 1, 2, false}, {"PvPP", 3, 2, false}};
  for (const Case& c : cases) {
    Material set;
    ASSERT_TRUE(parse_material(c.name, set)) << c.name;
    EXPECT_EQ(set.pawns(), c.pawns) << c.name;
    EXPECT_EQ(set.symmetries(), c.symmetries) << c.name;
    EXPECT_EQ(is_section(set), c.section) << c.name;
    EXPECT_EQ(material_name(set.exchanged().exchanged()), material_name(set));
  }
  Material kpvr;
  ASSERT_TRUE(parse_material("KPvR", kpvr));
  // The sides change places but nothing is sorted: RvKP, not RvPK.
  EXPECT_EQ(material_name(kpvr.exchanged()), "RvKP");
}

// A key has one slot for White's man and two for Black's, with -1 in the last when Black has one
// man; men() and pawns() leave that slot out.
TEST(Material, TheKeyOfATableHoldsTheSameSet) {
  struct Case {
    const char* name;  // canonical: Black's men highest first
    Material::Key key;
    int men, pawns;
  };
  const Case cases[] = {{"RvNN", {ROOK, KNIGHT, KNIGHT}, 3, 0}, {"PvK", {PAWN_MAN, KING, -1}, 2, 1},
                        {"KvPP", {KING, PAWN_MAN, PAWN_MAN}, 3, 2},
                        {"PvPN", {PAWN_MAN, PAWN_MAN, KNIGHT}, 3, 2},
                        {"QvRK", {QUEEN, ROOK, KING}, 3, 0},   {"KvK", {KING, KING, -1}, 2, 0},
                        {"PvPP", {PAWN_MAN, PAWN_MAN, PAWN_MAN}, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Material set;
    ASSERT_TRUE(parse_material(c.name, set));
    EXPECT_EQ(set.key(), c.key);
    EXPECT_EQ(c.key.material(), set);
    EXPECT_EQ(c.key.men(), c.men);
    EXPECT_EQ(c.key.pawns(), c.pawns);
    EXPECT_EQ(c.key.pawns(), set.pawns());
  }
  // The men as given: the key of a set not yet canonical keeps their order.
  Material rk;
  ASSERT_TRUE(parse_material("QvKR", rk));
  EXPECT_EQ(rk.key(), (Material::Key{QUEEN, KING, ROOK}));
  EXPECT_EQ(rk.canonical().key(), (Material::Key{QUEEN, ROOK, KING}));
  // Every held set of one White man goes to its key and back unchanged.
  int one_white = 0;
  for (const Material& set : held_sets()) {
    // A key has no room for a second White man, so those sets are skipped; the count at the end
    // shows that the other 162 were all tried.
    if (set.men[0].size() != 1) continue;
    ++one_white;
    EXPECT_EQ(set.key().material(), set) << material_name(set);
  }
  EXPECT_EQ(one_white, 36 + 126);
}

}  // namespace
}  // namespace triodex
