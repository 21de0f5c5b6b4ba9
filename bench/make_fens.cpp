// Writes random FENs of our endings, one a line, for the whole-process
// benchmarks: every section with one White man against two Black men or two
// against one, either side to move, and some positions of one man a side;
// with --four, four-man positions of every set (bench/four_positions.h).
//   triodex_bench_fens COUNT [SEED]
//   triodex_bench_fens --four COUNT [SEED]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "four_positions.h"
#include "probe/fen.h"
#include "support/random_endings.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: triodex_bench_fens [--four] COUNT [SEED]\n");
    return 2;
  }
  if (std::string(argv[1]) == "--four") {
    if (argc < 3) return 2;
    const auto list = triodex::bench::random_four_positions(
        static_cast<std::size_t>(std::atol(argv[2])), argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 2026u);
    for (const auto& p : list) std::printf("%s\n", triodex::probe::write_fen(p).c_str());
    return 0;
  }
  const long count = std::atol(argv[1]);
  triodex::testing::RandomEndings random(argc > 2 ? static_cast<unsigned>(std::atol(argv[2]))
                                                  : 2024u);
  for (long n = 0; n < count; ++n) {
    // One position in sixteen has one man a side.
    const std::string fen = triodex::probe::write_fen(random.next_mixed(16));
    std::fwrite(fen.data(), 1, fen.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}
