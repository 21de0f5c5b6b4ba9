#include "generator/four_dtz.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <mutex>

#include "board/position.h"
#include "board/types.h"
#include "database/four_file.h"
#include "generator/dtz.h"
#include "generator/four_moves.h"
#include "generator/four_solver.h"
#include "generator/rules.h"

namespace triodex::generator {

using four::Man;
using four::MEN;
using namespace four_moves;

namespace {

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

// The captures of the side to move on `men`, valued (none when it has
// none). Captures are compulsory and zero, and each leaves three men.
Outside captures_of(const FourDtzTables& tables, const Man* men, int side) {
  Outside zeroing;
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
          zeroing.add(dtz_of_zeroing(tables.wdl(after, 3, 1 - side, -1)));
        }
      } else {
        zeroing.add(dtz_of_zeroing(tables.wdl(after, 3, 1 - side, -1)));
      }
    }
  }
  return zeroing;
}

}  // namespace

// Kinds of man by colour and type, and of three men in order.
constexpr int KINDS = 2 * four::TYPES;
constexpr int THREE_KEYS = KINDS * KINDS * KINDS;

FourDtzTables::FourDtzTables(const DtwTables& three_dtw, const DtwTables& three_dtz)
    : dtw3_(three_dtw),
      dtz3_(three_dtz),
      three_once_(new std::once_flag[THREE_KEYS]),
      three_results_(THREE_KEYS) {
  for (const four::FourSet& s : four::four_sets()) indexes_.emplace_back(s);
  tables_.resize(indexes_.size());
  results_.resize(indexes_.size());
}

const std::int8_t* FourDtzTables::three_results(int key) const {
  std::call_once(three_once_[key], [&] {
    std::vector<std::int8_t>& results = three_results_[key];
    results.assign(2 << 18, 0);
    PlacedMan men[3];
    int count[2] = {0, 0};
    for (int k = 0, rest = key; k < 3; ++k, rest /= KINDS) {
      const int kind = rest % KINDS;
      men[2 - k] = {kind % four::TYPES, kind / four::TYPES, 0};
    }
    for (const PlacedMan& m : men) ++count[m.colour];
    for (int side = 0; side < 2; ++side) {
      // A side without men to move is never asked (the game ended before).
      if (count[side] > 0 && count[1 - side] == 0) continue;
      for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b)
          for (int c = 0; c < 64; ++c) {
            if (a == b || a == c || b == c) continue;
            men[0].square = a, men[1].square = b, men[2].square = c;
            bool bad_pawn = false;
            for (const PlacedMan& m : men)
              bad_pawn = bad_pawn || (m.type == PAWN_MAN && (row_of(m.square) == 0 || row_of(m.square) == 7));
            if (bad_pawn) continue;
            bool beyond = false;  // no three-man depth passes the rule: its file's proof holds that
            results[side << 18 | a << 12 | b << 6 | c] =
                static_cast<std::int8_t>(wdl_under_rule(dtw3_, dtz3_, men, 3, side, -1, beyond));
          }
    }
  });
  return three_results_[key].data();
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
  if (n == 3 && ep < 0) {
    // The men in the order of their kinds (colour, then type).
    int kind[3], sq[3];
    for (int k = 0; k < 3; ++k) {
      kind[k] = men[k].colour * four::TYPES + men[k].type;
      sq[k] = men[k].square;
    }
    auto order = [&](int i, int j) {
      if (kind[i] > kind[j]) {
        std::swap(kind[i], kind[j]);
        std::swap(sq[i], sq[j]);
      }
    };
    order(0, 1);
    order(1, 2);
    order(0, 1);
    const std::int8_t* results = three_results((kind[0] * KINDS + kind[1]) * KINDS + kind[2]);
    return static_cast<Wdl>(results[side << 18 | sq[0] << 12 | sq[1] << 6 | sq[2]]);
  }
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

// The state of a place while its set is solved, one word, changed with
// atomic operations (the pieces of a level run on several threads at once):
// the quiet moves not yet resolved, each counted as many times as the
// symmetries over the position's own (a move into a symmetric position, met
// once for each image, resolves as one); whether it is decided; what the
// first look found.
constexpr std::uint32_t COUNT = 0x7fff;
constexpr std::uint32_t DECIDED = 0x8000;
constexpr std::uint32_t IDLE = 1u << 16;      // filler
constexpr std::uint32_t OUT_WIN = 2u << 16;   // a zeroing move wins (pending)
constexpr std::uint32_t OUT_DRAWS = 4u << 16; // a zeroing move draws
constexpr std::uint32_t TAKES = 8u << 16;     // the side to move must capture
// Bits 20..23: the weight of each quiet move (as the depth-to-win solver
// counts them); bits 24..31 the longest loss by a zeroing move (1 or 101).
constexpr int WEIGHT_SHIFT = 20;
constexpr int LOSS_SHIFT = 24;
constexpr int LEVELS = FOUR_DTZ_MAX + 1;

// Bit 61 of a level's entry (generator/four_moves.h): the position is lost,
// so that going back from it needs not its value.
constexpr std::uint64_t LOST = std::uint64_t{1} << 61;

// Places a piece of a scan takes, entries a piece of a level.
constexpr std::uint64_t LOOK_PIECE = 1 << 14;
constexpr std::size_t LEVEL_PIECE = 1 << 12;

struct Workspace {
  std::vector<std::uint32_t> info;
  // level[d]: the positions of the group being solved whose value is d
  // plies (won or lost); pending[d]: those that win in d by a zeroing move
  // unless a quiet move wins sooner.
  std::vector<std::vector<std::uint64_t>> level, pending;
};

class FourDtzSolver {
 public:
  FourDtzSolver(FourDtzTables& tables, int id, TaskPool* pool)
      : tables_(tables), id_(id), set_(four::four_sets()[id]), index_(tables.index(id)), pool_(pool) {}

  FourDtzSummary run() {
    // The thread's own workspace, reached by the pieces through ws_ (a
    // thread_local named in a lambda would be the helper's own).
    thread_local Workspace mine;
    ws_ = &mine;
    Workspace& ws = *ws_;
    const std::uint64_t size = 2 * index_.per_side();
    FourDtzSummary summary;
    summary.id = id_;
    if (size > (std::uint64_t{1} << 32)) {
      summary.error = "set " + set_.name() + ": too many places";
      return summary;
    }
    table_ = &tables_.table(id_);
    table_->assign(size, 0);
    ws.info.assign(size, 0);
    ws.level.resize(LEVELS + 1);
    ws.pending.resize(LEVELS + 1);
    const std::size_t pieces = (size + LOOK_PIECE - 1) / LOOK_PIECE;
    // The groups by the pawns' progress, five steps a pawn (some may be
    // empty); without pawns, one.
    const int groups = 5 * set_.pawns() + 1;
    const int symmetries = index_.symmetries();
    for (int g = groups - 1; g >= 0 && !overflow_; --g) {
      for (auto& l : ws.level) l.clear();
      for (auto& l : ws.pending) l.clear();
      top_ = 0;
      // Each group walks the places (their squares by counting on, no
      // division); the first also marks the filler and every place's weight.
      const bool first = g == groups - 1;
      TaskPool::for_each(pool_, pieces, [&](std::size_t k) {
        Out out;
        const std::uint64_t from = k * LOOK_PIECE, to = std::min(size, from + LOOK_PIECE);
        if (first)
          std::fill(ws.info.begin() + static_cast<std::ptrdiff_t>(from),
                    ws.info.begin() + static_cast<std::ptrdiff_t>(to), IDLE | DECIDED);
        index_.walk(from, to, [&](std::uint64_t p, const int* s, int side, int stab) {
          if (first) ws.info[p] = static_cast<std::uint32_t>(symmetries / stab) << WEIGHT_SHIFT;
          if (progress(set_, s) == g) first_look(p, s, side, out);
        });
        flush(out);
      });
      for (int d = 0; d <= top_ && !overflow_; ++d) {
        {
          Out out;
          for (std::uint64_t e : ws.pending[d]) {
            const std::uint64_t p = place_of_entry(e);
            if (!(ws.info[p] & DECIDED)) {
              ws.info[p] |= DECIDED;
              decide(p, e, d, out);
            }
          }
          flush(out);
          std::vector<std::uint64_t>().swap(ws.pending[d]);
        }
        const std::vector<std::uint64_t>& list = ws.level[d];
        TaskPool::for_each(pool_, (list.size() + LEVEL_PIECE - 1) / LEVEL_PIECE, [&](std::size_t k) {
          Out out;
          const std::size_t to = std::min(list.size(), (k + 1) * LEVEL_PIECE);
          retreat_all(list, k * LEVEL_PIECE, to, d, out);
          flush(out);
        });
        // Nothing goes back to a level once it is done.
        std::vector<std::uint64_t>().swap(ws.level[d]);
      }
    }
    if (overflow_) {
      summary.error = "set " + set_.name() + ": a value beyond " + std::to_string(LEVELS - 1) +
                      " plies, at " + overflow_at_;
      std::vector<std::int16_t>().swap(*table_);
      return summary;
    }
    store(summary);
    return summary;
  }

 private:
  // What a piece decided, for the lists: (level, entry), a pending win as
  // (-level - 1, entry).
  using Out = std::vector<std::pair<int, std::uint64_t>>;
  void flush(const Out& out) {
    if (out.empty()) return;
    std::lock_guard<std::mutex> lock(lists_);
    for (const auto& [list, e] : out) {
      const int d = list < 0 ? -list - 1 : list;
      top_ = std::max(top_, d);
      (list < 0 ? ws_->pending[d] : ws_->level[d]).push_back(e);
    }
  }

  // Place p, marked decided by the caller, takes value v.
  void decide(std::uint64_t p, std::uint64_t e, int v, Out& out) {
    if (v == 0) return;
    const int plies = v == FOUR_DTZ_NO_MOVE ? 0 : v < 0 ? -v : v;
    if (plies >= LEVELS) {
      beyond(e);
      return;
    }
    (*table_)[p] = static_cast<std::int16_t>(v);
    out.push_back({plies, v < 0 && v != FOUR_DTZ_NO_MOVE ? e | LOST : e});
  }
  void beyond(std::uint64_t e) {
    int s[MEN];
    const int side = unpack(e, s);
    Man men[MEN];
    four_men(set_, s, men);
    std::lock_guard<std::mutex> lock(lists_);
    // The first place beyond, whatever the order the pieces ran in.
    if (!overflow_ || place_of_entry(e) < overflow_place_) {
      overflow_place_ = place_of_entry(e);
      overflow_at_ = four_text(men, side);
    }
    overflow_ = true;
  }

  // The value for the mover of a pawn's step from `s` (the squares of place
  // p as it has them) that stays in the set: from the table, whose group for
  // the position reached is done.
  int step_value(std::uint64_t p, const int* s, int side, int i, int to) const {
    const std::uint64_t per_side = index_.per_side();
    std::uint64_t q;
    if (index_.plain_lead(s[0])) {
      // A pawn's step keeps its file: a plain lead stays plain.
      q = static_cast<std::uint64_t>(1 - side) * per_side +
          index_.moved(p - static_cast<std::uint64_t>(side) * per_side, s, i, to);
    } else {
      int r[MEN] = {s[0], s[1], s[2], s[3]};
      r[i] = to;
      q = index_.canonical(1 - side, r);
    }
    return dtz_of_zeroing(four_dtz_wdl((*table_)[q]));
  }

  // The zeroing moves of place p (men on `s`, as the walk gives them) valued,
  // its quiet moves counted; its weight is in its word.
  void first_look(std::uint64_t p, const int* s, int side, Out& out) {
    Workspace& ws = *ws_;
    const std::uint32_t weight = ws.info[p] >> WEIGHT_SHIFT & 15;
    const std::uint64_t e = entry_of(p, side, s, weight);
    Man men[MEN];
    four_men(set_, s, men);
    Outside zeroing = captures_of(tables_, men, side);
    if (zeroing.any) {
      ws.info[p] |= DECIDED | TAKES;
      decide(p, e, zeroing.best(), out);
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
          zeroing.add(dtz_of_zeroing(tables_.wdl(after, MEN, 1 - side, -1)));
        }
        continue;
      }
      zeroing.add(step_value(p, s, side, i, y));
      const int z = y + forward(side);
      if (row_of(x) != start_row(side) || occupied(men, z)) continue;
      after[i].square = z;
      // Beside an enemy pawn the double step leaves a capture en passant,
      // which the opponent must make (or another capture): out of the set.
      zeroing.add(pawn_beside(men, 1 - side, z)
                      ? dtz_of_zeroing(tables_.wdl(after, MEN, 1 - side, y))
                      : step_value(p, s, side, i, z));
    }
    if (inside == 0) {
      ws.info[p] |= DECIDED;
      decide(p, e, zeroing.any ? zeroing.best() : FOUR_DTZ_NO_MOVE, out);  // no move: it has won
      return;
    }
    std::uint32_t info = ws.info[p] | static_cast<std::uint32_t>(inside) * weight;
    if (zeroing.win != 0) {
      info |= OUT_WIN;
      out.push_back({-zeroing.win - 1, e});
    } else if (zeroing.draw) {
      info |= OUT_DRAWS;
    }
    info |= static_cast<std::uint32_t>(zeroing.loss) << LOSS_SHIFT;
    ws.info[p] = info;
  }

  // The positions one quiet move before q (a level's entry), by the side
  // not to move in q: their places, their words asked for at once (the
  // words are far apart, and waiting for one at a time would be most of the
  // work).
  struct Backs {
    struct Back {
      std::uint64_t place;
      int r[MEN];
    } at[3 * 28];
    int n = 0;
    int side = 0;
  };
  void gather(std::uint64_t q, Backs& backs) const {
    const BackSteps steps(index_, q);
    const int* s = steps.squares();
    const int side = steps.side();  // moved into q
    Man men[MEN];
    four_men(set_, s, men);
    int n = 0;
    for (int i = 0; i < MEN; ++i) {
      if (men[i].colour != side || men[i].type == PAWN_MAN) continue;
      for (std::uint64_t from = quiet_set(men, i); from != 0; from &= from - 1) {
        Backs::Back& b = backs.at[n++];
        b.place = steps.back(i, std::countr_zero(from), b.r);
        __builtin_prefetch(&ws_->info[b.place], 1);
      }
    }
    backs.n = n;
    backs.side = side;
  }

  // A level's entries [from, to): each one's predecessors gathered while
  // those of the one before are resolved, so that their words have come.
  void retreat_all(const std::vector<std::uint64_t>& list, std::size_t from, std::size_t to, int d,
                   Out& out) {
    if (from >= to) return;
    Backs backs[2];
    gather(list[from], backs[0]);
    for (std::size_t i = from; i < to; ++i) {
      if (i + 1 < to) gather(list[i + 1], backs[(i - from + 1) & 1]);
      retreat(list[i], d, backs[(i - from) & 1], out);
    }
  }

  // Every quiet move into q, decided at level d (its predecessors in
  // `backs`): a predecessor wins in d + 1 if q is lost, and has one quiet
  // move fewer to wait for if q is won. A predecessor of a lost q is never
  // resolved as lost (that q's move is not resolved), so the pieces of a
  // level may run in any order and on any thread: the values are the same.
  void retreat(std::uint64_t q, int d, const Backs& backs, Out& out) {
    Workspace& ws = *ws_;
    const bool lost = (q & LOST) != 0;
    const std::uint32_t weight = weight_of_entry(q);
    const int side = backs.side;
    for (int k = 0; k < backs.n; ++k) {
      const std::uint64_t p = backs.at[k].place;
      const int* r = backs.at[k].r;
      std::atomic_ref<std::uint32_t> word(ws.info[p]);
      std::uint32_t now = word.load(std::memory_order_relaxed);
      if (now & DECIDED) continue;
      if (lost) {
        now = word.fetch_or(DECIDED, std::memory_order_relaxed);
        if (!(now & DECIDED)) decide(p, entry_of(p, side, r, now >> WEIGHT_SHIFT & 15), d + 1, out);
        continue;
      }
      now = word.fetch_sub(weight, std::memory_order_relaxed);
      if ((now & COUNT) != weight) continue;
      if (now & OUT_WIN) continue;  // pending
      word.fetch_or(DECIDED, std::memory_order_relaxed);
      if (now & OUT_DRAWS) continue;
      decide(p, entry_of(p, side, r, now >> WEIGHT_SHIFT & 15),
             -std::max(d + 1, static_cast<int>(now >> LOSS_SHIFT)), out);
    }
  }

  void store(FourDtzSummary& summary) {
    Workspace& ws = *ws_;
    std::vector<std::int16_t>& table = *table_;
    const std::uint64_t size = table.size();
    // The places with a value of their own in the file: not filler, which
    // no reader looks at, nor a position where the side to move must
    // capture, which readers take from the captures.
    summary.own.assign(size, 0);
    for (std::uint64_t p = 0; p < size; ++p) {
      if (ws.info[p] & IDLE) {
        if (p > 0) table[p] = table[p - 1];  // no reader looks at filler
        continue;
      }
      summary.own[p] = !(ws.info[p] & TAKES);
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
    std::vector<std::uint32_t>().swap(ws.info);
  }

  FourDtzTables& tables_;
  int id_;
  const four::FourSet& set_;
  const four::FourIndex& index_;
  TaskPool* pool_;
  std::vector<std::int16_t>* table_ = nullptr;
  Workspace* ws_ = nullptr;
  std::mutex lists_;
  int top_ = 0;  // the highest level with an entry
  bool overflow_ = false;
  std::uint64_t overflow_place_ = 0;
  std::string overflow_at_;
};

// Whether a DTZ and a depth-to-win code tell the same result (a cursed win
// is a win, a blessed loss a loss, no move a win at once).
bool same_result(int dtz, int code) {
  if (dtz == FOUR_DTZ_NO_MOVE || code == 0) return dtz == FOUR_DTZ_NO_MOVE && code == 0;
  if (code == four::FOUR_DRAW) return dtz == 0;
  return four::four_is_win(code) ? dtz > 0 : dtz < 0;
}

}  // namespace

FourDtzSummary solve_four_dtz_set(FourDtzTables& tables, int id, TaskPool* pool) {
  return FourDtzSolver(tables, id, pool).run();
}

std::uint64_t fill_four_dtz_captures(FourDtzTables& tables, int id, int threads) {
  const four::FourSet& set = four::four_sets()[id];
  const four::FourIndex& index = tables.index(id);
  std::vector<std::int16_t>& table = tables.table(id);
  const std::uint64_t size = table.size();
  std::atomic<std::uint64_t> filled{0};
  TaskPool::in_pieces(size, threads, 1 << 16, [&](std::uint64_t from, std::uint64_t to) {
    std::uint64_t mine = 0;
    index.walk(from, to, [&](std::uint64_t p, const int* s, int side, int) {
      Man men[MEN];
      four_men(set, s, men);
      const Outside zeroing = captures_of(tables, men, side);
      if (!zeroing.any) return;
      table[p] = static_cast<std::int16_t>(zeroing.best());
      ++mine;
    });
    filled += mine;
  });
  return filled;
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
