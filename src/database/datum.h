// The result datum: one byte per position and side to move, for the side to
// move. Lower case wins, upper case loses, by the letter's distance from a/A.
#pragma once

namespace triodex {

inline constexpr unsigned char WIN_BY_CAPTURE = '\\';   // has a capture, and wins
inline constexpr unsigned char DRAW_BY_CAPTURE = '|';   // has a capture, and draws
inline constexpr unsigned char LOSS_BY_CAPTURE = 'A';   // has a capture, and loses
inline constexpr unsigned char DRAW = '~';
inline constexpr unsigned char NOT_RECORDED = 0;
inline constexpr int MAX_LENGTH = 26;                   // 'z' and 'Z'
inline constexpr int NO_RESULT = -99;

constexpr bool is_win(int datum) { return datum >= 'a' && datum <= 'z'; }
constexpr bool is_loss(int datum) { return datum >= 'A' && datum <= 'Z'; }
constexpr unsigned char win_in(int n) { return static_cast<unsigned char>('a' + n - 1); }
constexpr unsigned char loss_in(int n) { return static_cast<unsigned char>('A' + n - 1); }
// A loss "in 1" is the loss by immediate capture 'A'; plain losses start at 'B'.
constexpr int length_of(int datum) { return is_win(datum) ? datum - 'a' + 1 : datum - 'A' + 1; }
constexpr bool is_plain_loss(int datum) { return is_loss(datum) && datum != LOSS_BY_CAPTURE; }
// The plain draw and the draw by immediate capture.
constexpr bool is_draw(int datum) { return datum == DRAW || datum == DRAW_BY_CAPTURE; }

// Every byte that a section may hold for a position.
constexpr bool is_result_code(int datum) {
  return is_win(datum) || is_loss(datum) || datum == WIN_BY_CAPTURE ||
         datum == DRAW_BY_CAPTURE || datum == DRAW;
}

// The value for the side to move: +n wins in n (an immediate-capture win
// counts 1), 0 draws, -n loses in n (immediate capture -1), -99 no result.
constexpr int signed_value(int datum) {
  if (is_win(datum)) return datum - 'a' + 1;
  if (datum == WIN_BY_CAPTURE) return 1;
  if (is_draw(datum)) return 0;
  if (is_loss(datum)) return -(datum - 'A' + 1);
  return NO_RESULT;
}

static_assert(signed_value('z') == 26 && signed_value('Z') == -26);
static_assert(signed_value('a') == 1 && signed_value('B') == -2 && signed_value('A') == -1);
static_assert(signed_value(0) == NO_RESULT && signed_value('5') == NO_RESULT);

}  // namespace triodex
