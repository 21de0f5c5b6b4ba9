/*
 * Works out depths backwards from positions whose value is known outright. solve_section_dtw gives
 * the solver a section's fixed values, the solver carries them from decided positions to their
 * predecessors, and the results are spread by place into one table per side, index 0 being White
 * to move. Each thread reuses one solver, so start comes first, then fix, then solve, and values
 * are read only after solve returns true. The other functions check the tables against the data,
 * encode them and print their figures.
 */
#include "generator/dtw.h"

#include "database/datum.h"
#include "database/format.h"
#include "generator/generator.h"
#include "generator/solver.h"

namespace triodex::generator {

void PlySolver::start(int size) {
  fixed_.clear();
  order_.clear();
  // A position is decided at most once, so two sides of `size` entries are room enough and the
  // queue does not grow while solve walks it.
  order_.reserve(2 * static_cast<size_t>(size));
  for (int s = 0; s < 2; ++s) {
    value_[s].assign(size, 0);
    known_[s].assign(size, 0);
    quiet_[s].assign(size, 0);
    candidate_[s].assign(size, 0);
  }
}

void PlySolver::decide(Node node, int value, int quiet) {
  value_[node.side][node.i] = static_cast<std::int8_t>(value);
  known_[node.side][node.i] = 1;
  quiet_[node.side][node.i] = static_cast<unsigned char>(quiet);
  // A draw is recorded but not queued: it settles nothing for its predecessors, whose count of
  // unresolved moves must stay above zero because of it.
  if (value != 0) order_.push_back(node);
}

bool PlySolver::solve(const MoveGraph& graph, int max_dtw, int& beyond_side, int& beyond_i) {
  const int size = graph.size();
  // Copies, because solve counts them down while the graph stays const.
  for (int s = 0; s < 2; ++s) unresolved_[s].assign(graph.moves(s), graph.moves(s) + size);
  // The fixed values by level, in the order given within a level, so that
  // every run visits the positions alike.
  std::vector<int> first_of_level(max_dtw + 3, 0);
  for (const Fixed& f : fixed_) {
    if (dtw_plies(f.value) > max_dtw) {
      beyond_side = f.side;
      beyond_i = f.i;
      return false;
    }
    // Marked known here although the value is written only at its own level, so that the
    // predecessor loops pass the position over until then.
    known_[f.side][f.i] = 1;
    // Counted one slot up, so that the running sum leaves each level's first index in its own
    // slot. Fixed plies 1, 3, 1 give starts 0 for level 1 and 2 for level 3, and the values land
    // in slots 0, 2 and 1.
    ++first_of_level[dtw_plies(f.value) + 1];
  }
  for (int level = 1; level <= max_dtw + 2; ++level) first_of_level[level] += first_of_level[level - 1];
  by_level_.resize(fixed_.size());
  for (const Fixed& f : fixed_) by_level_[first_of_level[dtw_plies(f.value)]++] = f;

  size_t start = 0, next_fixed = 0;
  // A level may be empty while fixed values wait further up, so both lists must be used up before
  // the loop ends.
  for (int level = 0; start < order_.size() || next_fixed < by_level_.size(); ++level) {
    for (; next_fixed < by_level_.size() && dtw_plies(by_level_[next_fixed].value) == level;
         ++next_fixed) {
      const Fixed& f = by_level_[next_fixed];
      decide({f.side, f.i}, f.value, 0);
    }
    // The range from start to end now holds the positions of this level, derived and fixed alike.
    // Whatever is decided below belongs to the next level and is appended behind it.
    const size_t end = order_.size();
    const int next = level + 1;
    for (size_t k = start; k < end; ++k) {
      const Node q = order_[k];
      const int p_side = 1 - q.side;
      // The capture-free plies through q, for a predecessor whose optimal
      // move q is: all of them reach positions one level lower.
      const int through_q = quiet_[q.side][q.i] + 1;
      std::int8_t* value = value_[p_side].data();
      unsigned char* known = known_[p_side].data();
      unsigned char* quiet = quiet_[p_side].data();
      const std::int16_t* e = graph.predecessors_begin(q.side, q.i);
      const std::int16_t* e_end = graph.predecessors_end(q.side, q.i);
      if (dtw_is_loss(value_[q.side][q.i])) {
        // Every predecessor wins in `next`: the first lost successor met is
        // the shortest; a winner made at this level keeps its longest line.
        for (; e != e_end; ++e) {
          const int p = *e;
          if (known[p] != 0) {
            // Quiet may still rise here because the winner's own predecessors are visited only at
            // the next level. A fixed position waiting for its level holds value 0, so it cannot
            // match `next` and keeps its quiet of 0.
            if (value[p] == next && quiet[p] < through_q) quiet[p] = static_cast<unsigned char>(through_q);
            continue;
          }
          if (next > max_dtw) {
            beyond_side = p_side;
            beyond_i = p;
            return false;
          }
          decide({p_side, p}, next, through_q);
        }
      } else {
        // One more move resolved; the last one makes a loss in `next`, whose
        // optimal moves are those resolved at this level. The candidate holds
        // the level in its high byte, so a later level replaces an earlier.
        std::uint16_t* candidate = candidate_[p_side].data();
        // Quiet never exceeds the level, so with at most 127 plies both parts fit. Level 3 with 2
        // plies gives 770 and level 5 with 1 ply gives 1281: the later one wins, and the position
        // becomes -6 with quiet 1.
        const std::uint16_t offer = static_cast<std::uint16_t>(level << 8 | through_q);
        for (; e != e_end; ++e) {
          const int p = *e;
          if (known[p] != 0) continue;
          if (candidate[p] < offer) candidate[p] = offer;
          // A move into a draw is never counted off, so a predecessor with such a move and no lost
          // successor keeps value 0.
          if (--unresolved_[p_side][p] != 0) continue;
          if (next > max_dtw) {
            beyond_side = p_side;
            beyond_i = p;
            return false;
          }
          decide({p_side, p}, -next, candidate[p] & 0xFF);
        }
      }
    }
    start = end;
  }
  return true;
}

SectionDtw solve_section_dtw(const TwoManTables& two, const SectionGraph& graph, int max_dtw) {
  SectionDtw result;
  const std::string header = section_header(graph.w_man, graph.b1_man, graph.b2_man);
  if (!graph.error.empty()) {
    result.error = graph.error;
    return result;
  }
  const int n = graph.size();
  // Kept per thread to reuse its buffers from section to section; start wipes what the last one
  // left, also after a failed solve.
  thread_local PlySolver plies;
  plies.start(n);
  for (int i = 0; i < n; ++i) {
    // White captures into the two-man phase, Black to move there, his man
    // on the square taken.
    if (const unsigned char takes = graph.captures[0][i]; takes != 0) {
      const int b1 = graph.b1_sq(i), b2 = graph.b2_sq(i);
      auto taking = [&](int taken_sq, int left_man, int left_sq) {
        // The two-man value is that of Black, who moves next; dtw_of_move turns it into the value
        // of the capture for White.
        return dtw_of_move(two.dtw(graph.w_man, left_man, false, taken_sq, left_sq));
      };
      // Computed even when only b1 can be taken; it then plays no part in `best`.
      const int take_b2 = taking(b2, graph.b1_man, b1);
      int best = (takes & TAKES_B1) != 0 ? taking(b1, graph.b2_man, b2) : take_b2;
      if (takes == (TAKES_B1 | TAKES_B2)) best = dtw_better(best, take_b2);
      plies.fix(0, i, best);
    }
    if (graph.captures[1][i] != 0) plies.fix(1, i, DTW_TAKES_LAST_MAN);
    // The test for captures keeps this apart from the cases above, so no position is fixed twice.
    for (int s = 0; s < 2; ++s)
      if (graph.captures[s][i] == 0 && graph.graph.moves(s)[i] == 0) plies.fix(s, i, DTW_NO_MOVE);
  }
  int beyond_side = 0, beyond_i = 0;
  if (!plies.solve(graph.graph, max_dtw, beyond_side, beyond_i)) {
    result.error = "section " + header + ": DTW beyond " + std::to_string(max_dtw) +
                   " plies, at " + graph.position(beyond_side, beyond_i);
    return result;
  }

  const bool same_type = graph.b1_man == graph.b2_man;
  result.wtm.assign(SLICES * SLICE_SIZE, 0);
  result.btm.assign(SLICES * SLICE_SIZE, 0);
  for (int s = 0; s < 2; ++s) {
    auto& table = s == 0 ? result.wtm : result.btm;
    for (int i = 0; i < n; ++i) {
      const int v = plies.value(s, i);
      const Representative& r = (*graph.reps)[i];
      table[r.place] = static_cast<std::int8_t>(v);
      // With two men of one type the exchanged placing is the same position, and a look-up may
      // come by either place.
      if (same_type) table[r.exchanged_place] = static_cast<std::int8_t>(v);
      // Built only when a figure is beaten, which spares formatting a text for every position; on
      // a tie the first position stays.
      auto text = [&] { return graph.position(s, i); };
      if (v != 0) (dtw_is_win(v) ? result.figures.win : result.figures.loss).offer(dtw_plies(v), text);
      result.figures.quiet.offer(plies.quiet(s, i), text);
    }
  }
  return result;
}

namespace {

const char* category(int signed_datum_or_dtw_sign) {
  return signed_datum_or_dtw_sign > 0 ? "win" : signed_datum_or_dtw_sign < 0 ? "loss" : "draw";
}
// The win test comes before the sign, so a value that dtw_is_win accepts counts as a win even if
// its byte is negative.
int dtw_sign(int v) { return dtw_is_win(v) ? 1 : v < 0 ? -1 : 0; }
int datum_sign(unsigned char d) {
  const int v = signed_value(d);
  return v > 0 ? 1 : v < 0 ? -1 : 0;
}

}  // namespace

// Needs a section solved without error, since solve_section_dtw leaves both tables empty on a
// failure and they are indexed here by place. Depths are not compared, only their signs: a DTW of
// -6 agrees with any datum of negative signed value.
std::string compare_categories(const SectionSolution& sol) {
  const auto& reps = representatives(sol.b1_man == sol.b2_man);
  for (int s = 0; s < 2; ++s) {
    const auto& datum = s == 0 ? sol.wtm : sol.btm;
    const auto& dtw = s == 0 ? sol.dtw.wtm : sol.dtw.btm;
    for (const Representative& r : reps) {
      if (datum_sign(datum[r.place]) == dtw_sign(dtw[r.place])) continue;
      return "section " + section_header(sol.w_man, sol.b1_man, sol.b2_man) + ", " +
             position_text(sol.w_man, sol.b1_man, sol.b2_man, square_code(r.b1_row, r.b1_col),
                           square_code(r.b2_row, r.b2_col), square_code(r.w_row, r.w_col),
                           s == 0) +
             ": DTW " + std::to_string(dtw[r.place]) + " is a " +
             category(dtw_sign(dtw[r.place])) + ", the datum '" +
             static_cast<char>(datum[r.place]) + "' a " + category(datum_sign(datum[r.place]));
    }
  }
  return "";
}

// The callbacks refer to `two` and `all` and hand out bare pointers into the tables, so both must
// stay unchanged during the encoding and each section must have its full tables.
std::string dtw_file_bytes(const TwoManTables& two, const std::vector<SectionSolution>& all) {
  DtwSource source;
  source.two_man = [&](int w_man, int b_man, bool wtm, int w_sq, int b_sq) {
    return two.dtw(w_man, b_man, wtm, w_sq, b_sq);
  };
  source.section = [&](int k, bool wtm) {
    return wtm ? all[k].dtw.wtm.data() : all[k].dtw.btm.data();
  };
  return encode_dtw_file(source);
}

// A figure that never rose above 0 is printed as 0 with empty parentheses.
void print_section_dtw(const SectionDtw& dtw, Output& out) {
  const DtwFigures& f = dtw.figures;
  out.screen("             DTW win %2d (%s), loss %2d (%s), capture-free %2d\n", f.win.value,
             f.win.at.c_str(), f.loss.value, f.loss.at.c_str(), f.quiet.value);
}

// Expects `all` to hold SECTIONS entries for each White man in turn, so those of man 2 begin at 2
// * SECTIONS. Equal figures keep the position offered first, which puts the two-man tables ahead
// of the sections in the overall line.
void print_dtw_summary(const TwoManTables& two, const std::vector<SectionSolution>& all,
                       Output& out) {
  auto line = [&](const char* what, const DtwFigures& f) {
    out.screen("   %s: longest DTW win %d (%s), loss %d (%s), capture-free %d\n", what,
               f.win.value, f.win.at.c_str(), f.loss.value, f.loss.at.c_str(), f.quiet.value);
  };
  DtwFigures two_man, overall;
  for (int w = 0; w < MAN_TYPES; ++w)
    for (int b = 0; b < MAN_TYPES; ++b) two_man.offer(two.figures(w, b));
  line("Two men", two_man);
  overall.offer(two_man);
  for (int w = 0; w < MAN_TYPES; ++w) {
    DtwFigures per_man;
    for (int s = 0; s < SECTIONS; ++s) per_man.offer(all[w * SECTIONS + s].dtw.figures);
    const std::string what = std::string("White ") + man_letter(w);
    line(what.c_str(), per_man);
    overall.offer(per_man);
  }
  line("Overall", overall);
  out.screen("   Longest stretch without a capture on an optimal line: %d plies (%s)\n",
             overall.quiet.value, overall.quiet.at.c_str());
}

}  // namespace triodex::generator
