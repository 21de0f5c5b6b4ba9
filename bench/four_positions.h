// Random four-man positions over every set, for the four-man benchmarks:
// a set drawn uniformly, either colour arrangement, the men on distinct
// squares (pawns on ranks 2 to 7), either side to move.
#pragma once

#include <random>
#include <vector>

#include "board/four_index.h"
#include "board/position.h"

namespace triodex::bench {

inline std::vector<Position> random_four_positions(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  const auto& sets = four::four_sets();
  std::vector<Position> out;
  while (out.size() < n) {
    const four::FourSet& set = sets[rng() % sets.size()];
    const int flip = static_cast<int>(rng() % 2);
    Position p;
    for (int k = 0; k < four::MEN;) {
      const int sq = set.type[k] == four::PAWN ? 8 + static_cast<int>(rng() % 48) : static_cast<int>(rng() % 64);
      if (!p.squares[sq].empty()) continue;
      p.squares[sq] = {static_cast<std::int8_t>(set.type[k]), static_cast<std::int8_t>(set.colour[k] ^ flip)};
      ++k;
    }
    p.side = static_cast<int>(rng() % 2);
    out.push_back(p);
  }
  return out;
}

}  // namespace triodex::bench
