// The four-man file reader fed with arbitrary file contents, as a depth-to-
// win file and as a DTZ file: opened as the set and size its own header
// names (so that the checks past the name are reached; a DTZ file's places
// as one byte a value and as two), then every block read, and a DTZ
// block's values decoded as the probe decodes them (the sanitizers watch
// those reads).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/binary_file.h"
#include "database/four_dtz_file.h"
#include "database/four_file.h"

using namespace triodex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A file in the current directory, written anew for each input.
  const std::string path = "fuzz_four_file.dtw4";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string name = "KBNvK";
  std::uint64_t per_side = 1;
  if (size >= 40) {
    name.assign(reinterpret_cast<const char*>(data + 16), strnlen(reinterpret_cast<const char*>(data + 16), 16));
    per_side = binary::get(data + 32, 8);
  }
  // As a depth-to-win file, and as a DTZ file (the same container) of one
  // byte a value and of two.
  for (int as : {0, 1, 2}) {
    FourFile file;
    std::string error;
    const std::uint64_t places = as == 0 ? per_side : per_side / as;
    const bool opened = as == 0 ? file.open(path, name, places, error)
                                : open_four_dtz(file, path, name, places, error);
    if (opened) {
      const int width = as == 0 ? 1 : four_dtz_width(file, places);
      if (as != 0 && file.per_side() != static_cast<std::uint64_t>(width) * places) __builtin_trap();
      std::vector<std::uint8_t> block;
      for (int k = 0; k < file.blocks(); ++k) {
        if (!file.read_block(k, block, error)) continue;
        if (block.size() > file.block_size()) __builtin_trap();
        if (as == 0) continue;
        int sum = 0;
        for (std::size_t at = 0; at + width <= block.size(); at += static_cast<std::size_t>(width))
          sum += four_dtz_wdl(four_dtz_at(block, at, width)) == Wdl::DRAW;
        volatile int sink = sum;
        (void)sink;
      }
    } else if (error.empty()) {
      __builtin_trap();  // a refusal always says why
    }
  }
  unlink(path.c_str());
  return 0;
}
