// The quiet moves of an ending as a graph for retrograde analysis, built once
// per section and shared by the solvers of both metrics: the database's moves
// to the first capture, and the depth to win in plies.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/address.h"
#include "generator/rules.h"

namespace triodex::generator {

// Room for the most values an array can need, left uninitialised and kept:
// pages that are never written are never faulted in.
template <typename T>
class Room {
 public:
  T* get(size_t size) {
    if (room_ < size) {
      data_.reset(new T[size]);
      room_ = size;
    }
    return data_.get();
  }
  const T* data() const { return data_.get(); }

 private:
  std::unique_ptr<T[]> data_;
  size_t room_ = 0;
};

// Positions of side 0 (White to move) and side 1 (Black to move), numbered
// 0..size-1 on each side; every move leads to a position of the other side.
// Only quiet moves are edges: a position whose side must capture has none,
// and its value comes from the capture alone.
class MoveGraph {
 public:
  // Empties the graph for `size` positions a side, with room for at most
  // `most_moves[s]` moves of each position of side s.
  void start(int size, const int most_moves[2]);

  // The moves of one position: called for the positions of each side in
  // ascending order, once each; `successor_on(t)` numbers the position that
  // the move to square t reaches. Returns the number of moves added.
  template <typename SuccessorOn>
  int add_moves(int side, int position, std::uint64_t targets, SuccessorOn successor_on) {
    int count = 0;
    for (; targets != 0; targets &= targets - 1, ++count) {
      const int t = successor_on(std::countr_zero(targets));
      missing_ |= t;
      *next_[side]++ = static_cast<std::int16_t>(t);
      ++into_[side][t];
    }
    moves_[side][position] = static_cast<unsigned char>(moves_[side][position] + count);
    return count;
  }

  // Builds the predecessor lists. False when a move reached no position
  // (a successor numbered -1).
  bool finish();

  int size() const { return size_; }
  // The quiet moves of a position.
  const unsigned char* moves(int side) const { return moves_[side].data(); }
  // The positions of the other side that move into position i of `side`, in
  // ascending order; a position reached by two moves is listed twice, which
  // keeps the counting of unresolved moves exact.
  const std::int16_t* predecessors_begin(int side, int i) const {
    return pred_[side].data() + pred_start_[side][i];
  }
  const std::int16_t* predecessors_end(int side, int i) const {
    return pred_[side].data() + pred_start_[side][i + 1];
  }

 private:
  int size_ = 0;
  int most_moves_[2] = {};
  int missing_ = 0;  // negative when a move reached no position
  std::vector<unsigned char> moves_[2];
  // Successors of side s in position order; pred_start_[s] first counts the
  // moves into each position of side s, then becomes the starts.
  Room<std::int16_t> successor_[2];
  std::int16_t* next_[2] = {};
  std::int32_t* into_[2] = {};
  std::vector<std::int32_t> pred_start_[2];
  Room<std::int16_t> pred_[2];
  std::vector<std::int32_t> fill_;
};

// Room for every move: a White man has at most MAX_TARGETS, two Black men
// twice that.
inline constexpr int MAX_BLACK_TARGETS = 2 * MAX_TARGETS;
static_assert(MAX_BLACK_TARGETS <= 255, "move counts fit in a byte");

// What the side to move of a section position must capture: for White, bit 0
// Black man 1 and bit 1 Black man 2; for Black, 1 when a Black man takes the
// White man. 0 when it has no capture.
inline constexpr unsigned char TAKES_B1 = 1, TAKES_B2 = 2, TAKES_WHITE = 1;

// One section: its representatives (the same numbers on both sides), what
// each must capture, and the graph of its quiet moves.
struct SectionGraph {
  int w_man = -1, b1_man = -1, b2_man = -1;
  const std::vector<Representative>* reps = nullptr;
  std::vector<unsigned char> captures[2];
  MoveGraph graph;
  std::string error;  // set when a move reaches a position without a place

  void build(int w_man, int b1_man, int b2_man);
  int size() const { return graph.size(); }
  // The squares of representative i.
  int b1_sq(int i) const { return square_code((*reps)[i].b1_row, (*reps)[i].b1_col); }
  int b2_sq(int i) const { return square_code((*reps)[i].b2_row, (*reps)[i].b2_col); }
  int w_sq(int i) const { return square_code((*reps)[i].w_row, (*reps)[i].w_col); }
  // Its text for messages, such as "Kd5 v Ke3/Ke4, White to move".
  std::string position(int side, int i) const;
};

// Builds the shared look-up table of the sections with Black men of one type
// or of two; SectionGraph::build builds it when first needed, and every
// thread that needs it waits. Called ahead, the building overlaps other work.
void prepare_sections(bool same_type);

// The text of a position for messages, such as "Kd5 v Ke3/Ke4, White to move"
// (men of all_man_letters, pawns among them).
std::string position_text(int w_man, int b1_man, int b2_man, int b1_sq, int b2_sq, int w_sq,
                          bool wtm);
// The same for one man against one, such as "Rb1 v Kd3, Black to move".
std::string position_text(int w_man, int b_man, int w_sq, int b_sq, bool wtm);

}  // namespace triodex::generator
