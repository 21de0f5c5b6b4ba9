// The reader of a four-man set's figures fed with arbitrary bytes: read as
// the set and size its own header names (so that the checks past the name
// are reached), and what it accepts written back to the same bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "database/binary_file.h"
#include "database/four_stats_file.h"

using namespace triodex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string name = "KBNvK";
  std::uint64_t per_side = 1;
  if (size >= 40) {
    name.assign(reinterpret_cast<const char*>(data + 16), strnlen(reinterpret_cast<const char*>(data + 16), 16));
    per_side = binary::get(data + 32, 8);
  }
  FourStats stats;
  std::string error;
  if (decode_four_stats(bytes, name, per_side, stats, error)) {
    if (encode_four_stats(stats) != bytes) __builtin_trap();  // one spelling of each file
  } else if (error.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  return 0;
}
