// Sets of two and three men of any kind, pawns included, and the place of a
// position in a set's table. A pawn keeps one symmetry of the board, the
// mirror between the a and h files; so a table stores the positions with the
// White man on files a-d, and every other position is the mirror image of
// one of those. Tables hold one White man against one or two Black men; a
// position with two White men is one of these with the colours exchanged and
// the ranks mirrored.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "board/material.h"
#include "board/types.h"

namespace triodex {

constexpr int squares_for(int man) { return man == PAWN_MAN ? 48 : 64; }
constexpr int mirror_file(int square) { return square ^ 7; }

// The layout of one set's table: for each side to move (White first), the
// White man's number among its squares on files a-d (rank by rank, a to d),
// then Black man 1's and Black man 2's numbers among their squares (a1, b1,
// ... h8, a pawn from a2). Entries where two men share a square are kept as
// filler, so that a place is plain arithmetic; with two Black men of one type
// both orders are stored.
class SetLayout {
 public:
  explicit SetLayout(const Material::Key& set);
  const Material::Key& set() const { return set_; }
  int per_side() const { return per_side_; }
  int size() const { return 2 * per_side_; }

  // The place of a position, any White square (mirrored onto files a-d
  // here); squares must be ones the men may stand on. b2_sq is ignored for
  // two men.
  int place(bool wtm, int w_sq, int b1_sq, int b2_sq) const {
    if ((w_sq & 7) >= 4) {
      w_sq = mirror_file(w_sq);
      b1_sq = mirror_file(b1_sq);
      b2_sq = mirror_file(b2_sq);
    }
    const int w = ((w_sq >> 3) - w_row0_) * 4 + (w_sq & 7);
    int p = w * b1_count_ + (b1_sq - b1_sq0_);
    if (set_.b2 >= 0) p = p * b2_count_ + (b2_sq - b2_sq0_);
    return (wtm ? 0 : per_side_) + p;
  }

  struct Squares {
    bool wtm;
    int w, b1, b2;  // b2 = -1 for two men
  };
  Squares squares(int place) const;

  // A position as one number, the side to move and the three squares (b2 0
  // for two men), for the solvers' lists: neither its place nor its men need
  // to be worked out again.
  static constexpr std::uint32_t pack(bool wtm, int w, int b1, int b2) {
    return (wtm ? 1u << 18 : 0u) | static_cast<std::uint32_t>(w << 12 | b1 << 6 | b2);
  }
  static constexpr Squares unpack(std::uint32_t k) {
    return {(k >> 18) != 0, static_cast<int>(k >> 12 & 63), static_cast<int>(k >> 6 & 63),
            static_cast<int>(k & 63)};
  }
  int place(std::uint32_t k) const {
    const Squares s = unpack(k);
    return place(s.wtm, s.w, s.b1, s.b2);
  }
  // The packed position the table holds for one with the White man anywhere
  // and two Black men of one type in either order.
  std::uint32_t canonical(bool wtm, int w, int b1, int b2) const {
    if ((w & 7) >= 4) {
      w = mirror_file(w);
      b1 = mirror_file(b1);
      b2 = mirror_file(b2);
    }
    if (same_black_ && b1 > b2) std::swap(b1, b2);
    return pack(wtm, w, b1, set_.b2 >= 0 ? b2 : 0);
  }

 private:
  Material::Key set_;
  bool same_black_;  // two Black men of one type
  int w_row0_, b1_sq0_, b2_sq0_;  // first rank, first square: pawns skip rank 1
  int b1_count_, b2_count_, per_side_;
};

// Every set of two or three men: White man against Black man, 36 sets; White
// man against two Black men, 126 sets; in this order, by types.
std::vector<Material::Key> all_sets();
// The sets with a pawn that the pawn file stores: one White pawn against any
// man (a White man against a Black pawn is one of these with colours
// exchanged), then one White man against two Black men with at least one
// pawn among the three.
std::vector<Material::Key> stored_pawn_sets();

}  // namespace triodex
