// The log file: what cannot be made a new log ends the run cleanly with its
// message, and the program never writes through a file that was there before.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "console/program.h"
#include "support/fixture.h"

namespace triodex {
namespace {

using testing::read_file;
using testing::run_program;
using testing::TempDir;

std::string banner() {
  return std::string("\n") + title + "\nVersion " + version + " (" + authorship + ")\n";
}

struct Unopenable {
  const char* name;
  void (*prepare)(const TempDir& dir);  // makes "log" what the case needs
  const char* log_name;
};

TEST(LogFile, UnopenableEndsTheRunAtOnce) {
  const Unopenable cases[] = {
      {"directory_does_not_exist", [](const TempDir&) {}, "no/such/dir/run.log"},
      {"non_empty_directory",
       [](const TempDir& d) {
         mkdir(d.file("log").c_str(), 0755);
         d.write("log/keep", "kept");
       },
       "log"},
      // An empty directory is no file to delete either: it must survive.
      {"empty_directory", [](const TempDir& d) { mkdir(d.file("log").c_str(), 0755); }, "log"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.prepare(dir);
    const auto t = run_program({"X"}, dir.path(), c.log_name);
    EXPECT_EQ(t.screen, banner() + "\nUnable to open log file " + dir.file(c.log_name) + "\n")
        << c.name;
    EXPECT_NE(t.status, 0) << c.name;
    if (std::string(c.log_name) == "log") {
      EXPECT_TRUE(std::filesystem::is_directory(dir.file("log"))) << c.name;
    }
  }
  TempDir dir;
  mkdir(dir.file("log").c_str(), 0755);
  dir.write("log/keep", "kept");
  run_program({"X"}, dir.path(), "log");
  EXPECT_EQ(read_file(dir.file("log/keep")), "kept");
}

// An existing file of the name, even a read-only one, is replaced by a new
// file; whatever else refers to the old one (another link, the target of a
// symbolic link) is left exactly as it was.
TEST(LogFile, OldFileIsReplacedNotWrittenThrough) {
  struct Case {
    const char* name;
    void (*prepare)(const TempDir& dir);
    const char* witness;  // a name that must keep "old"
  };
  const Case cases[] = {
      {"read_only_file_with_other_link",
       [](const TempDir& d) {
         d.write("run.log", "old");
         chmod(d.file("run.log").c_str(), 0444);
         link(d.file("run.log").c_str(), d.file("other").c_str());
       },
       "other"},
      {"symbolic_link_to_other_file",
       [](const TempDir& d) {
         d.write("other", "old");
         symlink(d.file("other").c_str(), d.file("run.log").c_str());
       },
       "other"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.prepare(dir);
    const auto t = run_program({"X"}, dir.path(), "run.log");
    EXPECT_EQ(t.status, 0) << c.name;
    EXPECT_EQ(t.log, std::string("Written by ") + title + ", version " + version + "\n") << c.name;
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("run.log"))) << c.name;
    EXPECT_EQ(read_file(dir.file(c.witness)), "old") << c.name;
  }
}

// In a directory that cannot be written the old file can be neither deleted
// nor replaced: the run ends, and the file is untouched.
TEST(LogFile, ReadOnlyDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write in any directory";
  TempDir dir;
  mkdir(dir.file("ro").c_str(), 0755);
  dir.write("ro/run.log", "old");
  chmod(dir.file("ro").c_str(), 0555);
  const auto t = run_program({"X"}, dir.path(), "ro/run.log");
  chmod(dir.file("ro").c_str(), 0755);
  EXPECT_EQ(t.screen, banner() + "\nUnable to open log file " + dir.file("ro/run.log") + "\n");
  EXPECT_EQ(read_file(dir.file("ro/run.log")), "old");
}

}  // namespace
}  // namespace triodex
