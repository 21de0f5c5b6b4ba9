#include "generator/dtz.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>

#include "board/position.h"
#include "database/pawn_file.h"
#include "generator/generator.h"
#include "generator/pawn_generator.h"
#include "generator/rules.h"

namespace triodex::generator {

namespace {

bool has_pawn(const PlacedMan* men, int n) {
  for (int k = 0; k < n; ++k)
    if (men[k].type == PAWN_MAN) return true;
  return false;
}

Position position_of(const PlacedMan* men, int n, int side) {
  Position p;
  for (int k = 0; k < n; ++k)
    p.squares[men[k].square] = {static_cast<std::int8_t>(men[k].type),
                                static_cast<std::int8_t>(men[k].colour)};
  p.side = side;
  return p;
}

// How far the pawns of a position have come: each step of a pawn adds one, so
// a pawn move leads to a larger sum and no other move changes it.
int progress(const Material::Key& set, const SetLayout::Squares& s) {
  int sum = 0;
  if (set.w == PAWN_MAN) sum += (s.w >> 3) - 1;
  if (set.b1 == PAWN_MAN) sum += 6 - (s.b1 >> 3);
  if (set.b2 == PAWN_MAN) sum += 6 - (s.b2 >> 3);
  return sum;
}
constexpr int GROUPS = 16;  // three pawns of five steps each, and none

}  // namespace

Wdl wdl_under_rule(const DtwTables& dtw, const DtwTables& dtz, const PlacedMan* men, int n,
                   int side, int ep_square, bool& beyond) {
  if (ep_square >= 0) {
    // Captures are compulsory: with a capture en passant at hand, every move
    // is a capture, and the result is the best of theirs.
    Position q = position_of(men, n, side);
    q.ep_square = ep_square;
    const std::vector<Move> moves = legal_moves(q);
    if (std::any_of(moves.begin(), moves.end(), [](const Move& m) { return m.en_passant; })) {
      int best = INT_MIN;
      for (const Move& m : moves) {
        PlacedMan after[3];
        int ep = -1;
        const int left = men_after(men, n, m, after, ep);
        best = std::max(best, static_cast<int>(negated(
                                  wdl_under_rule(dtw, dtz, after, left, 1 - side, ep, beyond))));
      }
      return static_cast<Wdl>(best);
    }
  }
  if (has_pawn(men, n)) return wdl_of_dtz(dtz.value(men, n, side));
  const int v = dtw.value(men, n, side);
  if (dtw_plies(v) > DTZ_RULE) beyond = true;
  return wdl_of_short_dtw(v);
}

namespace {

constexpr std::uint8_t DECIDED = 0x80;  // beside a count of at most 54 quiet moves
constexpr int LEVELS = 128;              // |value| <= 127; -128 is the code of no move

// The best of a position's zeroing moves: the shortest win, a draw, the
// longest loss, as dtz_better ranks them.
struct Outside {
  int win = 0;   // 0 for none, else 1 or 101
  int loss = 0;  // plies of the longest loss
  bool draw = false;
};

class DtzSolver {
 public:
  DtzSolver(const DtwTables& dtw, DtwTables& dtz, const Material::Key& set)
      : dtw_(dtw), dtz_(dtz), set_(set), id_(DtwTables::id(set)), layout_(dtz.layout(id_)) {
    n_ = set.men();
    type_[0] = set.w;
    type_[1] = set.b1;
    type_[2] = set.b2;
    same_black_ = n_ == 3 && set.b1 == set.b2;
  }

  DtzSummary run() {
    DtzSummary summary;
    summary.set = set_;
    const int size = layout_.size();
    dtz_.table(id_).assign(size, 0);
    state_.assign(size, 0);
    outside_.assign(size, Outside{});
    std::vector<std::uint32_t> groups[GROUPS];
    for (int p = 0; p < size; ++p) {
      const SetLayout::Squares s = layout_.squares(p);
      if (s.w == s.b1 || (n_ == 3 && (s.w == s.b2 || s.b1 == s.b2 || (same_black_ && s.b1 > s.b2))))
        continue;
      groups[progress(set_, s)].push_back(SetLayout::pack(s.wtm, s.w, s.b1, n_ == 3 ? s.b2 : 0));
    }
    for (int g = GROUPS - 1; g >= 0 && summary.error.empty(); --g) {
      for (auto& l : resolved_) l.clear();
      for (auto& l : pending_) l.clear();
      for (std::uint32_t k : groups[g]) first_look(k);
      for (int d = 0; d < LEVELS && error_.empty(); ++d) {
        for (std::uint32_t k : pending_[d])
          if (!(state_[layout_.place(k)] & DECIDED)) decide(k, d);
        for (size_t i = 0; i < resolved_[d].size(); ++i) retreat(resolved_[d][i], d);
      }
      if (beyond_rule_ && error_.empty())
        error_ = "a pawnless position of DTW over " + std::to_string(DTZ_RULE) + " plies";
      if (!error_.empty()) {
        summary.error = "set " + material_plus_name(set_.material()) + ": " + error_;
        dtz_.table(id_).clear();
        return summary;
      }
      // The group's values into the table, both orders of two Black men of
      // one type: the groups below look them up there.
      std::vector<std::int8_t>& table = dtz_.table(id_);
      for (std::uint32_t k : groups[g]) {
        const SetLayout::Squares s = SetLayout::unpack(k);
        if (same_black_) table[layout_.place(s.wtm, s.w, s.b2, s.b1)] = table[layout_.place(k)];
        count(summary, s, table[layout_.place(k)]);
      }
    }
    return summary;
  }

 private:
  PlacedMan man(int k, int square) const { return {type_[k], k == 0 ? WHITE : BLACK, square}; }

  void decide(std::uint32_t k, int v) {
    const int p = layout_.place(k);
    state_[p] |= DECIDED;
    if (v == 0) return;
    const int plies = v == DTZ_NO_MOVE ? 0 : std::abs(v);
    if (plies >= LEVELS) {
      if (error_.empty())
        error_ = "a value beyond " + std::to_string(LEVELS - 1) + " plies, at " +
                 placed_text(set_, SetLayout::unpack(k));
      return;
    }
    dtz_.table(id_)[p] = static_cast<std::int8_t>(v);
    resolved_[plies].push_back(k);
  }

  void first_look(std::uint32_t k) {
    const SetLayout::Squares s = SetLayout::unpack(k);
    const PlacedMan men[3] = {man(0, s.w), man(1, s.b1), man(2, s.b2)};
    const int side = s.wtm ? WHITE : BLACK;
    // One board for the whole set: only the men's squares set and cleared.
    for (int k = 0; k < n_; ++k)
      board_.squares[men[k].square] = {static_cast<std::int8_t>(men[k].type),
                                       static_cast<std::int8_t>(men[k].colour)};
    board_.side = side;
    const bool room = legal_moves(board_, moves_);
    for (int k = 0; k < n_; ++k) board_.squares[men[k].square] = Piece{};
    if (!room) std::abort();  // three men at most: there is room
    const MoveList& moves = moves_;
    if (moves.empty()) {
      decide(k, DTZ_NO_MOVE);  // it has won, at once
      return;
    }
    Outside out;
    int inside = 0;
    for (const Move& m : moves) {
      const int mover = m.from == s.w ? 0 : m.from == s.b1 ? 1 : 2;
      if (!m.capture && m.promotion < 0 && type_[mover] != PAWN_MAN) {
        ++inside;  // a quiet move of a man other than a pawn: it stays in the group
        continue;
      }
      PlacedMan after[3];
      int ep = -1;
      const int left = men_after(men, n_, m, after, ep);
      const int v = dtz_of_zeroing(wdl_under_rule(dtw_, dtz_, after, left, 1 - side, ep, beyond_rule_));
      if (v > 0) out.win = out.win == 0 ? v : std::min(out.win, v);
      else if (v == 0) out.draw = true;
      else out.loss = std::max(out.loss, -v);
    }
    const int p = layout_.place(k);
    if (inside == 0) {
      decide(k, out.win != 0 ? out.win : out.draw ? 0 : -out.loss);
      return;
    }
    state_[p] = static_cast<std::uint8_t>(inside);
    outside_[p] = out;
    if (out.win != 0) pending_[out.win].push_back(k);
  }

  std::uint64_t quiet_set(const PlacedMan* men, int i) const {
    if (n_ == 2) return MoveSets::quiet(men[i].type, men[i].square, men[1 - i].square);
    const int a = i == 0 ? 1 : 0, b = i == 2 ? 1 : 2;
    return MoveSets::quiet(men[i].type, men[i].square, men[a].square, men[b].square);
  }

  // Every quiet move into q, decided at level d, by the side not to move in
  // q: a predecessor wins in d + 1 if q is lost, and has one quiet move fewer
  // to wait for if q is won.
  void retreat(std::uint32_t q, int d) {
    const SetLayout::Squares s = SetLayout::unpack(q);
    const int side = s.wtm ? BLACK : WHITE;  // moved into q
    const int vq = dtz_.table(id_)[layout_.place(q)];
    const bool lost = vq < 0 && vq != DTZ_NO_MOVE;
    const PlacedMan men[3] = {man(0, s.w), man(1, s.b1), man(2, s.b2)};
    for (int i = 0; i < n_; ++i) {
      if (men[i].colour != side || men[i].type == PAWN_MAN) continue;
      for (std::uint64_t set = quiet_set(men, i); set != 0; set &= set - 1) {
        int sq[3] = {s.w, s.b1, s.b2};
        sq[i] = std::countr_zero(set);
        const std::uint32_t k = layout_.canonical(side == WHITE, sq[0], sq[1], sq[2]);
        const int p = layout_.place(k);
        std::uint8_t& state = state_[p];
        if (state & DECIDED) continue;
        if (lost) {
          decide(k, d + 1);
        } else if (--state == 0) {
          const Outside& out = outside_[p];
          if (out.win != 0) continue;  // pending
          if (out.draw) {
            state = DECIDED;
            continue;
          }
          decide(k, -std::max(d + 1, out.loss));
        }
      }
    }
  }

  void count(DtzSummary& summary, const SetLayout::Squares& s, int v) const {
    const int side = s.wtm ? 0 : 1;
    switch (v == DTZ_NO_MOVE ? Wdl::WIN : wdl_of_dtz(v)) {
      case Wdl::WIN: ++(v == DTZ_NO_MOVE ? summary.without_moves : summary.wins)[side]; break;
      case Wdl::CURSED_WIN: ++summary.cursed_wins[side]; break;
      case Wdl::DRAW: ++summary.draws[side]; break;
      case Wdl::BLESSED_LOSS: ++summary.blessed_losses[side]; break;
      case Wdl::LOSS: ++summary.losses[side]; break;
    }
    if (v != DTZ_NO_MOVE && v > summary.longest_win) {
      summary.longest_win = v;
      summary.longest_win_at = placed_text(set_, s);
    }
    if (v != DTZ_NO_MOVE && -v > summary.longest_loss) {
      summary.longest_loss = -v;
      summary.longest_loss_at = placed_text(set_, s);
    }
  }

  const DtwTables& dtw_;
  DtwTables& dtz_;
  Material::Key set_;
  int id_;
  const SetLayout layout_;  // a copy: read in every step, next to the solver's own fields
  int n_;
  int type_[3];
  bool same_black_;
  bool beyond_rule_ = false;
  std::string error_;
  std::vector<std::uint8_t> state_;
  std::vector<Outside> outside_;
  std::vector<std::uint32_t> resolved_[LEVELS], pending_[LEVELS];
  Position board_;
  MoveList moves_;
};

}  // namespace

DtzSummary solve_dtz_set(const DtwTables& dtw, DtwTables& dtz, const Material::Key& set) {
  return DtzSolver(dtw, dtz, set).run();
}

std::vector<DtzSummary> solve_dtz_sets(const DtwTables& dtw, DtwTables& dtz, int threads) {
  const std::vector<Material::Key> sets = all_sets();
  std::vector<DtzSummary> summaries;
  // A zeroing move leads to fewer men, or to fewer pawns (a promotion), or to
  // the same set: a tier waits only for the tiers before it.
  for (int men = 2; men <= 3; ++men)
    for (int pawns = 1; pawns <= men; ++pawns) {
      std::vector<Material::Key> tier;
      for (const Material::Key& s : sets)
        if (s.men() == men && s.pawns() == pawns && !dtw.table(DtwTables::id(s)).empty())
          tier.push_back(s);
      std::vector<DtzSummary> solved(tier.size());
      run_in_order(
          static_cast<int>(tier.size()), threads,
          [&](int k) { solved[k] = solve_dtz_set(dtw, dtz, tier[k]); }, [](int) {});
      for (DtzSummary& s : solved) summaries.push_back(std::move(s));
    }
  std::sort(summaries.begin(), summaries.end(), [](const DtzSummary& a, const DtzSummary& b) {
    return DtwTables::id(a.set) < DtwTables::id(b.set);
  });
  return summaries;
}

std::string dtz_file_bytes(const DtwTables& dtz) {
  return encode_pawn_file(
      [&](const Material::Key& set) { return dtz.table(DtwTables::id(set)).data(); },
      DTZ_FORMAT_NAME);
}

void print_dtz_summary(const std::vector<DtzSummary>& summaries, Output& out) {
  struct Figures {
    long wins = 0, cursed = 0, draws = 0, blessed = 0, losses = 0, without_moves = 0;
    int win = 0, loss = 0;
    std::string win_at, loss_at;
    void offer(const DtzSummary& s) {
      for (int side = 0; side < 2; ++side) {
        wins += s.wins[side];
        cursed += s.cursed_wins[side];
        draws += s.draws[side];
        blessed += s.blessed_losses[side];
        losses += s.losses[side];
        without_moves += s.without_moves[side];
      }
      if (s.longest_win > win) win = s.longest_win, win_at = s.longest_win_at;
      if (s.longest_loss > loss) loss = s.longest_loss, loss_at = s.longest_loss_at;
    }
  };
  auto stored = [](const DtzSummary& s) { return PawnFile::stored(s.set) >= 0; };
  Figures overall;
  for (const char* kind : PAWN_SET_KINDS) {
    Figures f;
    for (const DtzSummary& s : summaries)
      if (stored(s) && std::string(pawn_set_kind(s.set)) == kind) {
        f.offer(s);
        overall.offer(s);
      }
    out.screen("   %-7s longest DTZ win %3d (%s), loss %3d (%s)\n", kind, f.win, f.win_at.c_str(),
               f.loss, f.loss_at.c_str());
  }
  out.screen("   Under the fifty-move rule: %ld wins, %ld cursed wins, %ld draws, %ld blessed"
             " losses, %ld losses, %ld without a legal move\n",
             overall.wins, overall.cursed, overall.draws, overall.blessed, overall.losses,
             overall.without_moves);
}

}  // namespace triodex::generator
