// The rules of Losing Chess that decide a game, and the arithmetic of depth
// to win (DTW), stated once: the generator, its verifiers, the probe core and
// the answers read them from here. Each move generator keeps its own code
// for the moves themselves (the verifiers prove one by another), but none
// states a rule or a value of its own.
#pragma once

namespace triodex {

// The result of a position for the side to move.
enum class Outcome : unsigned char { UNKNOWN, WIN, DRAW, LOSS };

// "win", "draw", "loss", as the answers write a known result.
constexpr const char* category_name(Outcome o) {
  return o == Outcome::WIN ? "win" : o == Outcome::DRAW ? "draw" : "loss";
}

constexpr Outcome opposite(Outcome o) {
  return o == Outcome::WIN ? Outcome::LOSS : o == Outcome::LOSS ? Outcome::WIN : o;
}

// Rules as data: every place that needs one of them reads it from here.
struct Rules {
  // A side that has a capture must make one (of its choice).
  static constexpr bool captures_compulsory = true;
  // A side that has no men left wins.
  static constexpr Outcome side_without_men = Outcome::WIN;
  // A side to move with no legal move at all wins. With three men or fewer a
  // man always has a move or a capture, but nothing here relies on it.
  static constexpr Outcome side_without_moves = Outcome::WIN;
  // A pawn that reaches the last rank becomes any man but a pawn, the king
  // among them: K, N, B, R, Q.
  static constexpr int promotion_men = 5;
  // A pawn that has advanced two squares may be taken en passant by the
  // next move, and that capture is compulsory like any other.
  static constexpr bool en_passant = true;
};

// The outcome for a side that captures the opponent's last man.
constexpr Outcome capturer_of_last_man = opposite(Rules::side_without_men);

// DTW values: plies to the end of the game with best play, for the side to
// move: +n wins in n, -n loses in n, 0 draws. The game ends when a side has
// no men (that side has won; the ply that takes its last man is the last
// ply) or the side to move has no legal move (it has won): the value of such
// a side is DTW_NO_MOVE. The winner shortens, the loser lengthens.
inline constexpr int DTW_NO_MOVE = -128;

// Plies to the end of the game: a side without moves has won at once.
constexpr int dtw_plies(int value) { return value == DTW_NO_MOVE ? 0 : value < 0 ? -value : value; }
constexpr bool dtw_is_win(int value) { return value > 0 || value == DTW_NO_MOVE; }
constexpr bool dtw_is_loss(int value) { return value < 0 && value != DTW_NO_MOVE; }
constexpr Outcome dtw_outcome(int value) {
  return dtw_is_win(value) ? Outcome::WIN : dtw_is_loss(value) ? Outcome::LOSS : Outcome::DRAW;
}

// The value of a move for the side that makes it, from the value `after` of
// the position it reaches, for the opponent: one ply more, the other sign.
// A capture of the opponent's last man reaches a side that has won at once,
// as one without moves: the capturer loses in 1.
constexpr int dtw_of_move(int after) {
  return dtw_is_win(after) ? -(dtw_plies(after) + 1) : after < 0 ? -after + 1 : 0;
}
inline constexpr int DTW_TAKES_LAST_MAN = dtw_of_move(DTW_NO_MOVE);

// Results for the side to move ranked, the larger the better: the shortest
// win, then a draw, then the longest loss.
constexpr int dtw_rank(int value) {
  return dtw_is_win(value) ? 1000 - dtw_plies(value) : value == 0 ? 0 : -1000 + dtw_plies(value);
}
constexpr int dtw_better(int a, int b) { return dtw_rank(b) > dtw_rank(a) ? b : a; }

static_assert(DTW_TAKES_LAST_MAN == -1);
static_assert(capturer_of_last_man == dtw_outcome(DTW_TAKES_LAST_MAN));
static_assert(dtw_of_move(-1) == 2 && dtw_of_move(2) == -3 && dtw_of_move(0) == 0);
static_assert(dtw_better(2, 4) == 2 && dtw_better(-3, 0) == 0 && dtw_better(-3, -7) == -7);

}  // namespace triodex
