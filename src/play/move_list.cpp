/*
 * Turns the squares marked in the target board into a numbered move list, looks up the position
 * after each move in the section's tables and turns its result round to the mover's side. The
 * first sweep fills the list and tracks the shortest win, a draw and the longest loss; the second
 * marks the moves that reach the best of these. The marks must belong to the session's current
 * position, so they are set before the call.
 */
#include "board/address.h"
#include "board/board.h"
#include "database/datum.h"
#include "play/play.h"
#include "session/session.h"

namespace triodex {

namespace {

// The datum after a move is the opponent's result; the mover's is its mirror.
int result_for_mover(int datum) {
  // NO_RESULT is passed on unnegated, so that the loss test in the caller can still recognise it.
  const int value = signed_value(datum);
  return value == NO_RESULT ? NO_RESULT : -value;
}

}  // namespace

void list_and_print_moves(Session& p) {
  MoveListState& ml = p.move_list;
  const SectionPosition& pos = p.pos;
  ml.moves = 0;
  int shortest_win = 100;
  bool draw_found = false;
  int longest_loss = 0;
  // The pass number is also the bit tested in the target board: 1 for White's man or Black's first
  // man, 2 for Black's second.
  const int passes = pos.wtm ? 1 : 2;

  for (int pass = 1; pass <= passes; ++pass) {
    int man_to_move, man, old_row, old_col;
    if (pos.wtm) {
      man_to_move = 0, man = pos.w_man, old_row = pos.w_row, old_col = pos.w_col;
    } else if (pass == 1) {
      man_to_move = 1, man = pos.b1_man, old_row = pos.b1_row, old_col = pos.b1_col;
    } else {
      man_to_move = 2, man = pos.b2_man, old_row = pos.b2_row, old_col = pos.b2_col;
    }
    for (int row = 7; row >= 0; --row) {
      for (int col = 0; col < 8; ++col) {
        if ((p.board.target_board[board_square(row, col)] & pass) == 0) continue;
        int slice, address, datum;
        if (man_to_move == 0) {
          // The mover's new square takes the place of its old one in the address, and the other
          // side is then to move, hence the btm table after a White move.
          encode_address(slice, address, pos.b1_row, pos.b1_col, pos.b2_row, pos.b2_col, row,
                         col);
          datum = p.section.btm_data[slice][address];
        } else if (man_to_move == 1) {
          encode_address(slice, address, row, col, pos.b2_row, pos.b2_col, pos.w_row,
                         pos.w_col);
          datum = p.section.wtm_data[slice][address];
        } else {
          encode_address(slice, address, pos.b1_row, pos.b1_col, row, col, pos.w_row,
                         pos.w_col);
          datum = p.section.wtm_data[slice][address];
        }
        const int new_result = result_for_mover(datum);
        if (is_draw(datum)) draw_found = true;
        if (new_result > 0 && new_result < shortest_win) shortest_win = new_result;
        if (new_result < 0 && new_result != NO_RESULT && new_result < longest_loss)
          longest_loss = new_result;
        ml.move[ml.moves] = {man_to_move, man, old_row, old_col, row, col, new_result, ' '};
        ++ml.moves;
      }
    }
  }

  // The fastest win, else a draw, else the longest resistance; never -99.
  if (shortest_win < 100)
    ml.best_result = shortest_win;
  else if (draw_found)
    ml.best_result = 0;
  else
    ml.best_result = longest_loss;

  ml.best_move = 0;
  ml.unique_best_move = 1;
  // Running backwards leaves best_move at the lowest-numbered of equal moves, counted from 1; 0
  // means none was found.
  for (int index = ml.moves - 1; index >= 0; --index) {
    MoveEntry& entry = ml.move[index];
    // With no recorded result at all, best_result is 0 and no move has it.
    if (entry.result == ml.best_result) {
      entry.mark = '*';
      if (ml.best_move != 0) ml.unique_best_move = 0;
      ml.best_move = index + 1;
    } else {
      entry.mark = ' ';
    }
  }

  if (ml.moves == 0) {
    p.out.screen("\n");
    p.out.screen("No moves available\n");
    return;
  }
  p.out.both("\n");
  // The list is filled column by column: 20 moves give 15 lines and 2 columns, and the second line
  // shows moves 2 and 17.
  const int lines = ml.moves <= 15 ? ml.moves : 15;
  const int columns = (ml.moves - 1) / 15 + 1;
  for (int line_count = 0; line_count < lines; ++line_count) {
    for (int column = 0; column < columns; ++column) {
      const int index = line_count + column * lines;
      if (index >= ml.moves) continue;
      const MoveEntry& e = ml.move[index];
      p.out.both("   %2u %c%c%c-%c%c %3d %c ", static_cast<unsigned>(index + 1),
                 man_letter(e.man), file_letter(e.old_col), rank_digit(e.old_row),
                 file_letter(e.col), rank_digit(e.row), e.result, e.mark);
    }
    p.out.both("\n");
  }
}

}  // namespace triodex
