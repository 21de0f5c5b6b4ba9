// Test support for the probe core: the whole database, generated once for the
// test binary, a core opened on it, and positions written square by square.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "generator/generator.h"
#include "probe/probe.h"
#include "support/fixture.h"

namespace triodex::probe::fixture {

inline const testing::TempDir& database() {
  static const testing::TempDir dir;
  static const bool made = [] {
    StringSink screen;
    Output out(&screen, nullptr);
    return generator::generate_database(dir.path(), out) == 0;
  }();
  EXPECT_TRUE(made);
  return dir;
}

inline const Prober& prober() {
  static const std::unique_ptr<Prober> p = [] {
    Error error;
    auto opened = Prober::open(database().path(), error);
    EXPECT_NE(opened, nullptr) << error.message;
    return opened;
  }();
  return *p;
}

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

}  // namespace triodex::probe::fixture
