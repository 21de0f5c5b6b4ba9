/*
 * Runs the console program on scripted input lines and compares what it prints on the screen, and
 * what it leaves in the log, with exact text. Most tests fill a temporary directory with the
 * database files they need, pass the lines to run_program and search the returned screen and log;
 * the last one builds the program object itself, because it needs a run without a log argument.
 * The expected text is put together from shared pieces: the start-up block, the two prompts and
 * the closing line. Columns of the error star are counted from the prompt's width, so prompt text
 * and star positions must change together.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "database/datum.h"
#include "database/format.h"
#include "support/fixture.h"

namespace triodex {
namespace {

using testing::run_program;
using testing::TempDir;

// Everything the screen shows before the first prompt, for a log at `log`.
std::string start_up(const std::string& log, const std::string& opened) {
  // `opened` holds the lines on the database files, which differ from test to test; the rest
  // varies only in the log's path.
  return "\nLosing Chess three-piece database interrogation program\n"
         "Version 1.0 (Triodex team, December 2026)\n"
         "\nA copy of the screen output is being sent to file " + log + "\n"
         "\n   Memory required:      81920\n"
         "   Memory available:    500000\n"
         "   Memory allocated\n\n" + opened;
}

// 57 columns wide without its leading newline. The input begins right after it, so a star under
// character n of the input, counted from 0, has 57 + n spaces before it.
const char* const SHORT_PROMPT = "\nGive position (H for help, X to exit), then press ENTER: ";
// 59 columns wide, so the same mistake puts the star two columns further right than after the
// short prompt.
const char* const LONG_PROMPT = "\nGive move number or new position (H for help), then ENTER: ";

std::string closing(const std::string& log) {
  return "\nA copy of the screen output has been saved in file " + log + "\n";
}

// A bishop file of draws everywhere, except that Black to move loses by
// immediate capture when its king stands next to the bishop.
unsigned char bishop_fixture(int wtm, const Representative& r) {
  // Adjacent means at most one step in both directions: d4 and e5 differ by 1 and 1 and count, d2
  // and d5 differ by 3 rows and do not. The king is Black man 2 when it stands beside a rook, as
  // the man of higher type comes first.
  const bool adjacent = std::abs(r.b2_row - r.w_row) <= 1 && std::abs(r.b2_col - r.w_col) <= 1;
  return !wtm && adjacent ? LOSS_BY_CAPTURE : DRAW;
}

TEST(Transcript, StartUpErrorsAndEnd) {
  TempDir dir;
  const std::string log = dir.file("test.log");
  const auto t = run_program({"Bd9 Kd5 Rd7", "P", "L", "X"}, dir.path());
  const std::string missing =
      "   Unable to open database file TRIODEXK.TXT\n   Unable to open database file TRIODEXN.TXT\n"
      "   Unable to open database file TRIODEXB.TXT\n   Unable to open database file TRIODEXR.TXT\n"
      "   Unable to open database file TRIODEXQ.TXT\n";
  // Equality, not a search, so an extra or missing line anywhere in the run fails. The star has 57
  // + 2 spaces before it: the 9 of "Bd9" is character 2.
  EXPECT_EQ(t.screen, start_up(log, missing) +
                          SHORT_PROMPT + "Bd9 Kd5 Rd7\n" + std::string(59, ' ') + "*\n" +
                          "Row not in range 1-8\n" +
                          SHORT_PROMPT + "P\n\nNo current position\n" +
                          SHORT_PROMPT + "L\n\n   No moves played\n" +
                          SHORT_PROMPT + "X\n" + closing(log));
  // The refused position and the answers to P and L leave no trace in the log.
  EXPECT_EQ(t.log, "Written by Losing Chess three-piece database interrogation program, version 1.0\n");
}

TEST(Transcript, PositionFromMemoryAndMoves) {
  TempDir dir;
  dir.write(input_filename[BISHOP], testing::file_text(BISHOP, bishop_fixture));
  const auto t = run_program({"bd2kd5rd7b", "Bh1 Rh8 Kd2", "1", "-", "L", "x"}, dir.path());
  // Nine dots: three are printed for any search and one for each section passed over. Rook and
  // king are section 7, so six sections go by first.
  const std::string& s = t.screen;
  // The first position searches and reads; the second, same men, does not.
  const std::string read =
      "\n   Searching database file TRIODEXB.TXT.........\n"
      "   Reading data, 62664 values expected...\n"
      "   Values read:  62664\n"
      "\nBd2 v Kd5/Rd7, Black to move:  Draw\n\n";
  EXPECT_NE(s.find(read), std::string::npos) << s;
  // First and last occurrence coincide, so there was one search although two positions were asked
  // for.
  EXPECT_EQ(s.find("Searching"), s.rfind("Searching"));
  EXPECT_NE(s.find("\nBh1 v Rh8/Kd2, White to move:  Draw\n\n    1 Bh1-a8   0 * \n    2 Bh1-b7"), std::string::npos) << s;
  EXPECT_NE(s.find(std::string(LONG_PROMPT) + "1\n\nMove chosen: 1\n\nBa8 v Rh8/Kd2, Black to move:  Draw\n"),
            std::string::npos);
  // The retraction goes back; the listing then holds nothing.
  EXPECT_NE(s.find(std::string(LONG_PROMPT) + "-\n\nBh1 v Rh8/Kd2, White to move:  Draw\n"),
            std::string::npos);
  EXPECT_NE(s.find(std::string(LONG_PROMPT) + "L\n\n   No moves played\n"), std::string::npos);
  // The log has the reports and the choice, none of the prompts or searches.
  EXPECT_EQ(t.log.find("Searching"), std::string::npos);
  EXPECT_EQ(t.log.find("Give"), std::string::npos);
  EXPECT_NE(t.log.find("\nMove chosen: 1\n\nBa8 v Rh8/Kd2, Black to move:  Draw\n"), std::string::npos);
  // The first move number after the report shows that the list of moves is logged too.
  const std::string head =
      "Written by Losing Chess three-piece database interrogation program, version 1.0\n"
      "\nBd2 v Kd5/Rd7, Black to move:  Draw\n\n    1 ";
  EXPECT_EQ(t.log.substr(0, head.size()), head);
}

TEST(Transcript, ImmediateCaptureShortPromptAndStarColumn) {
  TempDir dir;
  dir.write(input_filename[BISHOP], testing::file_text(BISHOP, bishop_fixture));
  const auto t = run_program({"Bd4 Ke5 Rd7 B", "5", "Bd4 Kh5 Rd7", "12x"}, dir.path());
  const std::string& s = t.screen;
  // After an immediate capture there is no list to choose from, so the short prompt returns and
  // the number is refused at its first character, 57 + 0.
  EXPECT_NE(s.find("Bd4 v Ke5/Rd7, Black to move:  Black loses by immediate capture\n" +
                   std::string(SHORT_PROMPT) + "5\n" + std::string(57, ' ') + "*\nNo moves listed\n"),
            std::string::npos) << s;
  // The draw has listed moves, hence the long prompt; x is character 2, so 59 + 2 spaces.
  EXPECT_NE(s.find(std::string(LONG_PROMPT) + "12x\n" + std::string(61, ' ') +
                   "*\nIllegal character in number\n"),
            std::string::npos);
  // End of input ends the run like "X".
  EXPECT_EQ(s.substr(s.size() - closing(dir.file("test.log")).size()), closing(dir.file("test.log")));
}

TEST(Transcript, FailedLoadForgetsTheSectionAndRestartsTheGame) {
  TempDir dir;
  // The replacement has the same length, so section 1 and the data after the header stay as they
  // were.
  std::string file = testing::file_text(ROOK, testing::all_draws);
  // Damage section 2 (RvN+K): its header.
  file.replace(file.find("[RvN+K]"), 7, "[RvN+N]");
  dir.write(input_filename[ROOK], file);
  // The first position loads section 1 and move 1 starts a game, so that the failed load of
  // section 2 has something to forget.
  const auto t = run_program({"Rh1 Kd5 Kd7", "1", "Rh1 Nd5 Kd7", "L", "P", "Rh1 Nd5 Kd7", "X"},
                             dir.path());
  const std::string& s = t.screen;
  // Three dots and no more: section 1 is already read, and the search goes on from there. The four
  // dots after the second request are what tell a restart from the top.
  const std::string corrupt = "\n   Searching database file TRIODEXR.TXT...\n   Database corrupt, actual section is RvN+N\n";
  EXPECT_NE(s.find(corrupt), std::string::npos) << s;
  // After the failure the short prompt returns; nothing is listed or shown.
  EXPECT_NE(s.find(corrupt + SHORT_PROMPT + "L\n\n   No moves played\n" + SHORT_PROMPT +
                   "P\n\nNo current position\n"),
            std::string::npos);
  // The next request searches from the top again: one dot for section 1.
  EXPECT_NE(s.find("P\n\nNo current position\n" + std::string(SHORT_PROMPT) + "Rh1 Nd5 Kd7\n" +
                   "\n   Searching database file TRIODEXR.TXT....\n"
                   "   Database corrupt, actual section is RvN+N\n"),
            std::string::npos);
}

// From a pipe, a character of several bytes (UTF-8) counts once: towards the
// limit of 20 characters, and as one column for the star.
TEST(Transcript, CharactersNotBytesFromAPipe) {
  TempDir dir;
  // Two bytes in UTF-8, so counting bytes instead of characters would shift the star and reach the
  // limit too early.
  const std::string e_acute = "\u00e9";
  std::string six;
  for (int i = 0; i < 6; ++i) six += e_acute;
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += e_acute;
  const auto t = run_program({"Bd2" + e_acute + " Kd5 Rd7 Q", "Bd2 Kd5 Rd7 W " + six,
                              twenty + "x", "X"},
                             dir.path());
  const std::string& s = t.screen;
  // Q is character 13 but byte 14.
  EXPECT_NE(s.find(std::string(SHORT_PROMPT) + "Bd2" + e_acute + " Kd5 Rd7 Q\n" +
                   std::string(57 + 13, ' ') + "*\nSide to move must be W or B\n"),
            std::string::npos)
      << s;
  // Twenty characters in 26 bytes are a line like any other.
  EXPECT_NE(s.find(std::string(SHORT_PROMPT) + "Bd2 Kd5 Rd7 W " + six +
                   "\n\nDatabase file TRIODEXB.TXT not available\n"),
            std::string::npos);
  // The x is the 21st character, at index 20, and the star marks it as the first one over the
  // limit.
  EXPECT_NE(s.find(std::string(SHORT_PROMPT) + twenty + "x\n" + std::string(57 + 20, ' ') +
                   "*\nToo many characters (limit 20)\n"),
            std::string::npos);
}

TEST(Transcript, DefaultLogNameWarns) {
  TempDir dir;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // The default log has a relative name, so the working directory decides where it is written.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  dir.write("TRIODEX.LOG", "old contents\n");
  StringSink screen;
  Output out(&screen, nullptr);
  ScriptLineReader reader({"X"}, out);
  {
    // The inner scope destroys the program object before the log is read back.
    Program program(out, reader);
    const char* argv[] = {"triodex"};
    program.main(1, argv);
  }
  // Read before changing back, since the name is relative to the temporary directory.
  const std::string log = testing::read_file("TRIODEX.LOG");
  ASSERT_EQ(chdir(here), 0);
  // Comparing the whole text shows that the old contents were replaced, not appended to.
  EXPECT_EQ(log, "Written by Losing Chess three-piece database interrogation program, version 1.0\n");
  const std::string& s = screen.text();
  // The comparison runs to the end of the screen, so nothing may follow the warning.
  EXPECT_EQ(s.substr(s.find("\nA copy of the screen output has been saved")),
            "\nA copy of the screen output has been saved in file TRIODEX.LOG\n"
            "WARNING: the next use of TRIODEX without a parameter will overwrite this file\n"
            "Rename it now if it contains anything important\n");
}

}  // namespace
}  // namespace triodex
