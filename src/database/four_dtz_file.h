// The distance to zeroing of a four-man set (generator/four_dtz.h), in the
// container of the depth-to-win files (database/four_file.h) under its own
// magic: NAME.dtz4. A value is two bytes, little-endian, signed, as the
// three-man file's (database/dtz_file.h) but wider: some four-man distances
// pass 127 plies (K+B+N v K), so a side to move without a move has a code
// of its own beyond every distance. The container counts bytes: its places
// a side are twice the set's, and a value never straddles two blocks. A DTZ
// file holds the value of every position, those where the side to move must
// capture included (the container's version speaks of depth-to-win files).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/dtz_file.h"
#include "database/four_file.h"

namespace triodex {

inline constexpr char FOUR_DTZ_MAGIC[8] = {'T', 'R', 'I', 'O', 'D', 'X', '4', 'Z'};
inline constexpr const char* FOUR_DTZ_SUFFIX = ".dtz4";
inline constexpr int FOUR_DTZ_BYTES = 2;  // a value
inline constexpr int FOUR_DTZ_NO_MOVE = -32768;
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

// The value at byte `offset` of a block (an even offset).
inline int four_dtz_at(const std::vector<std::uint8_t>& block, std::size_t offset) {
  return static_cast<std::int16_t>(block[offset] | block[offset + 1] << 8);
}

// The bytes of the file for `values` (2 * per_side of them).
inline std::string encode_four_dtz_file(const std::string& set_name, std::uint64_t per_side,
                                        const std::vector<std::int16_t>& values) {
  std::vector<std::uint8_t> bytes(values.size() * FOUR_DTZ_BYTES);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const auto v = static_cast<std::uint16_t>(values[k]);
    bytes[2 * k] = static_cast<std::uint8_t>(v & 0xff);
    bytes[2 * k + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return encode_four_file(set_name, FOUR_DTZ_BYTES * per_side, bytes.data(), 9, FOUR_DTZ_MAGIC);
}

}  // namespace triodex
