/*
 * Turns one typed line into a ScannedCommand with a state machine fed one character at a time.
 * State 0 tells a man from a number, an empty line, "-" or a letter command; states 1, 2 and 3
 * take a man's letter, column and row and go round until three men are in; 4 takes the side to
 * move, 5 the digits of a number, and 6 ignores the rest. The first error ends the scan.
 */
#include "console/parser.h"

#include "board/types.h"

namespace triodex {

namespace {

int to_upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
int to_lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_utf8_continuation(int c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

ScannedCommand scan_command(std::string_view typed, int input_count, int moves,
                            int moves_played) {
  ScannedCommand cmd;
  bool error_found = false;
  auto error = [&](const char* message, int pointer) {
    cmd.error_message = message;
    cmd.error_pointer = pointer;
    error_found = true;
  };

  // Only a reader that does not cap its input, such as one on a pipe, gets here. Column 20,
  // counted from 0, puts the star under the 21st character.
  if (input_count > MAX_LINE_CHARACTERS) {
    error("Too many characters (limit 20)", MAX_LINE_CHARACTERS);
    cmd.action = SHOW_ERROR;
    return cmd;
  }

  int input_state = 0;
  int man_count = 0;
  int digits_read = 0;
  const int length = static_cast<int>(typed.size());
  // Errors are placed by column: a character of several bytes (UTF-8) takes
  // one column, its continuation bytes none.
  int column = 0;
  // The typed text is followed by the end marker "*".
  for (int index = 0; index <= length && !error_found; ++index) {
    // Without the cast a byte above 0x7F could come out negative where char is signed, and
    // continuation bytes would then be counted as columns.
    int c = index < length ? static_cast<unsigned char>(typed[index]) : '*';
    const int at = column;
    if (!is_utf8_continuation(c)) ++column;
    // Skipped only after the column has been counted, so that blanks still move the error position
    // along.
    if (c <= 32 || c >= 128) continue;
    switch (input_state) {
      case 0: {
        c = to_upper(c);
        const int piece = find_char(man_letters, c);
        if (piece >= 0) {
          cmd.man[0] = piece;
          man_count = 0;
          input_state = 2;
        } else if (is_digit(c)) {
          if (moves > 0) {
            cmd.action = CHOOSE_MOVE;
            cmd.number = c - '0';
            digits_read = 1;
            input_state = 5;
          } else {
            error("No moves listed", at);
          }
        } else if (c == '*') {
          if (moves > 0) {
            cmd.action = CHOOSE_MOVE;
            // 0 stands for ENTER alone, without a number.
            cmd.number = 0;
            input_state = 6;
          } else {
            cmd.action = NOTHING;
          }
        } else if (c == '-') {
          if (moves_played > 0) {
            cmd.action = RETRACT;
            cmd.number = 0;
            // The "-" is not a digit, so two may still follow; a move number arrives in state 5
            // with its first digit already counted.
            digits_read = 0;
            input_state = 5;
          } else {
            error("No moves played", at);
          }
        } else if (c == 'H' || c == 'L' || c == 'P' || c == 'S' || c == 'X') {
          cmd.action = c == 'H' ? HELP : c == 'L' ? LIST_MOVES : c == 'P' ? PRINT_POSITION
                     : c == 'S' ? STATISTICS : EXIT;
          input_state = 6;
        } else {
          error("Input not understood", at);
        }
        break;
      }
      case 1: {
        const int piece = find_char(man_letters, to_upper(c));
        if (piece >= 0) {
          cmd.man[man_count] = piece;
          // Once the first Black man is queried the second has no square to read, so "R ? N ? N"
          // goes from the last N straight to the side to move.
          if (cmd.b_queried == 1) {
            cmd.action = QUERY;
            input_state = 4;
          } else {
            input_state = 2;
          }
        } else {
          error("Man not one of K N B R Q", at);
        }
        break;
      }
      case 2:
        c = to_lower(c);
        if (c >= 'a' && c <= 'h') {
          cmd.col[man_count] = c - 'a';
          input_state = 3;
        } else if (c == '?') {
          // -1 matches no real square, so a queried man never trips the same-square test in state
          // 3.
          cmd.row[man_count] = -1;
          cmd.col[man_count] = -1;
          if (man_count == 0) {
            cmd.w_queried = 1;
            input_state = 1;
          } else if (man_count == 1) {
            cmd.b_queried = 1;
            input_state = 1;
          } else {
            error("Query not allowed here", at);
          }
          ++man_count;
        } else {
          error("Column not in range a-h", at);
        }
        break;
      case 3:
        if (c >= '1' && c <= '8') {
          cmd.row[man_count] = c - '1';
          for (int count = 0; count < man_count; ++count)
            if (cmd.row[count] == cmd.row[man_count] && cmd.col[count] == cmd.col[man_count])
              error("Men on the same square", at);
          ++man_count;
          if (man_count < 3) {
            // With the White man queried both sides to move are reported, so no side is read: "R ?
            // Nd5 Ne5" is complete at the last 5.
            input_state = 1;
          } else if (cmd.w_queried == 1) {
            cmd.action = QUERY;
            input_state = 6;
          } else {
            cmd.action = NEW_POSITION;
            input_state = 4;
          }
        } else {
          error("Row not in range 1-8", at);
        }
        break;
      case 4:
        c = to_upper(c);
        // The end marker in place of a side means White. In states 1 to 3 the marker fits nothing,
        // so a line cut short is reported just past its last character.
        if (c == '*') c = 'W';
        if (c == 'W' || c == 'B') {
          cmd.side_to_move = c;
          input_state = 6;
        } else {
          error("Side to move must be W or B", at);
        }
        break;
      case 5:
        if (c == '*') {
          input_state = 6;
        } else if (is_digit(c)) {
          // At most two digits, so the number stays within 0 to 99: "12" starts as 1 in state 0
          // and becomes 10 * 1 + 2 here.
          if (digits_read >= 2) {
            error("Too many digits", at);
          } else {
            cmd.number = 10 * cmd.number + (c - '0');
            ++digits_read;
          }
        } else {
          error("Illegal character in number", at);
        }
        break;
      default:  // 6: the command is complete; the rest is ignored
        break;
    }
  }
  // Overrides an action set before the error, such as NEW_POSITION when the side to move is wrong.
  if (error_found) cmd.action = SHOW_ERROR;
  return cmd;
}

}  // namespace triodex
