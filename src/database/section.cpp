/*
 * Takes the block without throwing and leaves its bytes unset, so clear, which writes through the
 * block pointer without a test, must follow an allocate that returned true.
 */
#include "database/section.h"

#include <cstring>
#include <new>

namespace triodex {

bool SectionMemory::allocate() {
  start_of_memory.reset(new (std::nothrow) unsigned char[TOTAL_MEMORY]);
  if (!start_of_memory) return false;
  for (int count = 0; count < SLICES; ++count)
    wtm_data[count] = start_of_memory.get() + SLICE_SIZE * count;
  for (int count = 0; count < SLICES; ++count)
    btm_data[count] = start_of_memory.get() + SLICES * SLICE_SIZE + SLICE_SIZE * count;
  return true;
}

void SectionMemory::clear() { std::memset(start_of_memory.get(), 0, TOTAL_MEMORY); }

}  // namespace triodex
