// Random positions of our endings without pawns, for the tests and the
// benchmarks alike: one man against one or two of the other colour, either
// colour the lone one, on distinct squares, either side to move. A seed gives
// the same positions on every run. Header only, on the core library alone,
// so that the benchmarks use it without the test support.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "board/position.h"
#include "board/types.h"

namespace triodex::testing {

class RandomEndings {
 public:
  explicit RandomEndings(unsigned seed) : rng_(seed) {}

  // A position of `men` men, two or three.
  Position next(int men) { return place(draw(2), men); }

  // Three men, or one a side in one position of `one_a_side_every`.
  Position next_mixed(int one_a_side_every) {
    const int lone = draw(2);
    const int men = rng_() % static_cast<unsigned>(one_a_side_every) == 0 ? 2 : 3;
    return place(lone, men);
  }

 private:
  int draw(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  Position place(int lone, int men) {
    Position p;
    for (int i = 0; i < men;) {
      const int square = draw(64);
      if (!p.squares[square].empty()) continue;
      const int type = draw(MAN_TYPES);
      p.squares[square] = {static_cast<std::int8_t>(type),
                           static_cast<std::int8_t>(i == 0 ? lone : opponent(lone))};
      ++i;
    }
    p.side = draw(2);
    return p;
  }

  std::mt19937 rng_;
};

// `count` positions of every section: one man against two, and one man a
// side in one position of `one_a_side_every`.
inline std::vector<Position> random_positions(int count, unsigned seed,
                                                     int one_a_side_every = 8) {
  RandomEndings random(seed);
  std::vector<Position> list;
  for (int n = 0; n < count; ++n) list.push_back(random.next_mixed(one_a_side_every));
  return list;
}

// `count` positions of two or three men with a pawn at least, pawns on ranks
// 2 to 7: one man against one or two, either colour the lone one, either side
// to move.
inline std::vector<Position> random_pawn_positions(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Position> list;
  while (static_cast<int>(list.size()) < count) {
    Position p;
    const int lone = static_cast<int>(rng() % 2);
    const int men = rng() % 4 == 0 ? 2 : 3;
    bool pawn = false;
    for (int i = 0; i < men;) {
      const int sq = static_cast<int>(rng() % 64);
      const int type = static_cast<int>(rng() % ALL_MAN_TYPES);
      if (!p.squares[sq].empty() || (type == PAWN_MAN && (sq < 8 || sq >= 56))) continue;
      p.squares[sq] = {static_cast<std::int8_t>(type),
                       static_cast<std::int8_t>(i == 0 ? lone : 1 - lone)};
      pawn = pawn || type == PAWN_MAN;
      ++i;
    }
    p.side = static_cast<int>(rng() % 2);
    if (pawn) list.push_back(p);
  }
  return list;
}

}  // namespace triodex::testing
