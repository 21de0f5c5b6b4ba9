/*
 * Carries the finished pawnless results over into the run's tables, solves the sets with pawns on
 * top of them and reports the outcome. The pawnless values have to come first, because captures
 * and promotions are looked up there. Solving leaves its results in a PawnRun: the tables supply
 * the bytes of the pawn file, the summaries supply the printed figures. Both are therefore of use
 * only after solve_pawn_sets has returned true.
 */
#include "generator/pawn_generator.h"

#include <algorithm>

#include "database/format.h"
#include "database/pawn_file.h"
#include "generator/generator.h"
#include "generator/rules.h"

namespace triodex::generator {

void take_pawnless(DtwTables& tables, const DtwSource& source, int threads) {
  // The 25 pairs, then the 75 sections, side by side. Every square of the
  // White man on files a-d, of each Black man anywhere, in the order of the
  // places: the loops count the places off.
  constexpr int PAIRS = MAN_TYPES * MAN_TYPES;
  run_in_order(
      PAIRS + MAN_TYPES * SECTIONS, threads,
      [&](int k) {
        // With five man types, k = 7 is the pair of White type 1 and Black type 2. After the
        // pairs, k = 42 becomes 17, which is White type 1 with section 3.
        if (k < PAIRS) {
          const int w_man = k / MAN_TYPES, b_man = k % MAN_TYPES;
          const int id = DtwTables::id({w_man, b_man, -1});
          std::vector<std::int8_t>& table = tables.table(id);
          table.assign(tables.layout(id).size(), 0);
          int p = 0;
          for (const bool wtm : {true, false})
            for (int w = 0; w < 64; ++w) {
              // Files e-h are skipped before p moves, so they take up no place in the table.
              if (code_col(w) >= 4) continue;
              // p advances in the loop header, so two men on one square still use up a place,
              // which keeps its 0.
              for (int b = 0; b < 64; ++b, ++p)
                if (w != b)
                  table[p] = static_cast<std::int8_t>(source.two_man(w_man, b_man, wtm, w, b));
            }
          return;
        }
        k -= PAIRS;
        const SectionMen men = section_men(k % SECTIONS + 1);
        const int id = DtwTables::id({k / SECTIONS, men.b1_man, men.b2_man});
        std::vector<std::int8_t>& table = tables.table(id);
        table.assign(tables.layout(id).size(), 0);
        const std::uint16_t* const places = PlaceTable::places();
        int p = 0;
        for (const bool wtm : {true, false}) {
          const std::int8_t* by_place = source.section(k, wtm);
          for (int w = 0; w < 64; ++w) {
            if (code_col(w) >= 4) continue;
            for (int b1 = 0; b1 < 64; ++b1)
              for (int b2 = 0; b2 < 64; ++b2, ++p) {
                // Skipping here still advances p. The index below has the White square innermost,
                // unlike these loops: b1 = 1, b2 = 2, w = 3 reads places[4227].
                if (w == b1 || w == b2 || b1 == b2) continue;
                // A section holds both orders of two Black men of one type.
                table[p] = by_place[places[(b1 * 64 + b2) * 64 + w]];
              }
          }
        }
      },
      [](int) {});
}

// The set must contain a pawn: a pawnless one of three men would fall through to the last name.
// The texts must match PAWN_SET_KINDS, since the summary selects sets by comparing them.
const char* pawn_set_kind(const Material::Key& s) {
  if (s.men() == 2) return s.b1 == PAWN_MAN ? "P v P" : "P v X";
  const int black_pawns = (s.b1 == PAWN_MAN) + (s.b2 == PAWN_MAN);
  if (s.w == PAWN_MAN)
    return black_pawns == 0 ? "P v X+Y" : black_pawns == 1 ? "P v P+X" : "P v P+P";
  return black_pawns == 1 ? "X v P+Y" : "X v P+P";
}

namespace {

bool stored(const SetSummary& s) { return PawnFile::stored(s.set) >= 0; }

}  // namespace

bool solve_pawn_sets(const TwoManTables& two, const std::vector<SectionSolution>& all, int threads,
                     PawnRun& run, Output& out) {
  DtwSource source;
  source.two_man = [&](int w_man, int b_man, bool wtm, int w_sq, int b_sq) {
    return two.dtw(w_man, b_man, wtm, w_sq, b_sq);
  };
  source.section = [&](int k, bool wtm) {
    return wtm ? all[k].dtw.wtm.data() : all[k].dtw.btm.data();
  };
  // solve_sets passes over tables that are already filled, so this must come before it.
  take_pawnless(run.tables, source, threads);
  bool failed = false;
  // The callback runs on the calling thread, set by set, so neither the flag nor the output needs
  // a lock.
  run.summaries = solve_sets(run.tables, stored_pawn_sets(), threads, [&](const SetSummary& s) {
    if (failed) return;
    if (!s.error.empty()) {
      out.screen("triodex-gen: %s\n", s.error.c_str());
      failed = true;
      return;
    }
    // Tested after the error, so that a failure in a set solved only as a stepping stone still
    // counts.
    if (!stored(s)) return;
    out.screen("      %-6s %7ld positions, DTW win %3d, loss %3d, quiet %3d",
               material_plus_name(s.set.material()).c_str(),
               s.wins + s.draws + s.losses + s.without_moves, s.longest_win, s.longest_loss,
               s.longest_quiet);
    if (s.without_moves != 0) out.screen(", %ld without a legal move", s.without_moves);
    out.screen("\n");
  });
  return !failed;
}

std::string pawn_file_bytes(const DtwTables& tables) {
  return encode_pawn_file(
      [&](const Material::Key& set) { return tables.table(DtwTables::id(set)).data(); });
}

void print_pawn_summary(const std::vector<SetSummary>& summaries, Output& out) {
  struct Figures {
    int win = 0, loss = 0, quiet = 0;
    std::string win_at, loss_at, quiet_at;
    long positions = 0;
    void offer(const SetSummary& s) {
      positions += s.wins + s.draws + s.losses + s.without_moves;
      // Strictly greater, so on a tie the position of the earlier set stays.
      if (s.longest_win > win) win = s.longest_win, win_at = s.longest_win_at;
      if (s.longest_loss > loss) loss = s.longest_loss, loss_at = s.longest_loss_at;
      if (s.longest_quiet > quiet) quiet = s.longest_quiet, quiet_at = s.longest_quiet_at;
    }
  };
  Figures overall;
  long sets = 0;
  for (const char* kind : PAWN_SET_KINDS) {
    Figures f;
    // Each stored set matches one kind, so the overall figures count it once.
    for (const SetSummary& s : summaries)
      if (stored(s) && std::string(pawn_set_kind(s.set)) == kind) {
        f.offer(s);
        overall.offer(s);
        ++sets;
      }
    out.screen("   %-7s longest DTW win %3d (%s), loss %3d (%s), quiet %d\n", kind, f.win,
               f.win_at.c_str(), f.loss, f.loss_at.c_str(), f.quiet);
  }
  out.screen("   With pawns: %ld sets, %ld positions; longest DTW win %d (%s), loss %d (%s)\n",
             sets, overall.positions, overall.win, overall.win_at.c_str(), overall.loss,
             overall.loss_at.c_str());
  out.screen(
      "   Longest stretch without a capture or a pawn move on an optimal line: %d plies"
      " (%s)\n",
      overall.quiet, overall.quiet_at.c_str());
}

}  // namespace triodex::generator
