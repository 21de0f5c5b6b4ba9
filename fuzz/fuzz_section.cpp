// The section reader fed with arbitrary file contents. The first two bytes
// choose the men; the rest is the file. Two requests are made in a row, so
// that reading on and rewinding are both exercised.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/address.h"
#include "database/datum.h"
#include "database/format.h"
#include "database/reader.h"

using namespace triodex;

namespace {

SectionMemory& memory() {
  static SectionMemory m = [] {
    SectionMemory s;
    if (!s.allocate()) std::abort();
    return s;
  }();
  return m;
}

// After a successful load every representative holds a result code.
void check_loaded(int b1_man, int b2_man) {
  const bool same = b1_man == b2_man;
  for (const auto& r : representatives(same))
    if (!is_result_code(memory().wtm_block()[r.place]) ||
        !is_result_code(memory().btm_block()[r.place]))
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int w_man = data[0] % MAN_TYPES;
  const int first = 1 + data[1] % SECTIONS;
  const int second = 1 + (data[1] / SECTIONS) % SECTIONS;
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  std::FILE* file = fmemopen(text.data(), text.size(), "r");
  if (file == nullptr) return 0;
  StringSink screen;
  Output out(&screen, nullptr);
  int brackets_read = 0;
  for (int section : {first, second}) {
    const SectionMen men = section_men(section);
    const int result = read_section(file, brackets_read, memory(), w_man, men.b1_man,
                                    men.b2_man, out);
    if (result == 1) {
      check_loaded(men.b1_man, men.b2_man);
    } else if (result != 0) {
      std::abort();
    } else {
      // What the callers do after a failure.
      std::rewind(file);
      brackets_read = 0;
    }
    if (brackets_read < 0) std::abort();
  }
  std::fclose(file);
  return 0;
}
