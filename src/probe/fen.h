// FEN of Losing Chess positions as lichess writes them,
// `8/3r4/8/3k4/8/8/3B4/8 b - - 0 1`: the reader and the writer.
//
// Reading has three levels. A text that is not a FEN is a SYNTAX error; a FEN
// of no position the game can reach (a pawn on the first or last rank, an en
// passant square that no pawn passed over) is IMPOSSIBLE; a position that is
// not one of our endings (more than three men, castling rights, no men at all,
// and pawns or en passant squares unless they are switched on) is OUTSIDE.
// Each names the problem and its place. Kings are ordinary men: any number, or
// none.
#pragma once

#include <string>
#include <string_view>

#include "board/position.h"

namespace triodex::probe {

enum class FenErrorKind {
  SYNTAX,      // cannot be read as a FEN
  IMPOSSIBLE,  // a readable FEN of no position of the game
  OUTSIDE,     // a readable FEN of a position we do not answer
};

struct FenError {
  FenErrorKind kind = FenErrorKind::SYNTAX;
  // 1-based character column of the problem in the text as given, or 0 when
  // it is of the position as a whole (too many men, no men at all).
  int column = 0;
  // The problem in words with its place, e.g. "rank 3 has 9 squares at
  // column 14: 8 wanted", "unknown piece 'x' at column 5", "a pawn on e4 at
  // column 12: our endings have no pawns".
  std::string message;
};

// What the reader accepts beyond the syntax. The defaults are the pawnless
// endings of the five text files; the tools switch pawns on. Pawns and en
// passant squares are switched on together (an en passant square needs a
// pawn that has just moved).
struct FenOptions {
  // Pawns, and an en passant square where a pawn of the side that moved last
  // stands just beyond it. Even then a pawn on the first or last rank and an
  // en passant square that no pawn could have passed over are IMPOSSIBLE.
  bool pawns = false;
  // At most this many men of both sides together.
  int max_men = 3;
  // Read as the lichess tablebase server reads a FEN: castling rights that no
  // king and rook on their first rank back, and an en passant square no pawn
  // can just have passed over, are dropped; a board without men is
  // IMPOSSIBLE (a position of no game) rather than OUTSIDE.
  bool lenient = false;
};

// A position with the two counters that FEN carries beside it. Neither
// changes an answer; they are kept so that a FEN read is written back as it
// came and a game written from it is numbered from its move number.
struct Fen {
  Position position;
  int halfmove_clock = 0;
  int fullmove_number = 1;
};

// Reads `text`. Fields are separated by blanks, tabs or underscores (as in
// lichess URLs); leading and trailing blanks are ignored. The board and the
// side to move must be there; the castling, en passant, halfmove clock and
// move number fields may be left out from any point on ("-", "-", 0, 1).
// Castling must be "-". An en passant square that no legal capture can use is
// dropped from the position (it changes nothing), so positions compare equal
// whenever they have the same moves. On failure returns false and fills
// `error`; `fen` is then unspecified.
bool read_fen(std::string_view text, Fen& fen, FenError& error, const FenOptions& options = {});

// The lichess form: board, side, "-" for castling, the en passant square only
// where a legal en passant capture exists (else "-"), then the two counters.
std::string write_fen(const Position& p, int halfmove_clock = 0, int fullmove_number = 1);
std::string write_fen(const Fen& fen);

}  // namespace triodex::probe
