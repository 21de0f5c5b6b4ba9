/*
 * Looks up the result of the current position, prints it in words and, where the result calls for
 * it, prepares the board and its marks for the move list. The length that the wording returns
 * decides this: 1 or more leads to a list, 0 empties the old one.
 */
#include "board/address.h"
#include "board/board.h"
#include "database/datum.h"
#include "play/play.h"
#include "session/session.h"

namespace triodex {

int print_and_echo_result(Session& p, int datum) {
  const char* player_to_move = p.pos.wtm ? "White" : "Black";
  int length = 0;
  if (is_win(datum)) {
    length = length_of(datum);
    p.out.both("%s wins in %u move", player_to_move, static_cast<unsigned>(length));
  } else if (is_loss(datum) && datum != LOSS_BY_CAPTURE) {
    length = length_of(datum);
    p.out.both("%s loses in %u move", player_to_move, static_cast<unsigned>(length));
  } else if (datum == LOSS_BY_CAPTURE) {
    p.out.both("%s loses by immediate capture", player_to_move);
  } else if (datum == DRAW_BY_CAPTURE) {
    p.out.both("%s draws by immediate capture", player_to_move);
  } else if (datum == WIN_BY_CAPTURE) {
    p.out.both("%s wins by immediate capture", player_to_move);
  } else if (datum == DRAW) {
    // A length of 1 avoids the plural "s" and still makes print_position_and_moves list the moves,
    // unlike the capture results, which leave 0.
    length = 1;
    p.out.both("Draw");
  } else {
    p.out.both("result not recorded");
  }
  if (length > 1) p.out.both("s");
  p.out.both("\n");
  return length;
}

void print_position_and_moves(Session& p) {
  const SectionPosition& pos = p.pos;
  int slice, address;
  encode_address(slice, address, pos.b1_row, pos.b1_col, pos.b2_row, pos.b2_col, pos.w_row,
                 pos.w_col);
  const int datum = p.section.datum(pos.wtm, slice, address);
  const char* player_to_move = pos.wtm ? "White" : "Black";
  char current_position[14];
  set_position(current_position, pos, pos.b1_row, pos.b1_col, pos.b2_row, pos.b2_col,
               pos.w_row, pos.w_col);
  p.out.both("\n");
  p.out.both("%s, %s to move:  ", current_position, player_to_move);
  const int length = print_and_echo_result(p, datum);
  // The men are set and old marks cleared before calculate_moves runs. Its last argument is the
  // bit that list_and_print_moves tests for that man, so the two must stay in step.
  set_board(p.board, pos);
  clear_target_board(p.board);
  if (length >= 1) {
    if (pos.wtm) {
      calculate_moves(p.board, pos.w_man, pos.w_row, pos.w_col, 1);
    } else {
      calculate_moves(p.board, pos.b1_man, pos.b1_row, pos.b1_col, 1);
      calculate_moves(p.board, pos.b2_man, pos.b2_row, pos.b2_col, 2);
    }
    list_and_print_moves(p);
  } else {
    p.move_list.moves = 0;
  }
}

}  // namespace triodex
