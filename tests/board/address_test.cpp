/*
 * Checks how a position of one White man and two Black men is reduced by symmetry to a slice, set
 * by the first Black man's square, and an address built from the other two squares. The small
 * tables are tested first, then single encodings with known numbers, then which of several
 * equivalent placements counts as the good one. The last test ties these together: it re-encodes
 * the list of representatives and runs through the whole board to show that their places cover
 * every position on three different squares.
 */
#include <gtest/gtest.h>

#include <set>

#include "board/address.h"
#include "board/types.h"
#include "database/format.h"

namespace triodex {
namespace {

struct Sq {
  int row, col;
};
// Rows and columns count from 0 at a1, so "d7" gives row 6, column 3.
constexpr Sq sq(const char* s) { return {s[1] - '1', s[0] - 'a'}; }

TEST(SliceMap, MatchesTheBoardPicture) {
  // Rank 8 first, files a to h.
  const int picture[8][8] = {
      {0, 1, 2, 3, 3, 2, 1, 0}, {1, 4, 5, 6, 6, 5, 4, 1}, {2, 5, 7, 8, 8, 7, 5, 2},
      {3, 6, 8, 9, 9, 8, 6, 3}, {3, 6, 8, 9, 9, 8, 6, 3}, {2, 5, 7, 8, 8, 7, 5, 2},
      {1, 4, 5, 6, 6, 5, 4, 1}, {0, 1, 2, 3, 3, 2, 1, 0}};
  // The picture starts at rank 8 while row 0 is rank 1, hence 7 - r.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) EXPECT_EQ(slice_map[7 - r][c], picture[r][c]) << r << c;
  for (int s = 0; s < SLICES; ++s) EXPECT_EQ(slice_map[slice_row[s]][slice_col[s]], s);
}

TEST(SectionMap, NumbersThePairsInFileOrder) {
  const char* order[] = {"KK", "NK", "NN", "BK", "BN", "BB", "RK", "RN",
                         "RB", "RR", "QK", "QN", "QB", "QR", "QQ"};
  // Sections count from 1, the array from 0. Either order of the two men must find the same
  // section, but the section itself names them in one order: 2 is knight, then king.
  for (int k = 1; k <= SECTIONS; ++k) {
    const int p = find_char(man_letters, order[k - 1][0]);
    const int q = find_char(man_letters, order[k - 1][1]);
    EXPECT_EQ(section_map[p][q], k);
    EXPECT_EQ(section_map[q][p], k);
    EXPECT_EQ(section_men(k).b1_man, p);
    EXPECT_EQ(section_men(k).b2_man, q);
  }
  EXPECT_EQ(section_header(ROOK, QUEEN, ROOK), "RvQ+R");
}

// An address is b2_row * 512 + b2_col * 64 + w_row * 8 + w_col after the reflections. For a5, c3,
// f1 the flip over the a8-h1 diagonal gives d8, f6, h3: slice 3, and 5 * 512 + 5 * 64 + 2 * 8 + 7
// = 2903.
TEST(EncodeAddress, WorkedExamples) {
  struct Case {
    const char *b1, *b2, *w;
    int slice, address;
  } cases[] = {
      {"d7", "d5", "d2", 6, 2251},  // already in place
      {"e2", "a1", "h8", 6, 4032},  // rows and columns reflected
      {"a5", "c3", "f1", 3, 2903},  // diagonal: a5 is on the a1 side
      {"b7", "a1", "c8", 4, 4072},  // b7 on the diagonal, a1 on its a1 side
      {"a8", "h1", "a1", 0, 511},   // both on it, White on the a1 side
      {"h1", "d8", "c3", 0, 2002},  // all three steps
      {"a8", "d5", "g2", 0, 2254},  // all three on the diagonal: no step
  };
  for (const auto& c : cases) {
    int slice, address;
    encode_address(slice, address, sq(c.b1).row, sq(c.b1).col, sq(c.b2).row, sq(c.b2).col,
                   sq(c.w).row, sq(c.w).col);
    EXPECT_EQ(slice, c.slice) << c.b1 << c.b2 << c.w;
    EXPECT_EQ(address, c.address) << c.b1 << c.b2 << c.w;
  }
  // Every square of a class gives the same slice.
  for (const char* s : {"a1", "h1", "a8", "h8"}) {
    int slice, address;
    encode_address(slice, address, sq(s).row, sq(s).col, 4, 4, 5, 5);
    EXPECT_EQ(slice, 0) << s;
  }
}

TEST(GoodAddress, Examples) {
  auto good = [](int b1_man, int b2_man, const char* b1, const char* b2, const char* w) {
    return good_address(b1_man, b2_man, sq(b1).row, sq(b1).col, sq(b2).row, sq(b2).col,
                        sq(w).row, sq(w).col);
  };
  EXPECT_EQ(good(ROOK, KING, "a8", "h1", "a1"), 0);
  EXPECT_EQ(good(ROOK, KING, "a8", "h1", "h8"), 1);
  EXPECT_EQ(good(ROOK, KING, "a8", "d5", "c1"), 0);
  EXPECT_EQ(good(ROOK, KING, "a8", "d5", "h6"), 1);
  EXPECT_EQ(good(ROOK, KING, "a8", "a8", "h6"), 0);
  EXPECT_EQ(good(KNIGHT, KNIGHT, "d8", "h1", "c3"), 0);  // its exchange a8/h4/c3 comes first
  EXPECT_EQ(good(KNIGHT, KNIGHT, "a8", "h4", "c3"), 1);
  // Squares share a colour when row plus column have the same parity: c1 gives 2, f4 gives 8, f5
  // gives 9.
  EXPECT_EQ(colour_test(BISHOP, BISHOP, 0, 2, 3, 5), 1);  // c1, f4
  EXPECT_EQ(colour_test(BISHOP, BISHOP, 0, 2, 4, 5), 0);  // c1, f5
  EXPECT_EQ(colour_test(BISHOP, KNIGHT, 0, 2, 3, 5), 1);
  EXPECT_EQ(colour_test(ROOK, KNIGHT, 0, 2, 3, 5), 0);
}

// Representatives encode to themselves; every position on three different
// squares, under all symmetries, lands on a representative's place.
TEST(Representatives, CountsAndClosure) {
  for (bool same : {false, true}) {
    const auto& list = representatives(same);
    // Of 64 * 63 * 62 = 249984 placements, 336 lie wholly on each long diagonal and are fixed by
    // its flip, so (249984 + 2 * 336) / 8 = 31332 classes remain. With equal Black men, exchanges
    // pair these up except for 112 that are their own image: (31332 + 112) / 2 = 15722.
    EXPECT_EQ(list.size(), same ? 15722u : 31332u);
    std::set<int> places;
    int self_images = 0;
    for (const auto& r : list) {
      int slice, address;
      encode_address(slice, address, r.b1_row, r.b1_col, r.b2_row, r.b2_col, r.w_row, r.w_col);
      EXPECT_EQ(slice, slice_map[r.b1_row][r.b1_col]);
      EXPECT_EQ(slice_row[slice], r.b1_row);
      EXPECT_EQ(slice_col[slice], r.b1_col);
      EXPECT_EQ(address, r.b2_row * 512 + r.b2_col * 64 + r.w_row * 8 + r.w_col);
      EXPECT_EQ(r.place, slice * SLICE_SIZE + address);
      places.insert(r.place);
      if (same) {
        // Equal men are listed once per exchanged pair, so the partner's place must be added to
        // reach all 31332.
        places.insert(r.exchanged_place);
        self_images += r.place == r.exchanged_place;
      }
    }
    if (same) {
      EXPECT_EQ(self_images, 112);
    }
    EXPECT_EQ(places.size(), 31332u);
    for (int b1 = 0; b1 < 64; ++b1)
      for (int b2 = 0; b2 < 64; ++b2)
        for (int w = 0; w < 64; ++w) {
          if (b1 == b2 || b1 == w || b2 == w) continue;
          int slice, address;
          encode_address(slice, address, b1 / 8, b1 % 8, b2 / 8, b2 % 8, w / 8, w % 8);
          ASSERT_TRUE(places.count(slice * SLICE_SIZE + address)) << b1 << ' ' << b2 << ' ' << w;
        }
  }
}

}  // namespace
}  // namespace triodex
