/*
 * Walks the squares of two Black men and one White man, keeps the positions that the colour and
 * address tests accept, and asks the caller's function for two datums of each. One datum feeds the
 * counts by column, by length and by White square, and the pair of them feeds the lists of notable
 * positions. Counts gather in a row for each placement of the Black men, rows add up to pass
 * totals and those to the grand totals. The White-square table is filled by slice number and put
 * into triangle order after the last pass, so a walk that is stopped leaves it unordered.
 */
#include "database/ending_stats.h"

#include <algorithm>

#include "board/address.h"
#include "board/types.h"
#include "database/datum.h"

namespace triodex {

namespace {

// The column of a datum, or -1 for a byte that is no result code.
int column_of(int datum) {
  if (datum == WIN_BY_CAPTURE) return C_WINS_1;
  // Lengths from 3 up share one column: a win in 2 gives 2 - 1 + 0 = 1, a win in 26 gives min(26,
  // 3) - 1 = 2, which is C_WINS_3.
  if (is_win(datum)) return std::min(length_of(datum), 3) - 1 + C_WINS_1;
  if (datum == DRAW_BY_CAPTURE) return C_DRAWS_1;
  if (datum == DRAW) return C_DRAWS_2;
  // The loss by immediate capture is the loss "in 1".
  if (is_loss(datum)) return std::min(length_of(datum), 3) - 1 + C_LOSSES_1;
  return -1;
}

int length_index(int datum) {
  if (is_win(datum)) return length_of(datum) - 1;
  if (datum == WIN_BY_CAPTURE) return 0;
  if (is_draw(datum)) return LENGTH_DRAWS;
  // Losses run backwards from the end: a loss in 1 lands at 53 - 1 = 52, a loss in 26 at 27, just
  // after the draws.
  if (is_loss(datum)) return LENGTHS - length_of(datum);
  return -1;
}

// Wins and losses of three moves or more: those with a longest length.
bool long_win(int datum) { return is_win(datum) && length_of(datum) >= 3; }
bool long_loss(int datum) { return is_loss(datum) && length_of(datum) >= 3; }

void add(PositionList& list, const Item& item) {
  if (list.count < list.capacity) list.stored.push_back(item);
  ++list.count;
}
// For the longest results: a greater length throws away what was kept.
void restart(PositionList& list) {
  list.count = 0;
  list.stored.clear();
}

bool colour_pair(int a, int b) {
  return (a == BISHOP && b == BISHOP) || (a == BISHOP && b == KNIGHT) ||
         (a == KNIGHT && b == BISHOP);
}

}  // namespace

bool ending_stats(const Material& set, int side, const EndingData& data, EndingStats& s) {
  s = EndingStats{};
  s.set = set;
  s.side = side;
  const int m1 = set.men[1][0], m2 = set.men[1][1];
  s.passes = colour_pair(m1, m2) ? 2 : 1;
  s.draws.capacity = 600;
  s.longest_wins.capacity = 50;
  s.longest_losses.capacity = 50;
  s.loss_wins.capacity = 100;
  s.loss_draws.capacity = 400;
  s.draw_wins.capacity = 400;
  // The address tests take the section's order of the Black men, the higher
  // first, whichever was named first.
  const int b1_man = std::max(m1, m2), b2_man = std::min(m1, m2);

  for (int pass = 0; pass < s.passes; ++pass) {
    for (int b1r = 7; b1r >= 4; --b1r)
      for (int b1c = 7 - b1r; b1c <= 3; ++b1c)
        for (int b2r = 7; b2r >= 0; --b2r)
          for (int b2c = 0; b2c <= 7; ++b2c) {
            Placement row;
            row.pass = pass;
            row.m1_square = square_code(b1r, b1c);
            row.m2_square = square_code(b2r, b2c);
            for (int wr = 7; wr >= 0; --wr)
              for (int wc = 0; wc <= 7; ++wc) {
                // A set with a single pass therefore keeps just the positions for which
                // colour_test gives 0.
                if (colour_test(b1_man, b2_man, b1r, b1c, b2r, b2c) != pass) continue;
                if (!good_address(b1_man, b2_man, b1r, b1c, b2r, b2c, wr, wc)) continue;
                const Item item{row.m1_square, row.m2_square, square_code(wr, wc)};
                int datum = 0, otm_datum = 0;
                // A stop leaves s half filled: the current row is not stored and this pass is not
                // yet in the grand totals.
                if (!data(item, datum, otm_datum)) return false;
                const int k = column_of(datum);
                const int white_class = slice_map[wr][wc];
                if (k >= 0) {
                  ++row.counts[k], ++row.counts[C_TOTAL];
                  ++s.by_white_square[white_class][k], ++s.by_white_square[white_class][C_TOTAL];
                }
                // The strict comparison keeps the first square in walk order among equal lengths.
                if (long_win(datum) && length_of(datum) > row.max_win)
                  row.max_win = length_of(datum), row.max_win_square = item.w_square;
                if (long_loss(datum) && length_of(datum) > row.max_loss)
                  row.max_loss = length_of(datum), row.max_loss_square = item.w_square;

                const int index = length_index(datum);
                if (index >= 0) ++s.by_length[pass][index];
                if (long_win(datum)) {
                  const int n = length_of(datum);
                  // The list is emptied before the new record is added. Lengths 4, 6, 5, 6 leave a
                  // list of two, both of length 6.
                  if (n > s.max_win) s.max_win = n, restart(s.longest_wins);
                  if (n == s.max_win) add(s.longest_wins, item);
                }
                if (long_loss(datum)) {
                  const int n = length_of(datum);
                  if (n > s.max_loss) s.max_loss = n, restart(s.longest_losses);
                  if (n == s.max_loss) add(s.longest_losses, item);
                }
                if (datum == DRAW) add(s.draws, item);
                // otm_datum is seen from the opponent's side, so a loss there is a win for this
                // side: here whoever has to move loses.
                if (is_plain_loss(datum) && is_plain_loss(otm_datum)) add(s.loss_wins, item);
                if (is_plain_loss(datum) && otm_datum == DRAW) add(s.loss_draws, item);
                if (datum == DRAW && is_plain_loss(otm_datum)) add(s.draw_wins, item);
              }
            if (row.counts[C_TOTAL] == 0) continue;
            for (int k = 0; k < COLUMNS; ++k) s.pass_totals[pass][k] += row.counts[k];
            s.placements.push_back(row);
          }
    for (int k = 0; k < COLUMNS; ++k) s.totals[k] += s.pass_totals[pass][k];
  }
  // The White man's classes in the order of their squares in a1-d1-d4.
  int i = 0;
  // Columns start at the row number, giving 4 + 3 + 2 + 1 = 10 squares: codes 0 1 2 3, 9 10 11, 18
  // 19, 27.
  for (int wr = 0; wr <= 3; ++wr)
    for (int wc = wr; wc <= 3; ++wc) s.white_squares[i++] = square_code(wr, wc);
  // The reordering goes through a copy, because writing in place could overwrite a class that is
  // still to be read.
  Counts by_class[10];
  for (int c = 0; c < 10; ++c) {
    const int sq = s.white_squares[c];
    by_class[c] = s.by_white_square[slice_map[code_row(sq)][code_col(sq)]];
  }
  for (int c = 0; c < 10; ++c) s.by_white_square[c] = by_class[c];
  return true;
}

}  // namespace triodex
