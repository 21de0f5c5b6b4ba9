/*
 * Turns moves into UCI and SAN text and reads such text back against a position. Reading never
 * builds a move from the text: it parses the squares, man and promotion, then looks for the entry
 * of legal_moves that fits and hands that one over. Until a move is found the output is left
 * alone, and a failure fills the error with a kind (bad syntax, illegal, ambiguous) and a message.
 * read_move picks the notation and passes the text on. The SAN writer also serves the error
 * messages, which list candidate moves.
 */
#include "probe/san.h"

#include <vector>

#include "probe/text.h"

namespace triodex::probe {

namespace {

// Plain ASCII arithmetic, so the result does not depend on the locale and other characters pass
// through unchanged.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool is_file(char c) { return c >= 'a' && c <= 'h'; }
constexpr bool is_rank(char c) { return c >= '1' && c <= '8'; }

// Indexed by man type, so the order must match the type codes; king comes first, which makes 0 a
// real type.
const char* const man_names[ALL_MAN_TYPES] = {"king", "knight", "bishop", "rook", "queen", "pawn"};

// Always returns false, so a caller can record the error and leave in one statement.
bool fail(MoveError& error, MoveErrorKind kind, std::string message) {
  error.kind = kind;
  error.message = std::move(message);
  return false;
}

// Why no legal move fits what was asked: the game over, a compulsory capture
// elsewhere, no such man; or nothing more to say.
std::string why_not(const Position& p, const std::vector<Move>& moves, int type) {
  if (moves.empty()) return ": the game is over";
  // A type of -1 skips this check; read_uci passes it after finding a man of the side to move on
  // the from square.
  if (type >= 0 && type < ALL_MAN_TYPES) {
    bool has = false;
    for (const Piece& piece : p.squares) has = has || (piece.type == type && piece.colour == p.side);
    if (!has)
      return std::string(": ") + (p.side == WHITE ? "White" : "Black") + " has no " +
             man_names[type];
  }
  // One move speaks for the whole list: when a capture is compulsory, the legal moves are all
  // captures.
  if (moves.front().capture) {
    std::string list;
    // Names at most six captures to keep the message short; the dots added afterwards show that
    // there are more.
    for (std::size_t i = 0; i < moves.size() && i < 6; ++i)
      list += (i ? ", " : "") + write_san(p, moves[i]);
    if (moves.size() > 6) list += ", ...";
    return ": a capture is compulsory (" + list + ")";
  }
  return "";
}

// Takes either case. Returns -2 for a letter that is no promotion, because -1 already stands for
// "no promotion" in a move.
int promotion_of(char c) {
  const int type = find_char(all_man_letters, upper(c));
  return type >= 0 && type != PAWN_MAN ? type : -2;
}

// 'text' for a message. Appended piece by piece: GCC 12 warns (-Wrestrict,
// wrongly) on "literal" + std::string&& once the library's code is inlined.
std::string quoted(std::string_view text) {
  std::string s(1, '\'');
  s += shown(text);
  s += '\'';
  return s;
}

}  // namespace

// Looks at the first two characters and ignores the rest, so callers can pass the tail of a longer
// text. "d7" gives row 6 and column 3; a text that is too short or off the board gives -1.
int read_square(std::string_view text) {
  if (text.size() < 2 || !is_file(text[0]) || !is_rank(text[1])) return -1;
  return square_code(text[1] - '1', text[0] - 'a');
}

std::string write_uci(const Move& m) {
  std::string s = square_name(m.from) + square_name(m.to);
  // The test is >= 0 rather than > 0 because a pawn may promote to a king, whose type is 0.
  if (m.promotion >= 0) s += lower(all_man_letters[m.promotion]);
  return s;
}

// Generates the legal moves on each call; a caller writing many moves of one position can generate
// them once and use the other overload.
std::string write_san(const Position& p, const Move& m) {
  return write_san(p, m, legal_moves(p));
}

// `legal` must be the legal moves of `p`: a rival man absent from it goes unnoticed, and the text
// could then fit two moves.
std::string write_san(const Position& p, const Move& m, const std::vector<Move>& legal) {
  const int type = p.squares[m.from].type;
  std::string s;
  if (type == PAWN_MAN) {
    if (m.capture) s = {file_letter(code_col(m.from)), 'x'};
    s += square_name(m.to);
    if (m.promotion >= 0) s += {'=', all_man_letters[m.promotion]};
    return s;
  }
  s = all_man_letters[type];
  // Other men of the same type that can reach the same square.
  bool others = false, same_file = false, same_rank = false;
  for (const Move& o : legal) {
    if (o.to != m.to || o.from == m.from || p.squares[o.from].type != type) continue;
    others = true;
    same_file = same_file || code_col(o.from) == code_col(m.from);
    same_rank = same_rank || code_row(o.from) == code_row(m.from);
  }
  // The file is enough unless a rival shares it; then the rank is used, and both when one rival
  // shares the file and another the rank. To a3, rooks on a1 and a5 give R1a3; to d1, rooks on a1
  // and h1 give Rad1; to b2, queens on a1, a3 and c1 give Qa1b2 for the first.
  if (others && (!same_file || same_rank)) s += file_letter(code_col(m.from));
  if (others && same_file) s += rank_digit(code_row(m.from));
  if (m.capture) s += 'x';
  return s + square_name(m.to);
}

bool read_uci(const Position& p, std::string_view text, Move& move, MoveError& error) {
  const std::string named = quoted(text);
  if (text == "0000") return fail(error, MoveErrorKind::ILLEGAL, named + ": there is no null move");
  // With fewer than four characters `to` stays -1, which also keeps substr from starting past the
  // end of the text.
  const int from = read_square(text), to = text.size() >= 4 ? read_square(text.substr(2)) : -1;
  const int promotion = text.size() == 5 ? promotion_of(text[4]) : -1;
  if (from < 0 || to < 0 || text.size() > 5 || promotion == -2)
    return fail(error, MoveErrorKind::SYNTAX, named + " is not a UCI move such as d7d8 or a7a8q");
  const std::vector<Move> moves = legal_moves(p);
  bool needs_promotion = false;
  for (const Move& m : moves) {
    if (m.from != from || m.to != to) continue;
    // Promotions must agree exactly: a7a8 does not match a7a8q, nor does d7d8q match a move
    // without promotion.
    if (m.promotion == promotion) {
      move = m;
      return true;
    }
    needs_promotion = needs_promotion || (promotion < 0 && m.promotion >= 0);
  }
  if (needs_promotion)
    return fail(error, MoveErrorKind::ILLEGAL,
                named + " is not legal here: the pawn promotes, add k, n, b, r or q");
  const Piece piece = p.squares[from];
  if (piece.empty() || piece.colour != p.side)
    return fail(error, MoveErrorKind::ILLEGAL,
                named + " is not legal here: no man of the side to move on " + square_name(from));
  return fail(error, MoveErrorKind::ILLEGAL, named + " is not legal here" + why_not(p, moves, -1));
}

bool read_san(const Position& p, std::string_view text, Move& move, MoveError& error) {
  const std::string named = quoted(text);
  std::string_view s = text;
  // Strips any run of trailing marks, as in Rd8+!?, while `named` keeps the text as it was given.
  while (!s.empty() && (s.back() == '+' || s.back() == '#' || s.back() == '!' || s.back() == '?'))
    s.remove_suffix(1);
  // Caught before parsing, which would otherwise report these as bad syntax instead of saying that
  // castling does not exist.
  if (s == "O-O" || s == "O-O-O" || s == "0-0" || s == "0-0-0")
    return fail(error, MoveErrorKind::ILLEGAL,
                named + " is not legal: there is no castling in Losing Chess");
  const auto syntax = [&] {
    return fail(error, MoveErrorKind::SYNTAX,
                named + " is not a SAN move such as Rd8, Nbd2, exd5 or a8=Q");
  };

  // [piece] [file] [rank] [x] square [[=] promotion], read from both ends.
  int type = PAWN_MAN;
  // Only a capital names a man, so Bxa3 is a bishop's move and bxa3 a pawn's from the b-file.
  if (!s.empty() && s.front() >= 'A' && s.front() <= 'Z') {
    type = find_char(all_man_letters, s.front());
    if (type < 0 || type == PAWN_MAN) return syntax();
    s.remove_prefix(1);
  }
  int promotion = -1;
  // A move without promotion ends in a rank digit, so another last character must be a promotion
  // letter. Requiring three characters leaves at least two after it is removed, so looking for '='
  // is safe; a8=Q, a8Q and a8q read alike.
  if (s.size() >= 3 && !is_rank(s.back())) {
    promotion = promotion_of(s.back());
    if (promotion < 0 || type != PAWN_MAN) return syntax();
    s.remove_suffix(1);
    if (s.back() == '=') s.remove_suffix(1);
  }
  if (s.size() < 2) return syntax();
  const int to = read_square(s.substr(s.size() - 2));
  if (to < 0) return syntax();
  s.remove_suffix(2);
  bool capture = false;
  if (!s.empty() && s.back() == 'x') {
    capture = true;
    s.remove_suffix(1);
  }
  // What is left is the origin, file before rank: "b" from Nbd2 gives column 1, "1" from R1a3
  // gives row 0. Anything still remaining after both is a syntax error.
  int from_col = -1, from_row = -1;
  if (!s.empty() && is_file(s.front())) {
    from_col = s.front() - 'a';
    s.remove_prefix(1);
  }
  if (!s.empty() && is_rank(s.front())) {
    from_row = s.front() - '1';
    s.remove_prefix(1);
  }
  // A pawn is named by its file only, and only when it captures: without a
  // file it steps straight ahead.
  if (!s.empty() || (type == PAWN_MAN && (from_row >= 0 || (capture && from_col < 0))))
    return syntax();
  // Pins a bare pawn move to its own file, so d5 cannot match a pawn capturing from the e-file.
  if (type == PAWN_MAN && from_col < 0) from_col = code_col(to);

  const std::vector<Move> moves = legal_moves(p);
  std::vector<Move> fits;
  bool needs_promotion = false, takes_nothing = false;
  for (const Move& m : moves) {
    if (m.to != to || p.squares[m.from].type != type) continue;
    if ((from_col >= 0 && code_col(m.from) != from_col) ||
        (from_row >= 0 && code_row(m.from) != from_row))
      continue;
    // Remembers a pawn move that fails only for want of a promotion piece, so that the error can
    // ask for one.
    if (m.promotion != promotion) {
      needs_promotion = needs_promotion || (promotion < 0 && m.promotion >= 0);
      continue;
    }
    // An 'x' demands a capture, but its absence does not forbid one: Rd8 also finds Rxd8.
    if (capture && !m.capture) {
      takes_nothing = true;
      continue;
    }
    fits.push_back(m);
  }
  if (fits.size() == 1) {
    move = fits.front();
    return true;
  }
  // The candidates are written out with their full disambiguation, so the message shows texts that
  // would be accepted.
  if (fits.size() > 1) {
    std::string list;
    for (const Move& m : fits) list += (list.empty() ? "" : ", ") + write_san(p, m);
    return fail(error, MoveErrorKind::AMBIGUOUS, named + " is ambiguous here: " + list);
  }
  if (needs_promotion)
    return fail(error, MoveErrorKind::ILLEGAL,
                named + " is not legal here: the pawn promotes, add =K, =N, =B, =R or =Q");
  if (takes_nothing)
    return fail(error, MoveErrorKind::ILLEGAL,
                named + " is not legal here: there is nothing to take on " + square_name(to));
  return fail(error, MoveErrorKind::ILLEGAL, named + " is not legal here" + why_not(p, moves, type));
}

bool read_move(const Position& p, std::string_view text, Move& move, MoveError& error) {
  // UCI starts with two squares; SAN never does.
  if (text.size() >= 4 && read_square(text) >= 0 && read_square(text.substr(2)) >= 0)
    return read_uci(p, text, move, error);
  // The null move does not start with two squares, so it is sent on by name to get read_uci's own
  // message rather than a SAN syntax error.
  if (text == "0000") return read_uci(p, text, move, error);
  return read_san(p, text, move, error);
}

}  // namespace triodex::probe
