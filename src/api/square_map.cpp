/*
 * Reads a FEN and a square into a SquareMap, then probes the position again with the man of that
 * square on each square open to him, once for each side to move. parse_square_map has to succeed
 * first, since square_map_json takes the square as occupied and looks up the man's letter by its
 * type.
 */
#include "api/square_map.h"

#include <nlohmann/json.hpp>

#include "api/grid.h"
#include "board/material.h"
#include "board/types.h"
#include "probe/fen.h"

namespace triodex::api {

namespace {

using nlohmann::ordered_json;

}  // namespace

bool parse_square_map(std::string_view fen, std::string_view square, SquareMap& map,
                      std::string& error, int max_men) {
  probe::Fen read;
  probe::FenError fen_error;
  if (!probe::read_fen(fen, read, fen_error, {.pawns = true, .max_men = max_men})) {
    error = "fen: " + fen_error.message;
    return false;
  }
  if (square.size() != 2 || square[0] < 'a' || square[0] > 'h' || square[1] < '1' ||
      square[1] > '8') {
    error = "square is a square such as e5";
    return false;
  }
  map.position = read.position;
  // Rows and columns count from 0: "e5" gives row 4, column 4.
  map.square = square_code(square[1] - '1', square[0] - 'a');
  if (map.position.squares[map.square].empty()) {
    error = "no man stands on " + std::string(square);
    return false;
  }
  return true;
}

bool square_map_json(const probe::Prober& prober, const SquareMap& map, std::string& json,
                     probe::Error& error) {
  const Piece man = map.position.squares[map.square];
  Position without = map.position;
  // With the man lifted, his own square is empty to the walk and is probed like the others.
  without.squares[map.square] = {};
  // The men moved: no pawn has just made a double step.
  without.ep_square = -1;
  ordered_json j;
  j["fen"] = probe::write_fen(map.position);
  j["square"] = square_name(map.square);
  j["man"] = std::string{man.colour == WHITE ? "White" : "Black"} + " " +
             all_man_letters[man.type];
  for (int side : {WHITE, BLACK}) {
    ordered_json grid;
    const bool read = board_grid(grid, [&](int sq, ordered_json& c) {
      // True with `c` untouched leaves the cell null and goes on; false is kept for a failed
      // probe, which ends the walk.
      if (!without.squares[sq].empty() || !may_stand(man.type, sq)) return true;
      Position p = without;
      p.squares[sq] = man;
      p.side = side;
      probe::Result r;
      if (!prober.probe(p, r, error)) return false;
      c = result_cell(r);
      return true;
    });
    if (!read) return false;
    j[side == WHITE ? "white_to_move" : "black_to_move"] = std::move(grid);
  }
  // Written only here, so a failed probe leaves `json` as it was.
  json = j.dump();
  return true;
}

}  // namespace triodex::api
