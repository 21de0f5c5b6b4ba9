// Depth to win: for every position of the endings, the number of plies to the
// end of the game with best play, for the side to move, as board/rules.h
// reckons it.
//
// The file TRIODEXW.DTW beside the five database files holds the two-man
// tables and the 75 sections; the README gives its layout byte by byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/rules.h"
#include "board/types.h"

namespace triodex {

inline constexpr const char* dtw_filename = "TRIODEXW.DTW";
// Layout constants, shared by the writer and the reader.
inline constexpr char DTW_FORMAT_NAME[8] = {'T', 'R', 'I', 'O', 'D', 'E', 'X', 'W'};
inline constexpr std::uint32_t DTW_FORMAT_VERSION = 1;
inline constexpr int DTW_SECTIONS = 75;     // 5 files of 15, in the files' order
inline constexpr int DTW_HEADER_SIZE = 32;
inline constexpr int DTW_INDEX_ENTRY_SIZE = 16;
inline constexpr int DTW_PAIRS = MAN_TYPES * MAN_TYPES;  // White man x Black man
inline constexpr int DTW_TWO_MAN_SIZE = DTW_PAIRS * 2 * 64 * 64;

// Every two-man position: White man, Black man, side to move (White first),
// the squares of the two men, different.
template <typename Visit>
void for_each_two_man(Visit visit) {
  for (int w_man = 0; w_man < MAN_TYPES; ++w_man)
    for (int b_man = 0; b_man < MAN_TYPES; ++b_man)
      for (const bool wtm : {true, false})
        for (int w_sq = 0; w_sq < 64; ++w_sq)
          for (int b_sq = 0; b_sq < 64; ++b_sq)
            if (w_sq != b_sq) visit(w_man, b_man, wtm, w_sq, b_sq);
}

// FNV-1a, 64 bits: the check sum of the two-man tables and of each section.
std::uint64_t fnv1a64(const std::int8_t* data, std::size_t size);

// Where the writer takes its values from. Two-man values for the side to
// move, squares as square_code(row, col); section k = file k / 15 (White man),
// section k % 15 + 1 of it: its two tables by place (slice * 4096 + address).
struct DtwSource {
  std::function<int(int w_man, int b_man, bool wtm, int w_sq, int b_sq)> two_man;
  std::function<const std::int8_t*(int k, bool wtm)> section;
};

// The bytes of the whole file; the same bytes on every run.
std::string encode_dtw_file(const DtwSource& source);

class DtwFile {
 public:
  DtwFile() = default;
  DtwFile(const DtwFile&) = delete;
  DtwFile& operator=(const DtwFile&) = delete;
  // The open file moves with the object; the one moved from holds none.
  DtwFile(DtwFile&& other) noexcept;
  DtwFile& operator=(DtwFile&& other) noexcept;
  ~DtwFile();

  // Reads and checks the header, the index and the two-man tables. On failure
  // returns false and sets `error` to a message naming the file (and section).
  bool open(const std::string& path, std::string& error);
  // Two-man DTW for the side to move, squares as square_code(row, col), w_sq != b_sq.
  int two_man(int w_man, int b_man, bool wtm, int w_sq, int b_sq) const;
  // One section (b1_man >= b2_man) into two tables of SLICES*SLICE_SIZE values
  // by place (slice*4096+address), every stored place filled (for two Black men
  // of one type both the place and the exchanged place); 0 elsewhere. Checks the
  // section's check sum. Safe to call from several threads at once (pread, no
  // shared mutable state). False + error naming the file and the section.
  bool read_section(int w_man, int b1_man, int b2_man, std::vector<std::int8_t>& wtm,
                    std::vector<std::int8_t>& btm, std::string& error) const;

 private:
  struct Entry {
    std::uint32_t offset = 0, length = 0;
    std::uint64_t sum = 0;
  };
  std::string path_;
  int fd_ = -1;
  std::vector<std::int8_t> two_man_;
  Entry index_[DTW_SECTIONS];
};

}  // namespace triodex
