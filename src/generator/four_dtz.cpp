#include "generator/four_dtz.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "board/position.h"
#include "board/types.h"
#include "database/four_file.h"
#include "generator/dtz.h"
#include "generator/four_solver.h"
#include "generator/rules.h"

namespace triodex::generator {

using four::Man;
using four::MEN;

namespace {

constexpr int WHITE = 0;
constexpr int forward(int colour) { return colour == WHITE ? 8 : -8; }
constexpr int start_row(int colour) { return colour == WHITE ? 1 : 6; }
constexpr int last_row(int colour) { return colour == WHITE ? 7 : 0; }
constexpr int row_of(int square) { return square >> 3; }
constexpr int col_of(int square) { return square & 7; }
constexpr int promotion_types[] = {KING, KNIGHT, BISHOP, ROOK, QUEEN};

void to_placed(const Man* men, int n, PlacedMan* out) {
  for (int k = 0; k < n; ++k) out[k] = {men[k].type, men[k].colour, men[k].square};
}

Position position_of(const Man* men, int n, int side) {
  Position p;
  for (int k = 0; k < n; ++k)
    p.squares[men[k].square] = {static_cast<std::int8_t>(men[k].type),
                                static_cast<std::int8_t>(men[k].colour)};
  p.side = side;
  return p;
}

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
// `square` by the other colour, it may take en passant, and then must.
bool pawn_beside(const Man* m, int colour, int square) {
  for (int k = 0; k < MEN; ++k)
    if (m[k].colour == colour && m[k].type == PAWN_MAN && row_of(m[k].square) == row_of(square) &&
        (col_of(m[k].square) - col_of(square) == 1 || col_of(square) - col_of(m[k].square) == 1))
      return true;
  return false;
}

// The quiet moves of men[i], not a pawn, among the other three; the same
// squares are those it may have come from.
std::uint64_t quiet_set(const Man* m, int i) {
  int o[3], n = 0;
  for (int k = 0; k < MEN; ++k)
    if (k != i) o[n++] = m[k].square;
  return MoveSets::quiet(m[i].type, m[i].square, o[0], o[1]) &
         MoveSets::quiet(m[i].type, m[i].square, o[2]);
}

// How far the pawns have come: a pawn's step adds one or two, no other move
// changes it.
int progress(const four::FourSet& set, const int* squares) {
  int sum = 0;
  for (int k = 0; k < MEN; ++k)
    if (set.type[k] == PAWN_MAN)
      sum += set.colour[k] == WHITE ? row_of(squares[k]) - 1 : 6 - row_of(squares[k]);
  return sum;
}

// The best of a position's zeroing moves, as dtz_better ranks them.
struct Outside {
  int win = 0;   // 0 for none, else 1 or 101
  int loss = 0;  // plies of the longest loss
  bool draw = false;
  bool any = false;
  void add(int v) {
    any = true;
    if (v > 0) win = win == 0 ? v : std::min(win, v);
    else if (v == 0) draw = true;
    else loss = std::max(loss, -v);
  }
  int best() const { return win != 0 ? win : draw ? 0 : -loss; }
};

}  // namespace

FourDtzTables::FourDtzTables(const DtwTables& three_dtw, const DtwTables& three_dtz)
    : dtw3_(three_dtw), dtz3_(three_dtz) {
  for (const four::FourSet& s : four::four_sets()) indexes_.emplace_back(s);
  tables_.resize(indexes_.size());
  results_.resize(indexes_.size());
}

void FourDtzTables::keep_results(int id) {
  const std::vector<std::int16_t>& values = tables_[id];
  std::vector<std::int8_t>& results = results_[id];
  results.resize(values.size());
  for (std::size_t p = 0; p < values.size(); ++p)
    results[p] = static_cast<std::int8_t>(four_dtz_wdl(values[p]));
  std::vector<std::int16_t>().swap(tables_[id]);
}

Wdl FourDtzTables::wdl(const Man* men, int n, int side, int ep) const {
  if (n == 3) {
    PlacedMan placed[3];
    to_placed(men, 3, placed);
    bool beyond = false;  // no three-man depth passes the rule: its file's proof holds that
    return wdl_under_rule(dtw3_, dtz3_, placed, 3, side, ep, beyond);
  }
  if (ep >= 0) {
    // With a capture en passant at hand every move is a capture.
    Position q = position_of(men, MEN, side);
    q.ep_square = ep;
    const std::vector<Move> moves = legal_moves(q);
    if (std::any_of(moves.begin(), moves.end(), [](const Move& m) { return m.en_passant; })) {
      int best = INT_MIN;
      PlacedMan placed[MEN];
      to_placed(men, MEN, placed);
      for (const Move& m : moves) {
        PlacedMan after[MEN];
        int next_ep = -1;
        men_after(placed, MEN, m, after, next_ep);
        Man three[3];
        for (int k = 0; k < 3; ++k) three[k] = {after[k].type, after[k].colour, after[k].square};
        best = std::max(best, static_cast<int>(negated(wdl(three, 3, 1 - side, -1))));
      }
      return static_cast<Wdl>(best);
    }
  }
  int sq[MEN];
  const four::SetOf s = four::arrange(men, sq);
  const std::uint64_t p = indexes_[s.id].canonical(s.exchanged ? 1 - side : side, sq);
  const std::vector<std::int8_t>& results = results_[s.id];
  return results.empty() ? four_dtz_wdl(tables_[s.id][p]) : static_cast<Wdl>(results[p]);
}

namespace {

constexpr std::uint16_t DECIDED = 0x8000;
constexpr std::uint8_t IDLE = 1;        // filler
constexpr std::uint8_t OUT_WIN = 2;     // a zeroing move wins (pending)
constexpr std::uint8_t OUT_DRAWS = 4;   // a zeroing move draws
// Bits 4..7: the symmetries over the position's own, the weight of each of
// its quiet moves (as the depth-to-win solver counts them).
constexpr int WEIGHT_SHIFT = 4;
constexpr int LEVELS = FOUR_DTZ_MAX + 1;
constexpr std::uint8_t NO_GROUP = 255;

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
  std::vector<std::uint8_t> flags, out_loss, group;
  std::vector<std::uint16_t> state;
  std::vector<std::uint32_t> level[LEVELS], pending[LEVELS];
};

class FourDtzSolver {
 public:
  FourDtzSolver(FourDtzTables& tables, int id)
      : tables_(tables), id_(id), set_(four::four_sets()[id]), index_(tables.index(id)) {}

  FourDtzSummary run() {
    thread_local Workspace ws;
    ws_ = &ws;
    const std::uint64_t size = 2 * index_.per_side();
    table_ = &tables_.table(id_);
    table_->assign(size, 0);
    ws.flags.assign(size, 0);
    ws.out_loss.assign(size, 0);
    ws.group.assign(size, NO_GROUP);
    ws.state.assign(size, 0);
    const int symmetries = index_.symmetries();
    int groups = 0;
    for (std::uint64_t p = 0; p < size; ++p) {
      int s[MEN], side, stab;
      if (!index_.decode(p, s, side, &stab)) {
        ws.flags[p] = IDLE;
        ws.state[p] = DECIDED;
        continue;
      }
      ws.flags[p] = static_cast<std::uint8_t>(symmetries / stab << WEIGHT_SHIFT);
      const int g = progress(set_, s);
      ws.group[p] = static_cast<std::uint8_t>(g);
      groups = std::max(groups, g + 1);
    }
    FourDtzSummary summary;
    summary.id = id_;
    for (int g = groups - 1; g >= 0 && error_.empty(); --g) {
      for (auto& l : ws.level) l.clear();
      for (auto& l : ws.pending) l.clear();
      for (std::uint64_t p = 0; p < size; ++p)
        if (ws.group[p] == g) first_look(p);
      for (int d = 0; d < LEVELS && error_.empty(); ++d) {
        for (std::uint32_t k : ws.pending[d]) {
          int s[MEN];
          const int side = unpack(k, s);
          if (!(ws.state[index_.canonical(side, s)] & DECIDED)) decide(k, d);
        }
        for (size_t i = 0; i < ws.level[d].size() && error_.empty(); ++i) retreat(ws.level[d][i], d);
      }
    }
    if (!error_.empty()) {
      summary.error = "set " + set_.name() + ": " + error_;
      std::vector<std::int16_t>().swap(*table_);
      return summary;
    }
    store(summary);
    return summary;
  }

 private:
  std::uint64_t place(std::uint32_t k) const {
    int s[MEN];
    const int side = unpack(k, s);
    return index_.canonical(side, s);
  }

  std::string text(std::uint32_t k) const {
    int s[MEN];
    const int side = unpack(k, s);
    Man men[MEN];
    four_men(set_, s, men);
    return four_text(men, side);
  }

  void decide(std::uint32_t k, int v) {
    const std::uint64_t p = place(k);
    ws_->state[p] = DECIDED;
    if (v == 0) return;
    const int plies = v == FOUR_DTZ_NO_MOVE ? 0 : v < 0 ? -v : v;
    if (plies >= LEVELS) {
      if (error_.empty())
        error_ = "a value beyond " + std::to_string(LEVELS - 1) + " plies, at " + text(k);
      return;
    }
    (*table_)[p] = static_cast<std::int16_t>(v);
    ws_->level[plies].push_back(k);
  }

  // The value for the mover of a pawn's step that stays in the set: from
  // the table, whose group for the position reached is done.
  int step_value(const Man* after, int side) const {
    int sq[MEN];
    for (int k = 0; k < MEN; ++k) sq[k] = after[k].square;
    return dtz_of_zeroing(four_dtz_wdl((*table_)[index_.canonical(1 - side, sq)]));
  }

  void first_look(std::uint64_t p) {
    Workspace& ws = *ws_;
    int s[MEN], side;
    index_.decode(p, s, side);
    const std::uint32_t k = pack(side, s);
    Man men[MEN];
    four_men(set_, s, men);
    Outside out;
    // Captures are compulsory and zero.
    for (int i = 0; i < MEN; ++i) {
      if (men[i].colour != side) continue;
      for (int j = 0; j < MEN; ++j) {
        if (men[j].colour == side || !takes(men, i, j)) continue;
        Man after[3];
        int n = 0;
        for (int m = 0; m < MEN; ++m)
          if (m != j) after[n++] = men[m];
        Man& mover = after[i < j ? i : i - 1];
        mover.square = men[j].square;
        if (mover.type == PAWN_MAN && row_of(mover.square) == last_row(side)) {
          for (int type : promotion_types) {
            mover.type = type;
            out.add(dtz_of_zeroing(tables_.wdl(after, 3, 1 - side, -1)));
          }
        } else {
          out.add(dtz_of_zeroing(tables_.wdl(after, 3, 1 - side, -1)));
        }
      }
    }
    if (out.any) {
      decide(k, out.best());
      return;
    }
    int inside = 0;
    for (int i = 0; i < MEN; ++i) {
      if (men[i].colour != side) continue;
      if (men[i].type != PAWN_MAN) {
        inside += std::popcount(quiet_set(men, i));
        continue;
      }
      const int x = men[i].square, y = x + forward(side);
      if (occupied(men, y)) continue;
      Man after[MEN] = {men[0], men[1], men[2], men[3]};
      after[i].square = y;
      if (row_of(y) == last_row(side)) {
        for (int type : promotion_types) {
          after[i].type = type;
          out.add(dtz_of_zeroing(tables_.wdl(after, MEN, 1 - side, -1)));
        }
        continue;
      }
      out.add(step_value(after, side));
      const int z = y + forward(side);
      if (row_of(x) != start_row(side) || occupied(men, z)) continue;
      after[i].square = z;
      // Beside an enemy pawn the double step leaves a capture en passant,
      // which the opponent must make (or another capture): out of the set.
      out.add(pawn_beside(men, 1 - side, z) ? dtz_of_zeroing(tables_.wdl(after, MEN, 1 - side, y))
                                            : step_value(after, side));
    }
    if (inside == 0) {
      decide(k, out.any ? out.best() : FOUR_DTZ_NO_MOVE);  // no move at all: it has won
      return;
    }
    ws.state[p] = static_cast<std::uint16_t>(inside * (ws.flags[p] >> WEIGHT_SHIFT));
    if (out.win != 0) {
      ws.flags[p] |= OUT_WIN;
      ws.pending[out.win].push_back(k);
    } else if (out.draw) {
      ws.flags[p] |= OUT_DRAWS;
    }
    ws.out_loss[p] = static_cast<std::uint8_t>(out.loss);
  }

  // Every quiet move into q, decided at level d, by the side not to move in
  // q: a predecessor wins in d + 1 if q is lost, and has one quiet move
  // fewer to wait for if q is won.
  void retreat(std::uint32_t q, int d) {
    Workspace& ws = *ws_;
    int s[MEN];
    const int q_side = unpack(q, s);
    const int side = 1 - q_side;
    const std::uint64_t qp = index_.canonical(q_side, s);
    const int vq = (*table_)[qp];
    const bool lost = vq < 0 && vq != FOUR_DTZ_NO_MOVE;
    const int weight = ws.flags[qp] >> WEIGHT_SHIFT;
    Man men[MEN];
    four_men(set_, s, men);
    for (int i = 0; i < MEN; ++i) {
      if (men[i].colour != side || men[i].type == PAWN_MAN) continue;
      for (std::uint64_t from = quiet_set(men, i); from != 0; from &= from - 1) {
        int r[MEN] = {s[0], s[1], s[2], s[3]};
        r[i] = std::countr_zero(from);
        const std::uint64_t p = index_.canonical(side, r);
        std::uint16_t& state = ws.state[p];
        if (state & DECIDED) continue;
        if (lost) {
          decide(pack(side, r), d + 1);
          continue;
        }
        state = static_cast<std::uint16_t>(state - weight);
        if (state != 0) continue;
        const std::uint8_t flags = ws.flags[p];
        if (flags & OUT_WIN) continue;  // pending
        if (flags & OUT_DRAWS) {
          state = DECIDED;
          continue;
        }
        decide(pack(side, r), -std::max(d + 1, static_cast<int>(ws.out_loss[p])));
      }
    }
  }

  void store(FourDtzSummary& summary) {
    Workspace& ws = *ws_;
    std::vector<std::int16_t>& table = *table_;
    const std::uint64_t size = table.size();
    for (std::uint64_t p = 0; p < size; ++p) {
      if (ws.flags[p] & IDLE) {
        // Filler repeats the value before it: no reader looks at it, and
        // runs compress.
        if (p > 0) table[p] = table[p - 1];
        continue;
      }
      const int v = table[p];
      const int side = p < index_.per_side() ? 0 : 1;
      ++summary.positions;
      if (v == FOUR_DTZ_NO_MOVE) {
        ++summary.without_moves[side];
        continue;
      }
      ++summary.histogram[side][v + FOUR_DTZ_MAX];
      const bool win = v > 0, loss = v < 0;
      if ((win && v > summary.longest_win) || (loss && -v > summary.longest_loss)) {
        int s[MEN], to_move;
        index_.decode(p, s, to_move);
        Man men[MEN];
        four_men(set_, s, men);
        if (win) {
          summary.longest_win = v;
          summary.longest_win_at = four_text(men, to_move);
        } else {
          summary.longest_loss = -v;
          summary.longest_loss_at = four_text(men, to_move);
        }
      }
    }
  }

  FourDtzTables& tables_;
  int id_;
  const four::FourSet& set_;
  const four::FourIndex& index_;
  std::vector<std::int16_t>* table_ = nullptr;
  Workspace* ws_ = nullptr;
  std::string error_;
};

// Whether a DTZ and a depth-to-win code tell the same result (a cursed win
// is a win, a blessed loss a loss, no move a win at once).
bool same_result(int dtz, int code) {
  if (dtz == FOUR_DTZ_NO_MOVE || code == 0) return dtz == FOUR_DTZ_NO_MOVE && code == 0;
  if (code == four::FOUR_DRAW) return dtz == 0;
  return four::four_is_win(code) ? dtz > 0 : dtz < 0;
}

}  // namespace

FourDtzSummary solve_four_dtz_set(FourDtzTables& tables, int id) {
  return FourDtzSolver(tables, id).run();
}

std::string verify_four_dtz_places(const FourDtzTables& tables, const std::vector<std::uint8_t>& dtw,
                                   int id, std::uint64_t from, std::uint64_t to,
                                   std::uint64_t& checked) {
  const four::FourSet& set = four::four_sets()[id];
  const four::FourIndex& index = tables.index(id);
  const std::vector<std::int16_t>& table = tables.table(id);
  MoveList moves;
  for (std::uint64_t p = from; p < to; ++p) {
    int s[MEN], side;
    if (!index.decode(p, s, side)) continue;
    ++checked;
    Man men[MEN];
    four_men(set, s, men);
    const Position pos = position_of(men, MEN, side);
    // Three men a side at most: the list has room.
    if (!legal_moves(pos, moves)) return "set " + set.name() + ": too many moves";
    int expected = moves.empty() ? FOUR_DTZ_NO_MOVE : INT_MIN;
    PlacedMan placed[MEN];
    to_placed(men, MEN, placed);
    for (const Move& m : moves) {
      PlacedMan after[MEN];
      int ep = -1;
      const int n = men_after(placed, MEN, m, after, ep);
      Man next[MEN];
      for (int k = 0; k < n; ++k) next[k] = {after[k].type, after[k].colour, after[k].square};
      int v;
      if (!m.capture && pos.squares[m.from].type != PAWN_MAN) {
        // A quiet move: the set's own value after it, in the set's order.
        int sq[MEN];
        for (int k = 0; k < MEN; ++k) sq[k] = next[k].square;
        v = four_dtz_of_quiet(table[index.canonical(1 - side, sq)]);
      } else {
        v = dtz_of_zeroing(tables.wdl(next, n, 1 - side, ep));
      }
      expected = expected == INT_MIN ? v : dtz_better(expected, v);
    }
    const int stored = table[p];
    auto fault = [&](const std::string& what) {
      return "set " + set.name() + ", " + four_text(men, side) + ": stored DTZ " +
             std::to_string(stored) + ", " + what;
    };
    if (stored != expected) return fault("its moves give " + std::to_string(expected));
    if (!same_result(stored, dtw[p]))
      return fault("the depth to win " + std::to_string(four::four_signed(dtw[p])) +
                   " (plies; 0 a draw)");
  }
  return "";
}

}  // namespace triodex::generator
