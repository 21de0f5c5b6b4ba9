#include "database/four_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

#include "database/dtw_file.h"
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

// A file of the current layout and one of version 2 (blocks of 65536
// values, one FNV-1a chain a block), which readers still take.
class FourFileTest : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  testing::TempDir dir;
  std::string path() const { return dir.path() + "/KBNvK.dtw4"; }
  const std::uint32_t version = GetParam();
  const std::uint32_t block = version >= 3 ? FOUR_BLOCK : FOUR_BLOCK_V2;
  // Three blocks and a short last one.
  const std::uint64_t per_side = block + block / 4 + 7;
  std::vector<std::uint8_t> values = table_like(2 * per_side, 7);
  std::string bytes = encode_four_file("KBNvK", per_side, values.data(), 9, FOUR_MAGIC, version);
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(write_file_atomically(path(), bytes, error)) << error;
  }
};

INSTANTIATE_TEST_SUITE_P(Layouts, FourFileTest, ::testing::Values(FOUR_VERSION, 2u),
                         [](const auto& info) { return "version" + std::to_string(info.param); });

TEST_P(FourFileTest, EveryBlockReadsBackAsWritten) {
  FourFile file;
  std::string error;
  ASSERT_TRUE(file.open(path(), "KBNvK", per_side, error)) << error;
  EXPECT_EQ(file.version(), version);
  EXPECT_EQ(file.block_size(), block);
  ASSERT_EQ(file.blocks(), 3);
  std::vector<std::uint8_t> all;
  ASSERT_TRUE(file.read_all(all, error)) << error;
  EXPECT_EQ(all, values);
  std::vector<std::uint8_t> first, last;
  ASSERT_TRUE(file.read_block(0, first, error));
  EXPECT_TRUE(std::equal(first.begin(), first.end(), values.begin()) && first.size() == block);
  ASSERT_TRUE(file.read_block(2, last, error));
  EXPECT_EQ(last.size(), 2 * per_side - 2 * block);
  EXPECT_FALSE(file.read_block(3, last, error));
  // The same bytes on every run, and no temporary file left behind.
  EXPECT_EQ(encode_four_file("KBNvK", per_side, values.data(), 9, FOUR_MAGIC, version), bytes);
  EXPECT_EQ(read_bytes(path()), bytes);
  EXPECT_FALSE(std::ifstream(path() + ".part").good());
}

TEST_P(FourFileTest, DamageAnywhereIsFoundAndNamed) {
  // A byte changed in the header, the block index, and each block's bytes;
  // the file cut short; the wrong set asked for.
  const std::size_t index_at = FOUR_HEADER_SIZE, first_block = FOUR_HEADER_SIZE + 3 * FOUR_ENTRY_SIZE;
  struct Case {
    const char* what;
    std::size_t at;        // byte changed, or npos
    std::size_t cut = 0;   // bytes cut off the end
    const char* set = "KBNvK";
    std::uint64_t places = 0;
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

TEST_P(FourFileTest, AVersionAndABlockSizeThatDoNotGoTogetherAreRefused) {
  // Header fields changed, the header's sum made again: only the layout
  // checks stand between such a file and values read at the wrong stride.
  struct Case {
    std::uint32_t version, block;
  };
  const std::uint32_t other = block == FOUR_BLOCK ? FOUR_BLOCK_V2 : FOUR_BLOCK;
  for (const Case c : {Case{version, other}, Case{FOUR_VERSION + 1, block}, Case{0, block}}) {
    std::string changed = bytes;
    auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int k = 0; k < 4; ++k) changed[at + k] = static_cast<char>(v >> (8 * k));
    };
    put32(8, c.version);
    put32(40, c.block);
    const std::uint64_t sum = fnv1a64(reinterpret_cast<const std::int8_t*>(changed.data()), 56);
    for (int k = 0; k < 8; ++k) changed[56 + k] = static_cast<char>(sum >> (8 * k));
    write_bytes(path(), changed);
    FourFile file;
    std::string error;
    EXPECT_FALSE(file.open(path(), "KBNvK", per_side, error)) << c.version << " " << c.block;
    EXPECT_NE(error.find("unknown version or layout"), std::string::npos) << error;
  }
}

TEST_P(FourFileTest, CacheKeepsItsBoundAndServesManyThreads) {
  FourFile file;
  std::string error;
  ASSERT_TRUE(file.open(path(), "KBNvK", per_side, error)) << error;
  // Room for two full blocks: the third read drops the least recent.
  BlockCache cache(2 * block);
  for (int round = 0; round < 3; ++round)
    for (int k = 0; k < 3; ++k) {
      const BlockCache::Block b = cache.get(file, 0, k, error);
      ASSERT_NE(b, nullptr) << error;
      EXPECT_TRUE(std::equal(b->begin(), b->end(), values.begin() + k * block));
      EXPECT_LE(cache.bytes(), 2 * block);
    }
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      std::string e;
      for (int i = 0; i < 200; ++i) {
        const int k = (i + t) % 3;
        const BlockCache::Block b = cache.get(file, 0, k, e);
        if (!b || !std::equal(b->begin(), b->end(), values.begin() + k * block)) ++wrong[t];
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
  EXPECT_LE(cache.bytes(), 2 * block);
}

TEST_P(FourFileTest, ABlockHeldStaysWholeWhileTheCacheDropsItAndReadsOthers) {
  // The buffers of dropped blocks take the next reads: never one that a
  // reader still holds, and a block may outlive its cache.
  FourFile file;
  std::string error;
  ASSERT_TRUE(file.open(path(), "KBNvK", per_side, error)) << error;
  BlockCache::Block held;
  {
    BlockCache cache(block);  // one block at a time
    held = cache.get(file, 0, 0, error);
    ASSERT_NE(held, nullptr) << error;
    for (int round = 0; round < 4; ++round)
      for (int k : {1, 2, 0, 2}) {
        const BlockCache::Block b = cache.get(file, 0, k, error);
        ASSERT_NE(b, nullptr) << error;
        EXPECT_TRUE(std::equal(b->begin(), b->end(), values.begin() + k * block)) << k;
        EXPECT_LE(cache.bytes(), block);
      }
    // One block kept and no two reads in a row of the same: each one read.
    EXPECT_EQ(cache.reads(), 1u + 4 * 4);
  }
  ASSERT_EQ(held->size(), block);
  EXPECT_TRUE(std::equal(held->begin(), held->end(), values.begin()));
}

// A block's sum from version 3: byte i in FNV-1a lane i % 8, the lanes'
// 64 bytes (little-endian) through FNV-1a again; lengths around the lanes'
// width, so that the bytes past the last whole eight land in their lanes.
TEST(FourBlockSum, EightLanesFoldedAsTheLayoutSays) {
  auto fnv = [](const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
    return h;
  };
  std::mt19937 rng(3);
  for (const std::size_t size : {0, 1, 7, 8, 9, 15, 64, 1000, 4099}) {
    std::vector<std::uint8_t> data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> folded;
    for (std::size_t lane = 0; lane < 8; ++lane) {
      std::vector<std::uint8_t> bytes;
      for (std::size_t i = lane; i < size; i += 8) bytes.push_back(data[i]);
      const std::uint64_t h = fnv(bytes);
      for (int k = 0; k < 8; ++k) folded.push_back(static_cast<std::uint8_t>(h >> (8 * k)));
    }
    EXPECT_EQ(block_sum(3, data.data(), size), fnv(folded)) << size;
    EXPECT_EQ(block_sum(2, data.data(), size), fnv(data)) << size;
  }
  // A byte moved from one lane to the next changes the sum.
  const std::vector<std::uint8_t> a = {1, 0, 0, 0, 0, 0, 0, 0, 0}, b = {0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_NE(block_sum(3, a.data(), a.size()), block_sum(3, b.data(), b.size()));
}

}  // namespace
}  // namespace triodex
