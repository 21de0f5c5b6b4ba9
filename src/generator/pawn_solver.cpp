#include "generator/pawn_solver.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "board/position.h"
#include "generator/graph.h"
#include "generator/rules.h"

namespace triodex::generator {

namespace {

constexpr int forward(int colour) { return colour == WHITE ? 8 : -8; }
constexpr int start_row(int colour) { return colour == WHITE ? 1 : 6; }
constexpr int last_row(int colour) { return colour == WHITE ? 7 : 0; }
constexpr int row_of(int square) { return square >> 3; }
constexpr int col_of(int square) { return square & 7; }
// In Losing Chess the king is a promotion choice too.
constexpr int promotion_types[] = {KING, KNIGHT, BISHOP, ROOK, QUEEN};

// Whether men[i] can take men[j], the third man (if any) in the way or not.
bool takes(const PlacedMan* men, int n, int i, int j) {
  const PlacedMan& a = men[i];
  const PlacedMan& b = men[j];
  if (a.type == PAWN_MAN) {
    const int dc = col_of(b.square) - col_of(a.square);
    return (dc == 1 || dc == -1) && b.square - a.square == forward(a.colour) + dc;
  }
  if (n == 3) return MoveSets::attacks(a.type, a.square, b.square, men[3 - i - j].square);
  return MoveSets::attacks(a.type, a.square, b.square);
}

bool occupied(const PlacedMan* men, int n, int square) {
  for (int k = 0; k < n; ++k)
    if (men[k].square == square) return true;
  return false;
}

// A pawn of `colour` beside `square` on its rank: after a double step to
// `square` by the other colour, it could take en passant.
bool pawn_beside(const PlacedMan* men, int n, int colour, int square) {
  for (int k = 0; k < n; ++k)
    if (men[k].colour == colour && men[k].type == PAWN_MAN &&
        row_of(men[k].square) == row_of(square) &&
        std::abs(col_of(men[k].square) - col_of(square)) == 1)
      return true;
  return false;
}

// The best of a side's moves by dtw_better, their values as dtw_of_move
// gives them.
struct Best {
  int value = 0;
  bool any = false;
  void add(int v) {
    value = any ? dtw_better(value, v) : v;
    any = true;
  }
  bool has_win() const { return any && value > 0; }
  bool has_draw() const { return any && value == 0; }
  int win() const { return value; }
  // Plies of the loss, when every move loses.
  int loss() const { return any && value < 0 ? -value : 0; }
  int result() const { return value; }
};

}  // namespace

DtwTables::DtwTables() {
  for (const Material::Key& s : all_sets()) layouts_.emplace_back(s);
  tables_.resize(layouts_.size());
}

int DtwTables::id(const Material::Key& set) {
  if (set.b2 < 0) return set.w * ALL_MAN_TYPES + set.b1;
  return ALL_MAN_TYPES * ALL_MAN_TYPES + set.w * 21 + set.b1 * (set.b1 + 1) / 2 + set.b2;
}

int DtwTables::value(const PlacedMan* men, int n, int side) const {
  int count[2] = {0, 0};
  for (int k = 0; k < n; ++k) ++count[men[k].colour];
  if (count[side] == 0) return DTW_NO_MOVE;  // no men: it has won
  PlacedMan m[3];
  std::copy(men, men + n, m);
  if (count[WHITE] > count[BLACK]) {
    // Two White men against one: the same as one against two with the
    // colours exchanged and the ranks mirrored.
    for (int k = 0; k < n; ++k) {
      m[k].colour = 1 - m[k].colour;
      m[k].square ^= 56;
    }
    side = 1 - side;
  }
  // The White man first, then the Black men, the higher type first.
  for (int a = 1; a < n; ++a)
    for (int b = a; b > 0; --b) {
      const PlacedMan& x = m[b - 1];
      const PlacedMan& y = m[b];
      if (x.colour > y.colour || (x.colour == y.colour && x.type < y.type))
        std::swap(m[b - 1], m[b]);
    }
  const Material::Key set{m[0].type, m[1].type, n == 3 ? m[2].type : -1};
  const int k = id(set);
  return tables_[k][layouts_[k].place(side == WHITE, m[0].square, m[1].square,
                                      n == 3 ? m[2].square : 0)];
}

void exchange_man_against_pawn(DtwTables& tables) {
  for (int x = 0; x < MAN_TYPES; ++x) {
    const int id = DtwTables::id({x, PAWN_MAN, -1});
    const SetLayout& layout = tables.layout(id);
    const int pawn_id = DtwTables::id({PAWN_MAN, x, -1});
    const SetLayout& pawn_layout = tables.layout(pawn_id);
    std::vector<std::int8_t>& table = tables.table(id);
    table.assign(layout.size(), 0);
    for (int p = 0; p < layout.size(); ++p) {
      const SetLayout::Squares s = layout.squares(p);
      if (s.w != s.b1)
        table[p] = tables.table(pawn_id)[pawn_layout.place(!s.wtm, s.b1 ^ 56, s.w ^ 56, 0)];
    }
  }
}

bool capture_value(const DtwTables& tables, const PlacedMan* men, int n, int side, int ep_square,
                   int& value) {
  Best best;
  auto capture = [&](int i, int j, int to) {
    PlacedMan after[3];
    int m = 0;
    for (int k = 0; k < n; ++k)
      if (k != j) after[m++] = men[k];
    PlacedMan& mover = after[i < j ? i : i - 1];
    mover.square = to;
    if (mover.type == PAWN_MAN && row_of(to) == last_row(side)) {
      for (int type : promotion_types) {
        mover.type = type;
        best.add(dtw_of_move(tables.value(after, m, 1 - side)));
      }
    } else {
      best.add(dtw_of_move(tables.value(after, m, 1 - side)));
    }
  };
  for (int i = 0; i < n; ++i) {
    if (men[i].colour != side) continue;
    for (int j = 0; j < n; ++j)
      if (men[j].colour != side && takes(men, n, i, j)) capture(i, j, men[j].square);
    if (ep_square >= 0 && men[i].type == PAWN_MAN) {
      const int dc = col_of(ep_square) - col_of(men[i].square);
      if ((dc == 1 || dc == -1) && ep_square - men[i].square == forward(side) + dc) {
        // The pawn taken stands beside the taker, on the square it reached.
        const int taken = ep_square - forward(side);
        for (int j = 0; j < n; ++j)
          if (men[j].square == taken) capture(i, j, ep_square);
      }
    }
  }
  if (!best.any) return false;
  value = best.result();
  return true;
}

std::string placed_text(const Material::Key& set, const SetLayout::Squares& s) {
  return set.b2 >= 0 ? position_text(set.w, set.b1, set.b2, s.b1, s.b2, s.w, s.wtm)
                     : position_text(set.w, set.b1, s.w, s.b1, s.wtm);
}

namespace {

// The state of a position while its set is solved: decided, or how many of
// its moves stay in the set and are not yet resolved. One byte, apart from the
// values: the loops that visit predecessors read nothing else.
constexpr std::uint8_t DECIDED = 0x80;  // beside a count of at most 54 moves

// What the moves out of the set gave, read when the last move in it resolves.
struct Outside {
  std::uint8_t flags, loss;  // loss: plies of the longest
};
constexpr std::uint8_t IDLE = 1;         // no position: men on one square, or a copy
constexpr std::uint8_t HAS_CAPTURE = 2;  // only captures are legal
constexpr std::uint8_t OUT_WINS = 4;     // a move out of the set wins
constexpr std::uint8_t OUT_DRAWS = 8;    // a move out of the set draws

// The byte holds values up to 127 plies; a loss of 128 would read as the code
// of a side without moves.
constexpr int LEVELS = 128;

// The working arrays of a set, kept per thread from one set to the next.
struct Workspace {
  std::vector<std::uint8_t> state;
  std::vector<std::int8_t> value;
  std::vector<Outside> outside;
  std::vector<std::uint8_t> quiet;
  // resolved[d]: the positions whose value is +-d, in the order decided;
  // pending[d]: positions that win in d by a move out of the set, unless a
  // move in it wins sooner.
  std::vector<std::vector<std::uint32_t>> resolved, pending;
};

class SetSolver {
 public:
  SetSolver(DtwTables& tables, const Material::Key& set, bool stretches, int max_dtw)
      : tables_(tables),
        set_(set),
        id_(DtwTables::id(set)),
        layout_(tables.layout(id_)),
        stretches_(stretches),
        max_dtw_(std::min(max_dtw, LEVELS - 1)) {
    n_ = set.men();
    type_[0] = set.w;
    type_[1] = set.b1;
    type_[2] = set.b2;
    same_black_ = n_ == 3 && set.b1 == set.b2;
  }

  SetSummary run() {
    thread_local Workspace ws;
    ws_ = &ws;
    ws.state.assign(layout_.size(), 0);
    ws.value.assign(layout_.size(), 0);
    ws.outside.assign(layout_.size(), Outside{0, 0});
    ws.resolved.resize(LEVELS);
    ws.pending.resize(LEVELS);
    for (auto& l : ws.resolved) l.clear();
    for (auto& l : ws.pending) l.clear();
    SetSummary summary;
    summary.set = set_;
    // Every position once, in the order of places.
    const int b2_first = n_ == 3 ? (set_.b2 == PAWN_MAN ? 8 : 0) : 0;
    const int b2_end = n_ == 3 ? (set_.b2 == PAWN_MAN ? 56 : 64) : 1;
    for (bool wtm : {true, false})
      for (int w = set_.w == PAWN_MAN ? 8 : 0; w < (set_.w == PAWN_MAN ? 56 : 64); ++w) {
        if (col_of(w) >= 4) continue;
        for (int b1 = set_.b1 == PAWN_MAN ? 8 : 0; b1 < (set_.b1 == PAWN_MAN ? 56 : 64); ++b1)
          for (int b2 = b2_first; b2 < b2_end; ++b2) first_look(wtm, w, b1, b2);
      }
    for (int d = 0; d < LEVELS && !overflow_; ++d) {
      for (std::uint32_t k : ws.pending[d]) {
        if (!(ws.state[layout_.place(k)] & DECIDED)) decide(k, d);
      }
      for (size_t i = 0; i < ws.resolved[d].size(); ++i) retreat(ws.resolved[d][i], d);
    }
    if (overflow_) {
      summary.error = "set " + material_plus_name(set_.material()) + ": a value beyond " +
                      std::to_string(max_dtw_) + " plies, at " + overflow_at_;
      return summary;
    }
    if (stretches_) quiet_stretches(summary);
    store(summary);
    return summary;
  }

 private:
  PlacedMan man(int k, int square) const { return {type_[k], k == 0 ? WHITE : BLACK, square}; }


  // `v` in plies, never the code of a side without moves: a loss of 128
  // plies would read as that code, so it is beyond the byte like a longer one.
  void decide(std::uint32_t k, int v) {
    const int p = layout_.place(k);
    ws_->state[p] |= DECIDED;
    if (v == 0) return;
    if (std::abs(v) > max_dtw_) {
      beyond(k);
      return;
    }
    ws_->value[p] = static_cast<std::int8_t>(v);
    ws_->resolved[std::abs(v)].push_back(k);
  }
  // The side to move has no legal move: it has won, in no plies.
  void decide_without_moves(std::uint32_t k) {
    const int p = layout_.place(k);
    ws_->state[p] |= DECIDED;
    ws_->value[p] = DTW_NO_MOVE;
    ws_->resolved[0].push_back(k);
  }
  void beyond(std::uint32_t k) {
    if (!overflow_) overflow_at_ = placed_text(set_, SetLayout::unpack(k));
    overflow_ = true;
  }

  // Moves out of the set are valued at once; moves in it are counted.
  void first_look(bool wtm, int w, int b1, int b2) {
    Workspace& ws = *ws_;
    const int p = layout_.place(wtm, w, b1, b2);
    const std::uint32_t k = SetLayout::pack(wtm, w, b1, b2);
    if (w == b1 || (n_ == 3 && (w == b2 || b1 == b2 || (same_black_ && b1 > b2)))) {
      ws.outside[p].flags = IDLE;
      ws.state[p] = DECIDED;
      return;
    }
    const int side = wtm ? WHITE : BLACK;
    PlacedMan men[3] = {man(0, w), man(1, b1), man(2, b2)};
    int v;
    if (capture_value(tables_, men, n_, side, -1, v)) {
      ws.outside[p].flags = HAS_CAPTURE;
      decide(k, v);
      return;
    }
    Best best;
    int inside = 0;
    for (int i = 0; i < n_; ++i) {
      if (men[i].colour != side) continue;
      const int x = men[i].square;
      if (men[i].type != PAWN_MAN) {
        inside += std::popcount(quiet_set(men, i));
        continue;
      }
      const int y = x + forward(side);
      if (occupied(men, n_, y)) continue;
      if (row_of(y) == last_row(side)) {
        PlacedMan after[3] = {men[0], men[1], men[2]};
        after[i].square = y;
        for (int type : promotion_types) {
          after[i].type = type;
          best.add(dtw_of_move(tables_.value(after, n_, 1 - side)));
        }
        continue;
      }
      ++inside;
      const int z = y + forward(side);
      if (row_of(x) != start_row(side) || occupied(men, n_, z)) continue;
      if (pawn_beside(men, n_, 1 - side, z)) {
        // The opponent may take en passant, and must take: every answer is
        // a capture, out of the set.
        PlacedMan after[3] = {men[0], men[1], men[2]};
        after[i].square = z;
        int e = 0;
        capture_value(tables_, after, n_, 1 - side, y, e);
        if (std::abs(e) > max_dtw_) beyond(k);  // no code of a side without moves here
        best.add(dtw_of_move(e));
      } else {
        ++inside;
      }
    }
    if (inside == 0) {
      if (best.any) decide(k, best.result());
      else decide_without_moves(k);
      return;
    }
    ws.state[p] = static_cast<std::uint8_t>(inside);
    Outside& out = ws.outside[p];
    if (best.has_win()) {
      out.flags = OUT_WINS;
      if (best.win() <= max_dtw_) ws.pending[best.win()].push_back(k);
      else beyond(k);
    } else if (best.has_draw()) {
      out.flags = OUT_DRAWS;
    }
    out.loss = static_cast<std::uint8_t>(std::min(best.loss(), LEVELS));
  }

  // The quiet moves of men[i], not a pawn, among the others.
  std::uint64_t quiet_set(const PlacedMan* men, int i) const {
    if (n_ == 2) return MoveSets::quiet(men[i].type, men[i].square, men[1 - i].square);
    const int a = i == 0 ? 1 : 0, b = i == 2 ? 1 : 2;
    return MoveSets::quiet(men[i].type, men[i].square, men[a].square, men[b].square);
  }

  // Every move into position q, decided at level d, by the side not to move
  // in q: its predecessors win in d + 1 if q is lost, and have one move
  // fewer left to resolve if q is won.
  void retreat(std::uint32_t q, int d) {
    Workspace& ws = *ws_;
    const SetLayout::Squares s = SetLayout::unpack(q);
    const int side = s.wtm ? BLACK : WHITE;  // moved into q
    const std::int8_t vq = ws.value[layout_.place(q)];
    const bool lost = vq < 0 && vq != DTW_NO_MOVE;
    const PlacedMan men[3] = {man(0, s.w), man(1, s.b1), man(2, s.b2)};
    auto visit = [&](int i, int from) {
      int sq[3] = {s.w, s.b1, s.b2};
      sq[i] = from;
      const std::uint32_t k = layout_.canonical(side == WHITE, sq[0], sq[1], sq[2]);
      const int p = layout_.place(k);
      std::uint8_t& state = ws.state[p];
      if (state & DECIDED) return;
      if (lost) {
        decide(k, d + 1);
      } else if (--state == 0) {
        const Outside out = ws.outside[p];
        if (out.flags & OUT_WINS) return;  // pending
        if (out.flags & OUT_DRAWS) {
          state = DECIDED;
          return;
        }
        decide(k, -std::max(d + 1, static_cast<int>(out.loss)));
      }
    };
    for (int i = 0; i < n_; ++i) {
      if (men[i].colour != side) continue;
      const int x = men[i].square;
      if (men[i].type != PAWN_MAN) {
        for (std::uint64_t set = quiet_set(men, i); set != 0; set &= set - 1)
          visit(i, std::countr_zero(set));
        continue;
      }
      if (row_of(x) == start_row(side)) continue;
      const int back = x - forward(side);
      if (occupied(men, n_, back)) continue;
      visit(i, back);
      // A double step, unless it let the opponent take en passant: then it
      // led out of the set.
      const int back2 = back - forward(side);
      if (row_of(back2) == start_row(side) && !occupied(men, n_, back2) &&
          !pawn_beside(men, n_, 1 - side, x))
        visit(i, back2);
    }
  }

  // Longest runs of quiet moves of men other than pawns along optimal lines,
  // in order of the levels, so that each successor's run is known first.
  void quiet_stretches(SetSummary& summary) {
    Workspace& ws = *ws_;
    ws.quiet.assign(layout_.size(), 0);
    for (int d = 1; d < LEVELS; ++d)
      for (std::uint32_t k : ws.resolved[d]) {
        const SetLayout::Squares s = SetLayout::unpack(k);
        const int p = layout_.place(k);
        if (ws.outside[p].flags & HAS_CAPTURE) continue;
        const int side = s.wtm ? WHITE : BLACK;
        const PlacedMan men[3] = {man(0, s.w), man(1, s.b1), man(2, s.b2)};
        int run = 0;
        for (int i = 0; i < n_; ++i) {
          if (men[i].colour != side || men[i].type == PAWN_MAN) continue;
          for (std::uint64_t set = quiet_set(men, i); set != 0; set &= set - 1) {
            int sq[3] = {s.w, s.b1, s.b2};
            sq[i] = std::countr_zero(set);
            const int q = layout_.place(layout_.canonical(!s.wtm, sq[0], sq[1], sq[2]));
            if (dtw_of_move(ws.value[q]) == ws.value[p]) run = std::max(run, 1 + ws.quiet[q]);
          }
        }
        ws.quiet[p] = static_cast<std::uint8_t>(std::min(run, 255));
        if (run > summary.longest_quiet) {
          summary.longest_quiet = run;
          summary.longest_quiet_at = placed_text(set_, s);
        }
      }
  }

  void store(SetSummary& summary) {
    Workspace& ws = *ws_;
    std::vector<std::int8_t>& table = tables_.table(id_);
    const int size = layout_.size();
    table.assign(size, 0);
    for (int p = 0; p < size; ++p) {
      if (ws.outside[p].flags & IDLE) continue;
      const int v = ws.value[p];  // 0 if never decided: a draw
      table[p] = static_cast<std::int8_t>(v);
      const SetLayout::Squares s = layout_.squares(p);
      if (same_black_) table[layout_.place(s.wtm, s.w, s.b2, s.b1)] = static_cast<std::int8_t>(v);
      if (v == DTW_NO_MOVE) {
        ++summary.without_moves;
      } else if (v > 0) {
        ++summary.wins;
        if (v > summary.longest_win) {
          summary.longest_win = v;
          summary.longest_win_at = placed_text(set_, s);
        }
      } else if (v < 0) {
        ++summary.losses;
        if (-v > summary.longest_loss) {
          summary.longest_loss = -v;
          summary.longest_loss_at = placed_text(set_, s);
        }
      } else {
        ++summary.draws;
      }
    }
  }

  DtwTables& tables_;
  Material::Key set_;
  int id_;
  const SetLayout layout_;  // a copy: read in every step, next to the solver's own fields
  bool stretches_;
  int max_dtw_;
  int n_;
  int type_[3];
  bool same_black_;
  bool overflow_ = false;
  std::string overflow_at_;
  Workspace* ws_ = nullptr;
};

}  // namespace

SetSummary solve_set(DtwTables& tables, const Material::Key& set, bool stretches, int max_dtw) {
  return SetSolver(tables, set, stretches, max_dtw).run();
}

std::vector<int> dependencies(const Material::Key& set) {
  std::vector<int> ids;
  auto add = [&](Material::Key s) {
    if (s.b2 > s.b1) std::swap(s.b1, s.b2);
    const int id = DtwTables::id(s);
    if (id != DtwTables::id(set) && std::find(ids.begin(), ids.end(), id) == ids.end())
      ids.push_back(id);
  };
  for (int type : promotion_types) {
    if (set.w == PAWN_MAN) add({type, set.b1, set.b2});
    if (set.b1 == PAWN_MAN) add({set.w, type, set.b2});
    if (set.b2 == PAWN_MAN) add({set.w, set.b1, type});
  }
  if (set.men() == 3) {
    // White takes one Black man, as it stands or promoting on the capture.
    for (int w : {set.w, set.w == PAWN_MAN ? -1 : set.w})
      if (w >= 0) {
        add({w, set.b1, -1});
        add({w, set.b2, -1});
      }
    if (set.w == PAWN_MAN)
      for (int type : promotion_types) {
        add({type, set.b1, -1});
        add({type, set.b2, -1});
      }
  }
  return ids;
}

std::vector<SetSummary> solve_sets(DtwTables& tables, const std::vector<Material::Key>& wanted,
                                   int threads,
                                   const std::function<void(const SetSummary&)>& done) {
  const std::vector<Material::Key> sets = all_sets();
  const int count = static_cast<int>(sets.size());
  std::vector<std::vector<int>> needs(count);
  for (int k = 0; k < count; ++k) needs[k] = dependencies(sets[k]);
  // The sets wanted and all they lead into, unless solved already.
  std::vector<char> needed(count, 0);
  std::vector<int> stack;
  for (const Material::Key& s : wanted) stack.push_back(DtwTables::id(s));
  while (!stack.empty()) {
    const int k = stack.back();
    stack.pop_back();
    if (needed[k] || !tables.table(k).empty()) continue;
    needed[k] = 1;
    for (int d : needs[k]) stack.push_back(d);
  }
  // Fewer men and fewer pawns first: the sets that others wait for.
  std::vector<int> order;
  for (int k = 0; k < count; ++k)
    if (needed[k]) order.push_back(k);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (sets[a].men() != sets[b].men()) return sets[a].men() < sets[b].men();
    return sets[a].pawns() < sets[b].pawns();
  });
  std::vector<SetSummary> summaries(count);
  std::vector<char> started(count, 0), finished(count, 0);
  for (int k = 0; k < count; ++k) finished[k] = !needed[k];
  std::mutex mutex;
  std::condition_variable changed;
  auto ready = [&](int k) {
    for (int d : needs[k])
      if (!finished[d]) return false;
    return true;
  };
  auto worker = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      int next = -1;
      bool left = false;
      for (int k : order) {
        if (started[k]) continue;
        left = true;
        if (ready(k)) {
          next = k;
          break;
        }
      }
      if (!left) return;
      if (next < 0) {
        changed.wait(lock);
        continue;
      }
      started[next] = 1;
      lock.unlock();
      summaries[next] = solve_set(tables, sets[next], sets[next].pawns() > 0);
      lock.lock();
      finished[next] = 1;
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < std::max(threads, 1); ++t) pool.emplace_back(worker);
  std::vector<SetSummary> solved;
  for (int k = 0; k < count; ++k) {
    if (!needed[k]) continue;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return finished[k] != 0; });
    }
    done(summaries[k]);
    solved.push_back(std::move(summaries[k]));
  }
  for (auto& t : pool) t.join();
  return solved;
}

std::vector<SetSummary> solve_all_sets(DtwTables& tables, int threads,
                                       const std::function<void(const SetSummary&)>& done) {
  return solve_sets(tables, all_sets(), threads, done);
}

}  // namespace triodex::generator
