// Distance to zeroing under the fifty-move rule (DTZ) of the positions with
// pawns: the file TRIODEXZ.DTZ beside the others, laid out as the pawn file
// (database/pawn_file.h) with another format name. A value is, for the side
// to move, the plies to the next zeroing move (a capture or a pawn move) on
// an optimal line under the rule, as the field's DTZ tables count them:
//
//   1 ... 100    a win; the winner zeroes, or makes the loser zero, in n plies
//   101 ... 127  a cursed win: won, but not within the rule (n - 100 plies
//                when a later zeroing is responsible for the curse)
//   0            a draw
//   -1 ... -100  a loss; -101 ... -127 a blessed loss (drawn by the rule)
//   -128         the side to move has no legal move: it has won, in 0 plies
//
// A move that ends the game (the opponent left without men or moves) counts
// as zeroing: a loss whose every move does so is -1.
#pragma once

#include "database/dtw_file.h"

namespace triodex {

inline constexpr const char* dtz_filename = "TRIODEXZ.DTZ";
inline constexpr char DTZ_FORMAT_NAME[8] = {'T', 'R', 'I', 'O', 'D', 'E', 'X', 'Z'};
inline constexpr int DTZ_NO_MOVE = DTW_NO_MOVE;
inline constexpr int DTZ_RULE = 100;  // plies without zeroing that draw

// The result under the rule, for the side to move.
enum class Wdl : int { LOSS = -2, BLESSED_LOSS = -1, DRAW = 0, CURSED_WIN = 1, WIN = 2 };

constexpr Wdl negated(Wdl w) { return static_cast<Wdl>(-static_cast<int>(w)); }

constexpr Wdl wdl_of_dtz(int dtz) {
  if (dtz == DTZ_NO_MOVE) return Wdl::WIN;
  if (dtz > DTZ_RULE) return Wdl::CURSED_WIN;
  if (dtz > 0) return Wdl::WIN;
  if (dtz == 0) return Wdl::DRAW;
  return dtz < -DTZ_RULE ? Wdl::BLESSED_LOSS : Wdl::LOSS;
}

// Without the rule every result is exact and no longer than the game: a DTW
// of at most 100 plies ends the game within the rule.
constexpr Wdl wdl_of_short_dtw(int dtw) {
  return dtw_is_win(dtw) ? Wdl::WIN : dtw == 0 ? Wdl::DRAW : Wdl::LOSS;
}

// The value of a zeroing move for the side that makes it, from the result
// `after` of the position it reaches, for the opponent.
constexpr int dtz_of_zeroing(Wdl after) {
  switch (negated(after)) {
    case Wdl::WIN: return 1;
    case Wdl::CURSED_WIN: return DTZ_RULE + 1;
    case Wdl::DRAW: return 0;
    case Wdl::BLESSED_LOSS: return -(DTZ_RULE + 1);
    case Wdl::LOSS: break;
  }
  return -1;
}

// The value of a quiet move (no capture, no pawn) for the side that makes it,
// from the value `after` for the opponent: one ply more, the other sign. A
// move that leaves the opponent without a move ends the game: -1.
constexpr int dtz_of_quiet(int after) {
  if (after == DTZ_NO_MOVE) return -1;
  return after > 0 ? -(after + 1) : after < 0 ? -after + 1 : 0;
}

// Values of moves ranked, the larger the better: the shortest win, the
// shortest cursed win, a draw, the longest blessed loss, the longest loss.
constexpr int dtz_rank(int value) {
  return value > 0 ? 1000 - value : value == 0 ? 0 : -1000 - value;
}
constexpr int dtz_better(int a, int b) { return dtz_rank(b) > dtz_rank(a) ? b : a; }

static_assert(dtz_of_quiet(-100) == 101 && dtz_of_quiet(100) == -101 && dtz_of_quiet(0) == 0);
static_assert(dtz_of_zeroing(Wdl::LOSS) == 1 && dtz_of_zeroing(Wdl::WIN) == -1);
static_assert(dtz_better(101, 7) == 7 && dtz_better(-101, -7) == -101 && dtz_better(-3, 0) == 0);
static_assert(wdl_of_dtz(101) == Wdl::CURSED_WIN && wdl_of_dtz(-100) == Wdl::LOSS);

}  // namespace triodex
