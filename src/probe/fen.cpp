/*
 * Converts between FEN text and a position. Reading splits the text into fields that remember
 * their columns, checks the syntax of every field, and only then judges whether the position is
 * possible and within the given options; each failure goes through one helper that fills the error
 * and returns false. The men are kept in reading order beside the position, so that a later
 * complaint can still point at the letter in the text. Reading and writing share the test that
 * keeps an en passant square only when a legal capture uses it.
 */
#include "probe/fen.h"

#include <vector>

#include "probe/san.h"
#include "probe/text.h"

namespace triodex::probe {

namespace {

struct Field {
  std::string_view text;
  int column;  // 1-based column of its first character
};

constexpr bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '_' || c == '\r' || c == '\n';
}

// Runs of blanks count as one separator, so no field is ever empty. For "8/8 w" the fields start
// at columns 1 and 5. The views point into the caller's text, which must outlive them.
std::vector<Field> split(std::string_view text) {
  std::vector<Field> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > start)
      fields.push_back({text.substr(start, i - start), static_cast<int>(start) + 1});
  }
  return fields;
}

std::string at(int column) { return " at column " + std::to_string(column); }

// Returns false so that a caller can report and leave in one statement.
bool fail(FenError& error, FenErrorKind kind, int column, std::string message) {
  error.kind = kind;
  error.column = column;
  error.message = std::move(message);
  return false;
}

// The piece of a FEN letter, colour from its case.
Piece piece_of(char c) {
  const bool black = c >= 'a' && c <= 'z';
  const char upper = black ? static_cast<char>(c - 'a' + 'A') : c;
  const int type = find_char(all_man_letters, upper);
  if (type < 0) return Piece{};
  return Piece{static_cast<std::int8_t>(type), static_cast<std::int8_t>(black ? BLACK : WHITE)};
}

// Where the board puts a man read: its square and its column in the text.
struct Placed {
  int square, column;
};

// Ranks are read from the eighth down, rank and file counting from 0. The men are placed as they
// are met, so after a failure the position is only partly filled.
bool read_board(const Field& f, Position& p, std::vector<Placed>& men, FenError& error) {
  int rank = 7, file = 0, rank_column = f.column;
  auto end_rank = [&] {
    if (file == 8) return true;
    return fail(error, FenErrorKind::SYNTAX, rank_column,
                "rank " + std::to_string(rank + 1) + " has " + std::to_string(file) +
                    " squares" + at(rank_column) + ": 8 wanted");
  };
  for (std::size_t i = 0; i < f.text.size(); ++i) {
    const char c = f.text[i];
    const int column = f.column + static_cast<int>(i);
    if (c == '/') {
      // The finished rank is checked before the ninth-rank test, so a wrong length in the last
      // rank is reported first.
      if (!end_rank()) return false;
      if (rank == 0)
        return fail(error, FenErrorKind::SYNTAX, column,
                    "more than 8 ranks: the '/'" + at(column) + " starts a ninth");
      --rank;
      file = 0;
      rank_column = column + 1;
    } else if (c >= '1' && c <= '8') {
      // The count may run past 8, since the sum is only judged at the end of the rank: "4k4" gives
      // 4 + 1 + 4 = 9 squares.
      file += c - '0';
    } else if (c == '0' || c == '9') {
      return fail(error, FenErrorKind::SYNTAX, column,
                  std::string("count of empty squares '") + c + "'" + at(column) +
                      ": 1 to 8 wanted");
    } else if (const Piece piece = piece_of(c); !piece.empty()) {
      // Without this test a man beyond the h file would be given a square that is not on its rank.
      if (file < 8) {
        p.squares[square_code(rank, file)] = piece;
        men.push_back({square_code(rank, file), column});
      }
      ++file;
    } else if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) {
      return fail(error, FenErrorKind::SYNTAX, column,
                  std::string("unknown piece '") + c + "'" + at(column));
    } else {
      return fail(error, FenErrorKind::SYNTAX, column,
                  "unknown character " + shown(std::string_view(&c, 1)) + at(column));
    }
    // A rank that has run past 8 squares is reported with its full count at
    // its end; the squares beyond h are simply not placed.
  }
  if (!end_rank()) return false;
  // Here rank is the last one read: a board that stops at rank index 5 has 8 - 5 = 3 ranks.
  if (rank != 0)
    return fail(error, FenErrorKind::SYNTAX, f.column,
                "the board" + at(f.column) + " has " + std::to_string(8 - rank) + " ranks: 8 wanted");
  return true;
}

// A counter of at most nine digits.
bool read_number(const Field& f, const char* name, int& value, FenError& error) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
  // overflow.
  if (f.text.size() > 9)
    return fail(error, FenErrorKind::SYNTAX, f.column,
                std::string(name) + " '" + shown(f.text) + "'" + at(f.column) + ": too large");
  value = 0;
  for (const char c : f.text) {
    if (c < '0' || c > '9')
      return fail(error, FenErrorKind::SYNTAX, f.column,
                  std::string(name) + " '" + shown(f.text) + "'" + at(f.column) +
                      ": a number wanted");
    value = value * 10 + (c - '0');
  }
  return true;
}

// The square a pawn passed over with its two-step move is only possible on
// the third rank with Black to move (a White pawn just beyond it on the
// fourth, the square it came from empty), and mirrored for White to move.
bool ep_possible(const Position& p, int ep) {
  const int moved = opponent(p.side);
  const int row = code_row(ep), col = code_col(ep);
  // This test also keeps row + step and row - step on the board. For e3 with Black to move, row is
  // 2, the pawn must be on e4 (row 3) and e2 (row 1) must be empty.
  if (row != (moved == WHITE ? 2 : 5)) return false;
  const int step = moved == WHITE ? 1 : -1;
  const Piece beyond = p.squares[square_code(row + step, col)];
  return beyond == Piece{PAWN_MAN, static_cast<std::int8_t>(moved)} && p.squares[ep].empty() &&
         p.squares[square_code(row - step, col)].empty();
}

// Whether one of the castling rights `rights` is backed by a king and a rook
// of its colour on their first rank, the rook on the side the right names.
bool castling_backed(const Position& p, std::string_view rights) {
  for (const char c : rights) {
    // Lower-case letters sort after upper-case ones, so one comparison gives the colour.
    const int colour = c >= 'a' ? BLACK : WHITE;
    const int row = colour == WHITE ? 0 : 7;
    const char up = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    int king = -1;
    // The loop does not stop at the first king: where several stand on the rank, the one on the
    // highest column is used.
    for (int col = 0; col < 8; ++col)
      if (p.squares[square_code(row, col)] == Piece{KING, static_cast<std::int8_t>(colour)})
        king = col;
    if (king < 0) continue;
    for (int col = 0; col < 8; ++col) {
      if (p.squares[square_code(row, col)] != Piece{ROOK, static_cast<std::int8_t>(colour)})
        continue;
      // K and Q accept a rook anywhere on that side of the king; a file letter wants the rook on
      // exactly that file, so 'H' means column 7.
      const bool named = up == 'K' ? col > king : up == 'Q' ? col < king : col == up - 'A';
      if (named) return true;
    }
  }
  return false;
}

// Relies on legal_moves, which works from the position's own ep_square, so the square must be set
// before this is asked.
bool ep_usable(const Position& p) {
  for (const Move& m : legal_moves(p))
    if (m.en_passant) return true;
  return false;
}

}  // namespace

bool read_fen(std::string_view text, Fen& fen, FenError& error, const FenOptions& options) {
  // Starting afresh gives fields that are left out their defaults, and keeps nothing from an
  // earlier read.
  fen = Fen{};
  Position& p = fen.position;
  const std::vector<Field> fields = split(text);
  if (fields.empty()) return fail(error, FenErrorKind::SYNTAX, 0, "empty FEN");

  // Syntax first, all of it, so that a text with a syntax error is never
  // reported as a position we do not answer.
  std::vector<Placed> men;
  if (!read_board(fields[0], p, men, error)) return false;
  if (fields.size() < 2)
    return fail(error, FenErrorKind::SYNTAX, static_cast<int>(text.size()) + 1,
                "no side to move" + at(static_cast<int>(text.size()) + 1) +
                    ": 'w' or 'b' wanted after the board");
  const Field& side = fields[1];
  if (side.text != "w" && side.text != "b")
    return fail(error, FenErrorKind::SYNTAX, side.column,
                "side to move '" + shown(side.text) + "'" + at(side.column) +
                    ": 'w' or 'b' wanted");
  p.side = side.text == "w" ? WHITE : BLACK;

  bool castling = false;
  if (fields.size() > 2 && fields[2].text != "-") {
    for (const char c : fields[2].text) {
      const bool letter = (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h') || c == 'K' ||
                          c == 'Q' || c == 'k' || c == 'q';
      if (!letter)
        return fail(error, FenErrorKind::SYNTAX, fields[2].column,
                    "castling field '" + shown(fields[2].text) + "'" + at(fields[2].column) +
                        ": '-' or castling letters wanted");
    }
    castling = true;
  }
  // The square is only held here until the men have been checked; the position gets it at the end,
  // if it survives.
  int ep = -1;
  if (fields.size() > 3 && fields[3].text != "-") {
    ep = fields[3].text.size() == 2 ? read_square(fields[3].text) : -1;
    if (ep < 0)
      return fail(error, FenErrorKind::SYNTAX, fields[3].column,
                  "en passant field '" + shown(fields[3].text) + "'" + at(fields[3].column) +
                      ": '-' or a square wanted");
  }
  if (fields.size() > 4 &&
      !read_number(fields[4], "halfmove clock", fen.halfmove_clock, error))
    return false;
  if (fields.size() > 5) {
    if (!read_number(fields[5], "move number", fen.fullmove_number, error)) return false;
    if (fen.fullmove_number == 0)
      return fail(error, FenErrorKind::SYNTAX, fields[5].column,
                  "move number 0" + at(fields[5].column) + ": numbers start at 1");
  }
  if (fields.size() > 6)
    return fail(error, FenErrorKind::SYNTAX, fields[6].column,
                "unexpected '" + shown(fields[6].text) + "'" + at(fields[6].column) +
                    ": nothing follows the move number");

  // Then what our endings hold.
  for (const Placed& m : men) {
    if (p.squares[m.square].type != PAWN_MAN) continue;
    const std::string where = "a pawn on " + square_name(m.square) + at(m.column);
    if (!options.pawns)
      return fail(error, FenErrorKind::OUTSIDE, m.column, where + ": our endings have no pawns");
    if (code_row(m.square) == 0 || code_row(m.square) == 7)
      return fail(error, FenErrorKind::IMPOSSIBLE, m.column,
                  where + ": no pawn stands on the first or last rank");
  }
  if (p.men() > options.max_men)
    return fail(error, FenErrorKind::OUTSIDE, 0,
                std::to_string(p.men()) + " men on the board: our endings have at most " +
                    std::to_string(options.max_men));
  if (p.men() == 0)
    return fail(error, options.lenient ? FenErrorKind::IMPOSSIBLE : FenErrorKind::OUTSIDE, 0,
                "no men at all on the board");
  // One backed right is enough to keep the whole field, and the position is then refused even when
  // lenient.
  if (castling && options.lenient && !castling_backed(p, fields[2].text)) castling = false;
  if (castling)
    return fail(error, FenErrorKind::OUTSIDE, fields[2].column,
                "castling rights '" + shown(fields[2].text) + "'" + at(fields[2].column) +
                    ": there is no castling in Losing Chess");
  if (ep >= 0) {
    const std::string where = "en passant square " + square_name(ep) + at(fields[3].column);
    if (!options.pawns)
      return fail(error, FenErrorKind::OUTSIDE, fields[3].column,
                  where + ": our endings have no pawns");
    if (!ep_possible(p, ep)) {
      // The position is complete by now, so dropping the square means leaving without storing it.
      if (options.lenient) return true;
      return fail(error, FenErrorKind::IMPOSSIBLE, fields[3].column,
                  where + ": no pawn can just have passed over it");
    }
    // Stored first because ep_usable generates moves from it, then taken out again if no capture
    // uses it.
    p.ep_square = ep;
    if (!ep_usable(p)) p.ep_square = -1;
  }
  return true;
}

std::string write_fen(const Position& p, int halfmove_clock, int fullmove_number) {
  std::string s;
  for (int row = 7; row >= 0; --row) {
    int blanks = 0;
    for (int col = 0; col < 8; ++col) {
      const Piece piece = p.squares[square_code(row, col)];
      if (piece.empty()) {
        ++blanks;
        continue;
      }
      // Pending empty squares are written before the man and once more at the end of the row: a
      // lone black rook on the d file gives "3r4".
      if (blanks > 0) s += static_cast<char>('0' + blanks);
      blanks = 0;
      const char letter = all_man_letters[piece.type];
      s += piece.colour == BLACK ? static_cast<char>(letter - 'A' + 'a') : letter;
    }
    if (blanks > 0) s += static_cast<char>('0' + blanks);
    if (row > 0) s += '/';
  }
  // The castling dash is part of these strings.
  s += p.side == WHITE ? " w - " : " b - ";
  s += p.ep_square >= 0 && ep_usable(p) ? square_name(p.ep_square) : "-";
  s += ' ' + std::to_string(halfmove_clock) + ' ' + std::to_string(fullmove_number);
  return s;
}

std::string write_fen(const Fen& fen) {
  return write_fen(fen.position, fen.halfmove_clock, fen.fullmove_number);
}

}  // namespace triodex::probe
