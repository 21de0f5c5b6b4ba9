#include "generator/four_solver.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <mutex>

#include "board/pawn_address.h"
#include "board/types.h"
#include "generator/four_moves.h"
#include "generator/rules.h"

namespace triodex::generator {

using four::FOUR_DRAW;
using four::Man;
using four::MEN;

namespace {

// The move helpers and level entries the DTZ solver uses too.
using four_moves::capture_squares;
using four_moves::col_of;
using four_moves::entry_of;
using four_moves::forward;
using four_moves::last_row;
using four_moves::occupied;
using four_moves::pawn_beside;
using four_moves::place_of_entry;
using four_moves::promotion_types;
using four_moves::quiet_set;
using four_moves::row_of;
using four_moves::start_row;
using four_moves::takes;
using four_moves::unpack;
using four_moves::weight_of_entry;
using four_moves::WHITE;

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

// capture(i, j, to) for every capture of the side to move: men[i] takes
// men[j] on `to` (en passant on `ep`, the square a pawn passed over on the
// last move, or -1).
template <class Capture>
void for_each_capture(const Man* men, int side, int ep, Capture&& capture) {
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
  for_each_capture(men, side, ep, capture);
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

// The state of a place while its set is solved, 16 bits, the one word the
// moves back change: the moves that stay in the set and are not yet
// resolved, each counted as many times as the symmetries over the
// position's own (so that a move into a symmetric position, met once for
// each image, resolves as one); that weight itself; whether it is decided;
// what the first look found of the moves out. Changed with atomic
// operations, as the pieces of a level run on several threads at once. Two
// bytes a place keep more of the table's words in the cache than four.
// At most 3 men of 27 moves each, weight 8: 648 fits the count.
constexpr std::uint16_t COUNT = 0x3ff;
constexpr int WEIGHT_SHIFT = 10;  // bits 10..11: log2 of the weight, 1 to 8
constexpr std::uint16_t DECIDED = 0x1000;
constexpr std::uint16_t OUT_WINS = 0x2000;   // a move out of the set wins
constexpr std::uint16_t OUT_DRAWS = 0x4000;  // a move out of the set draws
// A place's kind, a byte read only in order: its weight (0 for filler) and
// whether the side to move must capture.
constexpr std::uint8_t CAPTURE = 0x10;

constexpr int LEVELS = four::FOUR_MAX_PLIES + 1;

// Places a piece of the first look takes, entries a piece of a level.
constexpr std::uint64_t LOOK_PIECE = 1 << 14;
constexpr std::size_t LEVEL_PIECE = 1 << 12;

struct Workspace {
  // The value of a decided place; while it is open, the longest loss by a
  // move out of the set (0 for none).
  std::vector<std::uint8_t> value;
  std::vector<std::uint16_t> info;
  std::vector<std::uint8_t> kind;
  // A bit a place, set once it is decided: most moves back reach a decided
  // position, and this small map tells so without the far word.
  std::vector<std::uint64_t> done;
  // level[d]: the positions whose value is d plies; pending[d]: positions
  // that win in d by a move out of the set, unless a move in it wins sooner.
  std::vector<std::vector<std::uint64_t>> level, pending;
};

// Where a capture leads in the three-man tables, worked out once a set: the
// table, its layout and which of the four men stands as its man k, as
// DtwTables::value() finds them for any squares.
struct ThreeLook {
  const std::int8_t* table = nullptr;
  const SetLayout* layout = nullptr;
  bool exchanged = false;  // the colours exchanged (ranks mirrored)
  bool over = false;       // the side taken has no man left: it has won
  int from[3] = {};
};

// The set a promotion leads into and where each of its men comes from.
struct Promotion {
  int id = -1;
  bool exchanged = false;
  int from[MEN] = {};  // the man of this set standing as the target's man k
};

class FourSolver {
 public:
  FourSolver(FourTables& tables, int id, TaskPool* pool)
      : tables_(tables), id_(id), set_(four::four_sets()[id]), index_(tables.index(id)), pool_(pool) {
    symmetries_ = index_.symmetries();
    for (int i = 0; i < MEN; ++i) {
      if (set_.type[i] != PAWN_MAN) continue;
      for (int t = 0; t < 5; ++t) {
        Man men[MEN];
        for (int j = 0; j < MEN; ++j) men[j] = {set_.type[j], set_.colour[j], j};
        men[i].type = promotion_types[t];
        int sq[MEN];
        const four::SetOf where = four::arrange(men, sq);
        Promotion& p = promotions_[i][t];
        p.id = where.id;
        p.exchanged = where.exchanged;
        for (int k = 0; k < MEN; ++k) p.from[k] = sq[k] & 7;
      }
    }
    for (int i = 0; i < MEN; ++i)
      for (int j = 0; j < MEN; ++j)
        if (set_.colour[i] != set_.colour[j])
          for (int t = 0; t < 6; ++t)
            if (t == 0 || set_.type[i] == PAWN_MAN) three_[i][j][t] = three_look(i, j, t);
  }

  FourSummary run(std::vector<std::uint8_t>* image, std::vector<std::uint8_t>* weights) {
    // The running thread's, lent to the threads that help with its pieces.
    thread_local Workspace own;
    ws_ = &own;
    Workspace& ws = own;
    const std::uint64_t size = 2 * index_.per_side();
    FourSummary summary;
    summary.id = id_;
    if (size > (std::uint64_t{1} << 32)) {
      summary.error = "set " + set_.name() + ": too many places";
      return summary;
    }
    ws.value.assign(size, FOUR_DRAW);
    // The first look writes every word.
    ws.info.resize(size);
    ws.kind.resize(size);
    ws.done.resize((size + 63) / 64);
    ws.level.resize(LEVELS + 1);
    ws.pending.resize(LEVELS + 1);
    for (auto& l : ws.level) l.clear();
    for (auto& l : ws.pending) l.clear();
    TaskPool::for_each(pool_, (size + LOOK_PIECE - 1) / LOOK_PIECE, [&](std::size_t k) {
      Out out;
      const std::uint64_t to = std::min(size, (k + 1) * LOOK_PIECE);
      const std::uint64_t from = k * LOOK_PIECE;
      // Filler is decided from the start; the walk visits the rest.
      std::fill(ws.info.begin() + static_cast<std::ptrdiff_t>(from), ws.info.begin() + static_cast<std::ptrdiff_t>(to),
                DECIDED);
      std::fill(ws.kind.begin() + static_cast<std::ptrdiff_t>(from), ws.kind.begin() + static_cast<std::ptrdiff_t>(to),
                0);
      std::fill(ws.done.begin() + static_cast<std::ptrdiff_t>(from / 64),
                ws.done.begin() + static_cast<std::ptrdiff_t>((to + 63) / 64), ~std::uint64_t{0});
      index_.walk(from, to, [&](std::uint64_t p, const int* s, int side, int stab) {
        first_look(p, s, side, stab, out);
      });
      flush(out);
    });
    for (int d = 0; d <= LEVELS && !overflow_; ++d) {
      {
        Out out;
        for (std::uint64_t e : ws.pending[d]) {
          const std::uint64_t p = place_of_entry(e);
          if (!(ws.info[p] & DECIDED)) {
            ws.info[p] |= DECIDED;
            mark(p);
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
        for (std::size_t i = k * LEVEL_PIECE; i < to; ++i) retreat(list[i], d, out);
        flush(out);
      });
      // Nothing goes back to a level once it is done.
      std::vector<std::uint64_t>().swap(ws.level[d]);
    }
    if (overflow_) {
      summary.error = "set " + set_.name() + ": a value beyond " +
                      std::to_string(four::FOUR_MAX_PLIES) + " plies, at " + overflow_at_;
      return summary;
    }
    store(summary, image, weights);
    return summary;
  }

 private:
  // What a piece decided, for the lists: (level, entry).
  using Out = std::vector<std::pair<int, std::uint64_t>>;
  void flush(const Out& out) {
    if (out.empty()) return;
    std::lock_guard<std::mutex> lock(lists_);
    for (const auto& [list, e] : out) {
      if (list < 0) ws_->pending[-list - 1].push_back(e);
      else ws_->level[list].push_back(e);
    }
  }

  // Place p, marked decided by the caller, takes `code`.
  void decide(std::uint64_t p, std::uint64_t e, int code, Out& out) {
    if (code == FOUR_DRAW) {
      ws_->value[p] = FOUR_DRAW;
      return;
    }
    if (code > four::FOUR_MAX_PLIES) {
      beyond(e);
      return;
    }
    ws_->value[p] = static_cast<std::uint8_t>(code);
    out.push_back({code, e});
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

  // The look-up of men[i] taking men[j], promoted to promotion_types[t - 1]
  // for t > 0: the colours exchanged and the men ordered as
  // DtwTables::value() does it (White first, then the higher type first).
  ThreeLook three_look(int i, int j, int t) const {
    PlacedMan m[3];
    int n = 0, count[2] = {0, 0};
    for (int k = 0; k < MEN; ++k) {
      if (k == j) continue;
      m[n++] = {k == i && t > 0 ? promotion_types[t - 1] : set_.type[k], set_.colour[k], k};
      ++count[set_.colour[k]];
    }
    ThreeLook look;
    if (count[set_.colour[j]] == 0) {
      look.over = true;
      return look;
    }
    if (count[WHITE] > count[1 - WHITE]) {
      look.exchanged = true;
      for (PlacedMan& x : m) x.colour = 1 - x.colour;
    }
    for (int a = 1; a < 3; ++a)
      for (int b = a; b > 0; --b) {
        const PlacedMan& x = m[b - 1];
        const PlacedMan& y = m[b];
        if (x.colour > y.colour || (x.colour == y.colour && x.type < y.type)) std::swap(m[b - 1], m[b]);
      }
    const int k = DtwTables::id(Material::Key{m[0].type, m[1].type, m[2].type});
    look.table = tables_.three().table(k).data();
    look.layout = &tables_.three().layout(k);
    for (int a = 0; a < 3; ++a) look.from[a] = m[a].square;  // the man's number, not a square
    return look;
  }

  // The code for the side to move after men[i] of `side` takes men[j] on
  // `to`, promoted to promotion_types[t - 1] for t > 0.
  int after_capture(const Man* men, int side, int i, int j, int t, int to) const {
    const ThreeLook& look = three_[i][j][t];
    if (look.over) return code_of_three(DTW_NO_MOVE);
    int sq[3];
    for (int a = 0; a < 3; ++a) {
      const int square = look.from[a] == i ? to : men[look.from[a]].square;
      sq[a] = look.exchanged ? square ^ 56 : square;
    }
    const int next = look.exchanged ? side : 1 - side;  // to move in the three-man table
    return code_of_three(look.table[look.layout->place(next == WHITE, sq[0], sq[1], sq[2])]);
  }

  // four_capture_value() by the look-ups above: the best value over the
  // captures of the side to move, false when there is none.
  bool capture_value(const Man* men, int side, int ep, int& code) const {
    Best best;
    auto capture = [&](int i, int j, int to) {
      if (men[i].type == PAWN_MAN && row_of(to) == last_row(side)) {
        for (int t = 1; t <= 5; ++t) best.add(four::four_after_move(after_capture(men, side, i, j, t, to)));
      } else {
        best.add(four::four_after_move(after_capture(men, side, i, j, 0, to)));
      }
    };
    for_each_capture(men, side, ep, capture);
    if (!best.any()) return false;
    code = best.result();
    return true;
  }

  // The value of a promotion of men[i] to promotion_types[t], the pawn on `to`.
  int promoted(const Man* men, int i, int t, int to, int side) const {
    const Promotion& pr = promotions_[i][t];
    int sq[MEN];
    for (int k = 0; k < MEN; ++k) {
      const int from = pr.from[k];
      const int square = from == i ? to : men[from].square;
      sq[k] = pr.exchanged ? square ^ 56 : square;
    }
    const int next = pr.exchanged ? side : 1 - side;  // the side to move after it, in the target
    return tables_.table(pr.id)[tables_.index(pr.id).canonical(next, sq)];
  }

  // Moves out of the set are valued at once; moves in it are counted.
  void first_look(std::uint64_t p, const int* s, int side, int stab, Out& out) {
    Workspace& ws = *ws_;
    const std::uint32_t weight = static_cast<std::uint32_t>(symmetries_ / stab);
    std::uint16_t info = static_cast<std::uint16_t>(std::countr_zero(weight) << WEIGHT_SHIFT);
    const std::uint64_t e = entry_of(p, side, s, weight);
    Man men[MEN];
    four_men(set_, s, men);
    int v;
    if (capture_value(men, side, -1, v)) {
      ws.info[p] = info | DECIDED;
      ws.kind[p] = static_cast<std::uint8_t>(weight | CAPTURE);
      decide(p, e, v, out);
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
        for (int t = 0; t < 5; ++t) best.add(four::four_after_move(promoted(men, i, t, y, side)));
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
        int c = FOUR_DRAW;
        capture_value(after, 1 - side, y, c);
        best.add(four::four_after_move(c));
      } else {
        ++inside;
      }
    }
    ws.kind[p] = static_cast<std::uint8_t>(weight);
    if (inside == 0) {
      ws.info[p] = info | DECIDED;
      decide(p, e, best.any() ? best.result() : 0, out);  // no move at all: won
      return;
    }
    info |= static_cast<std::uint16_t>(static_cast<std::uint32_t>(inside) * weight);
    if (best.has_win()) {
      info |= OUT_WINS;
      if (best.win <= four::FOUR_MAX_PLIES) out.push_back({-best.win - 1, e});
      else beyond(e);
    } else if (best.draw) {
      info |= OUT_DRAWS;
    }
    ws.value[p] = static_cast<std::uint8_t>(std::max(best.loss, 0));
    ws.info[p] = info;
    ws.done[p >> 6] &= ~(std::uint64_t{1} << (p & 63));  // still open
  }

  // Every move into position q, decided at level d, by the side not to move
  // in q: its predecessors win in d + 1 if q is lost, and have one move
  // fewer left to resolve if q is won. A level holds only wins or only
  // losses (the parity of d), so its pieces may run in any order and on
  // any thread: a win is decided by whichever piece marks it first, a loss
  // by the piece that resolves its last move, and the values are the same.
  void retreat(std::uint64_t q, int d, Out& out) {
    Workspace& ws = *ws_;
    int s[MEN];
    const int q_side = unpack(q, s);
    const int side = 1 - q_side;  // moved into q
    const bool lost = d % 2 == 1;
    const std::uint32_t weight = weight_of_entry(q);
    const std::uint64_t per_side = index_.per_side();
    const std::uint64_t q_place = place_of_entry(q) - static_cast<std::uint64_t>(q_side) * per_side;
    const std::uint64_t side_place = static_cast<std::uint64_t>(side) * per_side;
    // A predecessor's entry but its place and weight: q's squares, the side
    // that moved into q to move.
    const std::uint64_t squares = q & (std::uint64_t{0xffffff} << 32);
    const std::uint64_t side_bit = static_cast<std::uint64_t>(side) << 56;
    const bool plain = index_.plain_lead(s[0]);
    // A lead on the diagonal: a man but the lead moved back gives two
    // candidate images, this one and its reflection in the diagonal, each
    // found from its own place by one group's code.
    const bool diagonal = index_.diagonal_lead(s[0]);
    int t[MEN];
    std::uint64_t t_place = 0, t_squares = 0;
    if (diagonal) {
      for (int k = 0; k < MEN; ++k) t[k] = four::symmetry(4, s[k]);
      t_place = index_.image_place(t);
      t_squares = entry_of(0, 0, t, 0);
    }
    Man men[MEN];
    four_men(set_, s, men);
    // The predecessors first, their words fetched at once, then resolved:
    // the words are far apart, and waiting for one at a time would be most
    // of the work. Each as its entry without the weight (its word has it).
    std::uint64_t backs[3 * 28];
    int n = 0;
    auto add = [&](std::uint64_t e) {
      backs[n++] = e;
      __builtin_prefetch(&ws.done[place_of_entry(e) >> 6]);
    };
    // Man i back to `from` by the long way: every image tried.
    auto any_image = [&](int i, int from) {
      int r[MEN] = {s[0], s[1], s[2], s[3]};
      r[i] = from;
      const std::uint64_t p = index_.canonical_image(side, r);
      add(entry_of(p, side, r, 0));
    };
    // A pawn's step back: a man but the lead, from a plain lead, keeps the image.
    auto pawn_back = [&](int i, int from) {
      if (i != 0 && plain) {
        const int shift = 32 + 6 * i;
        add((side_place + index_.moved(q_place, s, i, from)) | (squares & ~(std::uint64_t{63} << shift)) |
            side_bit | static_cast<std::uint64_t>(from) << shift);
      } else {
        any_image(i, from);
      }
    };
    for (int i = 0; i < MEN; ++i) {
      if (men[i].colour != side) continue;
      const int x = men[i].square;
      const int shift = 32 + 6 * i;
      const std::uint64_t others = (squares & ~(std::uint64_t{63} << shift)) | side_bit;
      const std::uint64_t captures = capture_squares(men, side, i);
      if (men[i].type != PAWN_MAN) {
        std::uint64_t set = quiet_set(men, i) & ~captures;
        if (i != 0 && plain) {
          const four::FourIndex::Step step = index_.step(q_place, s, i);
          for (; set != 0; set &= set - 1) {
            const int from = std::countr_zero(set);
            add((side_place + step.at(from)) | others | static_cast<std::uint64_t>(from) << shift);
          }
        } else if (i != 0 && diagonal) {
          const four::FourIndex::Step own = index_.step(q_place, s, i);
          const four::FourIndex::Step other = index_.step(t_place, t, i);
          const std::uint64_t t_others = (t_squares & ~(std::uint64_t{63} << shift)) | side_bit;
          for (; set != 0; set &= set - 1) {
            const int from = std::countr_zero(set);
            const int t_from = four::symmetry(4, from);
            const std::uint64_t a = own.at(from), b = other.at(t_from);
            add(a <= b ? (side_place + a) | others | static_cast<std::uint64_t>(from) << shift
                       : (side_place + b) | t_others | static_cast<std::uint64_t>(t_from) << shift);
          }
        } else {
          for (; set != 0; set &= set - 1) {
            const int from = std::countr_zero(set);
            if (plain && index_.plain_lead(from))
              add((side_place + index_.moved(q_place, s, 0, from)) | others |
                  static_cast<std::uint64_t>(from) << shift);
            else
              any_image(i, from);
          }
        }
        continue;
      }
      if (row_of(x) == start_row(side)) continue;
      const int back = x - forward(side);
      if (occupied(men, back)) continue;
      if (!(captures >> back & 1)) pawn_back(i, back);
      // A double step, unless it let the opponent take en passant: then it
      // led out of the set.
      const int back2 = back - forward(side);
      if (row_of(back2) == start_row(side) && !occupied(men, back2) &&
          !pawn_beside(men, 1 - side, x) && !(captures >> back2 & 1))
        pawn_back(i, back2);
    }
    // Those not known to be decided, their words fetched.
    int m = 0;
    for (int k = 0; k < n; ++k) {
      const std::uint64_t p = place_of_entry(backs[k]);
      if (marked(p)) continue;
      backs[m++] = backs[k];
      __builtin_prefetch(&ws.info[p], 1);
    }
    for (int k = 0; k < m; ++k) {
      const std::uint64_t p = place_of_entry(backs[k]);
      std::atomic_ref<std::uint16_t> word(ws.info[p]);
      std::uint16_t now = word.load(std::memory_order_relaxed);
      if (now & DECIDED) continue;
      if (lost) {
        now = word.fetch_or(DECIDED, std::memory_order_relaxed);
        if (!(now & DECIDED)) {
          mark(p);
          decide(p, with_weight(backs[k], now), d + 1, out);
        }
        continue;
      }
      now = word.fetch_sub(static_cast<std::uint16_t>(weight), std::memory_order_relaxed);
      if ((now & COUNT) != weight) continue;
      if (now & OUT_WINS) continue;  // pending
      word.fetch_or(DECIDED, std::memory_order_relaxed);
      mark(p);
      if (now & OUT_DRAWS) {
        ws.value[p] = FOUR_DRAW;
        continue;
      }
      decide(p, with_weight(backs[k], now), std::max(d + 1, static_cast<int>(ws.value[p])), out);
    }
  }
  void mark(std::uint64_t p) {
    std::atomic_ref<std::uint64_t>(ws_->done[p >> 6]).fetch_or(std::uint64_t{1} << (p & 63), std::memory_order_relaxed);
  }
  bool marked(std::uint64_t p) const {
    return (std::atomic_ref<std::uint64_t>(ws_->done[p >> 6]).load(std::memory_order_relaxed) >> (p & 63) & 1) != 0;
  }
  static std::uint64_t with_weight(std::uint64_t e, std::uint16_t word) {
    return e | (std::uint64_t{1} << (word >> WEIGHT_SHIFT & 3)) << 57;
  }

  void store(FourSummary& summary, std::vector<std::uint8_t>* image, std::vector<std::uint8_t>* weights) {
    Workspace& ws = *ws_;
    std::vector<std::uint8_t>& table = tables_.table(id_);
    const std::uint64_t size = 2 * index_.per_side();
    table.resize(size);
    if (image) image->resize(size);
    if (weights) weights->resize(size);
    std::uint8_t kept = FOUR_DRAW;  // the last value the file holds
    for (std::uint64_t p = 0; p < size; ++p) {
      const std::uint8_t kind = ws.kind[p];
      // A place never decided is a draw (its byte held a loss by a move out).
      table[p] = (ws.info[p] & DECIDED) ? ws.value[p] : static_cast<std::uint8_t>(FOUR_DRAW);
      if (weights) (*weights)[p] = static_cast<std::uint8_t>(kind & 15);
      if (kind == 0) {
        // Filler repeats the value before it: no reader looks at it, and
        // runs compress.
        if (p > 0) table[p] = table[p - 1];
        if (image) (*image)[p] = kept;
        continue;
      }
      // Where the side to move must capture, the file holds no value of its
      // own (the captures give it): the one before, for the same reason.
      if (image) (*image)[p] = (kind & CAPTURE) ? kept : (kept = table[p]);
      ++summary.positions;
      const int v = table[p];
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
  TaskPool* pool_;
  int symmetries_;
  Promotion promotions_[MEN][5];
  ThreeLook three_[MEN][MEN][6];
  std::mutex lists_;
  bool overflow_ = false;
  std::uint64_t overflow_place_ = 0;
  std::string overflow_at_;
  Workspace* ws_ = nullptr;
};

}  // namespace

FourSummary solve_four_set(FourTables& tables, int id, TaskPool* pool, std::vector<std::uint8_t>* image,
                           std::vector<std::uint8_t>* weights) {
  return FourSolver(tables, id, pool).run(image, weights);
}

}  // namespace triodex::generator
