// PGN of a line of play from a FEN position: the writer, and a reader that
// imports what the writer writes and ordinary PGN, one game or a file of
// many as lichess exports them (comments, NAGs and variations are skipped,
// only the main line is kept; a comment "{-34}" or "{ [%dtw -34] }" after a
// move is read as its DTW, the first such where there are more).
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

#include <cstddef>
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

// The DTW that a comment's body (the text between its braces) gives: a whole
// number alone ("-34", as write_pgn writes it) or a "[%dtw -34]" command
// among others. `at` and `size` get the part that gives it: the whole body,
// or the command from its '[' to its ']'.
std::optional<int> comment_dtw(std::string_view body, std::size_t* at = nullptr,
                               std::size_t* size = nullptr);

// Where a game lies in the text it was read from, for writing it back with
// additions and nothing else changed. Offsets are into that text.
struct PgnMoveSpan {
  std::size_t begin = 0;    // the move's first character, after a number glued to it
  std::size_t san_end = 0;  // the end of the move before its '!' and '?' marks
  std::size_t end = 0;      // the end of the move with its marks
  // Just after the '{' of a comment that follows the move with at most NAGs
  // between, or npos.
  std::size_t comment = static_cast<std::size_t>(-1);
  std::size_t comment_end = 0;  // that comment's '}'
  std::size_t after = 0;    // the end of the NAGs, comments and variations after it
  bool numbered = false;    // a move number stands before it
  bool commented = false;   // a comment or a variation follows it
};

struct PgnLayout {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // The game from its first character to its last (its result, or its last
  // move or comment where it has none).
  std::size_t begin = 0, end = 0;
  std::size_t movetext = npos;  // its first move, move number or result
  // The first comment before the first move: just after its '{', and its
  // '}' (npos and 0 where there is none).
  std::size_t opening_comment = npos, opening_comment_end = 0;
  std::vector<PgnMoveSpan> moves;
};

// A place in a text: the offset and its 1-based line and column.
struct PgnPlace {
  std::size_t offset = 0;
  int line = 1, column = 1;
};

enum class PgnNext {
  GAME,      // a game was read
  BAD_GAME,  // a game that does not read: `error` says why
  END,       // nothing but blanks and line comments is left
};

// Reads the game of `text` that begins at `place` (after blanks), and moves
// `place` past it: past its result or to the next game's first tag, and for
// a game that does not read past the rest of it, so that the next call reads
// the game after. The places in `error` and `layout` are of the whole text.
PgnNext read_next_pgn(std::string_view text, PgnPlace& place, PgnGame& game, PgnError& error,
                      const FenOptions& options = {}, PgnLayout* layout = nullptr);

}  // namespace triodex::probe
