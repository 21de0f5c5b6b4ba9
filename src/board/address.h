// The place of a position in a loaded section, under the board's eight
// symmetries. A section stores one datum per class of positions: Black man 1
// is carried onto the triangle a8-d8-d5 (ten "slice squares"), and the
// address holds the squares of Black man 2 and the White man.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "board/material.h"

namespace triodex {

inline constexpr int SLICES = 10;
inline constexpr int SLICE_SIZE = 4096;

// The slice square of each slice, as (row, column).
inline constexpr int slice_row[SLICES] = {7, 7, 7, 7, 6, 6, 6, 5, 5, 4};
inline constexpr int slice_col[SLICES] = {0, 1, 2, 3, 1, 2, 3, 2, 3, 3};

using SliceMap = std::array<std::array<unsigned char, 8>, 8>;

// Each slice square writes its number into its eight images (four when it
// lies on the diagonal a8-h1), visiting the slice squares in slice order.
constexpr SliceMap build_slice_map() {
  SliceMap map{};
  int counter = 0;
  for (int row = 7; row >= 4; --row) {
    for (int col = 7 - row; col <= 3; ++col) {
      for (int g = 0; g < SYMMETRIES; ++g) {
        const int image = symmetric_square(g, row * 8 + col);
        map[image / 8][image % 8] = static_cast<unsigned char>(counter);
      }
      ++counter;
    }
  }
  return map;
}

// Indexed [row][column]; row 7 is rank 8.
inline constexpr SliceMap slice_map = build_slice_map();

static_assert(slice_map[7][0] == 0 && slice_map[0][7] == 0, "corners are slice 0");
static_assert(slice_map[3][3] == 9 && slice_map[4][4] == 9, "the centre is slice 9");
static_assert(slice_map[0][1] == 1 && slice_map[6][7] == 1, "b1 and h7 belong to b8");

// Row + column: 7 on the long diagonal a8-h1, more on its h8 side.
constexpr int diagonal_sum(int row, int col) { return row + col; }

// Places any position (squares 0..7) in its slice and address. Squares are not
// tested: two men on one square encode like any other position.
void encode_address(int& slice, int& address, int b1_row, int b1_col, int b2_row, int b2_col,
                    int w_row, int w_col);

// 1 when the position is the representative of its class that the database
// lists. Black man 1 must stand on a slice square. Man types matter only
// through their equality: with two Black men of one type the exchange of the
// two is a further symmetry.
int good_address(int b1_man, int b2_man, int b1r, int b1c, int b2r, int b2c, int wr, int wc);

// For bishop-and-knight and bishop pairs: 1 when the two Black men stand on
// squares of one colour; 0 for every other pair.
int colour_test(int b1_man, int b2_man, int b1r, int b1c, int b2r, int b2c);

// One representative position in the order in which a section lists them,
// with its place and, for Black men of one type, the place of its exchanged
// form (where the same datum is also stored; for two types, the place again).
struct Representative {
  std::int8_t b1_row, b1_col, b2_row, b2_col, w_row, w_col;
  std::uint16_t place;          // slice * 4096 + address
  std::uint16_t exchanged_place;
};

inline constexpr int REPRESENTATIVES_TWO_TYPES = 31332;
inline constexpr int REPRESENTATIVES_ONE_TYPE = 15722;

// The representatives of one side to move in section order: Black man 1 over
// the slice squares a8, b8, ... d5, then Black man 2 and the White man each
// over a8, b8, ... h1. Built once and shared by the reader and the generator.
const std::vector<Representative>& representatives(bool same_type);

// The same walk with the places alone (or the exchanged places), packed for
// loops that need nothing else, such as the reader's spreading of values.
const std::vector<std::uint16_t>& representative_places(bool same_type, bool exchanged);

}  // namespace triodex
