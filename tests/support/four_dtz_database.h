// The three-man files and a four-man set with pawns and its closure (K+K+K
// against a pawn: promotions into the four sets of three kings against a
// man, a pawn's steps and double steps), depth to win and DTZ files, made
// once for the test binary; and a prober on them.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "generator/four_generator.h"
#include "generator/generator.h"
#include "output/output.h"
#include "probe/probe.h"
#include "support/fixture.h"

namespace triodex::testing {

// The three-man files and one four-man set with what it leads into, made in DIR.
inline bool make_four_database(const TempDir& dir, const char* set) {
  StringSink screen;
  Output out(&screen, nullptr);
  generator::FourOptions options;
  options.only = set;
  options.progress = false;
  options.threads = 4;
  return generator::generate_database(dir.path(), out) == 0 &&
         generator::generate_four(dir.path(), options, out) == 0;
}

inline const TempDir& four_dtz_database() {
  static const TempDir dir;
  static const bool made = make_four_database(dir, "KKKvP");
  EXPECT_TRUE(made);
  return dir;
}

inline const probe::Prober& four_dtz_prober() {
  static const std::unique_ptr<probe::Prober> prober = [] {
    probe::Error error;
    auto opened = probe::Prober::open(four_dtz_database().path(), error);
    EXPECT_NE(opened, nullptr) << error.message;
    return opened;
  }();
  return *prober;
}

}  // namespace triodex::testing
