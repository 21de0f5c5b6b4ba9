// Men, squares and the position of one White man against two Black men.
#pragma once

#include <string>

namespace triodex {

enum Man : int { KING = 0, KNIGHT = 1, BISHOP = 2, ROOK = 3, QUEEN = 4 };
inline constexpr int MAN_TYPES = 5;

// The letter of a man type is its index in this text.
inline constexpr char man_letters[] = "KNBRQ";
constexpr char man_letter(int man) { return man_letters[man]; }

// Index of the first character of `text` equal to `c`, or -1; the NUL that
// ends the text never matches.
constexpr int find_char(const char* text, int c) {
  for (int i = 0; text[i] != '\0'; ++i)
    if (static_cast<unsigned char>(text[i]) == c) return i;
  return -1;
}

// A square is a row 0..7 (ranks 1..8) and a column 0..7 (files a..h).
constexpr char file_letter(int col) { return static_cast<char>('a' + col); }
constexpr char rank_digit(int row) { return static_cast<char>('1' + row); }
// Squares coded in one byte as row * 8 + column.
constexpr int square_code(int row, int col) { return row * 8 + col; }
constexpr int code_row(int code) { return code / 8; }
constexpr int code_col(int code) { return code % 8; }
// "a1" for code 0.
inline std::string square_name(int code) {
  return {file_letter(code_col(code)), rank_digit(code_row(code))};
}

// The console's current position, a position of a section (one White man
// against two Black men) in the console's own terms: each man's type, row
// and column, and the side to move. Black man 1 is never of a lower type than
// Black man 2; `order_of_b_men` is 1 when the user named them the other way
// round. A placement of any men is a Position.
struct SectionPosition {
  int w_man = 0, w_row = 0, w_col = 0;
  int b1_man = 0, b1_row = 0, b1_col = 0;
  int b2_man = 0, b2_row = 0, b2_col = 0;
  int wtm = 0;
  int order_of_b_men = 0;

  // The Black men in the order the user named them.
  int first_named() const { return order_of_b_men == 0 ? b1_man : b2_man; }
  int second_named() const { return order_of_b_men == 0 ? b2_man : b1_man; }
};

}  // namespace triodex
