// Test support for the four-man passes: a run of triodex-gen's four-man
// pass over one set (and what it leads into).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "generator/four_generator.h"
#include "output/output.h"
#include "support/fixture.h"

namespace triodex::testing {

// The four-man pass over `set` into `dir` on `threads` threads: its screen.
inline std::string generate_four_set(const TempDir& dir, const char* set, int threads) {
  StringSink screen;
  Output out(&screen, nullptr);
  generator::FourOptions options;
  options.threads = threads;
  options.only = set;
  options.progress = false;
  EXPECT_EQ(generator::generate_four(dir.path(), options, out), 0) << set;
  out.flush();
  return screen.text();
}

}  // namespace triodex::testing
