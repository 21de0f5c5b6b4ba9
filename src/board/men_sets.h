// The men of a position as sets of squares, read from its 64 squares: the
// first step of every move generation, so it takes many squares at a time,
// sixteen with SSE2 where the processor has it, else four in a 64-bit word.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "board/position.h"

namespace triodex {

struct MenSets {
  std::uint64_t occupied = 0, black = 0;  // bit k: the square of code k
  friend bool operator==(MenSets, MenSets) = default;
};

// Every square holds two bytes, the type then the colour: an empty square's
// type is -1, a man's colour WHITE (0) or BLACK (1).
static_assert(sizeof(Piece) == 2 && offsetof(Piece, type) == 0 && Piece{}.type == -1);
static_assert(sizeof(Position::squares) == 128);

// Four squares a 64-bit word. Of each square one bit says "a man" and one
// "Black", moved to bits 16k and 16k + 4 of the word; one multiplication
// brings them to the top byte, "a man" of squares 0-3 in bits 56-59,
// "Black" in bits 60-63, and the sets fill from the top by constant shifts.
inline MenSets men_sets_by_words(const Position& p) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t LOW = 0x0001000100010001;
  // Bit 16k + e goes to 56 + k + e; no other product reaches the top byte.
  constexpr std::uint64_t GATHER = std::uint64_t{1} << 56 | std::uint64_t{1} << 41 |
                                   std::uint64_t{1} << 26 | std::uint64_t{1} << 11;
  constexpr std::uint64_t TOP = 0xF000000000000000;
  MenSets sets;
  for (int first = 0; first < 64; first += 4) {
    std::uint64_t four;
    std::memcpy(&four, &p.squares[first], sizeof four);
    const std::uint64_t men = ~four >> 7 & LOW;
    const std::uint64_t top = (men | (four >> 4 & men << 4)) * GATHER;
    sets.occupied = sets.occupied >> 4 | (top << 4 & TOP);
    sets.black = sets.black >> 4 | (top & TOP);
  }
  return sets;
}

#if defined(__SSE2__)
// Sixteen squares at a time. Read as 16-bit numbers, little-endian, an empty
// square is -1, a White man 0-5 and a Black man 256-261; packed to bytes
// with saturation they become -1, 0-5 and 127, and the sign bits and a
// comparison give the sets.
inline MenSets men_sets_by_vectors(const Position& p) {
  MenSets sets;
  for (int first = 0; first < 64; first += 16) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.squares[first]));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.squares[first + 8]));
    const __m128i bytes = _mm_packs_epi16(low, high);
    const auto empty = static_cast<std::uint64_t>(_mm_movemask_epi8(bytes));
    const auto black = static_cast<std::uint64_t>(
        _mm_movemask_epi8(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(64))));
    sets.occupied |= (~empty & 0xFFFF) << first;
    sets.black |= black << first;
  }
  return sets;
}
#endif

inline MenSets men_sets(const Position& p) {
#if defined(__SSE2__)
  return men_sets_by_vectors(p);
#else
  return men_sets_by_words(p);
#endif
}

}  // namespace triodex
