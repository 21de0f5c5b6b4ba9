// Scanning one typed line into one command.
#pragma once

#include <string_view>

namespace triodex {

enum Action : int {
  NEW_POSITION = 0,
  QUERY = 1,
  HELP = 2,
  CHOOSE_MOVE = 3,
  RETRACT = 4,
  PRINT_POSITION = 5,
  LIST_MOVES = 6,
  STATISTICS = 7,
  NOTHING = 8,
  SHOW_ERROR = 9,
  EXIT = 10,
};

inline constexpr int LINE_CAPACITY = 21;   // 20 characters and the ENTER
inline constexpr int MAX_LINE_CHARACTERS = LINE_CAPACITY - 1;

struct ScannedCommand {
  int action = NOTHING;
  int number = 0;
  // The men as typed: index 0 the White man, 1 and 2 the Black men in typed
  // order. A queried man has row and column -1.
  int man[3] = {0, 0, 0};
  int row[3] = {0, 0, 0};
  int col[3] = {0, 0, 0};
  int side_to_move = 'W';
  int w_queried = 0;
  int b_queried = 0;
  // For SHOW_ERROR: the message and the position of the offending character
  // in the typed text, counted from 0, blanks included: its column, so that a
  // character of several bytes (UTF-8) counts once.
  const char* error_message = nullptr;
  int error_pointer = 0;
};

// Scans `typed`, of which `input_count` characters arrived (more than 20 is
// an error of its own, placed at the 21st character). `moves` and
// `moves_played` decide whether a number, an empty line or "-" is accepted.
// Characters of code 32 or less, or 128 or more, are skipped wherever they
// stand; a NUL is such a character.
ScannedCommand scan_command(std::string_view typed, int input_count, int moves,
                            int moves_played);

}  // namespace triodex
