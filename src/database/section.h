// The loaded section: one block of 81920 bytes, ten 4096-byte slices with
// White to move followed by ten with Black to move.
#pragma once

#include <memory>

#include "board/address.h"

namespace triodex {

inline constexpr long TOTAL_MEMORY = 2L * SLICES * SLICE_SIZE;  // 81920

struct SectionMemory {
  std::unique_ptr<unsigned char[]> start_of_memory;
  unsigned char* wtm_data[SLICES] = {};
  unsigned char* btm_data[SLICES] = {};
  // The men whose section the slices hold; last_w_man -1 while none is held.
  int last_w_man = -1;
  int last_b1_man = -1;
  int last_b2_man = -1;

  // Takes the block and points the slices into it. False when it cannot.
  bool allocate();
  bool allocated() const { return start_of_memory != nullptr; }
  void clear();
  unsigned char* wtm_block() { return start_of_memory.get(); }
  unsigned char* btm_block() { return start_of_memory.get() + SLICES * SLICE_SIZE; }

  unsigned char datum(int wtm, int slice, int address) const {
    return wtm ? wtm_data[slice][address] : btm_data[slice][address];
  }
};

}  // namespace triodex
