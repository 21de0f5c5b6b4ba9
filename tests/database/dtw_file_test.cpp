// TRIODEXW.DTW: values written come back in their places, from several
// threads at once; a damaged file is refused with a message naming the file
// and, where one is at fault, the section.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "board/address.h"
#include "database/dtw_file.h"
#include "database/format.h"
#include "support/fixture.h"

namespace triodex {
namespace {

using testing::TempDir;

// Values of every byte, -128 included, different in every table.
std::int8_t pattern(int k, bool wtm, int i) {
  return static_cast<std::int8_t>((i * 7 + k * 13 + (wtm ? 5 : 0)) % 256 - 128);
}

struct Source {
  std::vector<std::int8_t> tables[DTW_SECTIONS][2];  // [k][wtm]: by place
  DtwSource source;
  Source() {
    for (int k = 0; k < DTW_SECTIONS; ++k)
      for (const bool wtm : {false, true}) {
        auto& t = tables[k][wtm];
        t.assign(SLICES * SLICE_SIZE, 0);
        // Only the representatives' places are written; others must not be read.
        for (int place = 0; place < SLICES * SLICE_SIZE; ++place) t[place] = pattern(k, wtm, place);
      }
    source.two_man = [](int w_man, int b_man, bool wtm, int w_sq, int b_sq) {
      return static_cast<int>(pattern(w_man * MAN_TYPES + b_man, wtm, w_sq * 64 + b_sq));
    };
    source.section = [this](int k, bool wtm) { return tables[k][wtm].data(); };
  }
};

const Source& source() {
  static const Source s;
  return s;
}
const std::string& good_bytes() {
  static const std::string bytes = encode_dtw_file(source().source);
  return bytes;
}

// What read_section must give for section k: the written values at the
// representatives' places (and, for one type, at the exchanged places), 0
// elsewhere.
std::vector<std::int8_t> expected_table(int k, bool wtm) {
  const SectionMen men = section_men(k % SECTIONS + 1);
  const bool same_type = men.b1_man == men.b2_man;
  std::vector<std::int8_t> t(SLICES * SLICE_SIZE, 0);
  for (const Representative& r : representatives(same_type)) {
    t[r.place] = source().tables[k][wtm][r.place];
    if (same_type) t[r.exchanged_place] = source().tables[k][wtm][r.place];
  }
  return t;
}

TEST(DtwFile, RoundTripOfEveryValueFromSeveralThreads) {
  EXPECT_EQ(good_bytes(), encode_dtw_file(source().source));  // the same bytes on every run
  EXPECT_EQ(good_bytes().size(), 4125332u);
  TempDir dir;
  dir.write(dtw_filename, good_bytes());
  DtwFile file;
  std::string error;
  ASSERT_TRUE(file.open(dir.file(dtw_filename), error)) << error;
  long two_man_wrong = 0;
  for_each_two_man([&](int w_man, int b_man, bool wtm, int w_sq, int b_sq) {
    two_man_wrong += file.two_man(w_man, b_man, wtm, w_sq, b_sq) !=
                     source().source.two_man(w_man, b_man, wtm, w_sq, b_sq);
  });
  EXPECT_EQ(two_man_wrong, 0);
  // Every section, four threads reading side by side through the one file.
  std::vector<std::string> faults(DTW_SECTIONS);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int k = t; k < DTW_SECTIONS; k += 4) {
        const SectionMen men = section_men(k % SECTIONS + 1);
        std::vector<std::int8_t> wtm, btm;
        std::string why;
        if (!file.read_section(k / SECTIONS, men.b1_man, men.b2_man, wtm, btm, why))
          faults[k] = why;
        else if (wtm != expected_table(k, true) || btm != expected_table(k, false))
          faults[k] = "values differ";
      }
    });
  for (auto& t : threads) t.join();
  for (int k = 0; k < DTW_SECTIONS; ++k) EXPECT_EQ(faults[k], "") << "section " << k;
}

// Section k's offset, as the index holds it.
std::uint32_t offset_of(const std::string& bytes, int k) {
  std::uint32_t v = 0;
  for (int b = 3; b >= 0; --b)
    v = v << 8 | static_cast<unsigned char>(bytes[DTW_HEADER_SIZE + k * DTW_INDEX_ENTRY_SIZE + b]);
  return v;
}

// The bytes with one byte changed.
std::string with_byte(std::string bytes, size_t at, char value) {
  bytes.at(at) = value;
  return bytes;
}
std::string flipped(const std::string& bytes, size_t at) {
  return with_byte(bytes, at, static_cast<char>(bytes.at(at) ^ 1));
}
constexpr size_t TWO_MAN_AT = DTW_HEADER_SIZE + DTW_SECTIONS * DTW_INDEX_ENTRY_SIZE;
constexpr size_t ENTRY_OF_KvRK = DTW_HEADER_SIZE + 6 * DTW_INDEX_ENTRY_SIZE;

struct Damage {
  const char* name;
  std::function<std::string(const std::string&)> change;  // of the good bytes
  std::string open_error;     // after the path; empty when the file opens
  std::string section_error;  // of section KvB+B (k = 5), after the path
};

std::vector<Damage> damages() {
  const std::string sizes = " bytes, 4125332 expected";
  return {
      {"bad_format_name", [](const std::string& b) { return with_byte(b, 0, 'X'); },
       "not a depth-to-win file (bad format name)", ""},
      {"other_version", [](const std::string& b) { return with_byte(b, 8, 2); },
       "format version 2, this program reads version 1", ""},
      {"empty", [](const std::string&) { return std::string(); }, "truncated: 0" + sizes, ""},
      {"truncated", [](const std::string& b) { return b.substr(0, b.size() / 2); },
       "truncated: 2062666" + sizes, ""},
      {"one_byte_more", [](const std::string& b) { return b + '\0'; },
       "unexpected length: 4125333" + sizes, ""},
      {"index_entry_moved", [](const std::string& b) { return flipped(b, ENTRY_OF_KvRK); },
       "index entry of section KvR+K is wrong", ""},
      {"two_man_sum_wrong", [](const std::string& b) { return flipped(b, TWO_MAN_AT + 99); },
       "two-man tables: check sum wrong", ""},
      {"section_sum_wrong", [](const std::string& b) { return flipped(b, offset_of(b, 5) + 1000); },
       "", "section KvB+B: check sum wrong"},
  };
}

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DtwDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(DtwDamage, IsRefusedNamingTheFileAndSection) {
  const Damage& d = GetParam();
  TempDir dir;
  const std::string path = dir.file(dtw_filename);
  dir.write(dtw_filename, d.change(good_bytes()));
  DtwFile file;
  std::string error;
  const bool opened = file.open(path, error);
  if (!d.open_error.empty()) {
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, path + ": " + d.open_error);
    return;
  }
  ASSERT_TRUE(opened) << error;
  std::vector<std::int8_t> wtm, btm;
  EXPECT_FALSE(file.read_section(KING, BISHOP, BISHOP, wtm, btm, error));
  EXPECT_EQ(error, path + ": " + d.section_error);
  // Nothing else is affected: the next section reads.
  ASSERT_TRUE(file.read_section(KING, ROOK, KING, wtm, btm, error)) << error;
  EXPECT_EQ(wtm, expected_table(6, true));
}

INSTANTIATE_TEST_SUITE_P(Reader, DtwDamage, ::testing::ValuesIn(damages()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DtwFile, MissingFileAndBadArguments) {
  TempDir dir;
  DtwFile file;
  std::string error;
  EXPECT_FALSE(file.open(dir.file(dtw_filename), error));
  EXPECT_EQ(error, "cannot open " + dir.file(dtw_filename) + ": No such file or directory");
  dir.write(dtw_filename, good_bytes());
  ASSERT_TRUE(file.open(dir.file(dtw_filename), error)) << error;
  std::vector<std::int8_t> wtm, btm;
  // Moved, the file goes with the object.
  DtwFile moved = std::move(file);
  EXPECT_TRUE(moved.read_section(KING, BISHOP, KING, wtm, btm, error)) << error;
  EXPECT_FALSE(file.read_section(KING, BISHOP, KING, wtm, btm, error));
  // Black man 1 is never of a lower type than Black man 2.
  EXPECT_FALSE(moved.read_section(KING, KING, BISHOP, wtm, btm, error));
  EXPECT_EQ(error, dir.file(dtw_filename) + ": no section for these men");
}

}  // namespace
}  // namespace triodex
