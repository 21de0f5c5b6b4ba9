/*
 * Runs one round of the console dialogue: prompt, read a line, let scan_command turn it into a
 * command, and obey it. A new position or a query is copied into pos and its section loaded before
 * anything is printed or analysed. Two values carry over to the next round: move_list.moves picks
 * the prompt and decides whether a number is accepted, and console.position_set tells whether pos
 * can be shown again.
 */
#include <string>

#include "analysis/analysis.h"
#include "console/help.h"
#include "console/parser.h"
#include "console/program.h"
#include "database/reader.h"
#include "play/play.h"

namespace triodex {

namespace {

// The columns taken by the two prompts below, the blank after the colon included; a prompt's text
// and its length must change together, or the error star is misplaced.
inline constexpr int SHORT_PROMPT_LENGTH = 57;
inline constexpr int LONG_PROMPT_LENGTH = 59;

// The input is echoed right after the prompt, so the star must skip the prompt and then the faulty
// character's column. For "Bd2 Kd9" at the short prompt the 9 has column 6, giving 57 + 6 = 63
// blanks.
void show_error(Program& p, const ScannedCommand& cmd) {
  const int blanks = (p.move_list.moves > 0 ? LONG_PROMPT_LENGTH : SHORT_PROMPT_LENGTH) +
                     cmd.error_pointer;
  p.out.screen_text(std::string(static_cast<size_t>(blanks), ' '));
  p.out.screen("*\n");
  p.out.screen("%s\n", cmd.error_message);
}

// The Black man of the higher type becomes Black man 1; on a tie the one
// typed first.
void store_position(Program& p, const ScannedCommand& cmd) {
  SectionPosition& pos = p.pos;
  pos.w_man = cmd.man[0], pos.w_row = cmd.row[0], pos.w_col = cmd.col[0];
  const int first = cmd.man[1] >= cmd.man[2] ? 1 : 2;
  const int second = 3 - first;
  pos.b1_man = cmd.man[first], pos.b1_row = cmd.row[first], pos.b1_col = cmd.col[first];
  pos.b2_man = cmd.man[second], pos.b2_row = cmd.row[second], pos.b2_col = cmd.col[second];
  // 1 records a swap: with Black types 1 and 3 typed in that order, first is 2 and second is 3 - 2
  // = 1.
  pos.order_of_b_men = first == 1 ? 0 : 1;
  pos.wtm = cmd.side_to_move == 'W' ? 1 : 0;
}

// Loads the section of the current men. After a failure nothing is held and
// the White man's file, if it is available, is searched from its top next.
bool load_section(Program& p) {
  const SectionPosition& pos = p.pos;
  SectionMemory& s = p.section;
  if (read_database(p.files, s, pos.w_man, pos.b1_man, pos.b2_man, p.out) == 1) {
    s.last_w_man = pos.w_man, s.last_b1_man = pos.b1_man, s.last_b2_man = pos.b2_man;
    return true;
  }
  s.last_w_man = -1;
  p.move_list.moves = 0;
  if (p.files.brackets_read[pos.w_man] >= 0) p.files.rewind(pos.w_man);
  return false;
}

// "P", "L" and "-" need a position with squares whose section is held.
bool position_current(Program& p) {
  if (p.console.position_set == 1) return true;
  p.out.screen("\n");
  p.out.screen("No current position\n");
  return false;
}

}  // namespace

void Program::read_and_obey_console_command() {
  out.screen("\n");
  if (move_list.moves > 0)
    out.screen("Give move number or new position (H for help), then ENTER: ");
  else
    out.screen("Give position (H for help, X to exit), then press ENTER: ");
  out.flush();

  std::string typed;
  const int input_count = reader.read_line(typed, LINE_CAPACITY);
  out.screen("\n");
  if (input_count < 0) {
    // End of input: the run ends as if "X" had been typed.
    console.quit = 1;
    return;
  }

  const ScannedCommand cmd =
      scan_command(typed, input_count, move_list.moves, game.moves_played);
  if (cmd.action == NEW_POSITION || cmd.action == QUERY) {
    store_position(*this, cmd);
    console.w_queried = cmd.w_queried;
    console.b_queried = cmd.b_queried;
  }

  switch (cmd.action) {
    case NEW_POSITION:
      console.position_set = 0;
      start_game(*this);
      if (load_section(*this)) {
        console.position_set = 1;
        print_position_and_moves(*this);
      }
      break;
    case QUERY:
      // pos may now hold the -1 of a queried square, so it must not count as a current position,
      // and the numbers of the old move list must be refused.
      console.position_set = 0;
      move_list.moves = 0;
      if (load_section(*this)) {
        if (console.w_queried == 1 && console.b_queried == 1)
          analyse_complete_database(*this);
        else if (console.w_queried == 1)
          analyse_black_position(*this);
        else
          analyse_white_position(*this);
      }
      break;
    case HELP:
      print_help_screen(*this);
      break;
    case CHOOSE_MOVE:
      // Needs no position check: the scanner gives this command only while moves are listed, and a
      // query or a failed load sets their number to 0.
      choose_move(*this, cmd.number);
      break;
    case RETRACT:
      if (position_current(*this)) retract_moves(*this, cmd.number);
      break;
    case PRINT_POSITION:
      if (position_current(*this)) print_position_and_moves(*this);
      break;
    case LIST_MOVES:
      // With no moves played the list needs no position, and the test order keeps "No current
      // position" from being printed.
      if (game.moves_played == 0 || position_current(*this)) list_moves_played(*this);
      break;
    case STATISTICS:
      report_run_statistics(*this);
      break;
    case NOTHING:
      break;
    case SHOW_ERROR:
      show_error(*this, cmd);
      break;
    case EXIT:
      console.quit = 1;
      break;
    default:
      out.screen("\n");
      out.screen("Sorry, not available yet\n");
      break;
  }
  flush_log();
}

}  // namespace triodex
