// The move list with its optimal move, the wording of results and the
// position report, and the record of moves played.
#pragma once

namespace triodex {

struct Session;

// Lists the moves marked in the target board with the result each leads to,
// for the side that makes it; marks the optimal ones; prints the list.
void list_and_print_moves(Session& p);

// Prints the wording of `datum` for the side to move (`wtm`), to the screen
// and the log, ending the line. Returns the number of moves of a win or loss,
// 1 for a plain draw, 0 for the immediate-capture results and no result.
int print_and_echo_result(Session& p, int datum);

// The position line with its result and, where it has one, its move list.
// Precondition: every man on a square, and the men's section held.
void print_position_and_moves(Session& p);

// Starts a new record of moves played from the current position.
void start_game(Session& p);
// Plays move `number` of the list (0: the optimal move).
void choose_move(Session& p, int number);
// Takes back `number` half-moves (0: one).
void retract_moves(Session& p, int number);
// "L": the opening position, the moves played in two columns, the result.
void list_moves_played(Session& p);

}  // namespace triodex
