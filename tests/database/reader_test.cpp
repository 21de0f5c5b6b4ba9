#include <gtest/gtest.h>

#include <string>

#include "database/datum.h"
#include "database/format.h"
#include "database/reader.h"
#include "support/fixture.h"

namespace triodex {
namespace {

using testing::TempDir;

// Section text around hand-written data, with its check sum computed unless
// one is given.
unsigned long data_sum(const std::string& data) {
  unsigned long check = 0;
  for (unsigned char c : data)
    if (c > 32) check += c;
  return check;
}

std::string make_section(const std::string& header, const std::string& data,
                         const std::string& sum = "") {
  return "[" + header + "]" + data + "{" + (sum.empty() ? std::to_string(data_sum(data)) : sum) +
         "}";
}

// `n` draws in as few characters as the counts allow.
std::string draws(long n) {
  std::string text;
  for (; n >= 21; n -= 21) text += "3~";
  if (n >= 3) text += std::string(1, static_cast<char>('!' + n - 3)) + "~";
  else text += std::string(static_cast<size_t>(n), '~');
  return text;
}

// A file of the rook whose section 1 (RvK+K) holds `text`.
struct Reader {
  TempDir dir;
  StringSink screen;
  Output out{&screen, nullptr};
  DatabaseFiles files;
  SectionMemory memory;

  explicit Reader(const std::string& rook_file) {
    dir.write(input_filename[ROOK], rook_file);
    files.directory = dir.path();
    files.open_all(out);
    memory.allocate();
    screen.clear();
  }
  int read(int w, int b1, int b2) {
    const int ok = read_database(files, memory, w, b1, b2, out);
    if (ok) memory.last_w_man = w, memory.last_b1_man = b1, memory.last_b2_man = b2;
    else memory.last_w_man = -1, files.rewind(w);
    return ok;
  }
  // The first values of White to move, in file order.
  std::string first_values(bool same, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += static_cast<char>(memory.wtm_block()[representatives(same)[i].place]);
    return text;
  }
};

TEST(ReadDatabase, CountsAndRuns) {
  struct Case {
    const char* data;
    const char* first;
    long values;
  } cases[] = {
      {"5", "AAA", 3},    // a run of three A
      {"%5", "AAA", 3},   // the run ignores the pending count 7
      {"%b", "bbbbbbb", 7},
      {":", "aa", 2},
      {"?", "aaaaaaa", 7},
      {"!%c", "ccccccc", 7},  // a later count replaces an earlier one
      {"3Z", "ZZZZZZZZZZZZZZZZZZZZZ", 21},
      {"\\|~", "\\|~", 3},
  };
  for (const auto& c : cases) {
    const std::string data = std::string(c.data) + draws(31444 - c.values);
    Reader r(make_section("RvK+K", data));
    ASSERT_EQ(r.read(ROOK, KING, KING), 1) << c.data << r.screen.text();
    EXPECT_EQ(r.first_values(true, static_cast<int>(std::string(c.first).size()) + 1),
              std::string(c.first) + "~")
        << c.data;
  }
}

TEST(ReadDatabase, SuccessfulLoadMessagesAndMemory) {
  Reader r(testing::file_text(ROOK, testing::all_draws));
  ASSERT_EQ(r.read(ROOK, QUEEN, ROOK), 1);
  EXPECT_EQ(r.screen.text(),
            "\n   Searching database file TRIODEXR.TXT................\n"
            "   Reading data, 62664 values expected...\n"
            "   Values read:  62664\n");
  // Held: nothing is read or printed again.
  r.screen.clear();
  EXPECT_EQ(r.read(ROOK, QUEEN, ROOK), 1);
  EXPECT_EQ(r.screen.text(), "");
  // Back to section 3: rewind, two dots. Then on to 14: ten dots.
  r.screen.clear();
  ASSERT_EQ(r.read(ROOK, KNIGHT, KNIGHT), 1);
  auto search_line = [&] { return r.screen.text().substr(0, r.screen.text().find('\n', 1) + 1); };
  EXPECT_EQ(search_line(), "\n   Searching database file TRIODEXR.TXT.....\n");
  r.screen.clear();
  ASSERT_EQ(r.read(ROOK, QUEEN, ROOK), 1);
  EXPECT_EQ(search_line(), "\n   Searching database file TRIODEXR.TXT.............\n");
}

// A load leaves its file just behind the section read. Coming back to that
// same section after a load from another file must rewind: the file already
// stands past the section's opening.
TEST(ReadDatabase, SameSectionAgainAfterAnotherFileRewinds) {
  TempDir dir;
  dir.write(input_filename[KING], testing::file_text(KING, testing::all_draws));
  dir.write(input_filename[KNIGHT], testing::file_text(KNIGHT, testing::all_draws));
  struct Men {
    int b1, b2;
  };
  // The first section, one in between, the last.
  for (const Men m : {Men{KING, KING}, Men{ROOK, BISHOP}, Men{QUEEN, QUEEN}}) {
    StringSink screen;
    Output out(&screen, nullptr);
    DatabaseFiles files;
    files.directory = dir.path();
    files.open_all(out);
    SectionMemory memory;
    memory.allocate();
    for (const int w : {KING, KNIGHT, KING}) {
      SCOPED_TRACE(section_header(w, m.b1, m.b2));
      screen.clear();
      ASSERT_EQ(read_database(files, memory, w, m.b1, m.b2, out), 1) << screen.text();
      memory.last_w_man = w, memory.last_b1_man = m.b1, memory.last_b2_man = m.b2;
      // Searched from the top: one dot for every section before it.
      const long values = values_expected(m.b1, m.b2);
      EXPECT_EQ(screen.text(),
                "\n   Searching database file " + std::string(input_filename[w]) + "..." +
                    std::string(static_cast<size_t>(section_map[m.b1][m.b2] - 1), '.') +
                    "\n   Reading data, " + std::to_string(values) +
                    " values expected...\n   Values read:  " + std::to_string(values) + "\n");
    }
  }
}

TEST(ReadDatabase, OneTypeWritesEveryValueTwice) {
  // Distinct values, so that each place shows where it came from.
  auto datum = [](int wtm, const Representative& r) {
    return static_cast<unsigned char>(wtm ? 'a' + (r.w_col + r.b2_row) % 26 : 'B' + r.w_row);
  };
  // Sections 1 and 2 need only their openings for the search to pass them.
  Reader r("[1] [2] " + testing::section_text(ROOK, KNIGHT, KNIGHT, datum));
  ASSERT_EQ(r.read(ROOK, KNIGHT, KNIGHT), 1) << r.screen.text();
  for (const auto& rep : representatives(true)) {
    ASSERT_EQ(r.memory.wtm_block()[rep.exchanged_place], datum(1, rep));
    ASSERT_EQ(r.memory.btm_block()[rep.exchanged_place], datum(0, rep));
  }
}

TEST(ReadDatabase, FailuresAndTheirMessages) {
  const std::string good = draws(31444);
  struct Case {
    const char* name;
    std::string file;
    const char* message;
  } cases[] = {
      {"header", make_section("RvK+N", good), "\n   Database corrupt, actual section is RvK+N\n"},
      {"header cut to five", make_section("RvN+Kxyz", good),
       "\n   Database corrupt, actual section is RvN+K\n"},
      {"lower case", make_section("rvk+k", good), "\n   Database corrupt, actual section is rvk+k\n"},
      {"character", make_section("RvK+K", "~[~"), "\n   Database corrupt, unexpected character [ found\n"},
      {"too many", make_section("RvK+K", good + "~"), "\n   Database corrupt, too many data values\n"},
      {"too few", make_section("RvK+K", draws(31443)), "\n   Values read:  31443\n   Database corrupt\n"},
      {"sum character", make_section("RvK+K", good, "12x"), "   Values read:  31444\n   Database corrupt, character x in check sum\n"},
      {"sum", make_section("RvK+K", good, "1"), "   Values read:  31444\n   Database corrupt, sum check not satisfied\n"},
      // The true sum plus 2^32 must not be taken for the sum.
      {"sum overflow", make_section("RvK+K", good, std::to_string(data_sum(good) + 4294967296UL)),
       "   Database corrupt, sum check not satisfied\n"},
      {"incomplete", "[RvK+K]" + good, "\n   Database corrupt, section incomplete\n"},
      {"no section", "nothing here", "\n   Database corrupt, section incomplete\n"},
  };
  for (const auto& c : cases) {
    Reader r(c.file);
    EXPECT_EQ(r.read(ROOK, KING, KING), 0) << c.name;
    const std::string& screen = r.screen.text();
    ASSERT_GE(screen.size(), std::string(c.message).size()) << c.name;
    EXPECT_EQ(screen.substr(screen.size() - std::string(c.message).size()), c.message)
        << c.name << ": " << screen;
  }
}

TEST(ReadDatabase, SumWithBlanksAndHeaderAcrossLines) {
  std::string section = make_section("RvK+K", draws(31444));
  const size_t open = section.find('{');
  std::string sum = section.substr(open + 1, section.size() - open - 2);
  sum.insert(1, " \n ");
  section = "junk before\n[Rv\nK+K]" + section.substr(7, open - 7) + "{" + sum + "}";
  Reader r(section);
  EXPECT_EQ(r.read(ROOK, KING, KING), 1) << r.screen.text();
  // Only the first five characters of a header count.
  Reader r2(make_section("RvK+Kxyz", draws(31444)));
  EXPECT_EQ(r2.read(ROOK, KING, KING), 1) << r2.screen.text();
}

TEST(ReadDatabase, UnavailableFileIsNeverRead) {
  TempDir dir;
  StringSink screen;
  Output out(&screen, nullptr);
  DatabaseFiles files;
  files.directory = dir.path();
  files.open_all(out);
  EXPECT_EQ(screen.text().find("   Unable to open database file TRIODEXQ.TXT\n") != std::string::npos, true);
  SectionMemory memory;
  memory.allocate();
  for (int i = 0; i < 2; ++i) {
    screen.clear();
    EXPECT_EQ(read_database(files, memory, QUEEN, KING, KING, out), 0);
    EXPECT_EQ(screen.text(), "\nDatabase file TRIODEXQ.TXT not available\n");
  }
}

}  // namespace
}  // namespace triodex
