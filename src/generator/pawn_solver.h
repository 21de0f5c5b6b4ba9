// Depth to win of every set of two or three men, pawns included, by
// retrograde analysis ply by ply. One solver serves every set: a move that
// stays in a set is a quiet move of a man or a pawn's step that is no
// promotion; captures and promotions lead into sets with fewer men or fewer
// pawns, solved before, and are looked up there.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "board/pawn_address.h"
#include "board/position.h"
#include "database/dtw_file.h"

namespace triodex::generator {

// A man of a small position: type 0..5, colour 0 White 1 Black, square code.
struct PlacedMan {
  int type, colour, square;
};

// The men after move `m` of the side to move in the position of `men`, and
// the en passant square it leaves (or -1): from the move alone, no board
// scanned. Returns the number of men after.
inline int men_after(const PlacedMan* men, int n, const Move& m, PlacedMan* after,
                     int& ep_square) {
  const int taken = m.en_passant ? (m.from & ~7) | (m.to & 7) : m.to;
  int left = 0;
  ep_square = -1;
  for (int k = 0; k < n; ++k) {
    if (m.capture && men[k].square == taken) continue;
    after[left] = men[k];
    if (men[k].square == m.from) {
      after[left].square = m.to;
      if (m.promotion >= 0) after[left].type = m.promotion;
      if (men[k].type == PAWN_MAN && std::abs(m.to - m.from) == 16)
        ep_square = (m.from + m.to) / 2;
    }
    ++left;
  }
  return left;
}

// The tables of all sets of all_sets(), by the set's number there, values as
// database/dtw_file.h defines them; a table is empty until its set is solved.
class DtwTables {
 public:
  DtwTables();
  static int id(const Material::Key& set);
  const SetLayout& layout(int id) const { return layouts_[id]; }
  std::vector<std::int8_t>& table(int id) { return tables_[id]; }
  const std::vector<std::int8_t>& table(int id) const { return tables_[id]; }

  // The value for the side to move of any position of one to three men with
  // one man on at least one side, the game over included (a side to move with
  // no men has won at once: DTW_NO_MOVE, as one without a move). The set it
  // belongs to must be solved.
  int value(const PlacedMan* men, int n, int side) const;

 private:
  std::vector<SetLayout> layouts_;
  std::vector<std::vector<std::int8_t>> tables_;
};

// The tables of a man against a pawn, which no file stores, from the pawn's
// sets: the same positions with the colours exchanged and the ranks mirrored.
void exchange_man_against_pawn(DtwTables& tables);

// The best value over the captures of the side to move (compulsory when there
// is one), each looked up in `tables`; `ep_square` is the square a pawn
// passed over on the last move, or -1. False when there is no capture.
bool capture_value(const DtwTables& tables, const PlacedMan* men, int n, int side, int ep_square,
                   int& value);

// The text of a position for messages, such as "Pa3 v Kh1, Black to move".
std::string placed_text(const Material::Key& set, const SetLayout::Squares& s);

struct SetSummary {
  Material::Key set;
  // Over the positions of the table (one of each mirror pair, one order of
  // two Black men of one type), both sides to move.
  long wins = 0, draws = 0, losses = 0, without_moves = 0;
  int longest_win = 0, longest_loss = 0;
  std::string longest_win_at, longest_loss_at;
  // The most plies in a row without a capture or a pawn move on a line that
  // keeps the DTW optimal, and a position where such a stretch starts.
  int longest_quiet = 0;
  std::string longest_quiet_at;
  std::string error;  // set when a value does not fit the stored byte
};

// Solves one set into its table; the sets its captures and promotions lead
// into must be solved. The quiet stretches cost a third of the time: they
// are worked out only when asked for. A value beyond `max_dtw` plies (at most
// the 127 a byte holds) stops the set with an error naming a position, and
// leaves its table empty.
SetSummary solve_set(DtwTables& tables, const Material::Key& set, bool stretches = true,
                     int max_dtw = 127);

// The sets that a set's captures and promotions lead into, by id.
std::vector<int> dependencies(const Material::Key& set);

// Solves the sets `wanted` and every set they lead into, skipping those whose
// tables are filled already, on `threads` threads, each as soon as the sets it
// depends on are; the quiet stretches of the sets with pawns. `done` is
// called for each set solved on the calling thread, in the order of
// all_sets(); the summaries are returned in that order.
std::vector<SetSummary> solve_sets(DtwTables& tables, const std::vector<Material::Key>& wanted,
                                   int threads, const std::function<void(const SetSummary&)>& done);
// The same for every set of all_sets(): the three-man tables that the
// four-man solver reads.
std::vector<SetSummary> solve_all_sets(DtwTables& tables, int threads,
                                       const std::function<void(const SetSummary&)>& done);

}  // namespace triodex::generator
