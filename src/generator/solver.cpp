#include "generator/solver.h"

#include <cstdint>
#include <utility>

#include "board/types.h"
#include "database/format.h"

namespace triodex::generator {

void solve_two_man_pair(TwoManTables& tables, int w_man, int b_man, int max_dtw) {
  // Position w_sq * 64 + b_sq of side 0 (White to move) or 1 (Black to move);
  // the 64 with both men on one square stay out of every move.
  constexpr int SIZE = 4096;
  MoveGraph graph;
  PlySolver plies;
  const int most_moves[2] = {MAX_TARGETS, MAX_TARGETS};
  graph.start(SIZE, most_moves);
  plies.start(SIZE);
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < SIZE; ++i) {
      const int w_sq = i / 64, b_sq = i % 64;
      if (w_sq == b_sq) continue;
      const bool wtm = side == 0;
      const int mover = wtm ? w_man : b_man, from = wtm ? w_sq : b_sq;
      const int other = wtm ? b_sq : w_sq;
      if (Rules::captures_compulsory && MoveSets::attacks(mover, from, other)) {
        plies.fix(side, i, DTW_TAKES_LAST_MAN);
        continue;
      }
      const int moves =
          graph.add_moves(side, i, MoveSets::quiet(mover, from, other),
                          [&](int t) { return wtm ? t * 64 + b_sq : w_sq * 64 + t; });
      if (moves == 0) plies.fix(side, i, DTW_NO_MOVE);
    }
  int beyond_side = 0, beyond_i = 0;
  if (!graph.finish()) {
    tables.error(w_man, b_man) = "two-man tables: a move reaches no position";
    return;
  }
  if (!plies.solve(graph, max_dtw, beyond_side, beyond_i)) {
    tables.error(w_man, b_man) =
        std::string("two-man tables: DTW beyond ") + std::to_string(max_dtw) + " plies at " +
        position_text(w_man, b_man, beyond_i / 64, beyond_i % 64, beyond_side == 0);
    return;
  }
  DtwFigures& figures = tables.figures(w_man, b_man);
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < SIZE; ++i) {
      const int w_sq = i / 64, b_sq = i % 64;
      if (w_sq == b_sq) continue;
      const bool wtm = side == 0;
      const int v = plies.value(side, i);
      tables.dtw(w_man, b_man, wtm, w_sq, b_sq) = static_cast<std::int8_t>(v);
      tables.at(w_man, b_man, wtm, w_sq, b_sq) =
          dtw_is_win(v) ? Outcome::WIN : v < 0 ? Outcome::LOSS : Outcome::DRAW;
      auto text = [&] { return position_text(w_man, b_man, w_sq, b_sq, wtm); };
      (dtw_is_win(v) ? figures.win : figures.loss).offer(dtw_plies(v), text);
      figures.quiet.offer(plies.quiet(side, i), text);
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

namespace {

// The working arrays of a section, kept per thread from one section to the
// next: allocating and faulting in megabytes per section cost more than the
// solving on many threads.
struct Workspace {
  std::vector<unsigned char> datum[2];
  // The moves of each position, counted down as its successors are resolved.
  std::vector<unsigned char> unresolved[2];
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

}  // namespace

SectionSolution solve_section(const TwoManTables& two, const SectionGraph& graph,
                              int max_length) {
  SectionSolution result;
  const int w_man = result.w_man = graph.w_man;
  const int b1_man = result.b1_man = graph.b1_man;
  const int b2_man = result.b2_man = graph.b2_man;
  if (!graph.error.empty()) {
    result.error = graph.error;
    return result;
  }
  const bool same_type = b1_man == b2_man;
  const auto& reps = *graph.reps;
  const int n = graph.size();

  thread_local Workspace ws;
  using Node = Workspace::Node;
  // Side 0 White to move, side 1 Black to move; moves of one side lead to
  // positions of the other. A side that must capture has its datum at once.
  for (int s = 0; s < 2; ++s) {
    ws.datum[s].assign(n, 0);
    ws.unresolved[s].assign(graph.graph.moves(s), graph.graph.moves(s) + n);
  }
  unsigned char* datum[2] = {ws.datum[0].data(), ws.datum[1].data()};
  unsigned char* unresolved[2] = {ws.unresolved[0].data(), ws.unresolved[1].data()};
  for (int i = 0; i < n; ++i) {
    if (const unsigned char takes = graph.captures[0][i]; takes != 0)
      datum[0][i] = white_capture_datum(two, w_man, b1_man, b2_man, graph.b1_sq(i),
                                        graph.b2_sq(i), graph.w_sq(i), (takes & TAKES_B1) != 0,
                                        (takes & TAKES_B2) != 0);
    if (graph.captures[1][i] != 0) datum[1][i] = immediate_datum(capturer_of_last_man);
    for (int s = 0; s < 2; ++s)
      if (graph.captures[s][i] == 0 && unresolved[s][i] == 0) {
        datum[s][i] = immediate_datum(Rules::side_without_moves);
        ++result.positions_without_moves;
      }
  }
  const MoveGraph& moves = graph.graph;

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
  auto position_of = [&](Node node) { return graph.position(node.side, node.i); };
  for (int length = 1; !losses.empty() || !wins.empty(); ++length) {
    for (const Node q : losses) {
      const int s = 1 - q.side;
      const std::int16_t* e = moves.predecessors_begin(q.side, q.i);
      const std::int16_t* end = moves.predecessors_end(q.side, q.i);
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
      const std::int16_t* e = moves.predecessors_begin(q.side, q.i);
      const std::int16_t* end = moves.predecessors_end(q.side, q.i);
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

namespace {

// The graph of the calling thread's section, its arrays kept from one section
// to the next.
const SectionGraph& thread_graph(int w_man, int b1_man, int b2_man) {
  thread_local SectionGraph graph;
  graph.build(w_man, b1_man, b2_man);
  return graph;
}

}  // namespace

SectionSolution solve_section(const TwoManTables& two, int w_man, int b1_man, int b2_man,
                              int max_length) {
  return solve_section(two, thread_graph(w_man, b1_man, b2_man), max_length);
}

SectionSolution solve_section_both(const TwoManTables& two, int w_man, int b1_man, int b2_man) {
  const SectionGraph& graph = thread_graph(w_man, b1_man, b2_man);
  SectionSolution result = solve_section(two, graph);
  if (!result.error.empty()) return result;
  result.dtw = solve_section_dtw(two, graph);
  result.error = result.dtw.error;
  if (result.error.empty()) result.error = compare_categories(result);
  return result;
}

}  // namespace triodex::generator
