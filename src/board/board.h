// The 10x12 board, its move tables and the marking of target squares.
#pragma once

#include "board/types.h"

namespace triodex {

inline constexpr int BOARD_CELLS = 120;
inline constexpr int EMPTY = 5;     // an empty playing square
inline constexpr int OFF_BOARD = 6; // what clear_board writes

// Two border rows above and below, one border column on each side: every
// increment from a playing square, a knight's jump included, stays inside.
constexpr int board_square(int row, int col) { return 10 * row + col + 21; }

// Increments in cells: +1 one file towards h, +10 one rank towards rank 8.
inline constexpr int king_move[] = {-11, -10, -9, -1, 1, 9, 10, 11, 0};
inline constexpr int knight_move[] = {-21, -19, -12, -8, 8, 12, 19, 21, 0};
inline constexpr int bishop_move[] = {-11, -9, 9, 11, 0};
inline constexpr int rook_move[] = {-10, -1, 1, 10, 0};

// The queen slides along the king's eight increments.
inline constexpr const int* move_power[MAN_TYPES] = {king_move, knight_move, bishop_move,
                                                     rook_move, king_move};
inline constexpr int move_type[MAN_TYPES] = {0, 0, 1, 1, 1};  // 1: slides

struct BoardState {
  int board[BOARD_CELLS] = {};
  int target_board[BOARD_CELLS] = {};
};

void clear_board(BoardState& b);
// Empties the 64 playing squares, then places the three men of `p`.
void set_board(BoardState& b, const SectionPosition& p);
void clear_target_board(BoardState& b);
// Marks with the bits of `man_number` every empty square that a man of type
// `man` on (row, col) can move to. Only empty squares are marked: captures are
// never generated.
void calculate_moves(BoardState& b, int man, int row, int col, int man_number);

// True when a man of type `man` on (row, col) attacks the square (to_row,
// to_col) on the board `b`: the same tables and sliding rule as
// calculate_moves, stopping at the first occupied cell.
bool attacks(const BoardState& b, int man, int row, int col, int to_row, int to_col);

// The 13-character position text such as "Bd2 v Kd5/Rd7": the Black men in the
// order in which the user named them.
void set_position(char* string, const SectionPosition& p, int b1r, int b1c, int b2r, int b2c,
                  int wr, int wc);

}  // namespace triodex
