// Start-up: which database files are used, and what standard error says
// about those that are not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "database/format.h"
#include "database/journal.h"
#include "support/fixture.h"

namespace triodex {
namespace {

using testing::run_program;
using testing::TempDir;

// Only a regular file is a database file. A link to /dev/zero would be read
// for ever, a FIFO waited on; both are refused at start-up like a directory,
// and the run goes on with the others.
TEST(StartUp, DatabaseFileThatIsNoRegularFileIsRefused) {
  TempDir dir;
  ASSERT_EQ(symlink("/dev/zero", dir.file(input_filename[KING]).c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file(input_filename[KNIGHT]).c_str(), 0644), 0);
  // Held open at both ends, so that a program that does open it does not wait.
  const int fifo = open(dir.file(input_filename[KNIGHT]).c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  ASSERT_EQ(mkdir(dir.file(input_filename[BISHOP]).c_str(), 0755), 0);
  dir.write(input_filename[ROOK], testing::file_text(ROOK, testing::all_draws));

  // No position of the refused files is asked for: with the fault it would
  // never be answered.
  const auto t = run_program({"Rd1 Kd5 Kd7", "X"}, dir.path());
  close(fifo);
  EXPECT_NE(t.screen.find("\n   Unable to open database file TRIODEXK.TXT\n"
                          "   Unable to open database file TRIODEXN.TXT\n"
                          "   Unable to open database file TRIODEXB.TXT\n"
                          "   Database file TRIODEXR.TXT opened\n"
                          "   Unable to open database file TRIODEXQ.TXT\n"),
            std::string::npos)
      << t.screen;
  EXPECT_NE(t.screen.find("Rd1 v Kd5/Kd7, White to move:  Draw\n"), std::string::npos);
  // The missing queen's file goes without saying.
  auto not_used = [&](const char* name, const char* reason) {
    return "triodex: database file " + dir.file(name) + " not used: " + reason + "\n";
  };
  EXPECT_EQ(t.errors, not_used("TRIODEXK.TXT", "it is not a regular file") +
                          not_used("TRIODEXN.TXT", "it is not a regular file") +
                          not_used("TRIODEXB.TXT", "it is a directory"));
}

// The journal of an interrupted generator run means the files may be a
// mixed set: standard error says so and how to mend it; the screen is as
// always and the run goes on.
TEST(StartUp, AnInterruptedGeneratorsJournalIsTold) {
  TempDir dir;
  dir.write(input_filename[ROOK], testing::file_text(ROOK, testing::all_draws));
  const auto clean = run_program({"Rd1 Kd5 Kd7", "X"}, dir.path());
  EXPECT_EQ(clean.errors, "");
  dir.write(GENERATOR_JOURNAL, "");
  const auto told = run_program({"Rd1 Kd5 Kd7", "X"}, dir.path());
  EXPECT_EQ(told.errors, "triodex: warning: the database in " + dir.path() +
                             " may be a mixed set of old and new files: an interrupted "
                             "triodex-gen left its journal .triodex-gen.journal there; "
                             "triodex-gen " + dir.path() + " finishes or undoes that change\n");
  EXPECT_EQ(told.screen, clean.screen);
}

// With no database file at all, standard error says once where they were
// looked for and how to make them; the screen is as always.
TEST(StartUp, NoDatabaseFileSaysWhereAndHow) {
  TempDir dir;
  const auto t = run_program({"X"}, dir.path());
  EXPECT_EQ(t.errors,
            "triodex: no database file could be opened in " + dir.path() +
                " (from TRIODEX_DATA)\n" +
            "triodex: to make the database there, run: triodex-gen " + dir.path() + "\n" +
            "triodex: or, in the source tree, run scripts/run.sh, which builds the programs, "
            "makes the database and starts triodex; TRIODEX_DATA names the directory to search\n");
  EXPECT_NE(t.screen.find("   Unable to open database file TRIODEXQ.TXT\n\nGive position"),
            std::string::npos);

  // One file is enough for silence.
  dir.write(input_filename[QUEEN], testing::file_text(QUEEN, testing::all_draws));
  EXPECT_EQ(run_program({"X"}, dir.path()).errors, "");
}

// An argument that begins with '-' is an option and never a log: --help and
// --version print to the screen and end at once, anything else is refused,
// and so is a second log; none of them creates a file. "./-name" is still a
// log of that name.
TEST(StartUp, CommandLineOptions) {
  struct Case {
    const char* argument;
    int status;
    const char* screen_start;  // what the screen begins with
    const char* errors;        // what standard error begins with
  };
  const Case cases[] = {
      {"--help", 0, "Usage: triodex [LOG_FILE]\n", ""},
      {"-h", 0, "Usage: triodex [LOG_FILE]\n", ""},
      {"--version", 0, "triodex 1.0 (Triodex team, December 2026)\n", ""},
      {"-V", 0, "triodex 1.0 (Triodex team, December 2026)\n", ""},
      {"--bogus", 2, "",
       "triodex: unknown option '--bogus'; a log file of that name is given as ./--bogus"},
      {"-", 2, "", "triodex: unknown option '-';"},
      {"-x.log", 2, "", "triodex: unknown option '-x.log';"},
      {"--help=x", 2, "", "triodex: unknown option '--help=x';"},
      // Each case has a second argument: beside a log it is refused.
      {"a.log", 2, "", "triodex: one log file at most, and 'second' is a second"},
  };
  TempDir dir;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const auto t = testing::run_with_arguments({"X"}, dir.path(), {c.argument, "second"});
    EXPECT_EQ(t.status, c.status);
    // An empty start stands for nothing at all.
    if (*c.screen_start == '\0') {
      EXPECT_EQ(t.screen, "");
    } else {
      EXPECT_EQ(t.screen.substr(0, std::string(c.screen_start).size()), c.screen_start);
    }
    if (*c.errors == '\0') {
      EXPECT_EQ(t.errors, "");
    } else {
      EXPECT_EQ(t.errors.substr(0, std::string(c.errors).size()), c.errors);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a file was created";
  }
  // The usage names the log argument, the database's directory and the
  // default log.
  const std::string usage = testing::run_with_arguments({}, dir.path(), {"--help"}).screen;
  for (const char* part : {"LOG_FILE", "TRIODEX_DATA", "TRIODEX.LOG", "./-NAME", "Exit status"})
    EXPECT_NE(usage.find(part), std::string::npos) << part;

  const auto t = testing::run_with_arguments({"X"}, dir.path(), {"./-name.log"});
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(testing::read_file("-name.log").substr(0, 11), "Written by ");
  ASSERT_EQ(chdir(here), 0);
}

}  // namespace
}  // namespace triodex
