// Start-up: which database files are used, and what standard error says
// about those that are not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "database/format.h"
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
  EXPECT_EQ(t.errors,
            "triodex: database file " + dir.file("TRIODEXK.TXT") + " not used: it is not a regular file\n" +
            "triodex: database file " + dir.file("TRIODEXN.TXT") + " not used: it is not a regular file\n" +
            "triodex: database file " + dir.file("TRIODEXB.TXT") + " not used: it is a directory\n");
}

// With no database file at all, standard error says once where they were
// looked for and how to make them; the screen is as always.
TEST(StartUp, NoDatabaseFileSaysWhereAndHow) {
  TempDir dir;
  const auto t = run_program({"X"}, dir.path());
  EXPECT_EQ(t.errors,
            "triodex: no database file could be opened in " + dir.path() + " (from TRIODEX_DATA)\n" +
            "triodex: to make the database there, run: triodex-gen " + dir.path() + "\n" +
            "triodex: or, in the source tree, run scripts/run.sh, which builds the programs, "
            "makes the database and starts triodex; TRIODEX_DATA names the directory to search\n");
  EXPECT_NE(t.screen.find("   Unable to open database file TRIODEXQ.TXT\n\nGive position"),
            std::string::npos);

  // One file is enough for silence.
  dir.write(input_filename[QUEEN], testing::file_text(QUEEN, testing::all_draws));
  EXPECT_EQ(run_program({"X"}, dir.path()).errors, "");
}

}  // namespace
}  // namespace triodex
