// Writes random FENs of our endings, one a line, for the whole-process
// benchmarks: every section with one White man against two Black men or two
// against one, either side to move, and some positions of one man a side.
//   triodex_bench_fens COUNT [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "probe/fen.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: triodex_bench_fens COUNT [SEED]\n");
    return 2;
  }
  const long count = std::atol(argv[1]);
  std::mt19937 rng(argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 2024u);
  using namespace triodex::probe;
  for (long n = 0; n < count; ++n) {
    Position p;
    const int lone = static_cast<int>(rng() % 2);
    // One position in sixteen has one man a side.
    const int men = rng() % 16 == 0 ? 2 : 3;
    for (int i = 0; i < men;) {
      const int sq = static_cast<int>(rng() % 64);
      if (!p.squares[sq].empty()) continue;
      p.squares[sq] = {static_cast<std::int8_t>(rng() % 5),
                       static_cast<std::int8_t>(i == 0 ? lone : 1 - lone)};
      ++i;
    }
    p.side = static_cast<int>(rng() % 2);
    const std::string fen = write_fen(p);
    std::fwrite(fen.data(), 1, fen.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}
