/*
 * Keeps the record of a game while the user plays through a section. Slot 0 of move_played holds
 * the opening position, and slot n the position after the nth half move together with that move,
 * so taking moves back is only a matter of loading an earlier slot. start_game() must fill slot 0
 * before the other functions use the record.
 */
#include "board/address.h"
#include "board/board.h"
#include "play/play.h"
#include "session/session.h"

namespace triodex {

namespace {

void store_position(MovePlayed& entry, const SectionPosition& pos) {
  entry.wtm = pos.wtm;
  entry.w_row = pos.w_row, entry.w_col = pos.w_col;
  entry.b1_row = pos.b1_row, entry.b1_col = pos.b1_col;
  entry.b2_row = pos.b2_row, entry.b2_col = pos.b2_col;
}

void load_position(SectionPosition& pos, const MovePlayed& entry) {
  pos.wtm = entry.wtm;
  pos.w_row = entry.w_row, pos.w_col = entry.w_col;
  pos.b1_row = entry.b1_row, pos.b1_col = entry.b1_col;
  pos.b2_row = entry.b2_row, pos.b2_col = entry.b2_col;
}

void print_half_move(Session& p, const MovePlayed& m) {
  p.out.both("%c%c%c-%c%c %c    ", man_letter(m.man), file_letter(m.old_col),
             rank_digit(m.old_row), file_letter(m.col), rank_digit(m.row), m.mark);
}

}  // namespace

void start_game(Session& p) {
  const SectionPosition& pos = p.pos;
  set_position(p.game.opening_position, pos, pos.b1_row, pos.b1_col, pos.b2_row, pos.b2_col,
               pos.w_row, pos.w_col);
  // With the count at 0, slots left from an earlier game are out of reach and are overwritten as
  // moves are played.
  p.game.moves_played = 0;
  store_position(p.game.move_played[0], pos);
}

void choose_move(Session& p, int number) {
  const MoveListState& ml = p.move_list;
  GameRecord& game = p.game;
  // 0 asks for the best move. If best_move is 0 as well, the last refusal below catches it, before
  // number - 1 could index in front of the list.
  if (number == 0) number = ml.best_move;
  // A move is stored at moves_played + 1, so this limit makes slot MAX_MOVES_PLAYED the last one
  // written.
  if (game.moves_played >= MAX_MOVES_PLAYED) {
    p.out.screen("\n");
    p.out.screen("%u moves already played\n", static_cast<unsigned>(MAX_MOVES_PLAYED));
  } else if (number > ml.moves) {
    p.out.screen("\n");
    p.out.screen("Not enough moves available\n");
  } else if (number == 0) {
    // Every listed move is without a recorded result: there is no optimal
    // move for ENTER to play, and nothing is applied or recorded.
    p.out.screen("\n");
    p.out.screen("No optimal move available\n");
  } else {
    p.out.both("\n");
    p.out.both("Move chosen: %u\n", static_cast<unsigned>(number));
    const MoveEntry& entry = ml.move[number - 1];
    SectionPosition& pos = p.pos;
    // The side to move is turned before the position is stored, so a slot shows who moves next,
    // not who has just moved.
    pos.wtm = pos.wtm ? 0 : 1;
    if (entry.man_to_move == 0) {
      pos.w_row = entry.row, pos.w_col = entry.col;
    } else if (entry.man_to_move == 1) {
      pos.b1_row = entry.row, pos.b1_col = entry.col;
    } else {
      pos.b2_row = entry.row, pos.b2_col = entry.col;
    }
    ++game.moves_played;
    MovePlayed& played = game.move_played[game.moves_played];
    store_position(played, pos);
    played.man = entry.man;
    played.old_row = entry.old_row, played.old_col = entry.old_col;
    played.row = entry.row, played.col = entry.col;
    // '*' in the list marks an optimal move: it earns '!' when it is the only one and a blank
    // otherwise. Any other mark makes the move a '?'.
    played.mark = entry.mark != '*' ? '?' : ml.unique_best_move == 1 ? '!' : ' ';
  }
  print_position_and_moves(p);
}

void retract_moves(Session& p, int number) {
  GameRecord& game = p.game;
  if (game.moves_played == 0) {
    p.out.screen("\n");
    p.out.screen("No moves to retract\n");
    return;
  }
  if (number == 0) number = 1;
  // Asking for too many goes back to the opening: with 3 moves played, 10 becomes 3 and slot 0 is
  // loaded.
  if (number > game.moves_played) number = game.moves_played;
  game.moves_played -= number;
  load_position(p.pos, game.move_played[game.moves_played]);
  print_position_and_moves(p);
}

void list_moves_played(Session& p) {
  GameRecord& game = p.game;
  if (game.moves_played == 0) {
    p.out.screen("\n");
    p.out.screen("   No moves played\n");
    return;
  }
  const int black_starts = game.move_played[0].wtm == 0 ? 1 : 0;
  const char* starter = black_starts ? "Black" : "White";
  p.out.screen("\n");
  p.out.screen("   Opening position %s, %s to move\n", game.opening_position, starter);
  p.out.log("\n");
  p.out.log("Opening position %s, %s to move\n", game.opening_position, starter);

  // Numbered as in a game score: White's half and Black's half under one
  // number, with a placeholder for White's half when Black started.
  const int last_half_move = game.moves_played + black_starts;
  // The numbers run down two columns, the first taking the odd one. Five half moves begun by White
  // give 3 numbers on 2 lines: 1 and 3 on the first, 2 on the second.
  const int numbers = (last_half_move + 1) / 2;
  const int lines = (numbers + 1) / 2;
  p.out.both("\n");
  for (int line_count = 0; line_count < lines; ++line_count) {
    int half_move = 2 * line_count + (black_starts ? 0 : 1);
    for (int column_count = 0; column_count < 2; ++column_count) {
      if (half_move <= game.moves_played) {
        p.out.both("       %2u  ",
                   static_cast<unsigned>(column_count * lines + line_count + 1));
        if (half_move == 0)
          p.out.both("......      ");
        else
          print_half_move(p, game.move_played[half_move]);
        ++half_move;
        if (half_move <= game.moves_played) print_half_move(p, game.move_played[half_move]);
      } else {
        ++half_move;
      }
      // Together with the one step made above, this moves on by 2 * lines half moves, one column's
      // worth: with 2 lines, from half move 1 to 5.
      half_move += 2 * lines - 1;
    }
    p.out.both("\n");
  }

  const SectionPosition& pos = p.pos;
  int slice, address;
  encode_address(slice, address, pos.b1_row, pos.b1_col, pos.b2_row, pos.b2_col, pos.w_row,
                 pos.w_col);
  p.out.both("\n");
  p.out.both("   ");
  // The result shown is that of the current position, after the last move listed, looked up afresh
  // for the side now to move.
  print_and_echo_result(p, p.section.datum(pos.wtm, slice, address));
  p.out.both("\n");
  p.out.both("   ! indicates a unique optimal move, ? a non-optimal move\n");
}

}  // namespace triodex
