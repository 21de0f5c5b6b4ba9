#include "generator/four_solver.h"

#include <algorithm>
#include <bit>

#include "board/types.h"
#include "generator/rules.h"

namespace triodex::generator {

using four::FOUR_DRAW;
using four::Man;
using four::MEN;

namespace {

constexpr int WHITE = 0;
constexpr int forward(int colour) { return colour == WHITE ? 8 : -8; }
constexpr int start_row(int colour) { return colour == WHITE ? 1 : 6; }
constexpr int last_row(int colour) { return colour == WHITE ? 7 : 0; }
constexpr int row_of(int square) { return square >> 3; }
constexpr int col_of(int square) { return square & 7; }
// In Losing Chess the king is a promotion choice too.
constexpr int promotion_types[] = {KING, KNIGHT, BISHOP, ROOK, QUEEN};

// A three-man value (database/dtw_file.h) as a code.
int code_of_three(int v) { return v == 0 ? FOUR_DRAW : dtw_plies(v); }

// The values of a side's moves: the shortest win, else a draw, else the
// longest loss.
struct Best {
  int win = 1 << 20, loss = -1;
  bool draw = false;
  void add(int code) {
    if (code == FOUR_DRAW) draw = true;
    else if (code % 2 == 0) win = std::min(win, code);
    else loss = std::max(loss, code);
  }
  bool any() const { return has_win() || draw || loss >= 0; }
  bool has_win() const { return win != 1 << 20; }
  int result() const { return has_win() ? win : draw ? FOUR_DRAW : loss; }
};

// Whether men[i] takes men[j], the other two men in the way or not.
bool takes(const Man* m, int i, int j) {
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

bool occupied(const Man* m, int square) {
  for (int k = 0; k < MEN; ++k)
    if (m[k].square == square) return true;
  return false;
}

// A pawn of `colour` beside `square` on its rank: after a double step to
// `square` by the other colour, it could take en passant.
bool pawn_beside(const Man* m, int colour, int square) {
  for (int k = 0; k < MEN; ++k)
    if (m[k].colour == colour && m[k].type == PAWN_MAN && row_of(m[k].square) == row_of(square) &&
        (col_of(m[k].square) - col_of(square) == 1 || col_of(square) - col_of(m[k].square) == 1))
      return true;
  return false;
}

// The quiet moves of men[i], not a pawn, among the other three.
std::uint64_t quiet_set(const Man* m, int i) {
  int o[3], n = 0;
  for (int k = 0; k < MEN; ++k)
    if (k != i) o[n++] = m[k].square;
  return MoveSets::quiet(m[i].type, m[i].square, o[0], o[1]) &
         MoveSets::quiet(m[i].type, m[i].square, o[2]);
}

}  // namespace

void four_men(const four::FourSet& set, const int* squares, Man* men) {
  for (int k = 0; k < MEN; ++k) men[k] = {set.type[k], set.colour[k], squares[k]};
}

std::string four_text(const Man* men, int side) {
  std::string text[2];
  for (int colour = 0; colour < 2; ++colour)
    for (int k = 0; k < MEN; ++k)
      if (men[k].colour == colour) {
        if (!text[colour].empty()) text[colour] += ' ';
        text[colour] += {any_man_letter(men[k].type), file_letter(col_of(men[k].square)),
                         rank_digit(row_of(men[k].square))};
      }
  return text[0] + " v " + text[1] + (side == WHITE ? ", White to move" : ", Black to move");
}

FourTables::FourTables(const DtwTables& three) : three_(three) {
  for (const four::FourSet& s : four::four_sets()) indexes_.emplace_back(s);
  tables_.resize(indexes_.size());
}

int FourTables::value(const Man* men, int side) const {
  int sq[MEN];
  const four::SetOf s = four::arrange(men, sq);
  return tables_[s.id][indexes_[s.id].canonical(s.exchanged ? 1 - side : side, sq)];
}

bool four_capture_value(const DtwTables& three, const Man* men, int side, int ep, int& code) {
  Best best;
  auto capture = [&](int i, int j, int to) {
    PlacedMan after[3];
    int n = 0;
    for (int k = 0; k < MEN; ++k)
      if (k != j) after[n++] = {men[k].type, men[k].colour, men[k].square};
    PlacedMan& mover = after[i < j ? i : i - 1];
    mover.square = to;
    if (mover.type == PAWN_MAN && row_of(to) == last_row(side)) {
      for (int type : promotion_types) {
        mover.type = type;
        best.add(four::four_after_move(code_of_three(three.value(after, 3, 1 - side))));
      }
    } else {
      best.add(four::four_after_move(code_of_three(three.value(after, 3, 1 - side))));
    }
  };
  for (int i = 0; i < MEN; ++i) {
    if (men[i].colour != side) continue;
    for (int j = 0; j < MEN; ++j)
      if (men[j].colour != side && takes(men, i, j)) capture(i, j, men[j].square);
    if (ep >= 0 && men[i].type == PAWN_MAN) {
      const int dc = col_of(ep) - col_of(men[i].square);
      if ((dc == 1 || dc == -1) && ep - men[i].square == forward(side) + dc) {
        const int taken = ep - forward(side);
        for (int j = 0; j < MEN; ++j)
          if (men[j].square == taken && men[j].type == PAWN_MAN && men[j].colour != side)
            capture(i, j, ep);
      }
    }
  }
  if (!best.any()) return false;
  code = best.result();
  return true;
}

std::vector<int> four_dependencies(int id) {
  const four::FourSet& set = four::four_sets()[id];
  std::vector<int> ids;
  for (int k = 0; k < MEN; ++k) {
    if (set.type[k] != PAWN_MAN) continue;
    for (int type : promotion_types) {
      Man men[MEN];
      for (int j = 0; j < MEN; ++j) men[j] = {set.type[j], set.colour[j], j};
      men[k].type = type;
      const int d = four::set_of(men).id;
      if (std::find(ids.begin(), ids.end(), d) == ids.end()) ids.push_back(d);
    }
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

namespace {

// The state of a place while its set is solved: decided, or the moves that
// stay in the set and are not yet resolved, each counted as many times as
// the symmetries over the position's own (so that a move into a symmetric
// position, met once for each image, resolves as one).
constexpr std::uint16_t DECIDED = 0x8000;
constexpr std::uint8_t IDLE = 1;       // filler
constexpr std::uint8_t OUT_WINS = 2;   // a move out of the set wins
constexpr std::uint8_t OUT_DRAWS = 4;  // a move out of the set draws
// Bits 4..7: the symmetries over the position's own, the weight of each of
// its moves; 1 to 8.
constexpr int WEIGHT_SHIFT = 4;

constexpr int LEVELS = four::FOUR_MAX_PLIES + 1;

constexpr std::uint32_t pack(int side, const int* s) {
  return static_cast<std::uint32_t>(side << 24 | s[0] << 18 | s[1] << 12 | s[2] << 6 | s[3]);
}
inline int unpack(std::uint32_t k, int* s) {
  s[0] = static_cast<int>(k >> 18 & 63);
  s[1] = static_cast<int>(k >> 12 & 63);
  s[2] = static_cast<int>(k >> 6 & 63);
  s[3] = static_cast<int>(k & 63);
  return static_cast<int>(k >> 24);
}

struct Workspace {
  std::vector<std::uint8_t> value, flags, out_loss;
  std::vector<std::uint16_t> state;
  // level[d]: the positions whose value is d plies, in the order decided;
  // pending[d]: positions that win in d by a move out of the set, unless a
  // move in it wins sooner.
  std::vector<std::vector<std::uint32_t>> level, pending;
};

class FourSolver {
 public:
  FourSolver(FourTables& tables, int id)
      : tables_(tables), id_(id), set_(four::four_sets()[id]), index_(tables.index(id)) {
    symmetries_ = index_.symmetries();
  }

  FourSummary run() {
    thread_local Workspace ws;
    ws_ = &ws;
    const std::uint64_t size = 2 * index_.per_side();
    ws.value.assign(size, FOUR_DRAW);
    ws.flags.assign(size, 0);
    ws.out_loss.assign(size, 0);
    ws.state.assign(size, 0);
    ws.level.resize(LEVELS + 1);
    ws.pending.resize(LEVELS + 1);
    for (auto& l : ws.level) l.clear();
    for (auto& l : ws.pending) l.clear();
    FourSummary summary;
    summary.id = id_;
    for (std::uint64_t p = 0; p < size; ++p) first_look(p);
    for (int d = 0; d <= LEVELS && !overflow_; ++d) {
      for (std::uint32_t k : ws.pending[d]) {
        int s[MEN];
        const int side = unpack(k, s);
        const std::uint64_t p = index_.canonical(side, s);
        if (!(ws.state[p] & DECIDED)) decide(p, k, d);
      }
      for (size_t i = 0; i < ws.level[d].size() && !overflow_; ++i) retreat(ws.level[d][i], d);
    }
    if (overflow_) {
      summary.error = "set " + set_.name() + ": a value beyond " +
                      std::to_string(four::FOUR_MAX_PLIES) + " plies, at " + overflow_at_;
      return summary;
    }
    store(summary);
    return summary;
  }

 private:
  void decide(std::uint64_t p, std::uint32_t k, int code) {
    ws_->state[p] = DECIDED;
    if (code == FOUR_DRAW) return;
    if (code > four::FOUR_MAX_PLIES) {
      beyond(k);
      return;
    }
    ws_->value[p] = static_cast<std::uint8_t>(code);
    ws_->level[code].push_back(k);
  }
  void beyond(std::uint32_t k) {
    if (!overflow_) {
      int s[MEN];
      const int side = unpack(k, s);
      Man men[MEN];
      four_men(set_, s, men);
      overflow_at_ = four_text(men, side);
    }
    overflow_ = true;
  }

  // Moves out of the set are valued at once; moves in it are counted.
  void first_look(std::uint64_t p) {
    Workspace& ws = *ws_;
    int s[MEN], side, stab;
    if (!index_.decode(p, s, side, &stab)) {
      ws.flags[p] = IDLE;
      ws.state[p] = DECIDED;
      return;
    }
    const int weight = symmetries_ / stab;
    ws.flags[p] = static_cast<std::uint8_t>(weight << WEIGHT_SHIFT);
    const std::uint32_t k = pack(side, s);
    Man men[MEN];
    four_men(set_, s, men);
    int v;
    if (four_capture_value(tables_.three(), men, side, -1, v)) {
      decide(p, k, v);
      return;
    }
    Best best;
    int inside = 0;
    for (int i = 0; i < MEN; ++i) {
      if (men[i].colour != side) continue;
      const int x = men[i].square;
      if (men[i].type != PAWN_MAN) {
        inside += std::popcount(quiet_set(men, i));
        continue;
      }
      const int y = x + forward(side);
      if (occupied(men, y)) continue;
      if (row_of(y) == last_row(side)) {
        Man after[MEN] = {men[0], men[1], men[2], men[3]};
        after[i].square = y;
        for (int type : promotion_types) {
          after[i].type = type;
          best.add(four::four_after_move(tables_.value(after, 1 - side)));
        }
        continue;
      }
      ++inside;
      const int z = y + forward(side);
      if (row_of(x) != start_row(side) || occupied(men, z)) continue;
      if (pawn_beside(men, 1 - side, z)) {
        // The opponent may take en passant, and must take: every answer is
        // a capture, out of the set.
        Man after[MEN] = {men[0], men[1], men[2], men[3]};
        after[i].square = z;
        int e = FOUR_DRAW;
        four_capture_value(tables_.three(), after, 1 - side, y, e);
        best.add(four::four_after_move(e));
      } else {
        ++inside;
      }
    }
    if (inside == 0) {
      decide(p, k, best.any() ? best.result() : 0);  // no move at all: won
      return;
    }
    ws.state[p] = static_cast<std::uint16_t>(inside * weight);
    if (best.has_win()) {
      ws.flags[p] |= OUT_WINS;
      if (best.win <= four::FOUR_MAX_PLIES) ws.pending[best.win].push_back(k);
      else beyond(k);
    } else if (best.draw) {
      ws.flags[p] |= OUT_DRAWS;
    }
    ws.out_loss[p] = static_cast<std::uint8_t>(std::max(best.loss, 0));
  }

  // Every move into position q, decided at level d, by the side not to move
  // in q: its predecessors win in d + 1 if q is lost, and have one move
  // fewer left to resolve if q is won.
  void retreat(std::uint32_t q, int d) {
    Workspace& ws = *ws_;
    int s[MEN];
    const int q_side = unpack(q, s);
    const int side = 1 - q_side;  // moved into q
    const std::uint64_t qp = index_.canonical(q_side, s);
    const bool lost = four::four_is_loss(ws.value[qp]);
    const int weight = ws.flags[qp] >> WEIGHT_SHIFT;
    Man men[MEN];
    four_men(set_, s, men);
    auto visit = [&](int i, int from) {
      int r[MEN] = {s[0], s[1], s[2], s[3]};
      r[i] = from;
      const std::uint64_t p = index_.canonical(side, r);
      std::uint16_t& state = ws.state[p];
      if (state & DECIDED) return;
      if (lost) {
        decide(p, pack(side, r), d + 1);
        return;
      }
      state = static_cast<std::uint16_t>(state - weight);
      if (state != 0) return;
      const std::uint8_t flags = ws.flags[p];
      if (flags & OUT_WINS) return;  // pending
      if (flags & OUT_DRAWS) {
        state = DECIDED;
        return;
      }
      decide(p, pack(side, r), std::max(d + 1, static_cast<int>(ws.out_loss[p])));
    };
    for (int i = 0; i < MEN; ++i) {
      if (men[i].colour != side) continue;
      const int x = men[i].square;
      if (men[i].type != PAWN_MAN) {
        for (std::uint64_t set = quiet_set(men, i); set != 0; set &= set - 1)
          visit(i, std::countr_zero(set));
        continue;
      }
      if (row_of(x) == start_row(side)) continue;
      const int back = x - forward(side);
      if (occupied(men, back)) continue;
      visit(i, back);
      // A double step, unless it let the opponent take en passant: then it
      // led out of the set.
      const int back2 = back - forward(side);
      if (row_of(back2) == start_row(side) && !occupied(men, back2) &&
          !pawn_beside(men, 1 - side, x))
        visit(i, back2);
    }
  }

  void store(FourSummary& summary) {
    Workspace& ws = *ws_;
    std::vector<std::uint8_t>& table = tables_.table(id_);
    const std::uint64_t size = 2 * index_.per_side();
    table.assign(ws.value.begin(), ws.value.end());
    for (std::uint64_t p = 0; p < size; ++p) {
      if (ws.flags[p] & IDLE) {
        // Filler repeats the value before it: no reader looks at it, and
        // runs compress.
        if (p > 0) table[p] = table[p - 1];
        continue;
      }
      ++summary.positions;
      const int v = ws.value[p];
      if (v == FOUR_DRAW) {
        ++summary.draws;
        continue;
      }
      const bool win = four::four_is_win(v);
      ++(win ? summary.wins : summary.losses);
      int& longest = win ? summary.longest_win : summary.longest_loss;
      if (v > longest) {
        longest = v;
        int s[MEN], side;
        index_.decode(p, s, side);
        Man men[MEN];
        four_men(set_, s, men);
        (win ? summary.longest_win_at : summary.longest_loss_at) = four_text(men, side);
      }
    }
  }

  FourTables& tables_;
  int id_;
  const four::FourSet& set_;
  const four::FourIndex& index_;
  int symmetries_;
  bool overflow_ = false;
  std::string overflow_at_;
  Workspace* ws_ = nullptr;
};

}  // namespace

FourSummary solve_four_set(FourTables& tables, int id) { return FourSolver(tables, id).run(); }

}  // namespace triodex::generator
