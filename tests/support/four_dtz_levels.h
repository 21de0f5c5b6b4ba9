// The distance to zeroing of every position of a four-man set by its
// definition, level by level, for the tests and the longer check: moves from
// the probe core's rules; a zeroing move (a capture, a pawn move) valued by
// the result under the rule of the position it reaches, taken from the
// prober (three men, the other four-man sets, the captures an en passant
// square leaves) or, for the set's own positions with the pawns further on,
// from this count; a quiet move by the value this count has given the
// position it reaches. Level k decides the wins whose best move is worth k
// (a zeroing move, or a quiet one to a loss of k - 1) and the losses whose
// every move is a loss and the longest worth k. Nothing of the solver is
// used: no moves taken back, no counters, no symmetry weights.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "board/four_index.h"
#include "board/position.h"
#include "database/four_dtz_file.h"
#include "probe/probe.h"

namespace triodex::testing {

// The result under the rule of a prober's answer for its side to move.
inline Wdl wdl_of_result(const probe::Result& r) {
  if (r.game_end == GameEnd::OPPONENT_NONE) return Wdl::LOSS;
  if (r.game_end != GameEnd::NONE) return Wdl::WIN;
  if (r.dtz > DTZ_RULE) return Wdl::CURSED_WIN;
  if (r.dtz > 0) return Wdl::WIN;
  if (r.dtz == 0) return Wdl::DRAW;
  return r.dtz < -DTZ_RULE ? Wdl::BLESSED_LOSS : Wdl::LOSS;
}

// The values of the set's places (FOUR_DTZ_NO_MOVE for no move, INT_MIN for
// filler), or empty and `error` when the prober fails.
inline std::vector<int> four_dtz_by_levels(const probe::Prober& prober, int id, std::string& error) {
  const four::FourSet& set = four::four_sets()[id];
  const four::FourIndex index(set);
  const std::uint64_t size = 2 * index.per_side();
  constexpr int UNSET = INT_MAX;
  std::vector<int> value(size, UNSET);
  std::vector<int> group(size, -1);
  int groups = 0;
  for (std::uint64_t p = 0; p < size; ++p) {
    int sq[4], side;
    if (!index.decode(p, sq, side)) {
      value[p] = INT_MIN;
      continue;
    }
    int g = 0;
    for (int k = 0; k < 4; ++k)
      if (set.type[k] == PAWN_MAN) g += set.colour[k] == 0 ? sq[k] / 8 - 1 : 6 - sq[k] / 8;
    group[p] = g;
    groups = std::max(groups, g + 1);
  }
  // The place of a position of the set, or -1 when it is another set's or
  // must be answered from its captures en passant.
  auto own_place = [&](const Position& q) -> std::int64_t {
    four::Man men[4];
    int n = 0;
    for (int s = 0; s < 64; ++s)
      if (!q.squares[s].empty()) {
        if (n < 4) men[n] = {q.squares[s].type, q.squares[s].colour, s};
        ++n;
      }
    if (n != 4) return -1;
    if (q.ep_square >= 0) {
      const std::vector<Move> moves = legal_moves(q);
      if (std::any_of(moves.begin(), moves.end(), [](const Move& m) { return m.en_passant; }))
        return -1;
    }
    int squares[4];
    const four::SetOf where = four::arrange(men, squares);
    if (where.id != id) return -1;
    return static_cast<std::int64_t>(
        index.canonical(where.exchanged ? 1 - q.side : q.side, squares));
  };
  struct Edge {
    std::int64_t place;  // a quiet move's position, or -1
    int value;           // a zeroing move's value for the mover
  };
  for (int g = groups - 1; g >= 0; --g) {
    std::vector<std::uint64_t> members;
    std::vector<std::size_t> first;
    std::vector<Edge> edges;
    for (std::uint64_t p = 0; p < size; ++p) {
      if (group[p] != g) continue;
      int sq[4], side;
      index.decode(p, sq, side);
      Position pos;
      for (int k = 0; k < 4; ++k)
        pos.squares[sq[k]] = {static_cast<std::int8_t>(set.type[k]),
                              static_cast<std::int8_t>(set.colour[k])};
      pos.side = side;
      const std::vector<Move> moves = legal_moves(pos);
      if (moves.empty()) {
        value[p] = FOUR_DTZ_NO_MOVE;  // it has won
        continue;
      }
      members.push_back(p);
      first.push_back(edges.size());
      for (const Move& m : moves) {
        const Position q = play(pos, m);
        const bool zeroing = m.capture || pos.squares[m.from].type == PAWN_MAN;
        const std::int64_t place = own_place(q);
        if (!zeroing) {
          edges.push_back({place, 0});
          continue;
        }
        Wdl after;
        if (place >= 0) {
          after = four_dtz_wdl(value[place]);  // a group done already
        } else {
          probe::Result r;
          probe::Error e;
          if (!prober.probe(q, r, e)) {
            error = e.message;
            return {};
          }
          after = wdl_of_result(r);
        }
        edges.push_back({-1, dtz_of_zeroing(after)});
      }
    }
    first.push_back(edges.size());
    bool decided_before = true;  // level 0: the positions without a move
    for (int k = 1; k <= FOUR_DTZ_MAX; ++k) {
      // Only a zeroing move's value (1 or 101) or a position decided at
      // level k - 1 can decide anything at level k.
      if (!decided_before && k != 1 && k != DTZ_RULE + 1) continue;
      std::vector<std::pair<std::uint64_t, int>> now;
      for (std::size_t i = 0; i < members.size(); ++i) {
        const std::uint64_t p = members[i];
        if (value[p] != UNSET) continue;
        bool win = false, known = true, nonnegative = false;
        int longest = 0;
        for (std::size_t e = first[i]; e < first[i + 1]; ++e) {
          int v = edges[e].value;
          if (edges[e].place >= 0) {
            const int q = value[edges[e].place];
            if (q == UNSET) {
              known = false;
              continue;
            }
            v = four_dtz_of_quiet(q);
          }
          win |= v == k;
          if (v >= 0) nonnegative = true;
          else longest = std::max(longest, -v);
        }
        if (win) now.push_back({p, k});
        else if (known && !nonnegative && longest == k) now.push_back({p, -k});
      }
      for (const auto& [p, v] : now) value[p] = v;
      decided_before = !now.empty();
    }
    for (std::uint64_t p : members)
      if (value[p] == UNSET) value[p] = 0;
  }
  return value;
}

}  // namespace triodex::testing
