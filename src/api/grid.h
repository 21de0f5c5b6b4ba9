// The boards of the page's maps: one result for each square a man may stand
// on, as JSON.
#pragma once

#include <utility>

#include <nlohmann/json.hpp>

#include "board/types.h"
#include "probe/probe.h"

namespace triodex::api {

// Eight ranks, rank 8 first, each of eight cells from the a file to the h
// file: `cell(square, out)` fills one, left null where nothing is shown;
// false stops the walk and is returned.
template <class Cell>
bool board_grid(nlohmann::ordered_json& grid, Cell&& cell) {
  grid = nlohmann::ordered_json::array();
  for (int row = 7; row >= 0; --row) {
    nlohmann::ordered_json rank = nlohmann::ordered_json::array();
    for (int col = 0; col < 8; ++col) {
      nlohmann::ordered_json c;
      if (!cell(square_code(row, col), c)) return false;
      rank.push_back(std::move(c));
    }
    grid.push_back(std::move(rank));
  }
  return true;
}

// A position's result in a cell: its category, depth to win and capture
// distance (null where there is none).
nlohmann::ordered_json result_cell(const probe::Result& r);

}  // namespace triodex::api
