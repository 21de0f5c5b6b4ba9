// Writes a small database for the terminal tests: the rook's file, every
// position a draw. Usage: triodex_terminal_fixture DIRECTORY
#include <cstdio>
#include <string>

#include "board/types.h"
#include "database/format.h"
#include "support/fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/" + triodex::input_filename[triodex::ROOK];
  const std::string text = triodex::testing::file_text(triodex::ROOK, triodex::testing::all_draws);
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
    std::perror(path.c_str());
    return 1;
  }
  return std::fclose(file) == 0 ? 0 : 1;
}
