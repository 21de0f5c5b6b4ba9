#include "board/address.h"

#include <utility>

#include "board/types.h"

namespace triodex {

namespace {

// Steps 1 to 4 of the encoding: carry Black man 1 into the triangle a8-d8-d5,
// breaking ties on the diagonal by Black man 2 and then the White man.
void normalise(int& b1r, int& b1c, int& b2r, int& b2c, int& wr, int& wc) {
  if (b1r < 4) {
    b1r = 7 - b1r;
    b2r = 7 - b2r;
    wr = 7 - wr;
  }
  if (b1c > 3) {
    b1c = 7 - b1c;
    b2c = 7 - b2c;
    wc = 7 - wc;
  }
  bool reflect = false;
  const int s1 = diagonal_sum(b1r, b1c);
  if (s1 < 7) {
    reflect = true;
  } else if (s1 == 7) {
    const int s2 = diagonal_sum(b2r, b2c);
    if (s2 < 7)
      reflect = true;
    else if (s2 == 7)
      reflect = diagonal_sum(wr, wc) < 7;
  }
  if (reflect) {
    // The reflection in a8-h1 maps (row, column) to (7 - column, 7 - row).
    auto flip = [](int& r, int& c) {
      const int row = r;
      r = 7 - c;
      c = 7 - row;
    };
    flip(b1r, b1c);
    flip(b2r, b2c);
    flip(wr, wc);
  }
}

}  // namespace

void encode_address(int& slice, int& address, int b1_row, int b1_col, int b2_row, int b2_col,
                    int w_row, int w_col) {
  normalise(b1_row, b1_col, b2_row, b2_col, w_row, w_col);
  slice = slice_map[b1_row][b1_col];
  address = b2_row * 512 + b2_col * 64 + w_row * 8 + w_col;
}

int good_address(int b1_man, int b2_man, int b1r, int b1c, int b2r, int b2c, int wr, int wc) {
  if (b1r == wr && b1c == wc) return 0;
  if (wr == b2r && wc == b2c) return 0;
  if (b1r == b2r && b1c == b2c) return 0;
  if (diagonal_sum(b1r, b1c) == 7 && diagonal_sum(b2r, b2c) < 7) return 0;
  if (diagonal_sum(b1r, b1c) == 7 && diagonal_sum(b2r, b2c) == 7 && diagonal_sum(wr, wc) < 7)
    return 0;
  if (b1_man != b2_man) return 1;

  // Two men of one type: keep, of the position and its exchanged form, the one
  // that the section walk meets first (rows from rank 8 down, files from a up).
  int xb1r = b2r, xb1c = b2c, xb2r = b1r, xb2c = b1c, xwr = wr, xwc = wc;
  normalise(xb1r, xb1c, xb2r, xb2c, xwr, xwc);
  const int given[6] = {b1r, b1c, b2r, b2c, wr, wc};
  const int exchanged[6] = {xb1r, xb1c, xb2r, xb2c, xwr, xwc};
  for (int field = 0; field < 6; ++field) {
    if (given[field] == exchanged[field]) continue;
    const bool is_row = field % 2 == 0;
    // Rows: the larger comes first; columns: the smaller.
    return is_row ? given[field] > exchanged[field] : given[field] < exchanged[field];
  }
  return 1;
}

int colour_test(int b1_man, int b2_man, int b1r, int b1c, int b2r, int b2c) {
  const bool bishop_pair = (b1_man == BISHOP && b2_man == BISHOP) ||
                           (b1_man == BISHOP && b2_man == KNIGHT) ||
                           (b1_man == KNIGHT && b2_man == BISHOP);
  if (!bishop_pair) return 0;
  return (b1r + b1c + b2r + b2c) % 2 == 0 ? 1 : 0;
}

namespace {

std::vector<Representative> build_representatives(bool same_type) {
  const int b1_man = 0, b2_man = same_type ? 0 : 1;
  std::vector<Representative> list;
  list.reserve(same_type ? REPRESENTATIVES_ONE_TYPE : REPRESENTATIVES_TWO_TYPES);
  for (int s = 0; s < SLICES; ++s) {
    const int b1r = slice_row[s], b1c = slice_col[s];
    for (int b2r = 7; b2r >= 0; --b2r)
      for (int b2c = 0; b2c < 8; ++b2c)
        for (int wr = 7; wr >= 0; --wr)
          for (int wc = 0; wc < 8; ++wc) {
            if (!good_address(b1_man, b2_man, b1r, b1c, b2r, b2c, wr, wc)) continue;
            // A representative is its own normal form: its place needs no
            // encoding. Only the exchanged form of two men of one type does.
            const int place = s * SLICE_SIZE + b2r * 512 + b2c * 64 + wr * 8 + wc;
            int exchanged = place;
            if (same_type) {
              int xslice, xaddress;
              encode_address(xslice, xaddress, b2r, b2c, b1r, b1c, wr, wc);
              exchanged = xslice * SLICE_SIZE + xaddress;
            }
            list.push_back({static_cast<std::int8_t>(b1r), static_cast<std::int8_t>(b1c),
                            static_cast<std::int8_t>(b2r), static_cast<std::int8_t>(b2c),
                            static_cast<std::int8_t>(wr), static_cast<std::int8_t>(wc),
                            static_cast<std::uint16_t>(place),
                            static_cast<std::uint16_t>(exchanged)});
          }
  }
  return list;
}

}  // namespace

// Each list is built the first time it is asked for: a program that reads
// one section builds one list.
const std::vector<Representative>& representatives(bool same_type) {
  if (same_type) {
    static const std::vector<Representative> one_type = build_representatives(true);
    return one_type;
  }
  static const std::vector<Representative> two_types = build_representatives(false);
  return two_types;
}

namespace {

std::vector<std::uint16_t> places_of(bool same_type, bool exchanged) {
  std::vector<std::uint16_t> places;
  for (const Representative& r : representatives(same_type))
    places.push_back(exchanged ? r.exchanged_place : r.place);
  return places;
}

}  // namespace

const std::vector<std::uint16_t>& representative_places(bool same_type, bool exchanged) {
  if (same_type) {
    if (exchanged) {
      static const std::vector<std::uint16_t> list = places_of(true, true);
      return list;
    }
    static const std::vector<std::uint16_t> list = places_of(true, false);
    return list;
  }
  if (exchanged) {
    static const std::vector<std::uint16_t> list = places_of(false, true);
    return list;
  }
  static const std::vector<std::uint16_t> list = places_of(false, false);
  return list;
}

}  // namespace triodex
