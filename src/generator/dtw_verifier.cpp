// The depth-to-win file checked as the five files are: every value against the
// values its moves reach, read through the file's own reader, and its
// category against an outcome proved without it. Depths fall by one along
// every optimal move down to a capture or the end, whose values the rules fix,
// so the local check proves every value by induction on the depth; a draw
// that hid a win would leave a first wrong value at the smallest depth.
#include <bit>

#include "database/datum.h"
#include "database/format.h"
#include "generator/dtw.h"
#include "generator/solver.h"

namespace triodex::generator {

namespace {

// The value for the side to move from the values its moves reach, for the
// opponent: the shortest of their losses makes the shortest win, else a draw
// holds, else the longest of their wins makes the longest loss. A capture of
// the last man reaches a side that has won at once, as one without moves.
class Best {
 public:
  void move(int after) {
    ++moves_;
    if (dtw_is_loss(after)) {
      if (-after < shortest_loss_) shortest_loss_ = -after;
    } else if (after == 0) {
      draw_ = true;
    } else if (dtw_plies(after) > longest_win_) {
      longest_win_ = dtw_plies(after);
    }
  }
  int value() const {
    if (moves_ == 0) return DTW_NO_MOVE;
    if (shortest_loss_ != NONE) return dtw_of_move(-shortest_loss_);
    if (draw_) return 0;
    return -(longest_win_ + 1);
  }

 private:
  static constexpr int NONE = 1000;
  int moves_ = 0, shortest_loss_ = NONE, longest_win_ = -1;
  bool draw_ = false;
};

template <typename Visit>
void each_square(std::uint64_t set, Visit visit) {
  for (; set != 0; set &= set - 1) visit(std::countr_zero(set));
}

std::string stored_expected(int stored, int expected) {
  return ": stored " + std::to_string(stored) + ", expected " + std::to_string(expected);
}

}  // namespace

std::string verify_two_man_dtw(const DtwFile& file, const TwoManTables& outcomes) {
  std::string fault;
  // The slots of the two men on one square stand for no position: they hold 0.
  for (int w_man = 0; w_man < MAN_TYPES && fault.empty(); ++w_man)
    for (int b_man = 0; b_man < MAN_TYPES && fault.empty(); ++b_man)
      for (const bool wtm : {true, false})
        for (int sq = 0; sq < 64 && fault.empty(); ++sq)
          if (const int stored = file.two_man(w_man, b_man, wtm, sq, sq); stored != 0)
            fault = std::string(dtw_filename) + " two-man tables, " +
                    position_text(w_man, b_man, sq, sq, wtm) + ", two men on one square" +
                    stored_expected(stored, 0);
  if (!fault.empty()) return fault;
  for_each_two_man([&](int w_man, int b_man, bool wtm, int w, int b) {
    if (!fault.empty()) return;
    const int stored = file.two_man(w_man, b_man, wtm, w, b);
    const int mover = wtm ? w_man : b_man, from = wtm ? w : b, other = wtm ? b : w;
    Best best;
    if (MoveSets::attacks(mover, from, other)) {
      best.move(DTW_NO_MOVE);  // the last man taken
    } else {
      each_square(MoveSets::quiet(mover, from, other), [&](int t) {
        best.move(wtm ? file.two_man(w_man, b_man, false, t, b)
                      : file.two_man(w_man, b_man, true, w, t));
      });
    }
    const Outcome o = outcomes.at(w_man, b_man, wtm, w, b);
    const bool category_ok = o == Outcome::WIN    ? dtw_is_win(stored)
                             : o == Outcome::LOSS ? dtw_is_loss(stored)
                                                  : stored == 0;
    if (stored != best.value() || !category_ok)
      fault = std::string(dtw_filename) + " two-man tables, " +
              position_text(w_man, b_man, w, b, wtm) + stored_expected(stored, best.value()) +
              (category_ok ? "" : " (its outcome disagrees)");
  });
  return fault;
}

std::string verify_section_dtw(const DtwFile& file, int w_man, int b1_man, int b2_man,
                               const unsigned char* wtm_datum, const unsigned char* btm_datum,
                               long& positions) {
  std::vector<std::int8_t> table[2];  // [1] White to move, [0] Black to move
  std::string error;
  if (!file.read_section(w_man, b1_man, b2_man, table[1], table[0], error)) return error;
  const std::string header = section_header(w_man, b1_man, b2_man);
  const std::uint16_t* const places = PlaceTable::places();
  auto at = [&](bool wtm, int b1, int b2, int w) {
    return table[wtm ? 1 : 0][places[(b1 * 64 + b2) * 64 + w]];
  };
  for (const bool wtm : {true, false})
    for (const Representative& r : representatives(b1_man == b2_man)) {
      const int b1 = square_code(r.b1_row, r.b1_col), b2 = square_code(r.b2_row, r.b2_col);
      const int w = square_code(r.w_row, r.w_col);
      Best best;
      if (wtm) {
        const bool takes_b1 = MoveSets::attacks(w_man, w, b1, b2);
        const bool takes_b2 = MoveSets::attacks(w_man, w, b2, b1);
        // A capture leads into the two-man tables, Black to move.
        if (takes_b1) best.move(file.two_man(w_man, b2_man, false, b1, b2));
        if (takes_b2) best.move(file.two_man(w_man, b1_man, false, b2, b1));
        if (!takes_b1 && !takes_b2)
          each_square(MoveSets::quiet(w_man, w, b1, b2),
                      [&](int t) { best.move(at(false, b1, b2, t)); });
      } else if (MoveSets::attacks(b1_man, b1, w, b2) || MoveSets::attacks(b2_man, b2, w, b1)) {
        best.move(DTW_NO_MOVE);  // the last man taken
      } else {
        each_square(MoveSets::quiet(b1_man, b1, b2, w), [&](int t) { best.move(at(true, t, b2, w)); });
        each_square(MoveSets::quiet(b2_man, b2, b1, w), [&](int t) { best.move(at(true, b1, t, w)); });
      }
      const int stored = at(wtm, b1, b2, w);
      const int datum = signed_value((wtm ? wtm_datum : btm_datum)[r.place]);
      const bool category_ok = datum > 0 ? dtw_is_win(stored) : datum < 0 ? dtw_is_loss(stored)
                                                                          : stored == 0;
      ++positions;
      if (stored != best.value() || !category_ok)
        return std::string(dtw_filename) + " section " + header + ", " +
               position_text(w_man, b1_man, b2_man, b1, b2, w, wtm) +
               stored_expected(stored, best.value()) +
               (category_ok ? "" : " (the datum's category disagrees)");
    }
  return "";
}

}  // namespace triodex::generator
