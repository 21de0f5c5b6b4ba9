// Moves in text: UCI (`d7d8`, `a7a8q`) and SAN as Losing Chess writes it
// (`Rd8`, `Nbd2`, `N1d2`, `Qh4e1`, `exd5`, `a8=Q`, `a8=K`): the piece letter
// for every man but the pawn, the king included; `x` for captures; no check
// or mate marks, since there is no check; no castling. Disambiguation is that
// of standard SAN: by file if that is enough, else by rank, else by both.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/position.h"

namespace triodex::probe {

// "a1" .. "h8" for square codes 0..63.
// The square code of "a1" .. "h8" at the start of `text`, or -1.
int read_square(std::string_view text);

// `m` in UCI: the square left, the square reached, the promotion's letter in
// lower case (`k`, `n`, `b`, `r`, `q`).
std::string write_uci(const Move& m);

// `m` in SAN; `m` must be one of legal_moves(p).
std::string write_san(const Position& p, const Move& m);
// The same with legal_moves(p) given, for writing every move of a position
// without generating them again for each.
std::string write_san(const Position& p, const Move& m, const std::vector<Move>& legal);

enum class MoveErrorKind {
  SYNTAX,     // not a move in UCI or SAN
  ILLEGAL,    // a move, but not a legal one here (or castling)
  AMBIGUOUS,  // SAN that fits more than one legal move
};

struct MoveError {
  MoveErrorKind kind = MoveErrorKind::SYNTAX;
  std::string message;  // names the move as given, e.g. "'Rd8' is not legal here: ..."
};

// Readers. Each gives one of legal_moves(p) or false and `error`.
// read_uci: four square characters and an optional promotion letter (either
// case). read_san: what write_san writes; also accepts a missing `x`, a
// missing `=` before the promotion, more disambiguation than needed, and
// trailing `+`, `#`, `!`, `?` marks; refuses `O-O`/`0-0` (no castling) and an
// `x` on a move that takes nothing. read_move: UCI or SAN, whichever it is
// (no text is both).
bool read_uci(const Position& p, std::string_view text, Move& move, MoveError& error);
bool read_san(const Position& p, std::string_view text, Move& move, MoveError& error);
bool read_move(const Position& p, std::string_view text, Move& move, MoveError& error);

}  // namespace triodex::probe
