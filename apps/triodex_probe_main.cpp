// triodex-probe: answers FEN positions from the database; see --help.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/probe_tool.h"

int main(int argc, char** argv) {
  // Answers are written in large pieces; C stdio is not used alongside, and
  // the tool flushes by itself whenever no more input is waiting.
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return triodex::tools::probe_main(args, std::cin, std::cout, std::cerr,
                                    std::getenv("TRIODEX_DATA"));
}
