// The database text format: five files, fifteen sections each, a section being
// "[" header "]" run-length coded data "{" decimal check sum "}".
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/types.h"

namespace triodex {

inline constexpr const char* input_filename[MAN_TYPES] = {
    "TRIODEXK.TXT", "TRIODEXN.TXT", "TRIODEXB.TXT", "TRIODEXR.TXT", "TRIODEXQ.TXT"};
inline constexpr int SECTIONS = 15;

using SectionMap = std::array<std::array<int, MAN_TYPES>, MAN_TYPES>;

// Unordered pairs of Black men numbered 1..15: K+K, N+K, N+N, B+K, B+N, B+B,
// R+K, ... Q+Q.
constexpr SectionMap build_section_map() {
  SectionMap map{};
  int counter = 0;
  for (int p = 0; p < MAN_TYPES; ++p)
    for (int q = 0; q <= p; ++q) {
      ++counter;
      map[q][p] = counter;
      map[p][q] = counter;
    }
  return map;
}
inline constexpr SectionMap section_map = build_section_map();
static_assert(section_map[1][3] == 8 && section_map[3][1] == 8, "R+N is section 8");
static_assert(section_map[4][4] == 15);

// The pair of Black men of section k (1..15), the higher type first.
struct SectionMen {
  int b1_man, b2_man;
};
constexpr SectionMen section_men(int section) {
  for (int p = 0; p < MAN_TYPES; ++p)
    for (int q = 0; q <= p; ++q)
      if (section_map[p][q] == section) return {p, q};
  return {-1, -1};
}

// "%cv%c+%c": the header of a section, such as "RvQ+R".
std::string section_header(int w_man, int b1_man, int b2_man);

// Values of one section, both sides to move: 62664, or 31444 for one type.
constexpr long values_expected(int b1_man, int b2_man) {
  return b1_man == b2_man ? 31444 : 62664;
}

// Data characters.
inline constexpr int FIRST_COUNT = '!';   // '!'..'3': repeat count 3..21
inline constexpr int LAST_COUNT = '3';
inline constexpr int FIRST_LOSS_RUN = '4';  // '4'..'9': runs of 2..7 'A'
inline constexpr int LAST_LOSS_RUN = '9';
inline constexpr int FIRST_WIN_RUN = ':';   // ':'..'?': runs of 2..7 'a'
inline constexpr int LAST_WIN_RUN = '?';
constexpr int count_of(int c) { return c - 30; }
constexpr int loss_run_of(int c) { return c - 50; }
constexpr int win_run_of(int c) { return c - 56; }

// Turns the values of a section, in the reader's order (White to move, then
// Black to move), into section text laid out in lines of moderate length.
std::string encode_section(std::string_view header, std::span<const unsigned char> values);

// Collects the values of a section in the reader's order from two tables
// indexed by place (slice * 4096 + address).
std::vector<unsigned char> section_values(bool same_type, const unsigned char* wtm_table,
                                          const unsigned char* btm_table);

}  // namespace triodex
