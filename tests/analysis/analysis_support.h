// Helpers shared by the analysis tests: fixtures whose results are set at a
// few chosen positions, and line handling of logs.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/address.h"
#include "support/fixture.h"

namespace triodex::testing {

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline int place_of(int b1r, int b1c, int b2r, int b2c, int wr, int wc) {
  int slice, address;
  encode_address(slice, address, b1r, b1c, b2r, b2c, wr, wc);
  return slice * SLICE_SIZE + address;
}

// Square "e5" -> row, column.
inline int row_of(const char* sq) { return sq[1] - '1'; }
inline int col_of(const char* sq) { return sq[0] - 'a'; }
// Place of Black man 1, Black man 2 and the White man written as squares.
inline int place_of(const char* b1, const char* b2, const char* w) {
  return place_of(row_of(b1), col_of(b1), row_of(b2), col_of(b2), row_of(w), col_of(w));
}

// Results set by place for each side to move, the rest `otherwise`.
struct PlacedResults {
  std::map<int, unsigned char> wtm, btm;
  unsigned char wtm_otherwise = '~', btm_otherwise = '~';

  // With Black men of one type a position also stands for its exchanged form.
  DatumFunction function(bool same_type = false) const {
    return [*this, same_type](int side, const Representative& r) {
      const auto& table = side ? wtm : btm;
      for (int place : {static_cast<int>(r.place), static_cast<int>(r.exchanged_place)}) {
        auto found = table.find(place);
        if (found != table.end()) return found->second;
        if (!same_type) break;
      }
      return side ? wtm_otherwise : btm_otherwise;
    };
  }
};

// Results set by the index of the representative in section order.
inline DatumFunction by_index(bool same_type, std::map<int, unsigned char> wtm,
                              std::map<int, unsigned char> btm, unsigned char otherwise) {
  std::map<int, int> index_of_place;
  const auto& list = representatives(same_type);
  for (int i = 0; i < static_cast<int>(list.size()); ++i) index_of_place[list[i].place] = i;
  return [=](int side, const Representative& r) {
    const int i = index_of_place.at(r.place);
    const auto& table = side ? wtm : btm;
    auto found = table.find(i);
    return found != table.end() ? found->second : otherwise;
  };
}

}  // namespace triodex::testing
