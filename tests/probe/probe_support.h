// Test support for the probe core: the one generated database and a core
// opened on it (support/database.h), positions written square by square, and
// an optimal line played out. A test takes them all with
// `using namespace fixture;`.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "board/position.h"
#include "probe/probe.h"
#include "support/database.h"
#include "support/fixture.h"

namespace triodex::probe::fixture {

using testing::database_prober;
using testing::generated_database;
using testing::TempDir;

inline int sq(const char* name) { return square_code(name[1] - '1', name[0] - 'a'); }

struct Man {
  const char* square;
  int type, colour;
};
// The men on their squares; `ep`, if given, the en passant square.
inline Position with(std::initializer_list<Man> men, int side, const char* ep = nullptr) {
  Position p;
  for (const Man& m : men)
    p.squares[sq(m.square)] = Piece{static_cast<std::int8_t>(m.type),
                                    static_cast<std::int8_t>(m.colour)};
  p.side = side;
  p.ep_square = ep == nullptr ? -1 : sq(ep);
  return p;
}

// Plays out the optimal line from `start`, whose result is `r`: as many
// moves as its depth, each legal, the result changing sides and the depth
// falling by one each ply, down to a game over (depth 0). `end` and `at` are
// the result and the position where it stops. Call it under
// ASSERT_NO_FATAL_FAILURE.
inline void play_mainline(const Position& start, Result r, Result& end, Position& at) {
  std::vector<Move> line;
  Error error;
  ASSERT_TRUE(database_prober().mainline(start, line, error)) << error.message;
  ASSERT_EQ(static_cast<int>(line.size()), std::abs(r.dtw));
  at = start;
  for (const Move& m : line) {
    const std::vector<Move> legal = legal_moves(at);
    ASSERT_NE(std::find(legal.begin(), legal.end(), m), legal.end());
    at = play(at, m);
    Result next;
    ASSERT_TRUE(database_prober().probe(at, next, error)) << error.message;
    ASSERT_EQ(next.category, r.category == Outcome::WIN ? Outcome::LOSS : Outcome::WIN);
    ASSERT_EQ(next.dtw, r.dtw > 0 ? -(r.dtw - 1) : -r.dtw - 1);
    r = next;
  }
  end = r;
}

}  // namespace triodex::probe::fixture
