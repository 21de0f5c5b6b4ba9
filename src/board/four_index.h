// The sets of four men and the place of a position in a set's table.
//
// A set is a side of one, two or three men against the rest, each man K, N,
// B, R, Q or P. Up to the exchange of colours (the ranks mirrored, the other
// side to move) there are 567 sets; the catalogue keeps the one with more
// White men, or for two against two the one whose White pair ranks first.
//
// A table holds, for each side to move, one place for each arrangement of
// the men up to the board's symmetries: the eight of the square without
// pawns, the a-h mirror with pawns. The lead man (a man alone of his kind
// when the set has one) stands on the ten squares a1-d1-d4 without pawns or
// on files a-d with pawns; each other group of identical men is one number
// among the combinations of its squares. Places that no position takes (men
// on one square, a lead off his squares, the mirror of a stored place) are
// filler: canonical() never returns them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board/material.h"
#include "board/types.h"

namespace triodex::four {

inline constexpr int MEN = 4;
// The men as board/ numbers them (types.h, material.h).
inline constexpr int KING = triodex::KING, KNIGHT = triodex::KNIGHT, BISHOP = triodex::BISHOP,
                     ROOK = triodex::ROOK, QUEEN = triodex::QUEEN, PAWN = PAWN_MAN;
inline constexpr int TYPES = ALL_MAN_TYPES;
inline constexpr int WHITE = 0, BLACK = 1;

// A man: type 0..5 (KNBRQP), colour, square code row * 8 + column.
struct Man {
  int type = 0, colour = 0, square = 0;
};

// A set: the men's types and colours in the order of the table's index,
// each group of identical men together, the lead group first.
struct FourSet {
  std::array<int, MEN> type{}, colour{};
  // Groups of identical men: first man, count.
  int groups = 0;
  std::array<int, MEN> group_first{}, group_count{};
  int pawns() const;
  // White's men and Black's, in the order of the table's index.
  Material material() const;
  // The four-man files' name of the set, written by material_name(): White's
  // men, then Black's, each side K Q R B N P, like "KQvRB".
  std::string name() const;
  friend bool operator==(const FourSet& a, const FourSet& b) {
    return a.type == b.type && a.colour == b.colour;
  }
};

// The 567 sets, those without pawns first, then by the number of pawns: the
// order in which they can be solved.
const std::vector<FourSet>& four_sets();
// The set of a name as parse_material() reads it ("KQvRB", "QKvRB",
// "K+Q v R+B"), or -1 for a name it refuses or one of other than four men;
// either colour arrangement is accepted and `exchanged` says which was given.
int find_four_set(const std::string& name, bool& exchanged);

// Where a four-man position of any colour arrangement belongs: its set, and
// whether colours must be exchanged (ranks mirrored, side to move flipped) to
// reach the set's White and Black. -1 when the men make no four-man set.
struct SetOf {
  int id = -1;
  bool exchanged = false;
};
SetOf set_of(const Man* men);
// The same, and the men's squares in the set's order (ranks mirrored when
// exchanged): what canonical() takes.
SetOf arrange(const Man* men, int* squares);

// A set's table layout and the arithmetic of its places.
class FourIndex {
 public:
  explicit FourIndex(const FourSet& set);
  const FourSet& set() const { return set_; }
  // Places for one side to move; a table holds White to move, then Black.
  std::uint64_t per_side() const { return per_side_; }
  bool pawns() const { return pawns_; }

  // Whether the lead, alone of his kind in a set without pawns, stands on the
  // diagonal a1-d4: the position and its reflection in that diagonal
  // (symmetry 4) are then the two images with the lead on his squares, and
  // the place is the smaller of their image_place().
  bool diagonal_lead(int lead) const { return diagonal_lead_[static_cast<unsigned>(lead) & 63] != 0; }
  // The place for White to move of this very image, the lead on his squares
  // (in the triangle, or on files a-d with pawns), no other image tried.
  std::uint64_t image_place(const int* squares) const { return place_of(squares); }

  // The place (side to move included) of the position with the set's men on
  // `squares`, in the set's order, any of the symmetric images; men on one
  // square are the caller's fault. `stab`, when given, receives how many of
  // the board's symmetries map the position onto itself (1, 2, 4 or 8).
  std::uint64_t canonical(int side, const int* squares, int* stab = nullptr) const;
  // The same, and `squares` turned into the image whose place it is (as
  // decode() would give them), so that moves from it find plain_lead().
  std::uint64_t canonical_image(int side, int* squares, int* stab = nullptr) const;

  // The squares of a place, in the set's order, as canonical() would have
  // them, and the side to move; false for filler.
  bool decode(std::uint64_t place, int* squares, int& side, int* stab = nullptr) const;

  // Every place of [from, to) that a position takes, in order, each decoded
  // by counting on from the one before (no division a place):
  // visit(place, squares, side, stab) with what decode() gives.
  template <class Visit>
  void walk(std::uint64_t from, std::uint64_t to, Visit&& visit) const;

  // The number of the board's symmetries: 8 without pawns, 2 with.
  int symmetries() const { return pawns_ ? 2 : 8; }

  // Whether a position with the lead man on `lead` is its own canonical image
  // whatever the other men's squares: a lead alone of his kind, strictly
  // inside the triangle without pawns, on files a-d with pawns. Then moving
  // any man but the lead keeps the image, and moved() finds the new place.
  bool plain_lead(int lead) const { return plain_lead_[static_cast<unsigned>(lead) & 63] != 0; }
  // The place of `squares` (an image whose image_place() is `place`, the
  // lead on his squares) with man `man` moved to `to` (the lead only onto a square where
  // he is plain too): no symmetries tried, only the code of the man's group
  // changed.
  std::uint64_t moved(std::uint64_t place, const int* squares, int man, int to) const {
    if (man == 0)
      return place + static_cast<std::uint64_t>(lead_code_[to] - lead_code_[squares[0]]) * weight_[0];
    const Mover& m = mover_[man];
    return place + (other_code(m, squares, man, to) - other_code(m, squares, man, squares[man])) * m.weight;
  }

  // moved() for the many squares one man (not the lead) goes to from one
  // image: what stays the same is worked out once, so that each square
  // costs the code of his group alone. at(to) == moved(place, squares, man, to).
  class Step {
   public:
    std::uint64_t at(int to) const {
      const auto v = static_cast<std::uint32_t>(to - base_);
      std::uint64_t code;
      if (count_ == 1) {
        code = v;
      } else if (count_ == 2) {
        const std::uint32_t lo = v < a_ ? v : a_, hi = v < a_ ? a_ : v;
        code = lo + hi * (hi - 1) / 2;
      } else {
        std::uint32_t x = v, y = a_, z = b_;  // a_ < b_
        if (x > z) std::swap(x, z);  // z is the largest of the three
        if (x > y) std::swap(x, y);
        code = x + y * (y - 1) / 2 + static_cast<std::uint64_t>(z) * (z - 1) * (z - 2) / 6;
      }
      return start_ + code * weight_;
    }

   private:
    friend class FourIndex;
    std::uint64_t start_ = 0, weight_ = 0;  // the place with the group's code 0
    int count_ = 1, base_ = 0;
    std::uint32_t a_ = 0, b_ = 0;  // the group's other men, from base_, rising
  };
  Step step(std::uint64_t place, const int* squares, int man) const {
    const Mover& m = mover_[man];
    Step s;
    s.weight_ = m.weight;
    s.count_ = m.count;
    s.base_ = m.base;
    s.start_ = place - other_code(m, squares, man, squares[man]) * m.weight;
    std::uint32_t o[2] = {0, 0};
    int n = 0;
    for (int k = 0; k < m.count; ++k)
      if (m.first + k != man) o[n++] = static_cast<std::uint32_t>(squares[m.first + k] - m.base);
    if (n == 2 && o[0] > o[1]) std::swap(o[0], o[1]);
    s.a_ = o[0];
    s.b_ = o[1];
    return s;
  }

 private:
  std::uint64_t place_of(const int* squares) const;  // in the region, groups sorted
  // The squares of group g's men for its code, as decode() sets them.
  void group_squares(int g, std::uint64_t code, int* squares) const;
  std::uint64_t group_code(int g, const int* squares) const;
  // A man's group, for moved(): its first man, count, lowest square, weight.
  struct Mover {
    int first = 0, count = 0, base = 0;
    std::uint64_t weight = 0;
  };
  // The code of a man's group (not the lead's) with that man on `at`.
  static std::uint64_t other_code(const Mover& m, const int* sq, int man, int at) {
    if (m.count == 1) return static_cast<std::uint64_t>(at - m.base);
    std::uint32_t v[3];
    for (int k = 0; k < m.count; ++k)
      v[k] = static_cast<std::uint32_t>((m.first + k == man ? at : sq[m.first + k]) - m.base);
    if (m.count == 2) {
      const std::uint32_t a = v[0] < v[1] ? v[0] : v[1], b = v[0] < v[1] ? v[1] : v[0];
      return a + b * (b - 1) / 2;
    }
    if (v[0] > v[1]) std::swap(v[0], v[1]);
    if (v[1] > v[2]) std::swap(v[1], v[2]);
    if (v[0] > v[1]) std::swap(v[0], v[1]);
    return v[0] + v[1] * (v[1] - 1) / 2 + v[2] * (v[2] - 1) * (v[2] - 2) / 6;
  }
  std::array<Mover, MEN> mover_{};
  std::array<std::int64_t, 64> lead_code_{};  // a plain lead's code by square
  FourSet set_;
  bool pawns_;
  std::array<char, 64> plain_lead_{}, diagonal_lead_{};
  std::array<std::uint64_t, MEN> radix_{};  // per group: number of codes
  std::array<std::uint64_t, MEN> weight_{};
  std::uint64_t per_side_ = 0;
};

template <class Visit>
void FourIndex::walk(std::uint64_t from, std::uint64_t to, Visit&& visit) const {
  if (from >= to) return;
  const int groups = set_.groups, last = groups - 1;
  const int last_first = set_.group_first[last], last_count = set_.group_count[last];
  std::uint64_t code[MEN] = {};
  int sq[MEN] = {};
  int side = 0;
  std::uint64_t upper = 0;  // the squares of all groups but the last
  bool upper_apart = true;  // no two men of those groups on one square
  // The codes and squares of every group for `place`.
  auto start = [&](std::uint64_t place) {
    side = place >= per_side_ ? 1 : 0;
    std::uint64_t rest = place - static_cast<std::uint64_t>(side) * per_side_;
    for (int k = 0; k < groups; ++k) {
      code[k] = rest / weight_[k];
      rest %= weight_[k];
      group_squares(k, code[k], sq);
    }
    upper = 0;
    upper_apart = true;
    for (int k = 0; k < last_first; ++k) {
      const std::uint64_t bit = std::uint64_t{1} << sq[k];
      upper_apart = upper_apart && (upper & bit) == 0;
      upper |= bit;
    }
  };
  start(from);
  for (std::uint64_t place = from;;) {
    bool apart = upper_apart;
    for (int k = last_first; k < last_first + last_count; ++k) apart = apart && ((upper >> sq[k]) & 1) == 0;
    if (apart) {
      if (plain_lead_[sq[0]]) {
        visit(place, static_cast<const int*>(sq), side, 1);
      } else {
        int stab;
        if (canonical(side, sq, &stab) == place) visit(place, static_cast<const int*>(sq), side, stab);
      }
    }
    if (++place == to) return;
    if (++code[last] < radix_[last]) {
      group_squares(last, code[last], sq);
    } else {
      // A carry: the groups before change too, rarely enough for the long way.
      start(place);
    }
  }
}

// A value as the tables store it: the plies to the end of the game with best
// play, one byte. A game ends with the side to move having won (no men, no
// move), so a won position is an even number of plies from the end and a lost
// one odd: the parity is the result. FOUR_DRAW is a draw.
inline constexpr int FOUR_DRAW = 255;
inline constexpr int FOUR_MAX_PLIES = 254;
constexpr bool four_is_win(int code) { return code != FOUR_DRAW && code % 2 == 0; }
constexpr bool four_is_loss(int code) { return code != FOUR_DRAW && code % 2 == 1; }
// +n wins in n plies, -n loses in n, 0 draws (or the game is over).
constexpr int four_signed(int code) { return code == FOUR_DRAW ? 0 : code % 2 == 0 ? code : -code; }
// The value of a move for the side that makes it, from the code of the
// position it reaches: one ply more, the result the other way round.
constexpr int four_after_move(int code) { return code == FOUR_DRAW ? FOUR_DRAW : code + 1; }
// The better of two move values for the side to move: the shortest win, then
// a draw, then the longest loss.
constexpr int four_rank(int code) {
  return code == FOUR_DRAW ? 0 : code % 2 == 0 ? 1000 - code : -1000 + code;
}
constexpr int four_better(int a, int b) { return four_rank(b) > four_rank(a) ? b : a; }
static_assert(four_better(2, 4) == 2 && four_better(3, FOUR_DRAW) == FOUR_DRAW &&
              four_better(3, 7) == 7 && four_after_move(0) == 1);

// The board's symmetries as square maps: 0 identity, 1 a-h mirror, 2 the
// ranks mirrored, 3 both, 4..7 the same after the a1-h8 reflection.
int symmetry(int g, int square);

}  // namespace triodex::four
