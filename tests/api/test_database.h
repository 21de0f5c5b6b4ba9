// The generated database and a prober over it, made once per test process,
// and random positions of our endings, with and without pawns, for the tests
// of the tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "generator/generator.h"
#include "output/output.h"
#include "probe/fen.h"
#include "probe/probe.h"
#include "support/fixture.h"

namespace triodex::testing {

inline const TempDir& generated_database() {
  static const TempDir dir;
  static const bool made = [] {
    StringSink screen;
    Output out(&screen, nullptr);
    return generator::generate_database(dir.path(), out) == 0;
  }();
  EXPECT_TRUE(made);
  return dir;
}

inline const probe::Prober& database_prober() {
  static const std::unique_ptr<probe::Prober> prober = [] {
    probe::Error error;
    auto opened = probe::Prober::open(generated_database().path(), error);
    EXPECT_NE(opened, nullptr) << error.message;
    return opened;
  }();
  return *prober;
}

// The position of a FEN that must read.
inline probe::Position fen_position(const std::string& fen) {
  probe::Fen read;
  probe::FenError error;
  EXPECT_TRUE(probe::read_fen(fen, read, error, {.pawns = true}))
      << fen << ": " << error.message;
  return read.position;
}

// Positions of every section: one man against two of either colour, and one
// in eight of one man a side; either side to move.
inline std::vector<probe::Position> random_positions(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<probe::Position> list;
  while (static_cast<int>(list.size()) < count) {
    probe::Position p;
    const int lone = static_cast<int>(rng() % 2);
    const int men = rng() % 8 == 0 ? 2 : 3;
    for (int i = 0; i < men;) {
      const int sq = static_cast<int>(rng() % 64);
      if (!p.squares[sq].empty()) continue;
      p.squares[sq] = {static_cast<std::int8_t>(rng() % 5),
                       static_cast<std::int8_t>(i == 0 ? lone : 1 - lone)};
      ++i;
    }
    p.side = static_cast<int>(rng() % 2);
    list.push_back(p);
  }
  return list;
}

// Positions of two or three men with a pawn at least, pawns on ranks 2 to 7,
// one man against one or two of either colour, either side to move.
inline std::vector<probe::Position> random_pawn_positions(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<probe::Position> list;
  while (static_cast<int>(list.size()) < count) {
    probe::Position p;
    const int lone = static_cast<int>(rng() % 2);
    const int men = rng() % 4 == 0 ? 2 : 3;
    bool pawn = false;
    for (int i = 0; i < men;) {
      const int sq = static_cast<int>(rng() % 64);
      const int type = static_cast<int>(rng() % probe::PIECE_TYPES);
      if (!p.squares[sq].empty() || (type == probe::PAWN && (sq < 8 || sq >= 56))) continue;
      p.squares[sq] = {static_cast<std::int8_t>(type),
                       static_cast<std::int8_t>(i == 0 ? lone : 1 - lone)};
      pawn = pawn || type == probe::PAWN;
      ++i;
    }
    p.side = static_cast<int>(rng() % 2);
    if (pawn) list.push_back(p);
  }
  return list;
}

}  // namespace triodex::testing
