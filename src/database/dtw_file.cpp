/*
 * Writes and reads the depth-to-win file: header, index, two-man tables, then 75 sections without
 * gaps. encode_dtw_file builds the bytes in memory, while DtwFile::open checks the header, index
 * and two-man tables and read_section later loads one section and checks its sum. Both sides take
 * their offsets from section_offset and their order of values from representative_places, so a
 * change to either changes the format. A successful open must come before two_man or read_section
 * can give values.
 */
#include "database/dtw_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include "board/address.h"
#include "board/types.h"
#include "database/binary_file.h"
#include "database/format.h"

namespace triodex {

using binary::get;
using binary::put32;
using binary::put64;
using binary::read_at;

std::uint64_t fnv1a64(const std::int8_t* data, std::size_t size) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < size; ++i) {
    // The cast keeps a negative value to one byte: -1 must enter as 0xFF, not sign-extended over
    // all 64 bits.
    hash ^= static_cast<std::uint8_t>(data[i]);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

namespace {

// Section k of the file: White man k / 15, section k % 15 + 1 of his file.
int section_of(int w_man, int b1_man, int b2_man) {
  // section_map counts from 1, hence the - 1. White man 4 with map value 15 gives 4 * 15 + 15 - 1
  // = 74, the last section.
  return w_man * SECTIONS + section_map[b1_man][b2_man] - 1;
}
std::string header_of(int k) {
  const SectionMen men = section_men(k % SECTIONS + 1);
  return section_header(k / SECTIONS, men.b1_man, men.b2_man);
}
// Values of section k: both sides to move, one byte each.
std::uint32_t section_length(int k) {
  const SectionMen men = section_men(k % SECTIONS + 1);
  return static_cast<std::uint32_t>(values_expected(men.b1_man, men.b2_man));
}

// 32 bytes of header and 75 index entries of 16 bytes put the tables at 1232.
inline constexpr std::uint32_t TWO_MAN_OFFSET = DTW_HEADER_SIZE + DTW_SECTIONS * DTW_INDEX_ENTRY_SIZE;

// The offset of section k, and past the end of the file for k = 75: the
// sections follow the two-man tables without gaps.
std::uint32_t section_offset(int k) {
  // Section 0 starts at 1232 + 204800 = 206032. Lengths differ with the Black men, so later
  // offsets are summed and not multiplied.
  std::uint32_t offset = TWO_MAN_OFFSET + DTW_TWO_MAN_SIZE;
  for (int j = 0; j < k; ++j) offset += section_length(j);
  return offset;
}

// Two-man tables in file order: pair w_man * 5 + b_man, White to move before
// Black to move, then w_sq * 64 + b_sq.
int two_man_index(int w_man, int b_man, bool wtm, int w_sq, int b_sq) {
  // White man 1, Black man 2, Black to move, squares 3 and 5: ((1 * 5 + 2) * 2 + 1) * 4096 + 3 *
  // 64 + 5 = 61637. The highest index is 204799, the last byte of the tables.
  return ((w_man * MAN_TYPES + b_man) * 2 + (wtm ? 0 : 1)) * 4096 + w_sq * 64 + b_sq;
}

const std::int8_t* as_values(const std::string& bytes, std::size_t from) {
  return reinterpret_cast<const std::int8_t*>(bytes.data() + from);
}


}  // namespace

std::string encode_dtw_file(const DtwSource& source) {
  // Places with both men on one square are never visited and keep this zero; they are still
  // covered by the check sum.
  std::string two_man(DTW_TWO_MAN_SIZE, '\0');
  for_each_two_man([&](int w_man, int b_man, bool wtm, int w_sq, int b_sq) {
    two_man[two_man_index(w_man, b_man, wtm, w_sq, b_sq)] =
        static_cast<char>(source.two_man(w_man, b_man, wtm, w_sq, b_sq));
  });

  // The sections' bytes first, so that the index can hold their sums.
  std::string sections;
  sections.reserve(section_offset(DTW_SECTIONS) - section_offset(0));
  std::uint64_t sums[DTW_SECTIONS];
  for (int k = 0; k < DTW_SECTIONS; ++k) {
    const SectionMen men = section_men(k % SECTIONS + 1);
    const std::size_t from = sections.size();
    for (const bool wtm : {true, false}) {
      const std::int8_t* table = source.section(k, wtm);
      // Only the representative places are stored, White to move before Black to move. For two
      // Black men of one type the exchanged places are left out, and read_section fills them in
      // again.
      for (const std::uint16_t place : representative_places(men.b1_man == men.b2_man, false))
        sections.push_back(static_cast<char>(table[place]));
    }
    sums[k] = fnv1a64(as_values(sections, from), sections.size() - from);
  }

  std::string out;
  out.reserve(section_offset(DTW_SECTIONS));
  // Eight bytes of name, four 32-bit fields and one 64-bit sum make up the 32 header bytes; open
  // fetches them at 0, 8, 12, 16, 20 and 24, so the order here is fixed.
  out.append(DTW_FORMAT_NAME, sizeof DTW_FORMAT_NAME);
  put32(out, DTW_FORMAT_VERSION);
  put32(out, DTW_SECTIONS);
  put32(out, TWO_MAN_OFFSET);
  put32(out, DTW_TWO_MAN_SIZE);
  put64(out, fnv1a64(as_values(two_man, 0), two_man.size()));
  for (int k = 0; k < DTW_SECTIONS; ++k) {
    put32(out, section_offset(k));
    put32(out, section_length(k));
    put64(out, sums[k]);
  }
  out += two_man;
  out += sections;
  return out;
}

// The member initialisers run first and set fd_ to -1, so the assignment finds no descriptor to
// close.
DtwFile::DtwFile(DtwFile&& other) noexcept { *this = std::move(other); }

DtwFile& DtwFile::operator=(DtwFile&& other) noexcept {
  // Without this test a move onto itself would close the file it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    // Leaves one owner of the descriptor; otherwise both destructors would close it.
    other.fd_ = -1;
    two_man_ = std::move(other.two_man_);
    std::copy(std::begin(other.index_), std::end(other.index_), std::begin(index_));
  }
  return *this;
}

DtwFile::~DtwFile() {
  if (fd_ >= 0) close(fd_);
}

bool DtwFile::open(const std::string& path, std::string& error) {
  // Kept for the messages of read_section, which has no path of its own to name.
  path_ = path;
  std::uint64_t size = 0;
  if (!binary::reopen_regular(fd_, path, size, error)) return false;
  // Each refusal after this point closes the file and sets fd_ to -1, so a later read_section
  // reports that it is not open.
  auto fail = [&](const std::string& why) { return binary::refuse(fd_, path, why, error); };
  const std::uint64_t expected = section_offset(DTW_SECTIONS);

  unsigned char header[DTW_HEADER_SIZE];
  if (size < DTW_HEADER_SIZE || !read_at(fd_, header, sizeof header, 0))
    return fail(binary::truncated(size, expected));
  // Name, version and layout are tested before the exact length, so a foreign file or another
  // format version is reported as such and not as a wrong size.
  if (std::memcmp(header, DTW_FORMAT_NAME, sizeof DTW_FORMAT_NAME) != 0)
    return fail("not a depth-to-win file (bad format name)");
  if (std::string why = binary::version_fault(get(header + 8, 4), DTW_FORMAT_VERSION);
      !why.empty())
    return fail(why);
  if (get(header + 12, 4) != DTW_SECTIONS || get(header + 16, 4) != TWO_MAN_OFFSET ||
      get(header + 20, 4) != DTW_TWO_MAN_SIZE)
    return fail("bad header (section count or two-man tables' place)");
  if (std::string why = binary::length_fault(size, expected); !why.empty()) return fail(why);

  unsigned char index[DTW_SECTIONS * DTW_INDEX_ENTRY_SIZE];
  if (!read_at(fd_, index, sizeof index, DTW_HEADER_SIZE))
    return fail(std::string("cannot read the index: ") + std::strerror(errno));
  for (int k = 0; k < DTW_SECTIONS; ++k) {
    const unsigned char* e = index + k * DTW_INDEX_ENTRY_SIZE;
    // The section's sum is only stored here. Its bytes are not read until read_section asks for
    // them, so open can succeed on a file with a damaged section.
    index_[k] = {static_cast<std::uint32_t>(get(e, 4)), static_cast<std::uint32_t>(get(e + 4, 4)),
                 get(e + 8, 8)};
    // The layout leaves no choice of place: an entry elsewhere is damage.
    if (index_[k].offset != section_offset(k) || index_[k].length != section_length(k))
      return fail("index entry of section " + header_of(k) + " is wrong");
  }

  two_man_.assign(DTW_TWO_MAN_SIZE, 0);
  if (!read_at(fd_, two_man_.data(), two_man_.size(), TWO_MAN_OFFSET))
    return fail(std::string("cannot read the two-man tables: ") + std::strerror(errno));
  // The expected sum sits in the last eight bytes of the header.
  if (fnv1a64(two_man_.data(), two_man_.size()) != get(header + 24, 8))
    return fail("two-man tables: check sum wrong");
  return true;
}

int DtwFile::two_man(int w_man, int b_man, bool wtm, int w_sq, int b_sq) const {
  // No bounds are checked: men must be 0 to 4 and squares 0 to 63, and the table is empty until a
  // file has been opened.
  return two_man_[two_man_index(w_man, b_man, wtm, w_sq, b_sq)];
}

bool DtwFile::read_section(int w_man, int b1_man, int b2_man, std::vector<std::int8_t>& wtm,
                           std::vector<std::int8_t>& btm, std::string& error) const {
  // Tested before section_of, which uses the men as array indexes. Together with b1_man >= b2_man,
  // the two outer bounds hold both Black men within range; a pair in the wrong order is refused,
  // not swapped.
  if (w_man < 0 || w_man >= MAN_TYPES || b2_man < 0 || b1_man < b2_man || b1_man >= MAN_TYPES) {
    error = path_ + ": no section for these men";
    return false;
  }
  const int k = section_of(w_man, b1_man, b2_man);
  auto fail = [&](const std::string& why) {
    error = path_ + ": section " + header_of(k) + ": " + why;
    return false;
  };
  if (fd_ < 0) return fail("file not open");
  const Entry& e = index_[k];
  std::vector<std::int8_t> values(e.length);
  if (!read_at(fd_, values.data(), values.size(), e.offset))
    return fail(std::string("cannot read: ") + (errno != 0 ? std::strerror(errno) : "end of file"));
  // wtm and btm are not touched until the sum agrees, so a failed call leaves the caller's tables
  // as they were.
  if (fnv1a64(values.data(), values.size()) != e.sum) return fail("check sum wrong");

  const bool same_type = b1_man == b2_man;
  const auto& places = representative_places(same_type, false);
  // The section holds 2 * n values: with n = 3, values 0 to 2 are for White to move and 3 to 5 for
  // Black to move, which is why btm reads from n + i.
  const std::size_t n = places.size();
  wtm.assign(SLICES * SLICE_SIZE, 0);
  btm.assign(SLICES * SLICE_SIZE, 0);
  for (std::size_t i = 0; i < n; ++i) {
    wtm[places[i]] = values[i];
    btm[places[i]] = values[n + i];
  }
  if (same_type) {
    // Swapping two Black men of one type gives the same position, so the same value goes to both
    // places. This needs entry i of the two lists to describe the same position.
    const auto& exchanged = representative_places(true, true);
    for (std::size_t i = 0; i < n; ++i) {
      wtm[exchanged[i]] = values[i];
      btm[exchanged[i]] = values[n + i];
    }
  }
  return true;
}

}  // namespace triodex
