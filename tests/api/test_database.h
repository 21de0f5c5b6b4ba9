// What the tests of the tools share: the generated database and a prober
// over it, random positions of our endings, and positions from FENs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "probe/fen.h"
#include "support/database.h"
#include "support/random_endings.h"

namespace triodex::testing {

// The position of a FEN that must read, pawns allowed.
inline Position fen_position(const std::string& fen) {
  probe::Fen read;
  probe::FenError error;
  EXPECT_TRUE(probe::read_fen(fen, read, error, {.pawns = true}))
      << fen << ": " << error.message;
  return read.position;
}

}  // namespace triodex::testing
