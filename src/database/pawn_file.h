// Depth to win of the positions with pawns: the file TRIODEXP.DTW beside the
// others. It holds one table for each set of stored_pawn_sets() (board/
// pawn_address.h), laid out as SetLayout lays it out, one signed byte per
// place, with the values of TRIODEXW.DTW: plies for the side to move, +n wins,
// -n loses, 0 draws, DTW_NO_MOVE for a side to move without a legal move (it
// has won). The README gives the layout byte by byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/pawn_address.h"

namespace triodex {

inline constexpr const char* pawn_filename = "TRIODEXP.DTW";

inline constexpr char PAWN_FORMAT_NAME[8] = {'T', 'R', 'I', 'O', 'D', 'E', 'X', 'P'};
inline constexpr std::uint32_t PAWN_FORMAT_VERSION = 1;
inline constexpr int PAWN_HEADER_SIZE = 32;
inline constexpr int PAWN_INDEX_ENTRY_SIZE = 20;
inline constexpr std::uint8_t PAWN_NO_MAN = 255;  // Black man 2 of a set of two men

// The bytes of the whole file, the table of each stored set given by `table`
// (SetLayout order and size); the same bytes on every run. The distance-to-
// zeroing file (database/dtz_file.h) has this layout under its own format
// name.
std::string encode_pawn_file(const std::function<const std::int8_t*(const Material::Key&)>& table,
                             const char (&format_name)[8] = PAWN_FORMAT_NAME);

class PawnFile {
 public:
  // A reader of the file whose format name is `format_name`.
  explicit PawnFile(const char (&format_name)[8] = PAWN_FORMAT_NAME) : format_name_(format_name) {}
  PawnFile(const PawnFile&) = delete;
  PawnFile& operator=(const PawnFile&) = delete;
  ~PawnFile();

  // Reads and checks the header and the index: every entry as the layout
  // requires. On failure returns false and sets `error` to a message naming
  // the file (and the set).
  bool open(const std::string& path, std::string& error);

  // The number of `set` in stored_pawn_sets(), or -1 when the file does not
  // store it.
  static int stored(const Material::Key& set);

  // The table of one stored set, its check sum checked. Safe to call from
  // several threads at once (pread, no shared mutable state). False and an
  // error naming the file and the set.
  bool read_set(const Material::Key& set, std::vector<std::int8_t>& values,
                std::string& error) const;

 private:
  struct Entry {
    std::uint32_t offset = 0, length = 0;
    std::uint64_t sum = 0;
  };
  const char* format_name_;
  std::string path_;
  int fd_ = -1;
  std::vector<Entry> index_;
};

}  // namespace triodex
