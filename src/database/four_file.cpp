/*
 * Builds, writes and reads files of 2 * per_side bytes, compressed in blocks that can be read
 * singly. A file is a header, an index with one entry a block, and the blocks back to back.
 * encode_four_file makes these bytes in memory and write_file_atomically puts them on disk;
 * FourFile::open checks header and index before read_block relies on them. BlockCache shares
 * decompressed blocks among threads and reuses their buffers.
 */
#include "database/four_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "database/binary_file.h"
#include "database/dtw_file.h"

namespace triodex {

namespace {

std::uint64_t sum_of(const void* data, std::size_t size) {
  return fnv1a64(static_cast<const std::int8_t*>(data), size);
}

// Writer and reader both take the size from the version, so a change here makes existing files of
// that version unreadable.
std::uint32_t block_size_of(std::uint32_t version) { return version >= 3 ? FOUR_BLOCK : FOUR_BLOCK_V2; }

// Rounds up so that a part block counts: 5 places a side in blocks of 4 bytes give (10 + 3) / 4 =
// 3.
std::uint64_t blocks_for(std::uint64_t per_side, std::uint32_t block) {
  return (2 * per_side + block - 1) / block;
}

// A zstd context per thread, reused from block to block.
struct Contexts {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_DCtx* d = ZSTD_createDCtx();
  ~Contexts() {
    ZSTD_freeCCtx(c);
    ZSTD_freeDCtx(d);
  }
};
// zstd contexts must not be used by two threads at once, so the reference must stay within the
// calling thread. The contexts are freed when the thread ends.
Contexts& contexts() {
  thread_local Contexts c;
  return c;
}

}  // namespace

std::string four_file_name(const std::string& set_name) { return set_name + FOUR_SUFFIX; }

// From version 3 on, the bytes are dealt in turn to eight FNV-1a lanes that do not depend on one
// another, and the lanes are then hashed into one sum. Byte 10, for example, goes to lane 2. Files
// hold these sums, so the dealing must not change for a given version.
std::uint64_t block_sum(std::uint32_t version, const void* data, std::size_t size) {
  if (version < 3) return sum_of(data, size);
  const auto* p = static_cast<const std::uint8_t*>(data);
  constexpr std::uint64_t basis = 0xcbf29ce484222325ULL, prime = 0x100000001b3ULL;
  std::uint64_t lane[8];
  for (auto& l : lane) l = basis;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8)
    for (int j = 0; j < 8; ++j) lane[j] = (lane[j] ^ p[i + j]) * prime;
  // The rest, fewer than eight bytes, goes to the first lanes: with 11 bytes, bytes 8, 9 and 10 go
  // to lanes 0, 1 and 2.
  for (int j = 0; i < size; ++i, ++j) lane[j] = (lane[j] ^ p[i]) * prime;
  unsigned char folded[64];
  // Shifts lay each lane out low byte first, so the sum is the same whatever the byte order of the
  // machine.
  for (int j = 0; j < 64; ++j) folded[j] = static_cast<unsigned char>(lane[j / 8] >> (8 * (j % 8)));
  return sum_of(folded, sizeof folded);
}

std::string encode_four_file(const std::string& set_name, std::uint64_t per_side,
                             const std::uint8_t* values, int level, const char* magic,
                             std::uint32_t version) {
  const std::uint32_t block = block_size_of(version);
  const std::uint64_t total = 2 * per_side;
  const std::uint64_t blocks = blocks_for(per_side, block);
  ZSTD_CCtx* cctx = contexts().c;
  // The context is reused, and without the reset the search settings of an earlier call would stay
  // in force.
  ZSTD_CCtx_reset(cctx, ZSTD_reset_session_and_parameters);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level);
  if (version >= 3 && level == 9) {
    // For a source this small zstd's level 9 searches far harder than for
    // the 64 KiB blocks before, at three times the cost for 1-2% less;
    // the search it takes for 64 KiB keeps a run's compressing as cheap.
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_strategy, ZSTD_lazy2);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_hashLog, 17);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_chainLog, 16);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_searchLog, 5);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_minMatch, 4);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_targetLength, 8);
  }
  // zstd adds a check of the decompressed content to each frame, beside the index's sum, which
  // covers the compressed bytes.
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  std::string data, index;
  // Room for the worst case of a full block, so one buffer serves all of them.
  std::vector<char> buffer(ZSTD_compressBound(block));
  // Offsets in the index count from the start of the file, so the first block's already includes
  // header and index.
  const std::uint64_t start = FOUR_HEADER_SIZE + blocks * FOUR_ENTRY_SIZE;
  for (std::uint64_t k = 0; k < blocks; ++k) {
    const std::uint64_t first = k * block;
    // The last block may be short: of 10 bytes in blocks of 4, block 2 gets 10 - 8 = 2.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block, total - first));
    const std::size_t length = ZSTD_compress2(cctx, buffer.data(), buffer.size(), values + first, n);
    // An empty string is the sign of failure, which callers have to test for before writing it
    // out.
    if (ZSTD_isError(length)) return "";
    binary::put64(index, start + data.size());
    binary::put32(index, static_cast<std::uint32_t>(length));
    // Four zero bytes bring the sum to byte 16 of the entry, where open looks for it.
    binary::put32(index, 0);
    binary::put64(index, block_sum(version, buffer.data(), length));
    data.append(buffer.data(), length);
  }
  std::string header(magic, sizeof FOUR_MAGIC);
  binary::put32(header, version);
  binary::put32(header, FOUR_HEADER_SIZE);
  std::string name = set_name;
  // Pads with zero bytes to the fixed width, or cuts a longer name. A name that fills the field
  // has no zero after it, hence strnlen in open.
  name.resize(FOUR_NAME_SIZE, '\0');
  header += name;
  binary::put64(header, per_side);
  binary::put32(header, block);
  binary::put32(header, static_cast<std::uint32_t>(blocks));
  binary::put64(header, sum_of(index.data(), index.size()));
  // Must come last: it covers the 56 bytes before it, the index's sum among them, so the header
  // vouches for the index and the index for the blocks.
  binary::put64(header, sum_of(header.data(), header.size()));
  return header + index + data;
}

// Writes beside the target and renames at the end, so a reader of path finds the old file or the
// complete new one, not a part of it.
bool write_file_atomically(const std::string& path, const std::string& bytes, std::string& error) {
  const std::string temp = path + ".part";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write " + temp + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so done moves on by what it took and the loop
    // offers the rest.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The message is made before the cleanup, whose calls may change errno.
      error = "cannot write " + temp + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Synced before the rename, so that the final name is not given to data that has yet to reach
  // the disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    error = "cannot write " + temp + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

FourFile::~FourFile() { close(); }

// Can be called again without harm, as fd_ is then -1.
void FourFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  per_side_ = 0;
  version_ = 0;
  entries_.clear();
}

bool FourFile::open(const std::string& path, const std::string& expected_name,
                    std::uint64_t expected_per_side, std::string& error, const char* magic,
                    std::uint32_t max_version) {
  path_ = path;
  std::uint64_t size = 0;
  fd_ = binary::open_regular(path, size, error);
  if (fd_ < 0) return false;
  auto fail = [&](const std::string& what) {
    error = path + ": " + what;
    ::close(fd_);
    fd_ = -1;
    return false;
  };
  unsigned char h[FOUR_HEADER_SIZE];
  if (size < FOUR_HEADER_SIZE || !binary::read_at(fd_, h, sizeof h, 0)) return fail("too short");
  // Tested before the check sum, so that a file of another kind is reported as such and not as
  // damaged.
  if (std::memcmp(h, magic, sizeof FOUR_MAGIC) != 0) return fail("not a four-man table");
  if (binary::get(h + 56, 8) != sum_of(h, 56)) return fail("header check sum wrong");
  version_ = static_cast<std::uint32_t>(binary::get(h + 8, 4));
  if (version_ < 1 || version_ > max_version || binary::get(h + 12, 4) != FOUR_HEADER_SIZE)
    return fail("unknown version or layout");
  block_size_ = block_size_of(version_);
  if (binary::get(h + 40, 4) != block_size_) return fail("unknown version or layout");
  const std::string name(reinterpret_cast<const char*>(h + 16),
                         strnlen(reinterpret_cast<const char*>(h + 16), FOUR_NAME_SIZE));
  if (name != expected_name) return fail("holds set " + name + ", not " + expected_name);
  per_side_ = binary::get(h + 32, 8);
  // With FOUR_ANY_PLACES the caller judges the number itself, as open_four_dtz does because it
  // accepts two widths.
  if (per_side_ == 0 || (expected_per_side != FOUR_ANY_PLACES && per_side_ != expected_per_side))
    return fail("wrong number of places");
  // Far beyond any set's, and small enough that no count below overflows.
  if (per_side_ > (std::uint64_t{1} << 40)) return fail("too many places");
  const std::uint64_t blocks = binary::get(h + 44, 4);
  if (blocks != blocks_for(per_side_, block_size_)) return fail("wrong number of blocks");
  const std::uint64_t index_size = blocks * FOUR_ENTRY_SIZE;
  // Comes before the index is allocated, so a wrong block count cannot ask for more memory than
  // the file is long.
  if (size < FOUR_HEADER_SIZE + index_size) return fail("too short");
  std::vector<unsigned char> index(index_size);
  if (!binary::read_at(fd_, index.data(), index.size(), FOUR_HEADER_SIZE)) return fail("too short");
  if (binary::get(h + 48, 8) != sum_of(index.data(), index.size()))
    return fail("block index check sum wrong");
  entries_.resize(blocks);
  std::uint64_t next = FOUR_HEADER_SIZE + index_size;
  for (std::uint64_t k = 0; k < blocks; ++k) {
    const unsigned char* e = index.data() + k * FOUR_ENTRY_SIZE;
    Entry& entry = entries_[k];
    entry.offset = binary::get(e, 8);
    entry.length = static_cast<std::uint32_t>(binary::get(e + 8, 4));
    entry.sum = binary::get(e + 16, 8);
    // Blocks follow one another: a damaged index that passed its check sum
    // cannot send a read elsewhere.
    if (entry.offset != next || entry.length == 0) return fail("block index out of order");
    next += entry.length;
  }
  // With the order test above, this places each block wholly inside the file and leaves no bytes
  // over at its end.
  if (next != size) return fail("size does not match its block index");
  return true;
}

// Changes no member, and its packed buffer and zstd context belong to the thread. On failure out
// may hold the remains of a block and is not to be used.
bool FourFile::read_block(int k, std::vector<std::uint8_t>& out, std::string& error) const {
  if (k < 0 || k >= blocks()) {
    error = path_ + ": no block " + std::to_string(k);
    return false;
  }
  const Entry& e = entries_[k];
  thread_local std::vector<char> packed;
  packed.resize(e.length);
  if (!binary::read_at(fd_, packed.data(), e.length, e.offset)) {
    error = path_ + ": cannot read block " + std::to_string(k);
    return false;
  }
  // Checked on the compressed bytes, so damage is found before zstd sees them.
  if (block_sum(version_, packed.data(), e.length) != e.sum) {
    error = path_ + ": block " + std::to_string(k) + " check sum wrong";
    return false;
  }
  const std::uint64_t total = 2 * per_side_;
  const std::size_t n = static_cast<std::size_t>(
      std::min<std::uint64_t>(block_size_, total - static_cast<std::uint64_t>(k) * block_size_));
  out.resize(n);
  const std::size_t got = ZSTD_decompressDCtx(contexts().d, out.data(), n, packed.data(), e.length);
  // A block that unpacks to fewer bytes than its place in the file calls for is refused too.
  if (ZSTD_isError(got) || got != n) {
    error = path_ + ": block " + std::to_string(k) + " does not decompress";
    return false;
  }
  return true;
}

// Each block goes to k times the block size, which holds because all but the last are full. A
// failure leaves the blocks before it in out.
bool FourFile::read_all(std::vector<std::uint8_t>& out, std::string& error) const {
  out.resize(2 * per_side_);
  std::vector<std::uint8_t> block;
  for (int k = 0; k < blocks(); ++k) {
    if (!read_block(k, block, error)) return false;
    std::memcpy(out.data() + static_cast<std::uint64_t>(k) * block_size_, block.data(), block.size());
  }
  return true;
}

// Returns the cached block or reads it, and null with error set if the read fails. Blocks are
// found by key and number alone, so files that share a cache need different keys.
BlockCache::Block BlockCache::get(const FourFile& file, std::uint32_t key, int k, std::string& error) {
  // The key fills the upper 32 bits and the block number the lower: key 2, block 5 gives
  // 0x200000005.
  const Key id = static_cast<Key>(key) << 32 | static_cast<std::uint32_t>(k);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = slots_.find(id);
    if (it != slots_.end()) {
      // Moves the entry to the front, the most recently used end. splice keeps iterators valid, so
      // the one in the slot needs no update.
      ages_.splice(ages_.begin(), ages_, it->second.age);
      return it->second.block;
    }
  }
  // Read outside the lock: two threads may read one block at once, and the
  // second keeps the first's copy.
  std::unique_ptr<std::vector<std::uint8_t>> buffer;
  {
    std::lock_guard<std::mutex> lock(spare_->mutex);
    if (!spare_->buffers.empty()) {
      buffer = std::move(spare_->buffers.back());
      spare_->buffers.pop_back();
    }
  }
  if (!buffer) buffer = std::make_unique<std::vector<std::uint8_t>>();
  reads_.fetch_add(1, std::memory_order_relaxed);
  if (!file.read_block(k, *buffer, error)) return nullptr;
  // When the last holder lets go, the buffer returns to the spare ones for a later read, or is
  // freed if MAX_SPARE are already waiting.
  const Block block(buffer.release(), [spare = spare_](const std::vector<std::uint8_t>* b) {
    std::unique_ptr<std::vector<std::uint8_t>> back(const_cast<std::vector<std::uint8_t>*>(b));
    std::lock_guard<std::mutex> lock(spare->mutex);
    if (spare->buffers.size() < MAX_SPARE) spare->buffers.push_back(std::move(back));
  });
  // Blocks dropped here are let go once the lock is released (a deleter
  // takes the spare buffers' lock).
  std::vector<Block> dropped;
  // Locked after dropped is declared: locals are destroyed in reverse order, so the lock goes
  // first and the blocks after it.
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = slots_.find(id);
  if (it != slots_.end()) return it->second.block;
  ages_.push_front(id);
  slots_[id] = {block, ages_.begin()};
  // Counts capacity, since a short last block may sit in a reused full-size buffer. Shared blocks
  // are const, so the same figure is taken off on removal.
  bytes_ += block->capacity();
  // Drops from the least recently used end but keeps the newest entry, even if it alone exceeds
  // the limit. A dropped block lives on while a caller holds it.
  while (bytes_ > max_bytes_ && ages_.size() > 1) {
    const Key old = ages_.back();
    ages_.pop_back();
    const auto o = slots_.find(old);
    bytes_ -= o->second.block->capacity();
    dropped.push_back(std::move(o->second.block));
    slots_.erase(o);
  }
  return block;
}

// Covers the blocks in the slots, not spare buffers or dropped blocks still in use.
std::size_t BlockCache::bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

}  // namespace triodex
