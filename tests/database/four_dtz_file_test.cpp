// The four-man DTZ file: one byte a value where every value fits, two
// otherwise, the places without a value of their own repeating the one
// before, the older layout still read, and what the reader refuses.
#include "database/four_dtz_file.h"

#include <gtest/gtest.h>

#include <random>

#include "support/fixture.h"

namespace triodex {
namespace {

// DTZ-like values: runs of small distances of either sign and draws, now
// and then `rare` (a long distance or no move).
std::vector<std::int16_t> dtz_like(std::uint64_t n, int rare, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::int16_t> v(n);
  int current = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    if (rng() % 16 == 0) current = static_cast<int>(rng() % 41) - 20;
    v[k] = static_cast<std::int16_t>(rng() % 5000 == 0 ? rare : current);
  }
  return v;
}

class FourDtzFileTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string path() const { return dir.path() + "/KBNvK.dtz4"; }
  // Over several blocks of either width, the last one short.
  const std::uint64_t per_side = FOUR_BLOCK + FOUR_BLOCK / 3 + 5;
  std::string write(const std::string& bytes) {
    std::string error;
    EXPECT_TRUE(write_file_atomically(path(), bytes, error)) << error;
    return path();
  }
  // The values as a reader gets them, `error` empty when it opens.
  std::vector<std::int16_t> read(std::uint64_t places, int& width, std::uint32_t& version, std::string& error) {
    FourFile file;
    std::vector<std::int16_t> values;
    if (!open_four_dtz(file, path(), "KBNvK", places, error)) return values;
    width = four_dtz_width(file, places);
    version = file.version();
    EXPECT_TRUE(read_four_dtz(file, places, values, error)) << error;
    // A value block by block, as the probe takes it.
    std::vector<std::uint8_t> block;
    for (std::uint64_t p : {std::uint64_t{0}, places - 1, places + 3, 2 * places - 1}) {
      const std::uint64_t byte = static_cast<std::uint64_t>(width) * p;
      EXPECT_TRUE(file.read_block(static_cast<int>(byte / file.block_size()), block, error)) << error;
      EXPECT_EQ(four_dtz_at(block, byte % file.block_size(), width), values[p]) << p;
    }
    return values;
  }
};

TEST_F(FourDtzFileTest, ValuesReadBackInTheWidthTheyNeed) {
  struct Case {
    const char* what;
    int rare;
    std::uint32_t version;
    int width;
  } cases[] = {
      {"small values", 7, FOUR_DTZ_VERSION, 1},
      {"no move in a byte", FOUR_DTZ_NO_MOVE, FOUR_DTZ_VERSION, 1},
      {"the widest a byte holds", -127, FOUR_DTZ_VERSION, 1},
      {"a loss beyond a byte", -128, FOUR_DTZ_VERSION, 2},
      {"a cursed win beyond a byte", 144, FOUR_DTZ_VERSION, 2},
      {"the older version, small values", 7, 3, 2},
  };
  for (const Case& c : cases) {
    const std::vector<std::int16_t> values = dtz_like(2 * per_side, c.rare, 11);
    ASSERT_NE(std::count(values.begin(), values.end(), c.rare), 0) << c.what;
    const std::string bytes = encode_four_dtz_file("KBNvK", per_side, values, nullptr, c.version);
    EXPECT_EQ(encode_four_dtz_file("KBNvK", per_side, values, nullptr, c.version), bytes) << c.what;
    write(bytes);
    int width = 0;
    std::uint32_t version = 0;
    std::string error;
    const std::vector<std::int16_t> got = read(per_side, width, version, error);
    ASSERT_EQ(error, "") << c.what;
    EXPECT_EQ(width, c.width) << c.what;
    EXPECT_EQ(version, c.version) << c.what;
    EXPECT_TRUE(got == values) << c.what;
  }
}

TEST_F(FourDtzFileTest, PlacesWithoutAValueOfTheirOwnRepeatTheOneBefore) {
  const std::vector<std::int16_t> values = dtz_like(2 * per_side, 144, 3);
  std::vector<std::uint8_t> own(values.size(), 1);
  std::mt19937 rng(5);
  for (auto& o : own) o = rng() % 3 != 0;
  own[0] = 0;  // the first repeats 0
  // Only values of places left out pass the byte: the file takes one.
  std::vector<std::int16_t> wide = values;
  for (std::size_t p = 0; p < wide.size(); ++p)
    if (own[p] && (wide[p] == 144)) wide[p] = 9;
  write(encode_four_dtz_file("KBNvK", per_side, wide, &own));
  int width = 0;
  std::uint32_t version = 0;
  std::string error;
  const std::vector<std::int16_t> got = read(per_side, width, version, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(width, 1);
  std::int16_t before = 0;
  for (std::size_t p = 0; p < got.size(); ++p) {
    ASSERT_EQ(got[p], own[p] ? wide[p] : before) << p;
    before = got[p];
  }
  // Without the marks every value is stored, the wide ones in two bytes.
  write(encode_four_dtz_file("KBNvK", per_side, wide, nullptr));
  EXPECT_TRUE(read(per_side, width, version, error) == wide);
  EXPECT_EQ(width, std::count(wide.begin(), wide.end(), 144) > 0 ? 2 : 1);
}

TEST_F(FourDtzFileTest, TheReaderRefusesWhatDoesNotFitAndSaysWhy) {
  const std::vector<std::int16_t> values = dtz_like(2 * per_side, 7, 1);
  std::vector<std::uint8_t> bytes(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) bytes[k] = static_cast<std::uint8_t>(values[k]);
  struct Case {
    const char* what;
    std::string file;
    std::uint64_t places;
    const char* says;
  } cases[] = {
      {"the places of another set", encode_four_dtz_file("KBNvK", per_side, values), per_side + 1,
       "wrong number of places"},
      {"one byte a value in the older version",
       encode_four_file("KBNvK", per_side, bytes.data(), 9, FOUR_DTZ_MAGIC, 3), per_side,
       "wrong number of places"},
      {"a version to come", encode_four_file("KBNvK", per_side, bytes.data(), 9, FOUR_DTZ_MAGIC, 5), per_side,
       "unknown version or layout"},
      {"a depth-to-win file", encode_four_file("KBNvK", per_side, bytes.data()), per_side,
       "not a four-man table"},
  };
  for (const Case& c : cases) {
    write(c.file);
    FourFile file;
    std::string error;
    EXPECT_FALSE(open_four_dtz(file, path(), "KBNvK", c.places, error)) << c.what;
    EXPECT_NE(error.find(path() + ": " + c.says), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(file.blocks(), 0) << c.what;
  }
  // The depth to win's reader takes no DTZ version of its own.
  write(encode_four_file("KBNvK", per_side, bytes.data(), 9, FOUR_MAGIC, FOUR_DTZ_VERSION));
  FourFile file;
  std::string error;
  EXPECT_FALSE(file.open(path(), "KBNvK", per_side, error));
  EXPECT_NE(error.find("unknown version or layout"), std::string::npos) << error;
}

}  // namespace
}  // namespace triodex
