// The moves of four men as the four-man solvers (depth to win and distance
// to zeroing) walk them: captures and quiet moves among the four, the pawns'
// rows, and the lists of decided positions with the way back from each to
// the places of the positions one move before it.
#pragma once

#include <array>
#include <cstdint>

#include "board/four_index.h"
#include "board/types.h"
#include "generator/rules.h"

namespace triodex::generator::four_moves {

using four::Man;
using four::MEN;

constexpr int WHITE = 0;
constexpr int forward(int colour) { return colour == WHITE ? 8 : -8; }
constexpr int start_row(int colour) { return colour == WHITE ? 1 : 6; }
constexpr int last_row(int colour) { return colour == WHITE ? 7 : 0; }
constexpr int row_of(int square) { return square >> 3; }
constexpr int col_of(int square) { return square & 7; }
// In Losing Chess the king is a promotion choice too.
constexpr int promotion_types[] = {KING, KNIGHT, BISHOP, ROOK, QUEEN};

// Whether men[i] takes men[j], the other two men in the way or not.
inline bool takes(const Man* m, int i, int j) {
  const Man& a = m[i];
  const Man& b = m[j];
  if (a.type == PAWN_MAN) {
    const int dc = col_of(b.square) - col_of(a.square);
    return (dc == 1 || dc == -1) && b.square - a.square == forward(a.colour) + dc;
  }
  int o[2], n = 0;
  for (int k = 0; k < MEN; ++k)
    if (k != i && k != j) o[n++] = m[k].square;
  const std::uint64_t reach =
      MoveSets::quiet(a.type, a.square, o[0]) & MoveSets::quiet(a.type, a.square, o[1]);
  return (reach >> b.square & 1) != 0;
}

inline bool occupied(const Man* m, int square) {
  for (int k = 0; k < MEN; ++k)
    if (m[k].square == square) return true;
  return false;
}

// A pawn of `colour` beside `square` on its rank: after a double step to
// `square` by the other colour, it may take en passant, and then must.
inline bool pawn_beside(const Man* m, int colour, int square) {
  for (int k = 0; k < MEN; ++k)
    if (m[k].colour == colour && m[k].type == PAWN_MAN && row_of(m[k].square) == row_of(square) &&
        (col_of(m[k].square) - col_of(square) == 1 || col_of(square) - col_of(m[k].square) == 1))
      return true;
  return false;
}

// The quiet moves of men[i], not a pawn, among the other three; the same
// squares are those it may have come from.
inline std::uint64_t quiet_set(const Man* m, int i) {
  int o[3], n = 0;
  for (int k = 0; k < MEN; ++k)
    if (k != i) o[n++] = m[k].square;
  return MoveSets::quiet(m[i].type, m[i].square, o[0], o[1]) &
         MoveSets::quiet(m[i].type, m[i].square, o[2]);
}

// The squares strictly between two squares of one rank, file or diagonal;
// none for any other pair.
inline std::uint64_t between(int a, int b) {
  static const auto table = [] {
    std::array<std::array<std::uint64_t, 64>, 64> t{};
    for (int from = 0; from < 64; ++from)
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          if (dr == 0 && dc == 0) continue;
          std::uint64_t passed = 0;
          for (int r = row_of(from) + dr, c = col_of(from) + dc; r >= 0 && r < 8 && c >= 0 && c < 8;
               r += dr, c += dc) {
            t[from][r * 8 + c] = passed;
            passed |= std::uint64_t{1} << (r * 8 + c);
          }
        }
    return t;
  }();
  return table[a][b];
}

// The squares from which men[i] of `side`, standing there instead (an
// empty square), would give `side` a capture, en passant aside: men[i]
// itself attacking a man of the other side from there, or another of
// `side`'s men whose line to one men[i] would not close. A move back from
// such a square reaches a position decided by its captures, whose place
// the moves back need not find.
inline std::uint64_t capture_squares(const Man* men, int side, int i) {
  std::uint64_t squares = 0;
  for (int o = 0; o < MEN; ++o) {
    if (men[o].colour == side) continue;
    const int to = men[o].square;
    if (men[i].type == PAWN_MAN) {
      // A pawn takes one rank forward and one file aside.
      const int behind = to - forward(side);
      if (behind >= 0 && behind < 64) {
        if (col_of(to) > 0) squares |= std::uint64_t{1} << (behind - 1);
        if (col_of(to) < 7) squares |= std::uint64_t{1} << (behind + 1);
      }
    } else {
      int b[2], n = 0;
      for (int k = 0; k < MEN; ++k)
        if (k != i && k != o) b[n++] = men[k].square;
      // The men but the pawns move alike both ways.
      squares |= MoveSets::quiet(men[i].type, to, b[0], b[1]);
    }
    for (int k = 0; k < MEN; ++k) {
      if (k == i || men[k].colour != side) continue;
      if (men[k].type == PAWN_MAN) {
        if (takes(men, k, o)) return ~std::uint64_t{0};
        continue;
      }
      const int fourth = 6 - i - k - o;  // the man that is neither
      if (MoveSets::attacks(men[k].type, men[k].square, to, men[fourth].square))
        squares |= ~between(men[k].square, to);
    }
  }
  return squares;
}

// A decided position in a level's list: its place (bits 0..31), its men's
// squares as the place has them (6 bits each from bit 32), the side to move
// (bit 56) and its weight (bits 57..60, the symmetries over its own), so
// that going back from it needs no index work. Bits 61..63 are the
// solver's own.
inline std::uint64_t entry_of(std::uint64_t place, int side, const int* s, std::uint32_t weight) {
  return place | static_cast<std::uint64_t>(s[0]) << 32 | static_cast<std::uint64_t>(s[1]) << 38 |
         static_cast<std::uint64_t>(s[2]) << 44 | static_cast<std::uint64_t>(s[3]) << 50 |
         static_cast<std::uint64_t>(side) << 56 | static_cast<std::uint64_t>(weight) << 57;
}
inline std::uint64_t place_of_entry(std::uint64_t e) { return e & 0xffffffffu; }
// The squares of an entry; returns the side to move.
inline int unpack(std::uint64_t e, int* s) {
  s[0] = static_cast<int>(e >> 32 & 63);
  s[1] = static_cast<int>(e >> 38 & 63);
  s[2] = static_cast<int>(e >> 44 & 63);
  s[3] = static_cast<int>(e >> 50 & 63);
  return static_cast<int>(e >> 56 & 1);
}
inline std::uint32_t weight_of_entry(std::uint64_t e) { return static_cast<std::uint32_t>(e >> 57 & 15); }

// The places of the positions one move before a decided one (the entry's),
// each with its squares as its place has them, for the moves back from it in
// turn: found from the entry's place by one group's code where the lead
// allows (FourIndex::moved), by the index's symmetries otherwise.
class BackSteps {
 public:
  BackSteps(const four::FourIndex& index, std::uint64_t entry) : index_(index) {
    const int q_side = unpack(entry, s_);
    side_ = 1 - q_side;
    per_side_ = index.per_side();
    q_place_ = place_of_entry(entry) - static_cast<std::uint64_t>(q_side) * per_side_;
    plain_ = index.plain_lead(s_[0]);
    // A lead on the diagonal: a man but the lead moved back gives two
    // candidate images, this one and its reflection in the diagonal, each
    // found from its own place by one group's code.
    diagonal_ = index.diagonal_lead(s_[0]);
    if (diagonal_) {
      for (int k = 0; k < MEN; ++k) t_[k] = four::symmetry(4, s_[k]);
      t_place_ = index.image_place(t_);
    }
  }
  // The squares of the decided position, in the set's order.
  const int* squares() const { return s_; }
  // The side that moved into it, to move in the positions before it.
  int side() const { return side_; }

  // The place (side to move included) of the position with man i standing on
  // `from` instead, and its squares in `r`.
  std::uint64_t back(int i, int from, int* r) const {
    r[0] = s_[0], r[1] = s_[1], r[2] = s_[2], r[3] = s_[3];
    r[i] = from;
    if (plain_ && (i != 0 || index_.plain_lead(from)))
      return static_cast<std::uint64_t>(side_) * per_side_ + index_.moved(q_place_, s_, i, from);
    if (diagonal_ && i != 0) {
      const std::uint64_t own = index_.moved(q_place_, s_, i, from);
      const int t_from = four::symmetry(4, from);
      const std::uint64_t other = index_.moved(t_place_, t_, i, t_from);
      if (other < own) {
        r[0] = t_[0], r[1] = t_[1], r[2] = t_[2], r[3] = t_[3];
        r[i] = t_from;
      }
      return static_cast<std::uint64_t>(side_) * per_side_ + (other < own ? other : own);
    }
    return index_.canonical_image(side_, r);
  }

 private:
  const four::FourIndex& index_;
  int s_[MEN], t_[MEN] = {};
  int side_;
  std::uint64_t per_side_, q_place_, t_place_ = 0;
  bool plain_, diagonal_;
};

}  // namespace triodex::generator::four_moves
