#include "board/pawn_address.h"

namespace triodex {

std::string set_name(const MenSet& set) {
  std::string name = {any_man_letter(set.w), 'v', any_man_letter(set.b1)};
  if (set.b2 >= 0) name += {'+', any_man_letter(set.b2)};
  return name;
}

SetLayout::SetLayout(const MenSet& set)
    : set_(set),
      w_row0_(set.w == PAWN_MAN ? 1 : 0),
      b1_sq0_(set.b1 == PAWN_MAN ? 8 : 0),
      b2_sq0_(set.b2 == PAWN_MAN ? 8 : 0),
      b1_count_(squares_for(set.b1)),
      b2_count_(set.b2 >= 0 ? squares_for(set.b2) : 1),
      per_side_(squares_for(set.w) / 2 * b1_count_ * b2_count_) {}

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

std::vector<MenSet> all_sets() {
  std::vector<MenSet> sets;
  for (int w = 0; w < ALL_MAN_TYPES; ++w)
    for (int b = 0; b < ALL_MAN_TYPES; ++b) sets.push_back({w, b, -1});
  for (int w = 0; w < ALL_MAN_TYPES; ++w)
    for (int b1 = 0; b1 < ALL_MAN_TYPES; ++b1)
      for (int b2 = 0; b2 <= b1; ++b2) sets.push_back({w, b1, b2});
  return sets;
}

std::vector<MenSet> stored_pawn_sets() {
  std::vector<MenSet> sets;
  for (int b = 0; b < ALL_MAN_TYPES; ++b) sets.push_back({PAWN_MAN, b, -1});
  for (const MenSet& s : all_sets())
    if (s.men() == 3 && s.pawns() > 0) sets.push_back(s);
  return sets;
}

}  // namespace triodex
