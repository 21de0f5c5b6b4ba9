// PGN of a line of play from a FEN position: the writer, and a reader that
// imports what the writer writes (and ordinary single-game PGN: comments,
// NAGs and variations are skipped, only the main line is kept).
//
// Written form:
//   [Event "?"] [Site "?"] [Date "????.??.??"] [Round "?"] [White "?"]
//   [Black "?"] [Result "1-0"]      the seven-tag roster, values from `tags`
//   [Variant "Antichess"] [FEN "..."] [SetUp "1"]
//   any other tags given, in their order
//   1. Rd8 {-34} 1... Kd4 {33} 2. Rd7 {-32} ... 1-0
// Movetext lines are at most 79 characters. The comment after a move is the
// DTW of the position after it, for the side then to move.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/fen.h"

namespace triodex::probe {

struct PgnTag {
  std::string name, value;
  friend bool operator==(const PgnTag&, const PgnTag&) = default;
};

struct PgnGame {
  // Writing: values for roster tags ("?" where absent) and extra tags; the
  // Result, Variant, FEN and SetUp tags are always written from the fields
  // below and any given here are ignored. Reading: every tag read, in order.
  std::vector<PgnTag> tags;
  Fen start;
  std::vector<Move> moves;
  // One entry per move (or empty): the DTW comment after it, if any.
  std::vector<std::optional<int>> dtw;
  // "1-0", "0-1", "1/2-1/2" or "*". Writing: empty means "from the line":
  // the winner where the game is over after the last move, else "*".
  std::string result;
};

// The result that ends a line whose last position is `end`: "1-0" or "0-1"
// where the game is over there, else "*" (a draw is not seen in a position:
// the caller who knows it writes "1/2-1/2").
std::string pgn_result(const Position& end);

// `game.moves` must be legal one after another from `game.start`.
std::string write_pgn(const PgnGame& game);

struct PgnError {
  int line = 0, column = 0;  // 1-based place in the text, 0 if none
  std::string message;       // with its place
};

// Reads the first game of `text`. The start is the FEN tag (read with
// `options`), else the standard initial position (which our endings do not
// contain, so it is refused unless `options` allow it). A Variant tag other
// than Antichess is refused; so is a move that is not legal, naming it.
bool read_pgn(std::string_view text, PgnGame& game, PgnError& error,
              const FenOptions& options = {});

}  // namespace triodex::probe
