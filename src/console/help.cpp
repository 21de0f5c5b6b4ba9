/*
 * Prints the instructions as two fixed tables of lines, with a pause between them that waits for
 * ENTER through the same reader as the commands. The texts describe rules that scan_command
 * enforces, so a change there has to be repeated here.
 */
#include "console/help.h"

#include <string>

#include "console/program.h"

namespace triodex {

namespace {

// Each string carries its own line end, so lines can be added or removed without touching the
// loop. The limit of 20 characters repeats MAX_LINE_CHARACTERS.
constexpr const char* screen_1[] = {
    "\n",
    "   Instructions for use of TRIODEX (screen 1 of 2)\n",
    "\n",
    "   To set a position, give White man, Black man 1, Black man 2, side to move\n",
    "\n",
    "   For example, to set wBd2 against bKd5 and bRd7, Black to move, type\n",
    "\n",
    "       Bd2 Kd5 Rd7 B\n",
    "\n",
    "   Pieces are K Q R B N, letters may be in either case, spaces are ignored\n",
    "       but input is limited to 20 characters\n",
    "\n",
    "   If side to move is omitted, White is assumed\n",
    "\n",
    "   When a list of available moves is displayed, type n to choose move n\n",
    "       (ENTER alone selects the best move)\n",
    "\n",
    "   If moves have already been played, type -n to retract the last n moves\n",
    "       (- alone retracts a single move)\n",
    "\n",
    "   Type L to list the moves made so far, P to repeat the current position\n",
    "       and the moves available from it, S to print the table of statistics\n",
    "       (see next screen), X to exit from the program\n",
    "\n",
};

// In the examples a "?" after the first Black man covers both: the scanner then takes only a
// letter for the second and refuses another "?".
constexpr const char* screen_2[] = {
    "\n",
    "   Instructions for use of TRIODEX (screen 2 of 2)\n",
    "\n",
    "   Use ? to obtain simultaneous data for several positions\n",
    "\n",
    "   It is possible to apply ? to the White man, the Black men, or all three\n",
    "\n",
    "   Examples (using R v N+N):\n",
    "\n",
    "      R ? Nd5 Ne5\n",
    "\n",
    "   to display all results with bNd5 and bNe5 (WTM and BTM appear side by side),\n",
    "\n",
    "      Rh1 N ? N B\n",
    "\n",
    "   to report all results with wRh1 and Black to move (omit B for WTM), and\n",
    "\n",
    "      R ? N ? N\n",
    "\n",
    "   to summarize all possible results with White to move (add B for BTM)\n",
    "\n",
    "   In the last case, the most important statistics are added to an internal\n",
    "      table, and a subsequent command S prints this table\n",
};

}  // namespace

void print_help_screen(Program& p) {
  for (const char* line : screen_1) p.out.screen_text(line);
  p.out.screen_text("Press ENTER to see screen 2: ");
  p.out.flush();
  // From a pipe or file the pause uses up one whole line, so a script needs a line for it after
  // "H". The result is not looked at: at end of input screen 2 is still printed.
  std::string ignored;
  // Capacity 1: the reader takes the ENTER and nothing else.
  p.reader.read_line(ignored, 1);
  p.out.screen_text("\n");
  for (const char* line : screen_2) p.out.screen_text(line);
}

}  // namespace triodex
