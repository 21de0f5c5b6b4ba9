// The solver against a slow, plain reading of the rules: every position of a
// section, both sides to move, all symmetric images and both orders of the
// Black men included, solved by iterating the definitions until nothing
// changes, for the datum and for the depth to win in plies. It shares only
// the board, its move tables and the addressing with the solver.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "board/address.h"
#include "board/board.h"
#include "database/datum.h"
#include "generator/solver.h"

namespace triodex {
namespace {

constexpr int sq(int row, int col) { return row * 8 + col; }

// A plain board with the given men; -1 as a square leaves the man off.
BoardState board_with(const std::vector<std::array<int, 2>>& men) {
  BoardState b;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) b.board[board_square(r, c)] = EMPTY;
  for (const auto& [man, square] : men) b.board[board_square(square / 8, square % 8)] = man;
  return b;
}

std::vector<int> targets(BoardState& b, int man, int square) {
  clear_target_board(b);
  calculate_moves(b, man, square / 8, square % 8, 1);
  std::vector<int> list;
  for (int s = 0; s < 64; ++s)
    if (b.target_board[board_square(s / 8, s % 8)] != 0) list.push_back(s);
  return list;
}

bool takes(const BoardState& b, int man, int from, int to) {
  return attacks(b, man, from / 8, from % 8, to / 8, to % 8);
}

// The moves of every position as lists of successors; empty for a position
// whose side must capture (its value is fixed) or that does not exist.
struct MoveLists {
  std::vector<std::int32_t> start, next;
  void begin(int p) { start[p] = static_cast<std::int32_t>(next.size()); }
};

// Depth to win in plies, by the plain definitions: a value no pass has set is
// a draw. Own arithmetic, not the generator's: a successor lost in n makes a
// win in n + 1, one won in n (0 when it has no move) a loss in n + 1.
constexpr int UNSET = 1000, NO_MOVE = -128;
int plies_of(int v) { return v == NO_MOVE ? 0 : v < 0 ? -v : v; }
bool won(int v) { return v == NO_MOVE || (v > 0 && v != UNSET); }
bool lost(int v) { return v < 0 && v != NO_MOVE; }
int through(int after) { return won(after) ? -(plies_of(after) + 1) : lost(after) ? -after + 1 : 0; }
// The better of two results for the side to move.
int better(int a, int b) {
  auto rank = [](int v) { return won(v) ? 1000 - plies_of(v) : v == 0 ? 0 : -1000 + plies_of(v); };
  return rank(b) > rank(a) ? b : a;
}

// Iterates every position with moves until nothing changes; `value` holds
// the fixed values and UNSET elsewhere. Returns the passes taken.
int iterate_dtw(const MoveLists& moves, std::vector<int>& value) {
  const int n = static_cast<int>(value.size());
  int passes = 0;
  for (bool changed = true; changed && passes < 300; ++passes) {
    changed = false;
    for (int p = 0; p < n; ++p) {
      if (moves.start[p] == moves.start[p + 1]) continue;
      int shortest_win = UNSET, longest_loss = 0;
      bool all_won = true;
      for (int e = moves.start[p]; e < moves.start[p + 1]; ++e) {
        const int after = value[moves.next[e]];
        if (lost(after)) shortest_win = std::min(shortest_win, plies_of(after) + 1);
        else if (won(after)) longest_loss = std::max(longest_loss, plies_of(after) + 1);
        else all_won = false;
      }
      const int v = shortest_win != UNSET ? shortest_win : all_won ? -longest_loss : UNSET;
      if (v != value[p]) {
        value[p] = v;
        changed = true;
      }
    }
  }
  for (int& v : value)
    if (v == UNSET) v = 0;
  return passes;
}

// The most plies without a capture from any decided position along moves that
// keep its value: 0 where the side must capture or has no move.
int longest_quiet(const MoveLists& moves, const std::vector<int>& value) {
  const int n = static_cast<int>(value.size());
  std::vector<int> quiet(n, 0);
  int longest = 0;
  for (bool changed = true; changed;) {
    changed = false;
    for (int p = 0; p < n; ++p) {
      if (value[p] == 0) continue;
      for (int e = moves.start[p]; e < moves.start[p + 1]; ++e) {
        const int q = moves.next[e];
        if (through(value[q]) == value[p] && quiet[q] + 1 > quiet[p]) {
          quiet[p] = quiet[q] + 1;
          changed = true;
        }
      }
      longest = std::max(longest, quiet[p]);
    }
  }
  return longest;
}

// Two men, by the rules. Index: wtm * 4096 + w * 64 + b.
struct BruteTwoMan {
  std::vector<int> outcome;  // +1 the side to move wins, -1 loses, 0 draws
  std::vector<int> dtw;
  int passes = 0, quiet = 0;
};

BruteTwoMan brute_two_man(int w_man, int b_man) {
  MoveLists moves{std::vector<std::int32_t>(8193, 0), {}};
  BruteTwoMan result;
  result.outcome.assign(8192, 2);  // 2: not yet known
  result.dtw.assign(8192, UNSET);
  for (int node = 0; node < 8192; ++node) {
    moves.begin(node);
    const int wtm = node / 4096, w = (node / 64) % 64, b = node % 64;
    if (w == b) {
      result.outcome[node] = result.dtw[node] = 0;
      continue;
    }
    BoardState board = board_with({{w_man, w}, {b_man, b}});
    const int man = wtm ? w_man : b_man, from = wtm ? w : b, to = wtm ? b : w;
    if (takes(board, man, from, to)) {
      // Must take the last man; the opponent, with none, wins.
      result.outcome[node] = -1;
      result.dtw[node] = -1;
      continue;
    }
    for (int t : targets(board, man, from))
      moves.next.push_back(wtm ? t * 64 + b : 4096 + w * 64 + t);
    if (moves.next.size() == static_cast<size_t>(moves.start[node])) result.dtw[node] = NO_MOVE;
  }
  moves.start[8192] = static_cast<std::int32_t>(moves.next.size());
  for (bool changed = true; changed;) {
    changed = false;
    for (int node = 0; node < 8192; ++node) {
      if (result.outcome[node] != 2) continue;
      bool any_lost = false, all_won = true;
      for (int e = moves.start[node]; e < moves.start[node + 1]; ++e) {
        const int after = result.outcome[moves.next[e]];
        any_lost |= after == -1;
        all_won &= after == 1;
      }
      const int v = any_lost ? 1 : all_won ? -1 : 2;
      if (v != 2) {
        result.outcome[node] = v;
        changed = true;
      }
    }
  }
  for (int& v : result.outcome)
    if (v == 2) v = 0;
  result.passes = iterate_dtw(moves, result.dtw);
  result.quiet = longest_quiet(moves, result.dtw);
  return result;
}

// Three men, by the definitions of the datum and of the depth to win. Index:
// wtm * 262144 + w * 4096 + b1 * 64 + b2; the datum for the side to move, 0
// while not known.
struct Brute {
  std::vector<unsigned char> datum;
  std::vector<int> dtw;
  int passes = 0, dtw_passes = 0, quiet = 0;
};

Brute brute_section(int w_man, int b1_man, int b2_man) {
  const BruteTwoMan after_b1_taken = brute_two_man(w_man, b2_man);
  const BruteTwoMan after_b2_taken = brute_two_man(w_man, b1_man);
  constexpr int N = 2 * 262144;
  auto node = [](int wtm, int w, int b1, int b2) { return wtm * 262144 + w * 4096 + b1 * 64 + b2; };
  // Moves listed once; a capture position gets its datum at once.
  MoveLists moves{std::vector<std::int32_t>(N + 1, 0), {}};
  std::vector<std::int32_t>& start = moves.start;
  std::vector<std::int32_t>& next = moves.next;
  Brute result;
  result.datum.assign(N, 0);
  result.dtw.assign(N, UNSET);
  for (int p = 0; p < N; ++p) {
    moves.begin(p);
    const int wtm = p / 262144, w = (p / 4096) % 64, b1 = (p / 64) % 64, b2 = p % 64;
    if (w == b1 || w == b2 || b1 == b2) {
      result.dtw[p] = 0;
      continue;
    }
    BoardState board = board_with({{w_man, w}, {b1_man, b1}, {b2_man, b2}});
    if (wtm) {
      const bool t1 = takes(board, w_man, w, b1), t2 = takes(board, w_man, w, b2);
      if (t1 || t2) {
        int best = -1;  // Black's result after the capture, negated
        if (t1) best = std::max(best, -after_b1_taken.outcome[b1 * 64 + b2]);
        if (t2) best = std::max(best, -after_b2_taken.outcome[b2 * 64 + b1]);
        result.datum[p] = best > 0 ? '\\' : best == 0 ? '|' : 'A';
        // The same in plies, from Black's two-man depth after each capture.
        int dtw = t1 ? through(after_b1_taken.dtw[b1 * 64 + b2]) : UNSET;
        if (t2) {
          const int v = through(after_b2_taken.dtw[b2 * 64 + b1]);
          dtw = t1 ? better(dtw, v) : v;
        }
        result.dtw[p] = dtw;
        continue;
      }
      for (int t : targets(board, w_man, w)) next.push_back(node(0, t, b1, b2));
    } else {
      if (takes(board, b1_man, b1, w) || takes(board, b2_man, b2, w)) {
        result.datum[p] = 'A';
        result.dtw[p] = -1;  // White, left without men, has won
        continue;
      }
      for (int t : targets(board, b1_man, b1)) next.push_back(node(1, w, t, b2));
      for (int t : targets(board, b2_man, b2)) next.push_back(node(1, w, b1, t));
    }
    if (next.size() == static_cast<size_t>(start[p])) result.dtw[p] = NO_MOVE;
  }
  start[N] = static_cast<std::int32_t>(next.size());

  for (bool changed = true; changed && result.passes < 200; ++result.passes) {
    changed = false;
    for (int p = 0; p < N; ++p) {
      if (start[p] == start[p + 1]) continue;  // capture, or no such position
      int least_loss = 100, greatest_win = 0;
      bool all_won = true;
      for (int e = start[p]; e < start[p + 1]; ++e) {
        const unsigned char d = result.datum[next[e]];
        if (d >= 'A' && d <= 'Z') least_loss = std::min(least_loss, d - 'A' + 1);
        if (d == '\\') greatest_win = std::max(greatest_win, 1);
        else if (d >= 'a' && d <= 'z') greatest_win = std::max(greatest_win, d - 'a' + 1);
        else all_won = false;
      }
      unsigned char d = 0;
      if (least_loss < 100) d = static_cast<unsigned char>('a' + least_loss - 1);
      else if (all_won) d = static_cast<unsigned char>('A' + greatest_win);
      if (d != result.datum[p]) {
        result.datum[p] = d;
        changed = true;
      }
    }
  }
  for (int p = 0; p < N; ++p)
    if (result.datum[p] == 0) result.datum[p] = '~';
  result.dtw_passes = iterate_dtw(moves, result.dtw);
  result.quiet = longest_quiet(moves, result.dtw);
  return result;
}

struct Case {
  int w_man, b1_man, b2_man;
};

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  const Case c = info.param;
  std::string name;
  name += man_letter(c.w_man);
  name += 'v';
  name += man_letter(c.b1_man);
  name += man_letter(c.b2_man);
  return name;
}

class SolverAgainstBruteForce : public ::testing::TestWithParam<Case> {};

// The datum and the depth to win, with the longest capture-free stretch of the
// section; wins take an even number of plies and losses an odd one.
TEST_P(SolverAgainstBruteForce, EveryPositionAndImageAgrees) {
  const Case c = GetParam();
  static const generator::TwoManTables two = generator::solve_two_man();
  const generator::SectionSolution sol =
      generator::solve_section_both(two, c.w_man, c.b1_man, c.b2_man);
  ASSERT_TRUE(sol.error.empty()) << sol.error;
  const Brute brute = brute_section(c.w_man, c.b1_man, c.b2_man);
  ASSERT_LT(brute.passes, 200) << "the plain iteration did not settle";
  ASSERT_LT(brute.dtw_passes, 300) << "the plain iteration in plies did not settle";

  long compared = 0, lengths_seen = 0;
  for (int wtm = 0; wtm < 2; ++wtm)
    for (int w = 0; w < 64; ++w)
      for (int b1 = 0; b1 < 64; ++b1)
        for (int b2 = 0; b2 < 64; ++b2) {
          if (w == b1 || w == b2 || b1 == b2) continue;
          int slice, address;
          encode_address(slice, address, b1 / 8, b1 % 8, b2 / 8, b2 % 8, w / 8, w % 8);
          const int place = slice * SLICE_SIZE + address;
          const int at = wtm * 262144 + w * 4096 + b1 * 64 + b2;
          const unsigned char got = (wtm ? sol.wtm : sol.btm)[place];
          const unsigned char want = brute.datum[at];
          ++compared;
          if (signed_value(want) > 1 || signed_value(want) < -1) ++lengths_seen;
          const std::string text =
              generator::position_text(c.w_man, c.b1_man, c.b2_man, b1, b2, w, wtm == 1);
          ASSERT_EQ(got, want) << text;
          const int dtw = (wtm ? sol.dtw.wtm : sol.dtw.btm)[place];
          ASSERT_EQ(dtw, brute.dtw[at]) << text;
          if (dtw != NO_MOVE && dtw != 0) {
            ASSERT_EQ(dtw > 0, dtw % 2 == 0) << text;
          }
        }
  EXPECT_EQ(compared, 2L * 64 * 63 * 62);
  EXPECT_GT(lengths_seen, 0) << "a case without any win or loss in two or more tests little";
  EXPECT_EQ(sol.dtw.figures.quiet.value, brute.quiet);
  EXPECT_GT(brute.quiet, 1);
}

INSTANTIATE_TEST_SUITE_P(Sections, SolverAgainstBruteForce,
                         ::testing::Values(Case{KING, KING, KING},       // one type
                                           Case{KNIGHT, KNIGHT, KING},   // two types
                                           Case{KING, BISHOP, BISHOP},   // the longest lengths
                                           Case{BISHOP, ROOK, KING}),   // sliders on both sides
                         case_name);

// Two men: a side to move that has a capture must take the last man and so
// loses; the rest of every table, outcomes and depths, against the plain
// iteration.
TEST(TwoManTables, CapturesLoseAndEveryPairAgrees) {
  const generator::TwoManTables two = generator::solve_two_man();
  using triodex::Outcome;
  struct Row {
    int w_man, b_man;
    bool wtm;
    int w, b;
  };
  const Row must_take[] = {
      {ROOK, KING, true, sq(0, 0), sq(7, 0)},     // along the open a-file
      {KING, KING, true, sq(0, 0), sq(1, 1)},     // adjacent kings, White moves
      {KING, KING, false, sq(0, 0), sq(1, 1)},    // the same, Black moves
      {ROOK, KING, false, sq(0, 0), sq(1, 1)},    // the king takes the rook
      {KNIGHT, QUEEN, true, sq(0, 0), sq(2, 1)},  // a knight's jump
      {BISHOP, QUEEN, false, sq(0, 0), sq(7, 7)}, // the queen along the long diagonal
  };
  for (const Row& r : must_take)
    EXPECT_EQ(two.at(r.w_man, r.b_man, r.wtm, r.w, r.b), Outcome::LOSS)
        << man_letter(r.w_man) << " v " << man_letter(r.b_man);
  // Whole tables, every pair.
  for (int w_man = 0; w_man < MAN_TYPES; ++w_man)
    for (int b_man = 0; b_man < MAN_TYPES; ++b_man) {
      const BruteTwoMan brute = brute_two_man(w_man, b_man);
      ASSERT_LT(brute.passes, 300);
      for (int wtm = 0; wtm < 2; ++wtm)
        for (int w = 0; w < 64; ++w)
          for (int b = 0; b < 64; ++b) {
            if (w == b) continue;
            const int v = brute.outcome[wtm * 4096 + w * 64 + b];
            const Outcome want = v > 0 ? Outcome::WIN : v < 0 ? Outcome::LOSS : Outcome::DRAW;
            const std::string text = generator::position_text(w_man, b_man, w, b, wtm == 1);
            ASSERT_EQ(two.at(w_man, b_man, wtm == 1, w, b), want) << text;
            ASSERT_EQ(two.dtw(w_man, b_man, wtm == 1, w, b), brute.dtw[wtm * 4096 + w * 64 + b])
                << text;
          }
      EXPECT_EQ(two.figures(w_man, b_man).quiet.value, brute.quiet)
          << man_letter(w_man) << " v " << man_letter(b_man);
    }
}

}  // namespace
}  // namespace triodex

namespace triodex {
namespace {

// A loss longer than can be coded stops the section, naming it and a
// position; the longest section (K v B+B, a loss in 23) is cut at 10 here.
TEST(SolveSection, TooLongALossIsAnErrorNeverClipped) {
  const generator::TwoManTables two = generator::solve_two_man();
  const generator::SectionSolution sol = generator::solve_section(two, KING, BISHOP, BISHOP, 10);
  const std::string prefix = "section KvB+B: loss in 11 cannot be coded, at K";
  ASSERT_GE(sol.error.size(), prefix.size());
  EXPECT_EQ(sol.error.substr(0, prefix.size()), prefix);
  EXPECT_NE(sol.error.find(" to move"), std::string::npos);
  // At the real limit the same section solves.
  EXPECT_TRUE(generator::solve_section(two, KING, BISHOP, BISHOP).error.empty());
}

}  // namespace
}  // namespace triodex
