/*
 * Fills the bordered board and scans moves and attacks along the increment tables. clear_board
 * covers all cells with OFF_BOARD; set_board then rewrites the playing squares alone, so one
 * clearing serves many positions. The scans stop at any cell that is not EMPTY, so the border ends
 * a slide without a range test. set_position writes text from its arguments and touches no board.
 */
#include "board/board.h"

namespace triodex {

void clear_board(BoardState& b) {
  for (int& cell : b.board) cell = OFF_BOARD;
}

void set_board(BoardState& b, const SectionPosition& p) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) b.board[board_square(row, col)] = EMPTY;
  b.board[board_square(p.w_row, p.w_col)] = p.w_man;
  b.board[board_square(p.b1_row, p.b1_col)] = p.b1_man;
  b.board[board_square(p.b2_row, p.b2_col)] = p.b2_man;
}

void clear_target_board(BoardState& b) {
  for (int& cell : b.target_board) cell = 0;
}

void calculate_moves(BoardState& b, int man, int row, int col, int man_number) {
  const int square = board_square(row, col);
  for (const int* increment = move_power[man]; *increment != 0; ++increment) {
    int next_square = square;
    bool ok_to_repeat = move_type[man] == 1;
    do {
      next_square += *increment;
      if (b.board[next_square] == EMPTY) {
        // Or-ed in, so marks add up until clear_target_board: men numbered 1 and 2 that reach one
        // square leave 3 there.
        b.target_board[next_square] |= man_number;
      } else {
        ok_to_repeat = false;  // a man of either colour, or the border
      }
    } while (ok_to_repeat);
  }
}

bool attacks(const BoardState& b, int man, int row, int col, int to_row, int to_col) {
  const int square = board_square(row, col);
  const int target = board_square(to_row, to_col);
  for (const int* increment = move_power[man]; *increment != 0; ++increment) {
    int next_square = square;
    for (;;) {
      next_square += *increment;
      // Tested before occupancy, so a target with a man on it still counts as attacked.
      if (next_square == target) return true;
      if (b.board[next_square] != EMPTY || move_type[man] == 0) break;
    }
  }
  return false;
}

void set_position(char* string, const SectionPosition& p, int b1r, int b1c, int b2r, int b2c,
                  int wr, int wc) {
  string[0] = man_letter(p.w_man);
  string[1] = file_letter(wc);
  string[2] = rank_digit(wr);
  string[3] = ' ';
  string[4] = 'v';
  string[5] = ' ';
  char* first = string + 6;
  char* second = string + 10;
  // The slots at 6 and 10 trade places; the slash at 9 stays between them.
  if (p.order_of_b_men == 1) {
    first = string + 10;
    second = string + 6;
  }
  first[0] = man_letter(p.b1_man);
  first[1] = file_letter(b1c);
  first[2] = rank_digit(b1r);
  string[9] = '/';
  second[0] = man_letter(p.b2_man);
  second[1] = file_letter(b2c);
  second[2] = rank_digit(b2r);
  string[13] = '\0';
}

}  // namespace triodex
