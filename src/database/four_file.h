// The file of one four-man set: its value codes (board/four_index.h), White
// to move then Black, cut into blocks of FOUR_BLOCK values, each compressed
// on its own with zstd and check-summed, so that a reader decompresses only
// the blocks it needs. docs/four-men.md gives the layout byte by byte.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <list>
#include <vector>

namespace triodex {

inline constexpr char FOUR_MAGIC[8] = {'T', 'R', 'I', 'O', 'D', 'X', '4', 'W'};
// Version 2: the places where the side to move must capture hold the value
// before them, not their own (a reader takes it from the captures). Files of
// version 1 hold every value and are read as well.
inline constexpr std::uint32_t FOUR_VERSION = 2;
inline constexpr int FOUR_HEADER_SIZE = 64;
inline constexpr int FOUR_ENTRY_SIZE = 24;
inline constexpr std::uint32_t FOUR_BLOCK = 1 << 16;
inline constexpr int FOUR_NAME_SIZE = 16;
inline constexpr const char* FOUR_SUFFIX = ".dtw4";

// The file name of a set's table, such as "KBNvK.dtw4".
std::string four_file_name(const std::string& set_name);

// The bytes of the file for `values` (2 * per_side of them); the same bytes
// on every run. `level` is zstd's compression level.
std::string encode_four_file(const std::string& set_name, std::uint64_t per_side,
                             const std::uint8_t* values, int level = 9);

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
  // `expected_per_side` must match. False and `error` naming the file.
  bool open(const std::string& path, const std::string& expected_name,
            std::uint64_t expected_per_side, std::string& error);
  int blocks() const { return static_cast<int>(entries_.size()); }
  std::uint64_t per_side() const { return per_side_; }
  std::uint32_t version() const { return version_; }
  const std::string& path() const { return path_; }
  // Block k's values into `out` (FOUR_BLOCK of them, fewer in the last),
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
  std::vector<Entry> entries_;
};

// Decompressed blocks of many files, the least recently used dropped once
// their bytes pass the bound. Safe from several threads at once.
class BlockCache {
 public:
  explicit BlockCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}
  using Block = std::shared_ptr<const std::vector<std::uint8_t>>;
  // The block of `file` numbered k, read when missing; `key` names the file
  // among those the cache serves. nullptr and `error` on a damaged block.
  Block get(const FourFile& file, std::uint32_t key, int k, std::string& error);
  std::size_t bytes() const;

 private:
  using Key = std::uint64_t;
  struct Slot {
    Block block;
    std::list<Key>::iterator age;
  };
  std::size_t max_bytes_;
  mutable std::mutex mutex_;
  std::unordered_map<Key, Slot> slots_;
  std::list<Key> ages_;  // most recent first
  std::size_t bytes_ = 0;
};

}  // namespace triodex
