// The distance to zeroing of a four-man set (generator/four_dtz.h), in the
// container of the depth-to-win files (database/four_file.h) under its own
// magic: NAME.dtz4. A value is signed, as the three-man file's
// (database/dtz_file.h) but wider: some four-man distances pass 127 plies
// (K+B+N v K), so a side to move without a move has a code of its own
// beyond every distance. The container counts bytes: its places a side are
// the set's times the bytes a value, and a value never straddles two blocks.
//
// Versions (the DTZ files' own; the container's layout is that of the
// depth-to-win file of the same or the nearest lower version):
// 4: a place where the side to move must capture holds no value of its own
//    but the one before it, as filler does (every capture leaves three men:
//    readers take its value from the captures), and a set whose every value
//    fits in a byte stores one byte a value, the others two;
// 3 and below: every position's value, two bytes each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/dtz_file.h"
#include "database/four_file.h"

namespace triodex {

inline constexpr char FOUR_DTZ_MAGIC[8] = {'T', 'R', 'I', 'O', 'D', 'X', '4', 'Z'};
inline constexpr const char* FOUR_DTZ_SUFFIX = ".dtz4";
inline constexpr std::uint32_t FOUR_DTZ_VERSION = 4;
inline constexpr int FOUR_DTZ_BYTES = 2;  // a value of two bytes
inline constexpr int FOUR_DTZ_NO_MOVE = -32768;
// In a file of one byte a value, no move is this code, every other value
// itself.
inline constexpr int FOUR_DTZ_NO_MOVE_BYTE = -128;
// Distances beyond this are refused by the generator: far beyond any of
// four men, and clear of the code of no move.
inline constexpr int FOUR_DTZ_MAX = 1023;

inline std::string four_dtz_file_name(const std::string& set_name) { return set_name + FOUR_DTZ_SUFFIX; }

// The result under the rule for the side to move of a stored value.
constexpr Wdl four_dtz_wdl(int v) {
  if (v == FOUR_DTZ_NO_MOVE) return Wdl::WIN;
  if (v > DTZ_RULE) return Wdl::CURSED_WIN;
  if (v > 0) return Wdl::WIN;
  if (v == 0) return Wdl::DRAW;
  return v < -DTZ_RULE ? Wdl::BLESSED_LOSS : Wdl::LOSS;
}

// The value of a quiet move for the side that makes it, from the stored
// value `after` for the opponent (as dtz_of_quiet, with this file's code of
// no move).
constexpr int four_dtz_of_quiet(int after) {
  if (after == FOUR_DTZ_NO_MOVE) return -1;
  return after > 0 ? -(after + 1) : after < 0 ? -after + 1 : 0;
}
static_assert(four_dtz_wdl(-128) == Wdl::BLESSED_LOSS && four_dtz_of_quiet(-127) == 128);

// The value at byte `offset` of a block of values two bytes each (an even
// offset).
inline int four_dtz_at(const std::vector<std::uint8_t>& block, std::size_t offset) {
  return static_cast<std::int16_t>(block[offset] | block[offset + 1] << 8);
}

// The value at byte `offset` of a block of values `width` bytes each.
inline int four_dtz_at(const std::vector<std::uint8_t>& block, std::size_t offset, int width) {
  if (width == FOUR_DTZ_BYTES) return four_dtz_at(block, offset);
  const int v = static_cast<std::int8_t>(block[offset]);
  return v == FOUR_DTZ_NO_MOVE_BYTE ? FOUR_DTZ_NO_MOVE : v;
}

// The bytes a value in files of `values` (2 * per_side of them): one when
// every value fits in a byte beside the code of no move.
int four_dtz_width(const std::vector<std::int16_t>& values);

// The bytes of the file for `values` (2 * per_side of them). The places
// marked in `own` with 0 (filler, positions where the side to move must
// capture) repeat the value stored before them (0 at the start); without
// `own` every value is stored as it is. `version` below FOUR_DTZ_VERSION
// writes the layout of version 3 (two bytes a value; for the tests of the
// readers).
std::string encode_four_dtz_file(const std::string& set_name, std::uint64_t per_side,
                                 const std::vector<std::int16_t>& values,
                                 const std::vector<std::uint8_t>* own = nullptr,
                                 std::uint32_t version = FOUR_DTZ_VERSION);

// Opens a set's DTZ file of `per_side` places a side (its index's) and
// checks it as FourFile::open does, the bytes a value going with its
// version. False and `error` naming the file.
bool open_four_dtz(FourFile& file, const std::string& path, const std::string& set_name,
                   std::uint64_t per_side, std::string& error);

// The bytes a value of an open DTZ file of `per_side` places a side.
inline int four_dtz_width(const FourFile& file, std::uint64_t per_side) {
  return file.per_side() == per_side ? 1 : FOUR_DTZ_BYTES;
}

// Whether the file leaves the positions where the side to move must
// capture to their captures (their places hold the value before them).
inline bool four_dtz_leaves_captures(const FourFile& file) { return file.version() >= FOUR_DTZ_VERSION; }

// Every value of an open DTZ file, block after block, check sums held.
bool read_four_dtz(const FourFile& file, std::uint64_t per_side, std::vector<std::int16_t>& values,
                   std::string& error);

}  // namespace triodex
