// The written database read back through the program's reader, and the
// verifier against files damaged in chosen ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "database/datum.h"
#include "database/format.h"
#include "database/reader.h"
#include "database/section.h"
#include "generator/generator.h"
#include "support/fixture.h"

namespace triodex {
namespace {

using testing::TempDir;

const generator::TwoManTables& two_man() {
  static const generator::TwoManTables two = generator::solve_two_man();
  return two;
}

const std::vector<generator::SectionSolution>& solutions() {
  static const std::vector<generator::SectionSolution> all = generator::solve_all(
      two_man(), generator::default_threads(), [](const generator::SectionSolution&) {});
  return all;
}

TEST(WrittenDatabase, EverySectionReadsBackWithItsCountAndValues) {
  TempDir dir;
  StringSink screen;
  Output out(&screen, nullptr);
  ASSERT_TRUE(generator::write_files(dir.path(), two_man(), solutions(), out)) << screen.text();
  SectionMemory memory;
  ASSERT_TRUE(memory.allocate());
  for (int w = 0; w < MAN_TYPES; ++w) {
    std::FILE* file = std::fopen(dir.file(input_filename[w]).c_str(), "r");
    ASSERT_NE(file, nullptr);
    int brackets = 0;
    for (int section = 1; section <= SECTIONS; ++section) {
      const SectionMen men = section_men(section);
      StringSink text;
      Output quiet(&text, nullptr);
      ASSERT_EQ(read_section(file, brackets, memory, w, men.b1_man, men.b2_man, quiet), 1)
          << section_header(w, men.b1_man, men.b2_man) << text.text();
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
        ASSERT_NE(sol.wtm[r.place], 0);
      }
    }
    std::fclose(file);
  }
}

// A representative of section `k` whose datum for one side satisfies `pick`.
const Representative* find(int k, bool wtm, bool (*pick)(unsigned char)) {
  const auto& sol = solutions()[k];
  for (const auto& r : representatives(sol.b1_man == sol.b2_man))
    if (pick((wtm ? sol.wtm : sol.btm)[r.place])) return &r;
  return nullptr;
}

TEST(Verifier, AcceptsTheGeneratedDatabaseAndRejectsEachDamage) {
  struct Damage {
    const char* what;
    int section;  // 0..74
    bool wtm;
    bool (*pick)(unsigned char);
    unsigned char (*change)(unsigned char);
  };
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
    ASSERT_TRUE(generator::write_files(dir.path(), two_man(), solutions(), out));
    EXPECT_EQ(generator::verify_database(dir.path(), out), 0) << screen.text();
  }
  for (const Damage& d : damages) {
    auto damaged = solutions();
    auto& sol = damaged[d.section];
    const Representative* r = find(d.section, d.wtm, d.pick);
    ASSERT_NE(r, nullptr) << d.what;
    auto& table = d.wtm ? sol.wtm : sol.btm;
    table[r->place] = d.change(table[r->place]);
    TempDir dir;
    StringSink screen;
    Output out(&screen, nullptr);
    ASSERT_TRUE(generator::write_files(dir.path(), two_man(), damaged, out));
    EXPECT_EQ(generator::verify_database(dir.path(), out), 1) << d.what;
    const std::string header = section_header(sol.w_man, sol.b1_man, sol.b2_man);
    EXPECT_NE(screen.text().find("BAD section " + header), std::string::npos)
        << d.what << "\n" << screen.text();
  }
}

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
                                       out));
  EXPECT_NE(screen.text().find("cannot create a file in"), std::string::npos) << screen.text();
}

}  // namespace
}  // namespace triodex
