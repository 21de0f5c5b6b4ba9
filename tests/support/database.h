// The whole generated database, made once for the test binary in a temporary
// directory, and a probe core opened on it: the one fixture of every test
// that needs the real files.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "generator/generator.h"
#include "output/output.h"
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

}  // namespace triodex::testing
