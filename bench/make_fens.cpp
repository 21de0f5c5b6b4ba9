// Writes random FENs of our endings, one a line, for the whole-process
// benchmarks: every section with one White man against two Black men or two
// against one, either side to move, and some positions of one man a side.
//   triodex_bench_fens COUNT [SEED]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "probe/fen.h"
#include "support/random_endings.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: triodex_bench_fens COUNT [SEED]\n");
    return 2;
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
