// The written database read back through the program's reader, and the
// verifier against files damaged in chosen ways.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "database/datum.h"
#include "database/dtw_file.h"
#include "database/format.h"
#include "database/reader.h"
#include "database/section.h"
#include "generator/dtz.h"
#include "generator/file_set.h"
#include "generator/generator.h"
#include "generator/pawn_generator.h"
#include "support/fixture.h"

namespace triodex {
namespace {

using testing::TempDir;

// Writes complete generated databases into temporary directories, then reads them back or damages
// them and checks what the verifier says. Four lazily built results feed one another: the two-man
// tables, the three-man sections, the tables with pawns and their distance to zeroing. Each is a
// function-local static, solved on first use and shared by the later tests of the process, so
// tests copy a result before changing it. A damage test alters one value or one file, runs the
// verifier and looks for the expected message in the captured screen text.
const generator::TwoManTables& two_man() {
  static const generator::TwoManTables two = generator::solve_two_man();
  return two;
}

// Callers index this vector as type of White's man * SECTIONS + section, counted from 0, so the
// tests depend on the order in which solve_all returns the sections. The callback passed here
// ignores its section.
const std::vector<generator::SectionSolution>& solutions() {
  static const std::vector<generator::SectionSolution> all = generator::solve_all(
      two_man(), generator::default_threads(), [](const generator::SectionSolution&) {});
  return all;
}

// The tables with pawns, solved on the pawnless ones, for the pawn file.
const generator::DtwTables& pawns() {
  // The lambda runs once, when the static is first initialised. It checks with EXPECT_TRUE because
  // gtest's ASSERT macros return without a value and so cannot stand in a function that returns
  // one.
  static const generator::PawnRun run = [] {
    generator::PawnRun r;
    StringSink screen;
    Output out(&screen, nullptr);
    EXPECT_TRUE(generator::solve_pawn_sets(two_man(), solutions(), generator::default_threads(), r,
                                           out))
        << screen.text();
    return r;
  }();
  return run.tables;
}

// Their distance to zeroing, for the distance-to-zeroing file.
const generator::DtwTables& dtz() {
  // Solved from pawns(), which is solved first if no test has asked for it yet. Every set's
  // summary must carry an empty error, and a failure shows up in whichever test first calls this.
  static const generator::DtwTables tables = [] {
    generator::DtwTables t;
    for (const generator::DtzSummary& s :
         generator::solve_dtz_sets(pawns(), t, generator::default_threads()))
      EXPECT_EQ(s.error, "");
    return t;
  }();
  return tables;
}

// Compares what the reader puts in memory with the solver's own tables, so writer and reader are
// tested together. One SectionMemory serves every section, hence the comparison straight after
// each read, before the next section is read into it.
TEST(WrittenDatabase, EverySectionReadsBackWithItsCountAndValues) {
  TempDir dir;
  StringSink screen;
  Output out(&screen, nullptr);
  ASSERT_TRUE(generator::write_files(dir.path(), two_man(), solutions(), pawns(), dtz(), out))
      << screen.text();
  SectionMemory memory;
  ASSERT_TRUE(memory.allocate());
  for (int w = 0; w < MAN_TYPES; ++w) {
    std::FILE* file = std::fopen(dir.file(input_filename[w]).c_str(), "r");
    ASSERT_NE(file, nullptr);
    // Starts at 0 for each file and is then handed to every read of that file, as is the open
    // handle, so the sections must be read in ascending order.
    int brackets = 0;
    for (int section = 1; section <= SECTIONS; ++section) {
      const SectionMen men = section_men(section);
      StringSink text;
      Output quiet(&text, nullptr);
      ASSERT_EQ(read_section(file, brackets, memory, w, men.b1_man, men.b2_man, quiet), 1)
          << section_header(w, men.b1_man, men.b2_man) << text.text();
      // The count is padded to five places, as in the reader's report. The text takes 23
      // characters with a five-digit count such as 31444, which fits the buffer with its
      // terminator.
      char line[40];
      std::snprintf(line, sizeof line, "   Values read:  %5ld\n",
                    values_expected(men.b1_man, men.b2_man));
      EXPECT_NE(text.text().find(line), std::string::npos) << text.text();
      // The tables as the reader filled them, both orders of one type
      // included, are the solver's tables.
      const auto& sol = solutions()[w * SECTIONS + section - 1];
      const auto& reps = representatives(men.b1_man == men.b2_man);
      for (const auto& r : reps) {
        ASSERT_EQ(memory.wtm_block()[r.place], sol.wtm[r.place]);
        ASSERT_EQ(memory.btm_block()[r.place], sol.btm[r.place]);
        ASSERT_EQ(memory.wtm_block()[r.exchanged_place], sol.wtm[r.exchanged_place]);
        // Two zeros would pass the equality checks above, so a zero for White to move is refused
        // separately.
        ASSERT_NE(sol.wtm[r.place], 0);
      }
    }
    std::fclose(file);
  }
}

// A representative of section `k` whose datum for one side satisfies `pick`.
const Representative* find(int k, bool wtm, bool (*pick)(unsigned char)) {
  // Searches the undamaged solutions, with k counted from 0. The place found also fits a copy of
  // them, because a damage changes values and not the layout.
  const auto& sol = solutions()[k];
  for (const auto& r : representatives(sol.b1_man == sol.b2_man))
    if (pick((wtm ? sol.wtm : sol.btm)[r.place])) return &r;
  // No datum of the wanted kind exists in this section; the caller asserts against null before
  // using the result.
  return nullptr;
}

// The unchanged database must give 0 first, so that the 1 expected for each damage can be put down
// to the single changed datum.
TEST(Verifier, AcceptsTheGeneratedDatabaseAndRejectsEachDamage) {
  // One change to one datum: pick chooses the first representative whose value qualifies, change
  // maps the old value to the wrong one. The section number runs through all files, so 16 is the
  // second section of the second file (16 = 1 * 15 + 1).
  struct Damage {
    const char* what;
    int section;  // 0..74
    bool wtm;
    bool (*pick)(unsigned char);
    unsigned char (*change)(unsigned char);
  };
  // The letters carry the length in moves, lower case for wins and upper case for losses: 'c' + 1
  // gives 'd', a longer win, and 'E' - 1 gives 'D', a shorter loss.
  const Damage damages[] = {
      {"a win one move longer", 5, true, [](unsigned char d) { return d == 'c'; },
       [](unsigned char d) { return static_cast<unsigned char>(d + 1); }},
      {"a loss one move shorter", 5, true, [](unsigned char d) { return d == 'E'; },
       [](unsigned char d) { return static_cast<unsigned char>(d - 1); }},
      {"a draw made a win", 16, false, [](unsigned char d) { return d == DRAW; },
       [](unsigned char) { return static_cast<unsigned char>('b'); }},
      {"a capture win made a capture draw", 30, true,
       [](unsigned char d) { return d == WIN_BY_CAPTURE; },
       [](unsigned char) { return DRAW_BY_CAPTURE; }},
      {"a Black capture made a quiet loss", 74, false,
       [](unsigned char d) { return d == LOSS_BY_CAPTURE; },
       [](unsigned char) { return static_cast<unsigned char>('B'); }},
  };
  {
    TempDir dir;
    StringSink screen;
    Output out(&screen, nullptr);
    ASSERT_TRUE(generator::write_files(dir.path(), two_man(), solutions(), pawns(), dtz(), out));
    EXPECT_EQ(generator::verify_database(dir.path(), out), 0) << screen.text();
  }
  for (const Damage& d : damages) {
    // A copy, since solutions() is shared with the other tests.
    auto damaged = solutions();
    auto& sol = damaged[d.section];
    const Representative* r = find(d.section, d.wtm, d.pick);
    ASSERT_NE(r, nullptr) << d.what;
    auto& table = d.wtm ? sol.wtm : sol.btm;
    // Only the text file's datum changes; the depth-to-win tables in sol.dtw keep the solved
    // values.
    table[r->place] = d.change(table[r->place]);
    TempDir dir;
    StringSink screen;
    Output out(&screen, nullptr);
    ASSERT_TRUE(generator::write_files(dir.path(), two_man(), damaged, pawns(), dtz(), out));
    EXPECT_EQ(generator::verify_database(dir.path(), out), 1) << d.what;
    const std::string header = section_header(sol.w_man, sol.b1_man, sol.b2_man);
    EXPECT_NE(screen.text().find("BAD section " + header), std::string::npos)
        << d.what << "\n" << screen.text();
  }
}

// The text of `path` with `from` (its first occurrence after `after`)
// replaced by `to`.
void edit(const std::string& path, const std::string& after, const std::string& from,
          const std::string& to) {
  std::string text = testing::read_file(path);
  // An empty `after` is found at 0, so the search covers the whole file. If `after` is missing,
  // the inner search gives npos, the outer one then finds nothing, and the assertion below reports
  // it.
  const size_t at = text.find(from, text.find(after));
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // A fatal assertion here leaves only this function; the calling test goes on with the file as it
  // is.
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

TEST(Verifier, ASectionThatDoesNotReadIsReportedWithTheReadersMessage) {
  // `said` is matched as a substring that runs to the end of the line, so the reader's message
  // must appear in full after the section and file names.
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> damage;
    const char* said;
  };
  // The lambdas below capture this string by reference, so it has to outlive them.
  const std::string q = input_filename[QUEEN];
  const Case cases[] = {
      {"the queen's file cut in its twelfth section",
       [&](const TempDir& dir) {
         // The cut falls 500 bytes past the start of the header, which leaves the header readable
         // and the section begun but unfinished.
         const std::string text = testing::read_file(dir.file(q));
         ASSERT_EQ(truncate(dir.file(q).c_str(),
                            static_cast<off_t>(text.find("[QvB+N]") + 500)), 0);
       },
       "BAD section QvB+N of TRIODEXQ.TXT does not read: Database corrupt, section "
       "incomplete\n"},
      {"a character that is no datum",
       [&](const TempDir& dir) { edit(dir.file(q), "[QvR+K]", "a", "^"); },
       "BAD section QvR+K of TRIODEXQ.TXT does not read: Database corrupt, unexpected "
       "character ^ found\n"},
      {"a check sum one more",
       [&](const TempDir& dir) { edit(dir.file(q), "[QvK+K]", "}", "1}"); },
       "BAD section QvK+K of TRIODEXQ.TXT does not read: Database corrupt, sum check not "
       "satisfied\n"},
      {"a header of another section",
       [&](const TempDir& dir) { edit(dir.file(q), "", "[QvN+K]", "[QvN+N]"); },
       "BAD section QvN+K of TRIODEXQ.TXT does not read: Database corrupt, actual section is "
       "QvN+N\n"},
      {"the last value of a section dropped",
       [&](const TempDir& dir) { edit(dir.file(q), "[QvQ+Q]", "A\n{", "\n{"); },
       "BAD section QvQ+Q of TRIODEXQ.TXT does not read: Database corrupt: 31443 values read, "
       "31444 expected\n"},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case keeps one damage from hiding the next.
    TempDir dir;
    StringSink screen;
    Output out(&screen, nullptr);
    ASSERT_TRUE(generator::write_files(dir.path(), two_man(), solutions(), pawns(), dtz(), out));
    c.damage(dir);
    // Drops the writer's output, so the message sought below can come only from the verifier.
    screen.clear();
    EXPECT_EQ(generator::verify_database(dir.path(), out), 1) << c.what;
    EXPECT_NE(screen.text().find(c.said), std::string::npos) << c.what << "\n" << screen.text();
  }
}

TEST(Verifier, RefusesAMixedSetAndAFileThatIsNoRegularFile) {
  TempDir dir;
  StringSink screen;
  Output out(&screen, nullptr);
  ASSERT_TRUE(generator::write_files(dir.path(), two_man(), solutions(), pawns(), dtz(), out));
  // An empty file under the journal's name is enough: its presence alone must make the verifier
  // refuse the set.
  dir.write(generator::FILE_SET_JOURNAL, "");
  screen.clear();
  EXPECT_EQ(generator::verify_database(dir.path(), out), 1);
  EXPECT_NE(screen.text().find("may be a mixed set, left so by an interrupted run"),
            std::string::npos)
      << screen.text();

  // A link to an endless device would keep the reader reading for ever.
  std::filesystem::remove(dir.file(generator::FILE_SET_JOURNAL));
  // The journal is gone by now, so the next refusal has a different cause. The regular file must
  // go too, because create_symlink fails on a path that exists.
  std::filesystem::remove(dir.file(input_filename[ROOK]));
  std::filesystem::create_symlink("/dev/zero", dir.file(input_filename[ROOK]));
  screen.clear();
  EXPECT_EQ(generator::verify_database(dir.path(), out), 1);
  EXPECT_NE(screen.text().find("database file TRIODEXR.TXT in " + dir.path() +
                               " is not a regular file"),
            std::string::npos)
      << screen.text();
}

// The obstacle sits at the queen's file, the last of the text files, so a writer that replaced
// files one by one without checking first would already have overwritten the others. The all-draws
// texts differ from the solved ones and would reveal it.
TEST(Writer, ADirectoryInTheWayOfTheLastFileLeavesTheEarlierDatabaseWhole) {
  TempDir dir;
  for (int w = 0; w < QUEEN; ++w)
    dir.write(input_filename[w], testing::file_text(w, testing::all_draws));
  // The inner directory makes the obstacle non-empty, so a plain remove could not clear it away.
  std::filesystem::create_directories(dir.file(input_filename[QUEEN]) + "/inside");
  StringSink screen;
  Output out(&screen, nullptr);
  EXPECT_FALSE(generator::write_files(dir.path(), two_man(), solutions(), pawns(), dtz(), out));
  for (int w = 0; w < QUEEN; ++w)
    EXPECT_EQ(testing::read_file(dir.file(input_filename[w])),
              testing::file_text(w, testing::all_draws))
        << input_filename[w];
  // Four text files and the obstructing directory make MAN_TYPES entries. The iterator does not
  // descend, so "inside" is not counted, while a leftover temporary or a newly written file would
  // be.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, static_cast<size_t>(MAN_TYPES)) << "temporaries left";
  EXPECT_NE(screen.text().find("TRIODEXQ.TXT is a directory, not a file: it is in the way"),
            std::string::npos)
      << screen.text();
  EXPECT_NE(screen.text().find("nothing replaced: the files in " + dir.path() +
                               " are as they were"),
            std::string::npos)
        << screen.text();
}

// The depth-to-win file as written, read back through its reader: the
// solver's values in every place, the two-man tables included.
TEST(WrittenDatabase, DepthToWinReadsBackAsSolved) {
  TempDir dir;
  StringSink screen;
  Output out(&screen, nullptr);
  ASSERT_TRUE(generator::write_files(dir.path(), two_man(), solutions(), pawns(), dtz(), out))
      << screen.text();
  EXPECT_NE(screen.text().find("   TRIODEXW.DTW: 4125332 bytes\n"), std::string::npos);
  DtwFile file;
  std::string error;
  ASSERT_TRUE(file.open(dir.file(dtw_filename), error)) << error;
  long two_man_wrong = 0;
  // Adds 1 for each differing value and asserts once on the total, instead of reporting every
  // position separately.
  for_each_two_man([&](int w_man, int b_man, bool wtm, int w, int b) {
    two_man_wrong += file.two_man(w_man, b_man, wtm, w, b) != two_man().dtw(w_man, b_man, wtm, w, b);
  });
  EXPECT_EQ(two_man_wrong, 0);
  for (const auto& sol : solutions()) {
    std::vector<std::int8_t> wtm, btm;
    ASSERT_TRUE(file.read_section(sol.w_man, sol.b1_man, sol.b2_man, wtm, btm, error)) << error;
    // Whole vectors are compared, not just the representatives, so places that stand for no
    // position must agree as well.
    ASSERT_EQ(wtm, sol.dtw.wtm) << section_header(sol.w_man, sol.b1_man, sol.b2_man);
    ASSERT_EQ(btm, sol.dtw.btm) << section_header(sol.w_man, sol.b1_man, sol.b2_man);
  }
}

// The verifier against depth-to-win files damaged with sound check sums: each
// bad value is named with its file, section and position.
TEST(Verifier, RejectsEachDamageOfTheDepthToWin) {
  // Like the damage record for the text files, but the values are signed plies. Section 40 = 2 *
  // 15 + 10 is the eleventh of the bishop's file, BvQ+K, as its message says.
  struct Damage {
    const char* what;
    int section;  // 0..74
    bool wtm;
    bool (*pick)(int);
    int (*change)(int);
    const char* message;
  };
  // Adding or taking two plies keeps the parity: 11 would become 13, and -1 becomes -3.
  // DTW_NO_MOVE is excluded by name so that this marker is not picked as an ordinary loss.
  const Damage damages[] = {
      {"a win two plies longer", 5, false, [](int v) { return v > 10; },
       [](int v) { return v + 2; }, "BAD TRIODEXW.DTW section KvB+B, K"},
      {"a loss made a draw", 40, false, [](int v) { return v < -3 && v != DTW_NO_MOVE; },
       [](int) { return 0; }, "BAD TRIODEXW.DTW section BvQ+K, B"},
      {"a capture's loss made longer", 74, false, [](int v) { return v == -1; },
       [](int) { return -3; }, "BAD TRIODEXW.DTW section QvQ+Q, Q"},
  };
  for (const Damage& d : damages) {
    auto damaged = solutions();
    auto& sol = damaged[d.section];
    auto& table = d.wtm ? sol.dtw.wtm : sol.dtw.btm;
    // find() reads the letter tables, so the depth-to-win values need their own search. It stops
    // at the first match, before anything in the copy has changed.
    const Representative* found = nullptr;
    for (const auto& r : representatives(sol.b1_man == sol.b2_man))
      if (d.pick(table[r.place])) {
        found = &r;
        break;
      }
    ASSERT_NE(found, nullptr) << d.what;
    table[found->place] = static_cast<std::int8_t>(d.change(table[found->place]));
    TempDir dir;
    StringSink screen;
    Output out(&screen, nullptr);
    ASSERT_TRUE(generator::write_files(dir.path(), two_man(), damaged, pawns(), dtz(), out));
    EXPECT_EQ(generator::verify_database(dir.path(), out), 1) << d.what;
    EXPECT_NE(screen.text().find(d.message), std::string::npos) << d.what << "\n" << screen.text();
  }
  // A two-man value, one ply shorter than the published -35.
  generator::TwoManTables two = two_man();
  // Squares count from a1 = 0 along the ranks, so 19 = 2 * 8 + 3 is d3. The sections were solved
  // from the unchanged tables and stay correct; only the two-man part of the file is wrong.
  two.dtw(ROOK, KING, false, 1, 19) = -33;  // rook b1, king d3, Black to move
  TempDir dir;
  StringSink screen;
  Output out(&screen, nullptr);
  ASSERT_TRUE(generator::write_files(dir.path(), two, solutions(), pawns(), dtz(), out));
  EXPECT_EQ(generator::verify_database(dir.path(), out), 1);
  EXPECT_NE(screen.text().find("BAD TRIODEXW.DTW two-man tables, R"), std::string::npos)
      << screen.text();

  // A slot of the two men on one square, which stands for no position and
  // holds 0, changed (and the tables' check sum with it, as a writer of a
  // wrong file would): the writer never fills these slots, so the file's
  // bytes are changed.
  TempDir slot_dir;
  ASSERT_TRUE(generator::write_files(slot_dir.path(), two_man(), solutions(), pawns(), dtz(), out));
  std::string bytes = testing::read_file(slot_dir.file(dtw_filename));
  // Each pair of men has two boards of 64 * 64 = 4096 bytes, one per side to move, and the + 1
  // selects Black. Within a board the index is White's square * 64 + Black's; b2 is 9, hence 9 *
  // 64 + 9 = 585.
  const std::size_t tables = 1232, slot = tables + ((ROOK * 5 + KING) * 2 + 1) * 4096 + 9 * 64 + 9;
  // The fixed offsets hold only for this layout, so the size and the expected 0 in the slot are
  // checked before the byte is overwritten.
  ASSERT_EQ(bytes.size(), 4125332u);
  ASSERT_EQ(bytes[slot], 0);
  bytes[slot] = 5;  // rook and king on b2, Black to move
  std::uint64_t sum =
      fnv1a64(reinterpret_cast<const std::int8_t*>(bytes.data() + tables), DTW_TWO_MAN_SIZE);
  // Stores the new sum in bytes 24 to 31, lowest byte first. Without it the file would be wrong in
  // its check sum too, and the test would not reach the slot check on its own.
  for (int b = 0; b < 8; ++b, sum >>= 8) bytes[24 + b] = static_cast<char>(sum & 0xFF);
  slot_dir.write(dtw_filename, bytes);
  screen.clear();
  EXPECT_EQ(generator::verify_database(slot_dir.path(), out), 1);
  EXPECT_NE(screen.text().find("BAD TRIODEXW.DTW two-man tables, Rb2 v Kb2, Black to move, "
                               "two men on one square: stored 5, expected 0"),
            std::string::npos)
      << screen.text();
}

// Two calls on the same solutions must give identical text. The first '[' must open the first
// section header, and exactly 15 may occur, one for each section, so none can stand in the
// preamble or among the values.
TEST(Writer, OutputIsTheSameOnEveryRunAndHasNoBracketBeforeTheSections) {
  const std::string first = generator::file_text(BISHOP, solutions());
  EXPECT_EQ(first, generator::file_text(BISHOP, solutions()));
  const size_t open = first.find('[');
  ASSERT_NE(open, std::string::npos);
  EXPECT_EQ(first.substr(open, 7), "[BvK+K]");
  size_t sections = 0;
  for (char c : first) sections += c == '[';
  EXPECT_EQ(sections, 15u);
}

TEST(Writer, AnUnusableDirectoryWritesNothing) {
  StringSink screen;
  Output out(&screen, nullptr);
  EXPECT_FALSE(generator::write_files("/nonexistent-directory-for-triodex", two_man(), solutions(),
                                       pawns(), dtz(), out));
  EXPECT_NE(screen.text().find("cannot open the directory /nonexistent-directory-for-triodex"),
            std::string::npos)
      << screen.text();
}

}  // namespace
}  // namespace triodex
