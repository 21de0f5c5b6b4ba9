#include "generator/solver.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <utility>

#include "board/types.h"
#include "database/format.h"

namespace triodex::generator {

void solve_two_man_pair(TwoManTables& tables, int w_man, int b_man) {
  // Node = wtm * 4096 + w_sq * 64 + b_sq. The outcomes do not depend on the
  // order in which positions are met, only on the moves.
  constexpr int NODES = 2 * 4096;
  std::vector<std::int16_t> successor(NODES * MAX_TARGETS), pred(NODES * MAX_TARGETS);
  std::vector<std::int32_t> pred_start(NODES + 1, 0), fill(NODES);
  std::vector<unsigned char> unresolved(NODES);
  std::vector<Outcome> outcome(NODES, Outcome::UNKNOWN);
  std::vector<int> queue;
  queue.reserve(NODES);
  std::int16_t* next = successor.data();
  for (int node = 0; node < NODES; ++node) {
    unresolved[node] = 0;
    const bool wtm = node >= 4096;
    const int w_sq = (node / 64) % 64, b_sq = node % 64;
    if (w_sq == b_sq) continue;
    const int mover = wtm ? w_man : b_man, from = wtm ? w_sq : b_sq;
    const int other = wtm ? b_sq : w_sq;
    if (Rules::captures_compulsory && MoveSets::attacks(mover, from, other)) {
      outcome[node] = capturer_of_last_man;
      continue;
    }
    int count = 0;
    for (std::uint64_t set = MoveSets::quiet(mover, from, other); set != 0;
         set &= set - 1, ++count) {
      const int t = std::countr_zero(set);
      const int q = wtm ? 0 * 4096 + t * 64 + b_sq : 4096 + w_sq * 64 + t;
      *next++ = static_cast<std::int16_t>(q);
      ++pred_start[q + 1];
    }
    if (count == 0) outcome[node] = Rules::side_without_moves;
    unresolved[node] = static_cast<unsigned char>(count);
  }
  for (int node = 0; node < NODES; ++node) pred_start[node + 1] += pred_start[node];
  std::copy(pred_start.begin(), pred_start.end() - 1, fill.begin());
  const std::int16_t* succ = successor.data();
  for (int node = 0; node < NODES; ++node)
    for (const std::int16_t* end = succ + unresolved[node]; succ != end; ++succ)
      pred[fill[*succ]++] = static_cast<std::int16_t>(node);

  for (int node = 0; node < NODES; ++node)
    if (outcome[node] != Outcome::UNKNOWN) queue.push_back(node);
  for (size_t head = 0; head < queue.size(); ++head) {
    const int q = queue[head];
    for (int e = pred_start[q]; e < pred_start[q + 1]; ++e) {
      const int p = pred[e];
      if (outcome[p] != Outcome::UNKNOWN) continue;
      if (outcome[q] == Outcome::LOSS) {
        outcome[p] = Outcome::WIN;
        queue.push_back(p);
      } else if (outcome[q] == Outcome::WIN && --unresolved[p] == 0) {
        outcome[p] = Outcome::LOSS;
        queue.push_back(p);
      }
    }
  }
  for (int node = 0; node < NODES; ++node) {
    const int w_sq = (node / 64) % 64, b_sq = node % 64;
    if (w_sq == b_sq) continue;
    const Outcome o = outcome[node] == Outcome::UNKNOWN ? Outcome::DRAW : outcome[node];
    tables.at(w_man, b_man, node >= 4096, w_sq, b_sq) = o;
  }
}

TwoManTables solve_two_man() {
  TwoManTables tables;
  for (int w_man = 0; w_man < MAN_TYPES; ++w_man)
    for (int b_man = 0; b_man < MAN_TYPES; ++b_man) solve_two_man_pair(tables, w_man, b_man);
  return tables;
}

unsigned char white_capture_datum(const TwoManTables& two, int w_man, int b1_man, int b2_man,
                                  int b1_sq, int b2_sq, int w_sq, bool takes_b1, bool takes_b2) {
  (void)w_sq;
  // White's man lands on the captured man's square; Black moves next.
  bool win = false, draw = false;
  auto consider = [&](Outcome for_black) {
    if (for_black == Outcome::LOSS) win = true;
    if (for_black == Outcome::DRAW) draw = true;
  };
  if (takes_b1) consider(two.at(w_man, b2_man, false, b1_sq, b2_sq));
  if (takes_b2) consider(two.at(w_man, b1_man, false, b2_sq, b1_sq));
  return win ? WIN_BY_CAPTURE : draw ? DRAW_BY_CAPTURE : LOSS_BY_CAPTURE;
}

std::string position_text(int w_man, int b1_man, int b2_man, int b1_sq, int b2_sq, int w_sq,
                          bool wtm) {
  const char text[] = {man_letter(w_man), file_letter(code_col(w_sq)), rank_digit(code_row(w_sq)),
                       ' ', 'v', ' ',
                       man_letter(b1_man), file_letter(code_col(b1_sq)), rank_digit(code_row(b1_sq)),
                       '/',
                       man_letter(b2_man), file_letter(code_col(b2_sq)), rank_digit(code_row(b2_sq)),
                       '\0'};
  return std::string(text) + (wtm ? ", White to move" : ", Black to move");
}

namespace {

// The representative index of every arrangement of the three men, as square
// codes of Black man 1, Black man 2 and the White man: one look-up per move
// instead of an encode_address. Built from the places of encode_address and
// the representatives, so the addressing keeps its one definition. -1 where
// an arrangement has no representative (two men on one square).
class IndexTable {
 public:
  explicit IndexTable(bool same_type) : index_(64 * 64 * 64, -1) {
    const auto& reps = representatives(same_type);
    std::vector<std::int16_t> index_of(SLICES * SLICE_SIZE, -1);
    for (int i = 0; i < static_cast<int>(reps.size()); ++i) {
      index_of[reps[i].place] = static_cast<std::int16_t>(i);
      if (same_type) index_of[reps[i].exchanged_place] = static_cast<std::int16_t>(i);
    }
    for (int b1 = 0; b1 < 64; ++b1)
      for (int b2 = 0; b2 < 64; ++b2)
        for (int w = 0; w < 64; ++w)
          index_[key(b1, b2, w)] = index_of[PlaceTable::place(b1, b2, w)];
  }
  int operator()(int b1, int b2, int w) const { return index_[key(b1, b2, w)]; }

 private:
  static int key(int b1, int b2, int w) { return (b1 * 64 + b2) * 64 + w; }
  std::vector<std::int16_t> index_;  // 512 KB
};

static_assert(REPRESENTATIVES_TWO_TYPES <= 32767, "indices fit in 16 bits");

const IndexTable& index_table(bool same_type) {
  if (same_type) {
    static const IndexTable one_type(true);
    return one_type;
  }
  static const IndexTable two_types(false);
  return two_types;
}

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

 private:
  std::unique_ptr<T[]> data_;
  size_t room_ = 0;
};

// The working arrays of a section, kept per thread from one section to the
// next: allocating and faulting in megabytes per section cost more than the
// solving on many threads.
struct Workspace {
  std::vector<unsigned char> datum[2];
  // Successors of side s in position order, the moves of each position in
  // turn; moves[s] holds how many each position has, and counts down as its
  // successors are resolved.
  Room<std::int16_t> successor[2];
  std::vector<unsigned char> moves[2];
  // preds[s]: for a position of side s, the positions of the other side that
  // move into it, in ascending order; a successor reached twice is a
  // predecessor twice, which keeps the counting of unresolved moves exact.
  std::vector<std::int32_t> pred_start[2];
  Room<std::int16_t> pred[2];
  std::vector<std::int32_t> fill;
  struct Node {
    int side, i;
  };
  // A list with room for every position: a position is decided once, so it
  // joins at most one list of a level and a push needs no test of the room.
  struct NodeList {
    Room<Node> room;
    Node* first = nullptr;
    int size = 0;
    void reset(int positions) {
      first = room.get(positions);
      size = 0;
    }
    void push(Node node) { first[size++] = node; }
    bool empty() const { return size == 0; }
    const Node* begin() const { return first; }
    const Node* end() const { return first + size; }
  };
  NodeList losses, wins, next_losses;
};

// Room for every move: a White man has at most MAX_TARGETS, two Black men
// twice that.
constexpr int MAX_BLACK_TARGETS = 2 * MAX_TARGETS;
static_assert(MAX_BLACK_TARGETS <= 255, "move counts fit in a byte");

}  // namespace

void prepare_sections(bool same_type) { index_table(same_type); }

SectionSolution solve_section(const TwoManTables& two, int w_man, int b1_man, int b2_man,
                              int max_length) {
  SectionSolution result;
  result.w_man = w_man;
  result.b1_man = b1_man;
  result.b2_man = b2_man;
  const bool same_type = b1_man == b2_man;
  const auto& reps = representatives(same_type);
  const int n = static_cast<int>(reps.size());
  const IndexTable& index = index_table(same_type);

  thread_local Workspace ws;
  using Node = Workspace::Node;
  // Side 0 White to move, side 1 Black to move; moves of one side lead to
  // positions of the other.
  for (int s = 0; s < 2; ++s) {
    ws.datum[s].assign(n, 0);
    ws.moves[s].resize(n);
    // Counts of predecessors first, made into starts below.
    ws.pred_start[s].assign(n + 1, 0);
  }
  std::int32_t* into[2] = {ws.pred_start[1].data() + 1, ws.pred_start[0].data() + 1};
  unsigned char* datum[2] = {ws.datum[0].data(), ws.datum[1].data()};
  unsigned char* moves[2] = {ws.moves[0].data(), ws.moves[1].data()};
  std::int16_t* const successor[2] = {
      ws.successor[0].get(static_cast<size_t>(n) * MAX_TARGETS),
      ws.successor[1].get(static_cast<size_t>(n) * MAX_BLACK_TARGETS)};
  std::int16_t* next[2] = {successor[0], successor[1]};
  // Negative when a move reaches a position without a place (index -1); its
  // count then lands on the first start, still inside the array, and the
  // section is given up below.
  int missing = 0;
  // Each move in turn: its successor's index, and one more predecessor for
  // that successor.
  auto add_moves = [&](int side, std::uint64_t set, auto successor_on) {
    int count = 0;
    for (; set != 0; set &= set - 1, ++count) {
      const int t = successor_on(std::countr_zero(set));
      missing |= t;
      *next[side]++ = static_cast<std::int16_t>(t);
      ++into[side][t];
    }
    return count;
  };
  for (int i = 0; i < n; ++i) {
    const Representative& r = reps[i];
    const int b1 = square_code(r.b1_row, r.b1_col), b2 = square_code(r.b2_row, r.b2_col);
    const int w = square_code(r.w_row, r.w_col);

    // White to move.
    const bool takes_b1 = MoveSets::attacks(w_man, w, b1, b2);
    const bool takes_b2 = MoveSets::attacks(w_man, w, b2, b1);
    int count = 0;
    if (Rules::captures_compulsory && (takes_b1 || takes_b2)) {
      datum[0][i] = white_capture_datum(two, w_man, b1_man, b2_man, b1, b2, w, takes_b1, takes_b2);
    } else {
      const std::uint64_t set = MoveSets::quiet(w_man, w, b1, b2);
      count = add_moves(0, set, [&](int t) { return index(b1, b2, t); });
      if (count == 0) {
        datum[0][i] = immediate_datum(Rules::side_without_moves);
        ++result.positions_without_moves;
      }
    }
    moves[0][i] = static_cast<unsigned char>(count);

    // Black to move: a capture can only take the White man, his last.
    count = 0;
    if (Rules::captures_compulsory &&
        (MoveSets::attacks(b1_man, b1, w, b2) || MoveSets::attacks(b2_man, b2, w, b1))) {
      datum[1][i] = immediate_datum(capturer_of_last_man);
    } else {
      const std::uint64_t set1 = MoveSets::quiet(b1_man, b1, b2, w);
      const std::uint64_t set2 = MoveSets::quiet(b2_man, b2, b1, w);
      count = add_moves(1, set1, [&](int t) { return index(t, b2, w); }) +
              add_moves(1, set2, [&](int t) { return index(b1, t, w); });
      if (count == 0) {
        datum[1][i] = immediate_datum(Rules::side_without_moves);
        ++result.positions_without_moves;
      }
    }
    moves[1][i] = static_cast<unsigned char>(count);
  }
  if (missing < 0) {
    result.error = "section " + section_header(w_man, b1_man, b2_man) +
                   ": a move reaches a position without a place";
    return result;
  }

  // The reverse graphs by counting: preds[s] from the moves of side 1 - s.
  for (int s = 0; s < 2; ++s) {
    const int from = 1 - s;
    const std::int16_t* succ = successor[from];
    auto& start = ws.pred_start[s];
    for (int i = 0; i < n; ++i) start[i + 1] += start[i];
    std::int16_t* pred =
        ws.pred[s].get(static_cast<size_t>(n) * (from == 0 ? MAX_TARGETS : MAX_BLACK_TARGETS));
    ws.fill.assign(start.begin(), start.end() - 1);
    std::int32_t* fill = ws.fill.data();
    for (int p = 0; p < n; ++p)
      for (const std::int16_t* end = succ + moves[from][p]; succ != end; ++succ)
        pred[fill[*succ]++] = static_cast<std::int16_t>(p);
  }
  const std::int32_t* pred_start[2] = {ws.pred_start[0].data(), ws.pred_start[1].data()};
  const std::int16_t* pred[2] = {ws.pred[0].get(0), ws.pred[1].get(0)};
  unsigned char* unresolved[2] = {moves[0], moves[1]};

  // Level by level: the losses of length L make their predecessors wins in L
  // (the first lost successor met is the shortest); the wins of length W
  // resolve one more move of each predecessor, and the predecessor whose last
  // move they resolve loses in W + 1 (the last one met is the longest).
  auto& losses = ws.losses;
  auto& wins = ws.wins;
  auto& next_losses = ws.next_losses;
  losses.reset(2 * n);
  wins.reset(2 * n);
  next_losses.reset(2 * n);
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < n; ++i) {
      if (datum[s][i] == LOSS_BY_CAPTURE) losses.push({s, i});
      if (datum[s][i] == WIN_BY_CAPTURE) wins.push({s, i});
    }
  auto position_of = [&](Node node) {
    const Representative& r = reps[node.i];
    return position_text(w_man, b1_man, b2_man, square_code(r.b1_row, r.b1_col),
                         square_code(r.b2_row, r.b2_col), square_code(r.w_row, r.w_col),
                         node.side == 0);
  };
  for (int length = 1; !losses.empty() || !wins.empty(); ++length) {
    for (const Node q : losses) {
      const int s = 1 - q.side;
      const std::int16_t* e = pred[q.side] + pred_start[q.side][q.i];
      const std::int16_t* end = pred[q.side] + pred_start[q.side][q.i + 1];
      for (; e != end; ++e) {
        const int p = *e;
        if (datum[s][p] != 0) continue;
        datum[s][p] = win_in(length);
        wins.push({s, p});
      }
    }
    next_losses.size = 0;
    for (const Node q : wins) {
      const int s = 1 - q.side;
      const std::int16_t* e = pred[q.side] + pred_start[q.side][q.i];
      const std::int16_t* end = pred[q.side] + pred_start[q.side][q.i + 1];
      for (; e != end; ++e) {
        const int p = *e;
        if (datum[s][p] != 0 || --unresolved[s][p] != 0) continue;
        if (length + 1 > max_length) {
          result.error = "section " + section_header(w_man, b1_man, b2_man) + ": loss in " +
                         std::to_string(length + 1) + " cannot be coded, at " +
                         position_of({s, p});
          return result;
        }
        datum[s][p] = loss_in(length + 1);
        next_losses.push({s, p});
      }
    }
    if (!wins.empty() && length > result.longest_win) {
      for (const Node q : wins)
        if (is_win(datum[q.side][q.i])) {
          result.longest_win = length;
          result.longest_win_at = position_of(q);
          break;
        }
    }
    if (!next_losses.empty()) {
      result.longest_loss = length + 1;
      result.longest_loss_at = position_of(*next_losses.begin());
    }
    std::swap(losses, next_losses);
    wins.size = 0;
  }

  result.wtm.assign(SLICES * SLICE_SIZE, 0);
  result.btm.assign(SLICES * SLICE_SIZE, 0);
  for (int s = 0; s < 2; ++s) {
    auto& table = s == 0 ? result.wtm : result.btm;
    for (int i = 0; i < n; ++i) {
      unsigned char& d = datum[s][i];
      if (d == 0) d = DRAW;  // neither side can force a win
      table[reps[i].place] = d;
      if (same_type) table[reps[i].exchanged_place] = d;
      const int v = signed_value(d);
      if (v > 0) ++result.wins;
      else if (v < 0) ++result.losses;
      else ++result.draws;
    }
  }
  return result;
}

}  // namespace triodex::generator
