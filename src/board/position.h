// A position of Losing Chess with any men of either colour, and its legal
// moves: the rules that the probe core, the notation and the tools share.
// Kings are ordinary men; captures are compulsory; a side that has no men or
// no legal move has won.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "board/material.h"
#include "board/types.h"

namespace triodex {

enum Colour : int { WHITE = 0, BLACK = 1 };
constexpr int opponent(int colour) { return 1 - colour; }

struct Piece {
  std::int8_t type = -1;    // 0..5, -1 for an empty square
  std::int8_t colour = -1;  // WHITE or BLACK
  constexpr bool empty() const { return type < 0; }
  friend constexpr bool operator==(Piece, Piece) = default;
};

struct Position {
  // Indexed by square_code(row, col): a1 = 0, b1 = 1, ..., h8 = 63.
  std::array<Piece, 64> squares{};
  int side = WHITE;    // to move
  int ep_square = -1;  // the square a pawn passed over on the last move, or -1

  int count(int colour) const;
  int men() const { return count(WHITE) + count(BLACK); }
  friend bool operator==(const Position&, const Position&) = default;
};

struct Move {
  std::int8_t from = 0, to = 0;
  std::int8_t promotion = -1;  // the type a pawn becomes, or -1
  bool capture = false;
  bool en_passant = false;
  friend constexpr bool operator==(Move, Move) = default;
};

// Every legal move of the side to move: only captures when there is one.
// Ordered by the square left, then the square reached, then the promotion's
// type (K, N, B, R, Q): a fixed order that later sorts keep for ties.
std::vector<Move> legal_moves(const Position& p);

// A man has at most 27 moves (a queen in the centre); a pawn at most 15
// (three squares, five promotions each).
inline constexpr int MAX_MOVES_PER_MAN = 27;

// Room on the stack for the moves of a side of up to three men: the loops
// that visit every position of the tables take their moves here, reused from
// one position to the next, instead of from the heap.
class MoveList {
 public:
  static constexpr int MEN = 3;
  const Move* begin() const { return moves_.data(); }
  const Move* end() const { return moves_.data() + size_; }
  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Move& operator[](int i) const { return moves_[i]; }

 private:
  friend bool legal_moves(const Position& p, MoveList& out);
  std::array<Move, MEN * MAX_MOVES_PER_MAN> moves_;
  int size_ = 0;
};

// The moves of legal_moves(p) in the same order, into `out`. False, and `out`
// empty, when the side to move has more men than `out` has room for.
[[nodiscard]] bool legal_moves(const Position& p, MoveList& out);

// The position after `m`, which must be legal in `p`.
Position play(const Position& p, const Move& m);

// The same position with the colours exchanged and the ranks mirrored, the
// other side to move: its result for the side to move is the same.
Position flipped(const Position& p);
constexpr int flipped_square(int square) { return square ^ 56; }
constexpr Move flipped(Move m) {
  m.from = static_cast<std::int8_t>(flipped_square(m.from));
  m.to = static_cast<std::int8_t>(flipped_square(m.to));
  return m;
}

// Whether the game is over before the side to move moves, and why: its
// outcome is the rules' (board/rules.h).
enum class GameEnd {
  NONE,           // the game goes on
  NO_MEN,         // the side to move has no men: it has won
  OPPONENT_NONE,  // the opponent has no men: it has won
  NO_MOVES,       // the side to move has men but no legal move: it has won
};
GameEnd game_end(const Position& p);

}  // namespace triodex
