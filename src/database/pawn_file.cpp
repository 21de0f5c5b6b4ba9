/*
 * Writes and reads a file of one table per stored set: a header, an index, then the tables back to
 * back. Offsets and lengths are computed from the list of sets and their layouts on both sides, so
 * open() compares the index with what it must be instead of following it. Only the check sums are
 * taken from the file. read_set() needs a successful open() first, and then reads and sums one
 * table at a time.
 */
#include "database/pawn_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "database/binary_file.h"
#include "database/dtw_file.h"

namespace triodex {

namespace {

// Computed on the first call and kept. The order of this list numbers the tables in the file and
// the entries of index_.
const std::vector<Material::Key>& sets() {
  static const std::vector<Material::Key> stored = stored_pawn_sets();
  return stored;
}
int table_count() { return static_cast<int>(sets().size()); }

std::uint32_t first_table() {
  // With 3 sets, for instance, the tables would start at 32 + 3 * 20 = 92.
  return PAWN_HEADER_SIZE + static_cast<std::uint32_t>(table_count()) * PAWN_INDEX_ENTRY_SIZE;
}
std::uint32_t table_length(int k) {
  return static_cast<std::uint32_t>(SetLayout(sets()[k]).size());
}
// The offset of table k, and the size of the file for k = table_count():
// the tables follow the index without gaps.
std::uint32_t table_offset(int k) {
  std::uint32_t offset = first_table();
  for (int j = 0; j < k; ++j) offset += table_length(j);
  return offset;
}

std::uint64_t sum_of(const void* data, std::size_t size) {
  return fnv1a64(static_cast<const std::int8_t*>(data), size);
}

}  // namespace

// `table` is called twice for each set, for the check sum and again for the bytes, and must give
// the same values both times. The pointer it returns must cover table_length(k) bytes.
std::string encode_pawn_file(const std::function<const std::int8_t*(const Material::Key&)>& table,
                             const char (&format_name)[8]) {
  const int count = table_count();
  std::string index;
  for (int k = 0; k < count; ++k) {
    const Material::Key& s = sets()[k];
    index.push_back(static_cast<char>(s.w));
    index.push_back(static_cast<char>(s.b1));
    index.push_back(static_cast<char>(s.b2 < 0 ? PAWN_NO_MAN : s.b2));
    // A zero byte fills the three men up to four bytes; with offset, length and sum the entry has
    // 4 + 4 + 4 + 8 = 20.
    index.push_back('\0');
    binary::put32(index, table_offset(k));
    binary::put32(index, table_length(k));
    binary::put64(index, sum_of(table(s), table_length(k)));
  }
  std::string out;
  out.reserve(table_offset(count));
  // The header comes to 8 + 4 * 4 + 8 = 32 bytes, which is where first_table() expects the index
  // to begin.
  out.append(format_name, sizeof format_name);
  binary::put32(out, PAWN_FORMAT_VERSION);
  binary::put32(out, static_cast<std::uint32_t>(count));
  binary::put32(out, first_table());
  binary::put32(out, table_offset(count));
  binary::put64(out, sum_of(index.data(), index.size()));
  out += index;
  for (int k = 0; k < count; ++k)
    out.append(reinterpret_cast<const char*>(table(sets()[k])), table_length(k));
  return out;
}

PawnFile::~PawnFile() {
  if (fd_ >= 0) close(fd_);
}

int PawnFile::stored(const Material::Key& set) {
  for (int k = 0; k < table_count(); ++k)
    if (sets()[k] == set) return k;
  return -1;
}

bool PawnFile::open(const std::string& path, std::string& error) {
  path_ = path;
  // Emptied before anything can fail, so that entries of a file opened earlier are not used with
  // this one.
  index_.clear();
  std::uint64_t size = 0;
  if (!binary::reopen_regular(fd_, path, size, error)) return false;
  auto fail = [&](const std::string& why) { return binary::refuse(fd_, path, why, error); };
  const int count = table_count();
  const std::uint64_t expected = table_offset(count);

  unsigned char header[PAWN_HEADER_SIZE];
  if (size < PAWN_HEADER_SIZE || !binary::read_at(fd_, header, sizeof header, 0))
    return fail(binary::truncated(size, expected));
  // The name is compared before the version and layout, so a file of another kind is reported as
  // such. The message depends on which of the two formats this reader was made for.
  if (std::memcmp(header, format_name_, sizeof PAWN_FORMAT_NAME) != 0)
    return fail(std::memcmp(format_name_, PAWN_FORMAT_NAME, sizeof PAWN_FORMAT_NAME) == 0
                    ? "not a file of positions with pawns (bad format name)"
                    : "not a distance-to-zeroing file (bad format name)");
  if (std::string why = binary::version_fault(binary::get(header + 8, 4), PAWN_FORMAT_VERSION);
      !why.empty())
    return fail(why);
  if (binary::get(header + 12, 4) != static_cast<std::uint64_t>(count) ||
      binary::get(header + 16, 4) != first_table() || binary::get(header + 20, 4) != expected)
    return fail("bad header (table count, first table or length)");
  if (std::string why = binary::length_fault(size, expected); !why.empty()) return fail(why);

  std::vector<unsigned char> index(static_cast<std::size_t>(count) * PAWN_INDEX_ENTRY_SIZE);
  if (!binary::read_at(fd_, index.data(), index.size(), PAWN_HEADER_SIZE))
    return fail(std::string("cannot read the index: ") + std::strerror(errno));
  // A matching sum shows only that the index is as it was written; the loop below checks that it
  // also fits the layout of the sets.
  if (sum_of(index.data(), index.size()) != binary::get(header + 24, 8))
    return fail("index: check sum wrong");
  for (int k = 0; k < count; ++k) {
    const unsigned char* e = index.data() + k * PAWN_INDEX_ENTRY_SIZE;
    const Material::Key& s = sets()[k];
    const Entry entry{static_cast<std::uint32_t>(binary::get(e + 4, 4)),
                      static_cast<std::uint32_t>(binary::get(e + 8, 4)), binary::get(e + 12, 8)};
    // The layout leaves no choice: an entry that differs is damage.
    if (e[0] != s.w || e[1] != s.b1 || e[2] != (s.b2 < 0 ? PAWN_NO_MAN : s.b2) || e[3] != 0 ||
        entry.offset != table_offset(k) || entry.length != table_length(k))
      return fail("index entry of set " + material_plus_name(s.material()) + " is wrong");
    index_.push_back(entry);
  }
  return true;
}

bool PawnFile::read_set(const Material::Key& set, std::vector<std::int8_t>& values,
                        std::string& error) const {
  const int k = stored(set);
  if (k < 0) {
    error = path_ + ": no table for " + material_plus_name(set.material());
    return false;
  }
  auto fail = [&](const std::string& why) {
    error = path_ + ": set " + material_plus_name(set.material()) + ": " + why;
    return false;
  };
  if (fd_ < 0 || index_.empty()) return fail("file not open");
  const Entry& e = index_[k];
  // `values` is overwritten from here on: after a failed read or a wrong check sum it no longer
  // holds what the caller had in it, and its contents must not be used.
  values.assign(e.length, 0);
  if (!binary::read_at(fd_, values.data(), values.size(), e.offset))
    return fail(std::string("cannot read: ") + (errno != 0 ? std::strerror(errno) : "end of file"));
  // The sum comes from the index, which open() has checked, so damage to one table is found when
  // that table is read and leaves the others usable.
  if (sum_of(values.data(), values.size()) != e.sum) return fail("check sum wrong");
  return true;
}

}  // namespace triodex
