#include "database/four_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

#include "support/fixture.h"

namespace triodex {
namespace {

// Values as a table has them: long runs, now and then a change.
std::vector<std::uint8_t> table_like(std::uint64_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  std::uint8_t current = 255;
  for (auto& x : v) {
    if (rng() % 16 == 0) current = static_cast<std::uint8_t>(rng() % 256);
    x = current;
  }
  return v;
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class FourFileTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string path() const { return dir.path() + "/KBNvK.dtw4"; }
  // Three blocks and a short last one.
  static constexpr std::uint64_t per_side = FOUR_BLOCK + FOUR_BLOCK / 4 + 7;
  std::vector<std::uint8_t> values = table_like(2 * per_side, 7);
  std::string bytes = encode_four_file("KBNvK", per_side, values.data());
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(write_file_atomically(path(), bytes, error)) << error;
  }
};

TEST_F(FourFileTest, EveryBlockReadsBackAsWritten) {
  FourFile file;
  std::string error;
  ASSERT_TRUE(file.open(path(), "KBNvK", per_side, error)) << error;
  ASSERT_EQ(file.blocks(), 3);
  std::vector<std::uint8_t> all;
  ASSERT_TRUE(file.read_all(all, error)) << error;
  EXPECT_EQ(all, values);
  std::vector<std::uint8_t> last;
  ASSERT_TRUE(file.read_block(2, last, error));
  EXPECT_EQ(last.size(), 2 * per_side - 2 * FOUR_BLOCK);
  EXPECT_FALSE(file.read_block(3, last, error));
  // The same bytes on every run, and no temporary file left behind.
  EXPECT_EQ(encode_four_file("KBNvK", per_side, values.data()), bytes);
  EXPECT_EQ(read_bytes(path()), bytes);
  EXPECT_FALSE(std::ifstream(path() + ".part").good());
}

TEST_F(FourFileTest, DamageAnywhereIsFoundAndNamed) {
  // A byte changed in the header, the block index, and each block's bytes;
  // the file cut short; the wrong set asked for.
  const std::size_t index_at = FOUR_HEADER_SIZE, first_block = FOUR_HEADER_SIZE + 3 * FOUR_ENTRY_SIZE;
  struct Case {
    const char* what;
    std::size_t at;        // byte changed, or npos
    std::size_t cut = 0;   // bytes cut off the end
    const char* set = "KBNvK";
    std::uint64_t places = per_side;
    const char* message;
  };
  const std::size_t none = std::string::npos;
  const Case cases[] = {
      {"magic", 0, 0, "KBNvK", per_side, "not a four-man table"},
      {"header field", 33, 0, "KBNvK", per_side, "header check sum wrong"},
      {"block index", index_at + 10, 0, "KBNvK", per_side, "block index check sum wrong"},
      {"first block", first_block + 20, 0, "KBNvK", per_side, "block 0 check sum wrong"},
      {"last byte", bytes.size() - 1, 0, "KBNvK", per_side, "block 2 check sum wrong"},
      {"cut short", none, 5, "KBNvK", per_side, "size does not match"},
      {"another set", none, 0, "KQvK", per_side, "holds set KBNvK, not KQvK"},
      {"another size", none, 0, "KBNvK", per_side + 1, "wrong number of places"},
  };
  for (const Case& c : cases) {
    std::string damaged = bytes;
    if (c.at != none) damaged[c.at] = static_cast<char>(damaged[c.at] ^ 0x40);
    damaged.resize(damaged.size() - c.cut);
    write_bytes(path(), damaged);
    FourFile file;
    std::string error;
    std::vector<std::uint8_t> all;
    const bool ok = file.open(path(), c.set, c.places, error) && file.read_all(all, error);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(path()), std::string::npos) << c.what << ": " << error;
  }
}

TEST_F(FourFileTest, CacheKeepsItsBoundAndServesManyThreads) {
  FourFile file;
  std::string error;
  ASSERT_TRUE(file.open(path(), "KBNvK", per_side, error)) << error;
  // Room for two full blocks: the third read drops the least recent.
  BlockCache cache(2 * FOUR_BLOCK);
  for (int round = 0; round < 3; ++round)
    for (int k = 0; k < 3; ++k) {
      const BlockCache::Block b = cache.get(file, 0, k, error);
      ASSERT_NE(b, nullptr) << error;
      EXPECT_TRUE(std::equal(b->begin(), b->end(), values.begin() + k * FOUR_BLOCK));
      EXPECT_LE(cache.bytes(), 2 * FOUR_BLOCK);
    }
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      std::string e;
      for (int i = 0; i < 200; ++i) {
        const int k = (i + t) % 3;
        const BlockCache::Block b = cache.get(file, 0, k, e);
        if (!b || !std::equal(b->begin(), b->end(), values.begin() + k * FOUR_BLOCK)) ++wrong[t];
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
  EXPECT_LE(cache.bytes(), 2 * FOUR_BLOCK);
}

}  // namespace
}  // namespace triodex
