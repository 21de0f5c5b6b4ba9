// triodex-serve: the local tablebase server; see --help.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/serve_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return triodex::tools::serve_main(args, std::cout, std::cerr, std::getenv("TRIODEX_DATA"));
}
