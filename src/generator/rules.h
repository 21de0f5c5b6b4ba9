// The generator's forms of the rules of board/rules.h: the datum of a game
// that ends at once, and the small board helpers that the generator and the
// verifier share for moves and captures.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "board/address.h"
#include "board/board.h"
#include "board/rules.h"
#include "database/datum.h"

namespace triodex::generator {

// A game that ends at once is coded like an immediate capture: it has no move
// list, and for the opponent's move it counts as a result of length 1.
constexpr unsigned char immediate_datum(Outcome o) {
  return o == Outcome::WIN ? WIN_BY_CAPTURE : o == Outcome::LOSS ? LOSS_BY_CAPTURE : DRAW_BY_CAPTURE;
}
static_assert(immediate_datum(capturer_of_last_man) == LOSS_BY_CAPTURE,
              "a Black man that takes the White man loses at once: 'A'");

// Squares as square_code(row, column) 0..63.
constexpr int cell_of(int square) { return board_square(code_row(square), code_col(square)); }

// A board whose playing squares start empty; men are put and lifted one by
// one, so that a position costs only its own men. Targets come from
// calculate_moves and captures from attacks: the one set of move tables.
class MoveBoard {
 public:
  MoveBoard() {
    for (int sq = 0; sq < 64; ++sq) state_.board[cell_of(sq)] = EMPTY;
  }
  void put(int man, int square) { state_.board[cell_of(square)] = man; }
  void lift(int square) { state_.board[cell_of(square)] = EMPTY; }

  bool attacks(int man, int from, int to) const {
    return reach()[man][from][to] &&
           triodex::attacks(state_, man, code_row(from), code_col(from), code_row(to),
                            code_col(to));
  }

  // The squares that a man of type `man` on `from` can move to quietly, in
  // `targets` (room for 27); returns their number and clears the marks.
  int quiet_targets(int man, int from, int* targets) {
    calculate_moves(state_, man, code_row(from), code_col(from), 1);
    // Rank by rank, in square order; a rank without a mark (most of them, for
    // a king or a knight) is passed over with one test.
    int n = 0;
    for (int row = 0; row < 8; ++row) {
      int* mark = &state_.target_board[board_square(row, 0)];
      int any = 0;
      for (int col = 0; col < 8; ++col) any |= mark[col];
      if (any == 0) continue;
      for (int col = 0; col < 8; ++col)
        if (mark[col] != 0) {
          targets[n++] = square_code(row, col);
          mark[col] = 0;
        }
    }
    return n;
  }

 private:
  using Reach = std::array<std::array<std::array<bool, 64>, 64>, MAN_TYPES>;
  // What each man attacks from each square on the empty board, by the same
  // attack test: on any board it can attack nothing else, and most pairs of
  // squares are settled by this look-up alone.
  static const Reach& reach() {
    static const Reach table = [] {
      Reach r{};
      MoveBoard empty;
      for (int man = 0; man < MAN_TYPES; ++man)
        for (int from = 0; from < 64; ++from)
          for (int to = 0; to < 64; ++to)
            r[man][from][to] =
                to != from && triodex::attacks(empty.state_, man, code_row(from), code_col(from),
                                               code_row(to), code_col(to));
      return r;
    }();
    return table;
  }

  BoardState state_;
};

inline constexpr int MAX_TARGETS = 27;  // a queen in the centre of an empty board

// The place (slice * 4096 + address) of every arrangement of Black man 1,
// Black man 2 and the White man, by square codes: encode_address once per
// arrangement instead of once per move looked up.
class PlaceTable {
 public:
  static int place(int b1, int b2, int w) { return places()[(b1 * 64 + b2) * 64 + w]; }
  // The table itself, for a loop that looks up many places.
  static const std::uint16_t* places() { return table().data(); }

 private:
  static const std::vector<std::uint16_t>& table() {
    static const std::vector<std::uint16_t> places = [] {
      std::vector<std::uint16_t> t(64 * 64 * 64);
      for (int b1 = 0; b1 < 64; ++b1)
        for (int b2 = 0; b2 < 64; ++b2)
          for (int w = 0; w < 64; ++w) {
            int slice, address;
            encode_address(slice, address, code_row(b1), code_col(b1), code_row(b2),
                           code_col(b2), code_row(w), code_col(w));
            t[(b1 * 64 + b2) * 64 + w] = static_cast<std::uint16_t>(slice * SLICE_SIZE + address);
          }
      return t;
    }();
    return places;
  }
};

// The moves of one man among two others as sets of squares (bit k: square
// code k), for the solver's inner loop. A square is out of reach when a man
// stands on it or on the way to it; each of the two other men blocks on its
// own, so the set among both is the common part of the sets among each one.
// Built from calculate_moves, the one set of move tables; a test holds the
// combination against calculate_moves and attacks for every arrangement.
class MoveSets {
 public:
  // The squares that `man` on `from` can move to quietly.
  static std::uint64_t quiet(int man, int from, int other1, int other2) {
    const Table& t = table();
    return t[man][from][other1] & t[man][from][other2];
  }
  // Whether `man` on `from` attacks a man on `to`, `other` being the third
  // man: the square is reached exactly when it would be a target if empty.
  static bool attacks(int man, int from, int to, int other) {
    return (table()[man][from][other] >> to) & 1;
  }
  // The same with only one other man on the board.
  static std::uint64_t quiet(int man, int from, int other) { return table()[man][from][other]; }
  static bool attacks(int man, int from, int to) { return (table()[man][from][from] >> to) & 1; }

 private:
  // [man][from][other]: the targets with one other man on `other`; with
  // other == from, those of the empty board.
  using Table = std::array<std::array<std::array<std::uint64_t, 64>, 64>, MAN_TYPES>;
  static const Table& table() {
    static const Table sets = [] {
      Table t{};
      BoardState state;
      for (int sq = 0; sq < 64; ++sq) state.board[cell_of(sq)] = EMPTY;
      for (int man = 0; man < MAN_TYPES; ++man)
        for (int from = 0; from < 64; ++from)
          for (int other = 0; other < 64; ++other) {
            if (other != from) state.board[cell_of(other)] = KING;
            clear_target_board(state);
            calculate_moves(state, man, code_row(from), code_col(from), 1);
            std::uint64_t set = 0;
            for (int sq = 0; sq < 64; ++sq)
              if (state.target_board[cell_of(sq)] != 0) set |= std::uint64_t{1} << sq;
            t[man][from][other] = set;
            state.board[cell_of(other)] = EMPTY;
          }
      return t;
    }();
    return sets;
  }
};

}  // namespace triodex::generator
