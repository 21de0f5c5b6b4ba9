// The file of one four-man set: its value codes (board/four_index.h), White
// to move then Black, cut into blocks of FOUR_BLOCK values (versions 1 and 2:
// FOUR_BLOCK_V2), each compressed
// on its own with zstd and check-summed, so that a reader decompresses only
// the blocks it needs. docs/four-men.md gives the layout byte by byte.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <list>
#include <vector>

namespace triodex {

inline constexpr char FOUR_MAGIC[8] = {'T', 'R', 'I', 'O', 'D', 'X', '4', 'W'};
// Version 3: blocks of 16384 values, summed in eight lanes (block_sum): a
// probe that must read a block decompresses a quarter of what it did.
// Version 2: the places where the side to move must capture hold the value
// before them, not their own (a reader takes it from the captures). Files of
// version 1 hold every value. Both have blocks of 65536 values, each summed
// with FNV-1a 64, and are read as well.
inline constexpr std::uint32_t FOUR_VERSION = 3;
inline constexpr int FOUR_HEADER_SIZE = 64;
inline constexpr int FOUR_ENTRY_SIZE = 24;
inline constexpr std::uint32_t FOUR_BLOCK = 1 << 14;
inline constexpr std::uint32_t FOUR_BLOCK_V2 = 1 << 16;  // versions 1 and 2
inline constexpr int FOUR_NAME_SIZE = 16;
inline constexpr const char* FOUR_SUFFIX = ".dtw4";
// The same container holds other tables of a set, told apart by their
// magic (database/four_dtz_file.h): the writer and the reader take it.

// For FourFile::open: the places a side as the header says.
inline constexpr std::uint64_t FOUR_ANY_PLACES = 0;

// The file name of a set's table, such as "KBNvK.dtw4".
std::string four_file_name(const std::string& set_name);

// The check sum of a block's compressed bytes in a file of `version`: from
// version 3 eight FNV-1a 64 lanes (byte i in lane i % 8; eight chains of
// multiplies run side by side, several times faster than one) folded by
// FNV-1a 64 over their 64 bytes, little-endian; before, FNV-1a 64.
std::uint64_t block_sum(std::uint32_t version, const void* data, std::size_t size);

// The bytes of the file for `values` (2 * per_side of them); the same bytes
// on every run. `level` is zstd's compression level. `version` 2 writes the
// older layout, which readers still take (for their tests).
std::string encode_four_file(const std::string& set_name, std::uint64_t per_side,
                             const std::uint8_t* values, int level = 9,
                             const char* magic = FOUR_MAGIC,
                             std::uint32_t version = FOUR_VERSION);

// Writes `bytes` to `path` through a temporary file beside it, synced and
// renamed over the old one: the file is whole or not there.
bool write_file_atomically(const std::string& path, const std::string& bytes, std::string& error);

class FourFile {
 public:
  FourFile() = default;
  FourFile(const FourFile&) = delete;
  FourFile& operator=(const FourFile&) = delete;
  ~FourFile();

  // Reads and checks the header and the block index; `expected_name` and
  // `expected_per_side` must match (FOUR_ANY_PLACES: any, the caller checks
  // per_side()), the version be `max_version` at most (tables other than
  // the depth to win have versions of their own). False and `error` naming
  // the file.
  bool open(const std::string& path, const std::string& expected_name,
            std::uint64_t expected_per_side, std::string& error,
            const char* magic = FOUR_MAGIC, std::uint32_t max_version = FOUR_VERSION);
  // Closed again, as before open().
  void close();
  int blocks() const { return static_cast<int>(entries_.size()); }
  std::uint64_t per_side() const { return per_side_; }
  std::uint32_t version() const { return version_; }
  // Values a block: FOUR_BLOCK, or FOUR_BLOCK_V2 in files of versions 1, 2.
  std::uint32_t block_size() const { return block_size_; }
  const std::string& path() const { return path_; }
  // Block k's values into `out` (block_size() of them, fewer in the last),
  // check sums held. Safe from several threads at once.
  bool read_block(int k, std::vector<std::uint8_t>& out, std::string& error) const;
  // Every value, block after block.
  bool read_all(std::vector<std::uint8_t>& out, std::string& error) const;

 private:
  struct Entry {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint64_t sum = 0;
  };
  std::string path_;
  int fd_ = -1;
  std::uint64_t per_side_ = 0;
  std::uint32_t version_ = 0;
  std::uint32_t block_size_ = FOUR_BLOCK;
  std::vector<Entry> entries_;
};

// Decompressed blocks of many files, the least recently used dropped once
// their bytes pass the bound. Safe from several threads at once. A dropped
// block's buffer, once nobody holds the block, takes the next block read:
// freed instead, buffers freed by one thread and allocated by another
// spread over the allocator's arenas of every thread, and a server's memory
// grew past the bound by half again.
class BlockCache {
 public:
  explicit BlockCache(std::size_t max_bytes)
      : max_bytes_(max_bytes), spare_(std::make_shared<Spare>()) {}
  using Block = std::shared_ptr<const std::vector<std::uint8_t>>;
  // The block of `file` numbered k, read when missing; `key` names the file
  // among those the cache serves. nullptr and `error` on a damaged block.
  Block get(const FourFile& file, std::uint32_t key, int k, std::string& error);
  std::size_t bytes() const;
  // Blocks read from their files and decompressed so far.
  std::uint64_t reads() const { return reads_.load(std::memory_order_relaxed); }

 private:
  using Key = std::uint64_t;
  struct Slot {
    Block block;
    std::list<Key>::iterator age;
  };
  // Buffers of blocks nobody holds any more, a few at most; shared with
  // the blocks' deleters, so that a block may outlive the cache.
  struct Spare {
    std::mutex mutex;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> buffers;
  };
  static constexpr std::size_t MAX_SPARE = 64;
  std::size_t max_bytes_;
  std::shared_ptr<Spare> spare_;
  mutable std::mutex mutex_;
  std::unordered_map<Key, Slot> slots_;
  std::list<Key> ages_;  // most recent first
  std::size_t bytes_ = 0;
  std::atomic<std::uint64_t> reads_{0};
};

}  // namespace triodex
