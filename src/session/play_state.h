// State of play: the move list on offer and the record of moves played.
#pragma once

namespace triodex {

// One listed move: which man (0 White, 1 Black man 1, 2 Black man 2), its
// type, the squares left and reached, the result for the side that moves it
// (+n wins, 0 draws, -n loses, -99 not recorded) and '*' when optimal.
struct MoveEntry {
  int man_to_move = 0, man = 0;
  int old_row = 0, old_col = 0, row = 0, col = 0;
  int result = 0;
  char mark = ' ';
};

// A queen has at most 27 moves and the side to move at most two men.
inline constexpr int MAX_MOVES = 54;

struct MoveListState {
  MoveEntry move[MAX_MOVES];
  int moves = 0;             // 0: no list on offer
  int best_result = 0;
  int best_move = 0;         // first optimal move, 1-based; 0 when none
  int unique_best_move = 1;
};

// Entry 0 is the opening position; entry k the position after half-move k
// and the move that led to it ('!' unique optimal, '?' not optimal).
struct MovePlayed {
  int wtm = 0;
  int w_row = 0, w_col = 0, b1_row = 0, b1_col = 0, b2_row = 0, b2_col = 0;
  int man = 0, old_row = 0, old_col = 0, row = 0, col = 0;
  char mark = ' ';
};

inline constexpr int MAX_MOVES_PLAYED = 100;

struct GameRecord {
  MovePlayed move_played[MAX_MOVES_PLAYED + 1];
  int moves_played = 0;
  char opening_position[14] = {};
};

}  // namespace triodex
