// Depth to win of every set of four men by retrograde analysis ply by ply.
// A move that stays in a set is a quiet move of a man or a pawn's step that
// is no promotion; captures lead into the three-man tables, promotions into
// sets of four with fewer pawns, solved before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/four_index.h"
#include "generator/pawn_solver.h"

namespace triodex::generator {

// The tables of the four-man sets, by the set's number in four_sets(), one
// value code a place (board/four_index.h); a table is empty until its set is
// solved or read. The three-man tables it leads into must all be solved.
class FourTables {
 public:
  explicit FourTables(const DtwTables& three);
  const DtwTables& three() const { return three_; }
  const four::FourIndex& index(int id) const { return indexes_[id]; }
  std::vector<std::uint8_t>& table(int id) { return tables_[id]; }
  const std::vector<std::uint8_t>& table(int id) const { return tables_[id]; }
  // The code for the side to move of a four-man position of any colour
  // arrangement; its set must be present.
  int value(const four::Man* men, int side) const;

 private:
  const DtwTables& three_;
  std::vector<four::FourIndex> indexes_;
  std::vector<std::vector<std::uint8_t>> tables_;
};

// The four-man sets that a set's promotions lead into, by id.
std::vector<int> four_dependencies(int id);

struct FourSummary {
  int id = -1;
  std::uint64_t positions = 0;  // stored positions, both sides to move
  std::uint64_t wins = 0, draws = 0, losses = 0;
  int longest_win = 0, longest_loss = 0;
  std::string longest_win_at, longest_loss_at;
  std::string error;  // a value beyond the byte, naming a position
};

// Solves one set into tables.table(id); the sets it leads into must be there.
FourSummary solve_four_set(FourTables& tables, int id);

// The best value over the captures of the side to move (compulsory when there
// is one), each capture looked up in the three-man tables; `ep` is the square
// a pawn passed over on the last move, or -1. False when there is none.
bool four_capture_value(const DtwTables& three, const four::Man* men, int side, int ep, int& code);

// The position's text for messages, such as "Ka1 Qb2 v Rc3 Bd4, White to move".
std::string four_text(const four::Man* men, int side);

// The men of a set on `squares`.
void four_men(const four::FourSet& set, const int* squares, four::Man* men);

}  // namespace triodex::generator
