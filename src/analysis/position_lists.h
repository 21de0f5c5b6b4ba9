// The lists of notable positions that a complete analysis keeps: fixed
// capacity, every qualifying position counted, only the first ones stored.
#pragma once

#include <array>

namespace triodex {

class Output;

// Squares coded row * 8 + column: the first Black man typed, the second, and
// the White man.
struct PositionItem {
  unsigned char square[3];
};

template <int Capacity>
struct PositionList {
  static constexpr int capacity = Capacity;
  std::array<PositionItem, Capacity> item{};
  int items = 0;  // counts beyond the capacity too

  void add(const PositionItem& position) {
    if (items < Capacity) item[items] = position;
    ++items;
  }
  // For the longest results: a greater length throws away what was kept.
  void restart() { items = 0; }
};

// Writes one list to the log: its items grouped by the first Black man's
// square and by placement of the Black men, or one line saying that it is
// empty or too long to keep.
void list_positions(Output& out, int items, int limit, const PositionItem* item, int w_man,
                    int m1, int m2, const char* title);

}  // namespace triodex
