// Damaged databases at the level of whole runs: each damage ends its request
// with the reader's message, and the program goes on, the next good request
// working.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "board/address.h"
#include "database/datum.h"
#include "database/format.h"
#include "support/fixture.h"

namespace triodex {
namespace {

using testing::all_draws;
using testing::run_program;
using testing::section_text;
using testing::TempDir;

// Section 1 of the king's file (KvK+K), whole and good.
const std::string& good_first() {
  static const std::string text = section_text(KING, KING, KING, all_draws);
  return text;
}

// The good section with its parts swapped for others; an empty replacement
// keeps the part.
struct Parts {
  std::string header, data, sum;
};
Parts split(const std::string& section) {
  const size_t open = section.find('['), close = section.find(']');
  const size_t data_end = section.find('{'), sum_end = section.find('}');
  return {section.substr(open + 1, close - open - 1),
          section.substr(close + 1, data_end - close - 1),
          section.substr(data_end + 1, sum_end - data_end - 1)};
}
std::string join(const Parts& p) { return "[" + p.header + "]" + p.data + "{" + p.sum + "}\n"; }

std::uint64_t sum_of(const std::string& section) {
  std::uint64_t sum = 0;
  for (char c : split(section).sum)
    if (c >= '0' && c <= '9') sum = 10 * sum + static_cast<std::uint64_t>(c - '0');
  return sum;
}

std::string with_header(const std::string& header) {
  Parts p = split(good_first());
  p.header = header;
  return join(p);
}
std::string with_data_prefix(const std::string& prefix) {
  Parts p = split(good_first());
  p.data = prefix + p.data;
  return join(p);
}
std::string with_data_suffix(const std::string& suffix) {
  Parts p = split(good_first());
  p.data += suffix;
  return join(p);
}
std::string with_sum(const std::string& sum) {
  Parts p = split(good_first());
  p.sum = sum;
  return join(p);
}

// The section with one value short: the values written out anew.
std::string one_value_short() {
  std::vector<unsigned char> values(2 * representatives(true).size() - 1, DRAW);
  return encode_section(section_header(KING, KING, KING), values);
}

std::string garbage(size_t size, bool with_brackets) {
  std::mt19937 random(11);
  std::string text;
  while (text.size() < size) {
    const char c = static_cast<char>(random() & 0xFF);
    if (with_brackets || c != '[') text.push_back(c);
  }
  return text;
}

std::string first_sections(int count) {
  std::string text;
  for (int section = 1; section <= count; ++section) {
    const SectionMen men = section_men(section);
    text += section_text(KING, men.b1_man, men.b2_man, all_draws);
  }
  return text;
}

constexpr const char* KKK = "Kd1 Ke8 Kh5";
const std::string SEARCH = "\n   Searching database file TRIODEXK.TXT...";
const std::string READING = "\n   Reading data, 31444 values expected...";
const std::string READ_ALL = "\n   Values read:  31444\n";
const std::string INCOMPLETE = "\n   Database corrupt, section incomplete\n";

struct Damage {
  const char* name;
  std::string content;  // of TRIODEXK.TXT
  const char* request;
  std::string expected;  // the screen from the search on, up to the next prompt
};

std::vector<Damage> damages() {
  const std::string sum_too_long = std::to_string(sum_of(good_first()) + (std::uint64_t{1} << 32));
  const std::string sum_plus_one = std::to_string(sum_of(good_first()) + 1);
  return {
      {"empty_file", "", KKK, SEARCH + INCOMPLETE},
      {"binary_garbage", garbage(5000, false), KKK, SEARCH + INCOMPLETE},
      {"fourteen_sections", first_sections(14), "Kd1 Qe8 Qh5",
       SEARCH + std::string(14, '.') + INCOMPLETE},
      {"other_header", with_header("KvN+K"), KKK,
       SEARCH + "\n   Database corrupt, actual section is KvN+K\n"},
      {"lower_case_header", with_header("kvk+k"), KKK,
       SEARCH + "\n   Database corrupt, actual section is kvk+k\n"},
      {"long_header_cut_to_five", with_header("KvN+KK+Q"), KKK,
       SEARCH + "\n   Database corrupt, actual section is KvN+K\n"},
      {"unexpected_character", with_data_prefix("@"), KKK,
       SEARCH + READING + "\n   Database corrupt, unexpected character @ found\n"},
      {"bracket_in_data", with_data_suffix("["), KKK,
       SEARCH + READING + "\n   Database corrupt, unexpected character [ found\n"},
      {"byte_above_ascii_in_data", with_data_prefix("\xff"), KKK,
       SEARCH + READING + "\n   Database corrupt, unexpected character \xff found\n"},
      {"one_value_too_many", with_data_suffix("~"), KKK,
       SEARCH + READING + "\n   Database corrupt, too many data values\n"},
      {"data_far_too_large", with_data_suffix(std::string(1000000, 'a')), KKK,
       SEARCH + READING + "\n   Database corrupt, too many data values\n"},
      {"one_value_short", one_value_short(), KKK,
       SEARCH + READING + "\n   Values read:  31443\n   Database corrupt\n"},
      {"letter_in_sum", with_sum("12x4"), KKK,
       SEARCH + READING + READ_ALL + "   Database corrupt, character x in check sum\n"},
      {"wrong_sum", with_sum(sum_plus_one), KKK,
       SEARCH + READING + READ_ALL + "   Database corrupt, sum check not satisfied\n"},
      // Equal to the right sum modulo 2^32: wrapping would accept it.
      {"sum_beyond_32_bits", with_sum(sum_too_long), KKK,
       SEARCH + READING + READ_ALL + "   Database corrupt, sum check not satisfied\n"},
      {"sum_of_forty_digits", with_sum(std::string(40, '9')), KKK,
       SEARCH + READING + READ_ALL + "   Database corrupt, sum check not satisfied\n"},
      {"end_in_header", "[KvK+", KKK, SEARCH + INCOMPLETE},
      {"end_in_data", good_first().substr(0, good_first().size() / 2), KKK,
       SEARCH + READING + INCOMPLETE},
      {"end_in_sum", good_first().substr(0, good_first().size() - 3), KKK,
       SEARCH + READING + READ_ALL + INCOMPLETE},
  };
}

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamageTable : public ::testing::TestWithParam<Damage> {};

TEST_P(DamageTable, ReportsAndGoesOn) {
  const Damage& d = GetParam();
  TempDir dir;
  dir.write("TRIODEXK.TXT", d.content);
  dir.write("TRIODEXN.TXT", section_text(KNIGHT, KING, KING, all_draws));
  const auto t = run_program({d.request, "Nd1 Ke8 Kh5", "X"}, dir.path());
  const size_t search = t.screen.find(SEARCH);
  ASSERT_NE(search, std::string::npos) << t.screen;
  const size_t prompt = t.screen.find("\nGive ", search);
  ASSERT_NE(prompt, std::string::npos) << t.screen;
  EXPECT_EQ(t.screen.substr(search, prompt - search), d.expected);
  // Nothing of the damaged file became a position report.
  EXPECT_EQ(t.screen.find("Kd1 v", search), std::string::npos);
  // The next good request works, and the run ends normally.
  const size_t next = t.screen.find("Nd1 v Ke8/Kh5, White to move:", prompt);
  EXPECT_NE(next, std::string::npos) << t.screen.substr(prompt);
  EXPECT_NE(t.screen.find("A copy of the screen output has been saved in file"), std::string::npos);
  EXPECT_EQ(t.status, 0);
  // The reader's messages go to the screen only.
  EXPECT_EQ(t.log.find("corrupt"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Reader, DamageTable, ::testing::ValuesIn(damages()),
                         [](const auto& info) { return std::string(info.param.name); });

// Layouts that look odd but are sound: the section loads.
TEST(DamagedDatabase, SoundOddLayoutsLoad) {
  const Parts good = split(good_first());
  std::string spaced_sum;
  for (char c : good.sum) spaced_sum += std::string(1, c) + " \n";
  const std::vector<std::pair<const char*, std::string>> cases = {
      // Only the first five characters of a header are compared.
      {"long_header", with_header("KvK+K+extra")},
      {"header_across_lines", with_header(" K v\n\tK +\r\nK ")},
      {"sum_with_blanks", with_sum(spaced_sum)},
      {"text_between_sections", "junk } { ] here\n" + good_first()},
      {"control_bytes_in_data", with_data_prefix(std::string("\x01\x02\x7f", 2))},
  };
  for (const auto& [name, content] : cases) {
    TempDir dir;
    dir.write("TRIODEXK.TXT", content);
    const auto t = run_program({KKK, "X"}, dir.path());
    EXPECT_NE(t.screen.find(READING + READ_ALL + "\nKd1 v Ke8/Kh5, White to move:"),
              std::string::npos)
        << name << "\n"
        << t.screen;
  }
}

// A failed load leaves nothing held: the same request reads the file again,
// and a good later section of the same file loads after the failure.
TEST(DamagedDatabase, FailureIsNotHeldAndFileIsReadAgain) {
  TempDir dir;
  const SectionMen second = section_men(2);
  dir.write("TRIODEXK.TXT",
            with_sum("1") + section_text(KING, second.b1_man, second.b2_man, all_draws));
  const auto t = run_program({KKK, "Kd1 Ne8 Kh5", KKK, "X"}, dir.path());
  const std::string failed = "   Database corrupt, sum check not satisfied\n";
  const size_t first = t.screen.find(failed);
  ASSERT_NE(first, std::string::npos) << t.screen;
  EXPECT_NE(t.screen.find("Kd1 v Ne8/Kh5, White to move:", first), std::string::npos) << t.screen;
  EXPECT_NE(t.screen.find(failed, first + 1), std::string::npos) << t.screen;
}

// A directory where a database file should be is not a readable file: it is
// refused at start-up like a missing file.
TEST(DamagedDatabase, DirectoryInPlaceOfFile) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("TRIODEXK.TXT").c_str(), 0755), 0);
  dir.write("TRIODEXN.TXT", section_text(KNIGHT, KING, KING, all_draws));
  const auto t = run_program({KKK, "Nd1 Ke8 Kh5", "X"}, dir.path());
  EXPECT_NE(t.screen.find("   Unable to open database file TRIODEXK.TXT\n"
                          "   Database file TRIODEXN.TXT opened\n"),
            std::string::npos)
      << t.screen;
  EXPECT_NE(t.screen.find("\nDatabase file TRIODEXK.TXT not available\n"), std::string::npos)
      << t.screen;
  EXPECT_NE(t.screen.find("Nd1 v Ke8/Kh5, White to move:"), std::string::npos);
  EXPECT_EQ(t.screen.find("Searching database file TRIODEXK.TXT"), std::string::npos);
  EXPECT_EQ(t.status, 0);
}

}  // namespace
}  // namespace triodex
