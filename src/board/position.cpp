#include "board/position.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "board/men_sets.h"

namespace triodex {

namespace {

using Squares = std::uint64_t;  // bit k: the square of code k
constexpr Squares bit(int square) { return Squares{1} << square; }

// The move tables, walked once at compile time on the 10x12 board of board/
// with its increments and its border, so that the men move here exactly as
// they do for the console and the generator; at run time a man's moves are
// a few look-ups into sets of squares, with no branch per step of a slide.
struct Tables {
  // [type][k][square]: the squares along the type's k-th increment from
  // `square` on an empty board, for the men that slide; empty past the
  // type's increments.
  Squares ray[MAN_TYPES][8][64] = {};
  bool rising[MAN_TYPES][8] = {};  // the k-th increment goes up the squares
  int increments[MAN_TYPES] = {};
  // [type][square]: every square a man that does not slide reaches.
  Squares leap[MAN_TYPES][64] = {};
  // A pawn's step forward and its two captures, by colour and square.
  Squares pawn_step[2][64] = {}, pawn_takes[2][64] = {};
};

constexpr Tables make_tables() {
  Tables t;
  bool on_board[BOARD_CELLS] = {};
  int square_at[BOARD_CELLS] = {};
  for (int sq = 0; sq < 64; ++sq) {
    on_board[board_square(code_row(sq), code_col(sq))] = true;
    square_at[board_square(code_row(sq), code_col(sq))] = sq;
  }
  for (int type = 0; type < MAN_TYPES; ++type)
    for (int k = 0; move_power[type][k] != 0; ++k) {
      t.increments[type] = k + 1;
      t.rising[type][k] = move_power[type][k] > 0;
    }
  for (int sq = 0; sq < 64; ++sq) {
    const int start = board_square(code_row(sq), code_col(sq));
    for (int type = 0; type < MAN_TYPES; ++type)
      for (int k = 0; k < t.increments[type]; ++k)
        for (int c = start + move_power[type][k]; on_board[c]; c += move_power[type][k]) {
          if (move_type[type] == 0) {
            t.leap[type][sq] |= bit(square_at[c]);
            break;
          }
          t.ray[type][k][sq] |= bit(square_at[c]);
        }
    for (int colour : {WHITE, BLACK}) {
      const int forward = colour == WHITE ? 10 : -10;
      if (on_board[start + forward]) t.pawn_step[colour][sq] = bit(square_at[start + forward]);
      for (int side_step : {-1, 1})
        if (on_board[start + forward + side_step])
          t.pawn_takes[colour][sq] |= bit(square_at[start + forward + side_step]);
    }
  }
  return t;
}
constexpr Tables tables = make_tables();

// Every rising ray ends before h8 and every falling one before a1, so a man
// put on h8 or a1 beyond the end of the ray stops nothing: slide needs it.
constexpr bool rays_end_before_the_corners() {
  for (int type = 0; type < MAN_TYPES; ++type)
    for (int k = 0; k < tables.increments[type]; ++k)
      if (tables.ray[type][k][tables.rising[type][k] ? 63 : 0] != 0) return false;
  return true;
}
static_assert(rays_end_before_the_corners());

// Where the k-th increment of `type` from `from` stops among the men
// `occupied`: the squares up to the first man, his own included. A rising
// ray meets the lowest square first, a falling one the highest.
Squares slide(int type, int k, int from, Squares occupied) {
  const Squares ray = tables.ray[type][k][from];
  const Squares men = ray & occupied;
  const int first = tables.rising[type][k] ? std::countr_zero(men | bit(63))
                                           : 63 - std::countl_zero(men | bit(0));
  return ray & ~tables.ray[type][k][first];
}

// Promotion choices in type order; in Losing Chess the king is one of them.
constexpr int promotions[] = {KING, KNIGHT, BISHOP, ROOK, QUEEN};

// The one move generator behind both forms of legal_moves: writes the moves
// of `p` to `out`, which has room for MAX_MOVES_PER_MAN moves of each of at
// most `max_men` men of the side to move, and returns their number; -1, with
// nothing written, when the side has more men than that.
int generate(const Position& p, Move* out, int max_men) {
  const int us = p.side;
  const MenSets sets = men_sets(p);
  const Squares occupied = sets.occupied, black = sets.black;
  const Squares mine = us == WHITE ? occupied & ~black : black;
  const Squares theirs = occupied & ~mine;
  int ours[64];
  int count = 0;
  for (Squares left = mine; left != 0; left &= left - 1) ours[count++] = std::countr_zero(left);
  if (count > max_men) return -1;
  const Squares empty = ~occupied;
  const Squares en_passant = p.ep_square >= 0 && p.ep_square < 64 ? bit(p.ep_square) & empty : 0;

  // The squares each man reaches, quiet and capturing: read in order of
  // square, they give the moves in order without a sort.
  Squares quiet[64], captures[64];
  Squares any_capture = 0;
  for (int k = 0; k < count; ++k) {
    const int from = ours[k];
    const int type = p.squares[from].type;
    if (type == PAWN_MAN) {
      const int home_row = us == WHITE ? 1 : 6;
      Squares q = tables.pawn_step[us][from] & empty;
      if (q != 0 && code_row(from) == home_row)
        q |= tables.pawn_step[us][std::countr_zero(q)] & empty;
      quiet[k] = q;
      captures[k] = tables.pawn_takes[us][from] & (theirs | en_passant);
    } else {
      Squares reach = tables.leap[type][from];
      if (move_type[type] != 0)
        for (int d = 0; d < tables.increments[type]; ++d) reach |= slide(type, d, from, occupied);
      quiet[k] = reach & empty;
      captures[k] = reach & theirs;
    }
    any_capture |= captures[k];
  }

  // Only captures when there is one. A pawn reaching the last rank becomes
  // each of the promotion types; one taking onto an empty square takes en
  // passant.
  const bool capturing = any_capture != 0;
  int n = 0;
  for (int k = 0; k < count; ++k) {
    const int from = ours[k];
    const bool pawn = p.squares[from].type == PAWN_MAN;
    for (Squares to_set = capturing ? captures[k] : quiet[k]; to_set != 0; to_set &= to_set - 1) {
      const int to = std::countr_zero(to_set);
      auto move = [&](int promotion, bool passing) {
        out[n++] = {static_cast<std::int8_t>(from), static_cast<std::int8_t>(to),
                    static_cast<std::int8_t>(promotion), capturing, passing};
      };
      if (pawn && (code_row(to) == 0 || code_row(to) == 7)) {
        for (int type : promotions) move(type, false);
      } else {
        move(-1, pawn && capturing && (bit(to) & empty) != 0);
      }
    }
  }
  return n;
}

}  // namespace

int Position::count(int colour) const {
  int n = 0;
  for (const Piece& piece : squares) n += piece.colour == colour;
  return n;
}

std::vector<Move> legal_moves(const Position& p) {
  const int men = p.count(p.side);
  std::vector<Move> moves(static_cast<std::size_t>(men) * MAX_MOVES_PER_MAN);
  moves.resize(static_cast<std::size_t>(generate(p, moves.data(), men)));
  return moves;
}

bool legal_moves(const Position& p, MoveList& out) {
  const int n = generate(p, out.moves_.data(), MoveList::MEN);
  out.size_ = n < 0 ? 0 : n;
  return n >= 0;
}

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
  if (piece.type == PAWN_MAN && (m.to - m.from == 16 || m.from - m.to == 16))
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

GameEnd game_end(const Position& p) {
  if (p.count(p.side) == 0) return GameEnd::NO_MEN;
  if (p.count(opponent(p.side)) == 0) return GameEnd::OPPONENT_NONE;
  if (legal_moves(p).empty()) return GameEnd::NO_MOVES;
  return GameEnd::NONE;
}

}  // namespace triodex
