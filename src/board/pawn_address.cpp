/*
 * Turns a place in a set's table back into squares, and picks the sets with one White man out of
 * held_sets().
 */
#include "board/pawn_address.h"

namespace triodex {

SetLayout::SetLayout(const Material::Key& set)
    : set_(set),
      same_black_(set.b2 >= 0 && set.b1 == set.b2),
      w_row0_(set.w == PAWN_MAN ? 1 : 0),
      b1_sq0_(set.b1 == PAWN_MAN ? 8 : 0),
      b2_sq0_(set.b2 == PAWN_MAN ? 8 : 0),
      b1_count_(squares_for(set.b1)),
      b2_count_(set.b2 >= 0 ? squares_for(set.b2) : 1),
      per_side_(squares_for(set.w) / 2 * b1_count_ * b2_count_) {}

// Undoes place(), last factor first. For KvK per_side_ is 32 * 64 = 2048, so place 2125 is Black
// to move with p = 77: b1 = 77 % 64 = 13, then w = 1.
SetLayout::Squares SetLayout::squares(int place) const {
  Squares s;
  s.wtm = place < per_side_;
  int p = s.wtm ? place : place - per_side_;
  s.b2 = -1;
  if (set_.b2 >= 0) {
    s.b2 = p % b2_count_ + b2_sq0_;
    p /= b2_count_;
  }
  s.b1 = p % b1_count_ + b1_sq0_;
  p /= b1_count_;
  s.w = (p / 4 + w_row0_) * 8 + p % 4;
  return s;
}

std::vector<Material::Key> all_sets() {
  std::vector<Material::Key> sets;
  for (const Material& set : held_sets())
    if (set.men[0].size() == 1) sets.push_back(set.key());
  return sets;
}

std::vector<Material::Key> stored_pawn_sets() {
  std::vector<Material::Key> sets;
  for (int b = 0; b < ALL_MAN_TYPES; ++b) sets.push_back({PAWN_MAN, b, -1});
  // Two-man sets are skipped here, as those with a White pawn are already in.
  for (const Material::Key& s : all_sets())
    if (s.men() == 3 && s.pawns() > 0) sets.push_back(s);
  return sets;
}

}  // namespace triodex
