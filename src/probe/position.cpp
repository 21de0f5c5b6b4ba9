/*
 * Generates the moves of a position, plays them, mirrors positions and tells whether the game is
 * over. Captures are compulsory, and no test for check is made: a king is taken like any other
 * man. Each call to legal_moves lays the 64 squares out on a bordered board, walks the men over it
 * and turns the cells reached back into squares. Nothing is shared between calls, and play and
 * flipped return new positions, leaving their argument as it was.
 */
#include "probe/position.h"

#include <algorithm>

#include "board/board.h"

namespace triodex::probe {

namespace {

// The 10x12 board of board/: the same increments and the same border, so
// that the men move here exactly as they do for the console and generator.
constexpr int OFF = -2;
constexpr int NONE = -1;

// Each cell holds OFF, NONE or the colour of the man there. A border cell matches neither NONE nor
// a side, so a walk stops at it without a bounds check.
struct Mailbox {
  int cell[BOARD_CELLS];
  explicit Mailbox(const Position& p) {
    std::fill(std::begin(cell), std::end(cell), OFF);
    for (int sq = 0; sq < 64; ++sq) {
      const Piece piece = p.squares[sq];
      cell[board_square(code_row(sq), code_col(sq))] = piece.empty() ? NONE : piece.colour;
    }
  }
};

// Cell 34 gives row 34 / 10 - 2 = 1 and column 34 % 10 - 1 = 3. Only for cells on the board.
constexpr int square_of_cell(int c) { return square_code(c / 10 - 2, c % 10 - 1); }

// Promotion choices in type order; in Losing Chess the king is one of them.
constexpr int promotions[] = {KING, KNIGHT, BISHOP, ROOK, QUEEN};

void add_pawn_move(std::vector<Move>& out, int from, int to, bool capture, bool en_passant) {
  const int row = code_row(to);
  if (row == 0 || row == 7) {
    for (int type : promotions)
      out.push_back({static_cast<std::int8_t>(from), static_cast<std::int8_t>(to),
                     static_cast<std::int8_t>(type), capture, false});
  } else {
    out.push_back({static_cast<std::int8_t>(from), static_cast<std::int8_t>(to), -1, capture,
                   en_passant});
  }
}

}  // namespace

int Position::count(int colour) const {
  int n = 0;
  for (const Piece& piece : squares) n += piece.colour == colour;
  return n;
}

std::vector<Move> legal_moves(const Position& p) {
  const Mailbox box(p);
  const int us = p.side, them = opponent(us);
  std::vector<Move> quiet, captures;
  for (int from = 0; from < 64; ++from) {
    const Piece piece = p.squares[from];
    if (piece.colour != us) continue;
    const int start = board_square(code_row(from), code_col(from));
    if (piece.type == PAWN) {
      const int forward = us == WHITE ? 10 : -10;
      const int home_row = us == WHITE ? 1 : 6;
      // The en passant square is matched only on an empty cell, so an ep_square of -1 matches
      // nothing.
      for (const int side_step : {-1, 1}) {
        const int c = start + forward + side_step;
        if (box.cell[c] == them)
          add_pawn_move(captures, from, square_of_cell(c), true, false);
        else if (box.cell[c] == NONE && square_of_cell(c) == p.ep_square)
          add_pawn_move(captures, from, square_of_cell(c), true, true);
      }
      const int one = start + forward;
      if (box.cell[one] == NONE) {
        add_pawn_move(quiet, from, square_of_cell(one), false, false);
        // Tested only once the square in front is known to be empty, since a pawn cannot jump over
        // a man.
        if (code_row(from) == home_row && box.cell[one + forward] == NONE)
          add_pawn_move(quiet, from, square_of_cell(one + forward), false, false);
      }
      continue;
    }
    for (const int* increment = move_power[piece.type]; *increment != 0; ++increment) {
      for (int c = start + *increment;; c += *increment) {
        if (box.cell[c] == NONE) {
          quiet.push_back({static_cast<std::int8_t>(from),
                           static_cast<std::int8_t>(square_of_cell(c)), -1, false, false});
        } else {
          if (box.cell[c] == them)
            captures.push_back({static_cast<std::int8_t>(from),
                                static_cast<std::int8_t>(square_of_cell(c)), -1, true, false});
          break;
        }
        // Men whose move_type is 0 take a single step in each direction; the others slide on until
        // blocked.
        if (move_type[piece.type] == 0) break;
      }
    }
  }
  // One capture discards all quiet moves, so the list returned is either all captures or has none.
  std::vector<Move>& moves = captures.empty() ? quiet : captures;
  std::stable_sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) {
    if (a.from != b.from) return a.from < b.from;
    if (a.to != b.to) return a.to < b.to;
    return a.promotion < b.promotion;
  });
  return moves;
}

// The move must come from legal_moves for `p`: nothing is checked here.
Position play(const Position& p, const Move& m) {
  Position next = p;
  Piece piece = next.squares[m.from];
  next.squares[m.from] = Piece{};
  if (m.en_passant) {
    // The pawn taken stands beside the mover, on the rank it left from.
    next.squares[square_code(code_row(m.from), code_col(m.to))] = Piece{};
  }
  if (m.promotion >= 0) piece.type = m.promotion;
  next.squares[m.to] = piece;
  next.ep_square = -1;
  // A double step from 8 to 24 differs by 16 and sets square 16, whether or not an enemy pawn can
  // capture there.
  if (piece.type == PAWN && (m.to - m.from == 16 || m.from - m.to == 16))
    next.ep_square = (m.from + m.to) / 2;
  next.side = opponent(p.side);
  return next;
}

Position flipped(const Position& p) {
  Position f;
  for (int sq = 0; sq < 64; ++sq) {
    Piece piece = p.squares[sq];
    if (!piece.empty()) piece.colour = static_cast<std::int8_t>(opponent(piece.colour));
    f.squares[flipped_square(sq)] = piece;
  }
  f.side = opponent(p.side);
  f.ep_square = p.ep_square < 0 ? -1 : flipped_square(p.ep_square);
  return f;
}

// The order matters: a side without men has no moves either, and must be reported as NO_MEN.
Ending ending(const Position& p) {
  if (p.count(p.side) == 0) return Ending::NO_MEN;
  if (p.count(opponent(p.side)) == 0) return Ending::OPPONENT_NONE;
  if (legal_moves(p).empty()) return Ending::NO_MOVES;
  return Ending::NONE;
}

}  // namespace triodex::probe
