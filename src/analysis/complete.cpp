// The complete analysis of a loaded section for one side to move: counts by
// placement of the Black men, by square of the White man and by length, the
// lists of notable positions, a screen summary and a row of the run table.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "analysis/analysis.h"
#include "analysis/position_lists.h"
#include "board/address.h"
#include "board/types.h"
#include "database/datum.h"
#include "session/session.h"

namespace triodex {

namespace {

// Result columns of the count tables; TOTAL counts every result code.
enum Column : int {
  C_WINS_1, C_WINS_2, C_WINS_3, C_DRAWS_1, C_DRAWS_2, C_LOSSES_1, C_LOSSES_2, C_LOSSES_3,
  C_TOTAL, COLUMNS
};

// Column of a datum, or -1 for a byte that is no result code.
int column_of(int datum) {
  if (datum == WIN_BY_CAPTURE) return C_WINS_1;
  if (is_win(datum)) return std::min(length_of(datum), 3) - 1 + C_WINS_1;
  if (datum == DRAW_BY_CAPTURE) return C_DRAWS_1;
  if (datum == DRAW) return C_DRAWS_2;
  // The loss by immediate capture is the loss "in 1".
  if (is_loss(datum)) return std::min(length_of(datum), 3) - 1 + C_LOSSES_1;
  return -1;
}

// Index in the counts by length: wins in 1..26 at 0..25, draws at 26, losses in
// 26..1 at 27..52, the total at 53.
inline constexpr int LENGTH_DRAWS = 26;
inline constexpr int LENGTH_TOTAL = 53;
inline constexpr int LENGTHS = 54;
int length_index(int datum) {
  if (is_win(datum)) return length_of(datum) - 1;
  if (datum == WIN_BY_CAPTURE) return 0;
  if (is_draw(datum)) return LENGTH_DRAWS;
  if (is_loss(datum)) return LENGTH_TOTAL - length_of(datum);
  return -1;
}

// Wins and losses of three moves or more: those with a longest length.
bool long_win(int datum) { return is_win(datum) && length_of(datum) >= 3; }
bool long_loss(int datum) { return is_loss(datum) && length_of(datum) >= 3; }

unsigned u(int count) { return static_cast<unsigned>(count); }

// A count field: six blanks for zero in detail lines.
void count_field(Output& out, int count) {
  if (count > 0)
    out.log(" %5u", u(count));
  else
    out.log("      ");
}

struct Analysis {
  int counts[2][LENGTHS] = {};
  PositionList<600> draw;
  PositionList<50> longest_win;
  PositionList<50> longest_loss;
  PositionList<100> loss_win;
  PositionList<400> loss_draw;
  PositionList<400> draw_win;
  int longest_win_so_far = 0;
  int longest_loss_so_far = 0;

  void record(int pass, int datum, int otm_datum, const PositionItem& position) {
    const int index = length_index(datum);
    if (index >= 0) ++counts[pass][index];
    if (long_win(datum)) {
      const int n = length_of(datum);
      if (n > longest_win_so_far) longest_win_so_far = n, longest_win.restart();
      if (n == longest_win_so_far) longest_win.add(position);
    }
    if (long_loss(datum)) {
      const int n = length_of(datum);
      if (n > longest_loss_so_far) longest_loss_so_far = n, longest_loss.restart();
      if (n == longest_loss_so_far) longest_loss.add(position);
    }
    if (datum == DRAW) draw.add(position);
    if (is_plain_loss(datum) && is_plain_loss(otm_datum)) loss_win.add(position);
    if (is_plain_loss(datum) && otm_datum == DRAW) loss_draw.add(position);
    if (datum == DRAW && is_plain_loss(otm_datum)) draw_win.add(position);
  }
};

template <int Capacity>
void write_list(Output& out, const PositionList<Capacity>& list, int w_man, int m1, int m2,
                const char* title) {
  list_positions(out, list.items, Capacity, list.item.data(), w_man, m1, m2, title);
}

}  // namespace

void list_positions(Output& out, int items, int limit, const PositionItem* item, int w_man,
                    int m1, int m2, const char* title) {
  out.log("\n");
  if (items == 0) {
    out.log("No %s\n", title);
    return;
  }
  if (items > limit) {
    out.log("More than %u %s\n", u(limit), title);
    return;
  }
  out.log("List of %s", title);
  int last_b1 = item[0].square[0] + 1;
  int last_b2 = 0;
  for (int i = 0; i < items; ++i) {
    const unsigned char* sq = item[i].square;
    if (sq[0] != last_b1) {
      out.log("\n");
      last_b1 = sq[0];
      last_b2 = sq[1] + 1;
    }
    if (sq[1] != last_b2) {
      out.log("\n");
      out.log("   %c%c%c/%c%c%c v %c", man_letter(m1), file_letter(code_col(sq[0])),
              rank_digit(code_row(sq[0])), man_letter(m2), file_letter(code_col(sq[1])),
              rank_digit(code_row(sq[1])), man_letter(w_man));
      last_b2 = sq[1];
    } else {
      out.log(",");
    }
    out.log("%c%c", file_letter(code_col(sq[2])), rank_digit(code_row(sq[2])));
  }
  out.log("\n");
}

void analyse_complete_database(Session& p) {
  const Position& pos = p.pos;
  Output& out = p.out;
  out.screen("\n");
  out.screen("   Analysing...");

  // The lists hold 2000 items of three bytes; kept off the stack.
  auto analysis = std::make_unique<Analysis>();
  Analysis& a = *analysis;
  int pass_sum[2][COLUMNS] = {};
  int white_sum[SLICES][COLUMNS] = {};

  const int m1 = pos.order_of_b_men == 0 ? pos.b1_man : pos.b2_man;
  const int m2 = pos.order_of_b_men == 0 ? pos.b2_man : pos.b1_man;
  const char b1_letter = man_letter(pos.b1_man), b2_letter = man_letter(pos.b2_man);
  const bool colour_pair = (b1_letter == 'B' && b2_letter == 'B') ||
                           (b1_letter == 'B' && b2_letter == 'N') ||
                           (b1_letter == 'N' && b2_letter == 'B');
  const int passes = colour_pair ? 2 : 1;
  const char w_letter = man_letter(pos.w_man);
  const char* side = pos.wtm ? "White" : "Black";

  for (int pass = 0; pass < passes; ++pass) {
    out.log("\n");
    out.log("Analysis of %c v %c+%c,", w_letter, man_letter(m1), man_letter(m2));
    if (passes == 2) out.log(" %slike squares,", pass == 0 ? "un" : "");
    out.log(" %s to move\n", side);
    out.log("\n");
    out.log("Black       --- Wins ---       Draws      -- Losses --   Total      Max     Max\n");
    out.log("pieces      1     2    3+     1    2+     1     2    3+             win    loss\n");

    // The first Black man typed over the slice squares a8, b8, c8, d8, b7, ...
    for (int b1r = 7; b1r >= 4; --b1r) {
      for (int b1c = 7 - b1r; b1c <= 3; ++b1c) {
        for (int b2r = 7; b2r >= 0; --b2r) {
          bool blank_line_needed = true;
          for (int b2c = 0; b2c <= 7; ++b2c) {
            int sum[COLUMNS] = {};
            int max_win = 0, max_win_row = 0, max_win_col = 0;
            int max_loss = 0, max_loss_row = 0, max_loss_col = 0;
            for (int wr = 7; wr >= 0; --wr) {
              for (int wc = 0; wc <= 7; ++wc) {
                if (colour_test(pos.b1_man, pos.b2_man, b1r, b1c, b2r, b2c) != pass) continue;
                if (!good_address(pos.b1_man, pos.b2_man, b1r, b1c, b2r, b2c, wr, wc)) continue;
                int slice, address;
                if (pos.order_of_b_men == 0)
                  encode_address(slice, address, b1r, b1c, b2r, b2c, wr, wc);
                else
                  encode_address(slice, address, b2r, b2c, b1r, b1c, wr, wc);
                const int datum = p.section.datum(pos.wtm, slice, address);
                const int otm_datum = p.section.datum(pos.wtm ? 0 : 1, slice, address);
                const int white_slice = slice_map[wr][wc];
                const int k = column_of(datum);
                if (k >= 0) {
                  ++sum[k], ++sum[C_TOTAL];
                  ++white_sum[white_slice][k], ++white_sum[white_slice][C_TOTAL];
                }
                if (long_win(datum) && length_of(datum) > max_win)
                  max_win = length_of(datum), max_win_row = wr, max_win_col = wc;
                if (long_loss(datum) && length_of(datum) > max_loss)
                  max_loss = length_of(datum), max_loss_row = wr, max_loss_col = wc;
                const PositionItem item{{static_cast<unsigned char>(square_code(b1r, b1c)),
                                         static_cast<unsigned char>(square_code(b2r, b2c)),
                                         static_cast<unsigned char>(square_code(wr, wc))}};
                a.record(pass, datum, otm_datum, item);
              }
            }
            if (sum[C_TOTAL] == 0) continue;
            if (blank_line_needed) {
              out.log("\n");
              blank_line_needed = false;
            }
            out.log("%c%c%c/%c%c%c", man_letter(m1), file_letter(b1c), rank_digit(b1r),
                    man_letter(m2), file_letter(b2c), rank_digit(b2r));
            for (int k = 0; k < COLUMNS; ++k) {
              count_field(out, sum[k]);
              pass_sum[pass][k] += sum[k];
            }
            if (max_win > 0)
              out.log("    %2u %c%c%c", u(max_win), w_letter, file_letter(max_win_col),
                      rank_digit(max_win_row));
            else
              out.log("          ");
            if (max_loss > 0)
              out.log("  %2u %c%c%c", u(max_loss), w_letter, file_letter(max_loss_col),
                      rank_digit(max_loss_row));
            else
              out.log("        ");
            out.log("\n");
          }
        }
      }
    }
    out.log("\n");
    out.log("Total  ");
    for (int k = 0; k < COLUMNS; ++k) out.log(" %5u", u(pass_sum[pass][k]));
    out.log("\n");
  }
  if (passes == 2) {
    out.log("\n");
    out.log("Both   ");
    for (int k = 0; k < COLUMNS; ++k) out.log(" %5u", u(pass_sum[0][k] + pass_sum[1][k]));
    out.log("\n");
  }

  // By the class of the White man's square, named by its square in a1-d4.
  out.log("\n");
  out.log("Analysis by position of White man\n");
  out.log("\n");
  out.log("            --- Wins ---       Draws      -- Losses --  Total\n");
  out.log("            1     2    3+     1    2+     1     2    3+      \n");
  int grand_sum[COLUMNS] = {};
  for (int wr = 0; wr <= 3; ++wr) {
    out.log("\n");
    for (int wc = wr; wc <= 3; ++wc) {
      const int s = slice_map[wr][wc];
      out.log("%c%c%c    ", w_letter, file_letter(wc), rank_digit(wr));
      for (int k = 0; k < COLUMNS; ++k) {
        count_field(out, white_sum[s][k]);
        grand_sum[k] += white_sum[s][k];
      }
      out.log("\n");
    }
  }
  out.log("\n");
  out.log("Total  ");
  for (int k = 0; k < COLUMNS; ++k) out.log(" %5u", u(grand_sum[k]));
  out.log("\n");

  // By length: wins from 1 move up, draws, losses from 26 moves down, total.
  out.log("\n");
  out.log("Analysis of wins and losses by length\n");
  bool title_needed = true;
  for (int i = 0; i < LENGTHS; ++i) {
    if (a.counts[0][i] + a.counts[1][i] > 0) {
      if (title_needed) {
        out.log("\n");
        out.log("%s", i < 26 ? "   Wins:   " : i == 26 ? "   Draws:  " : i < 53 ? "   Losses: "
                                                                             : "   Total   ");
        title_needed = false;
      } else {
        out.log("           ");
      }
      if (i < 26)
        out.log("%2u", u(i + 1));
      else if (i == 26 || i == LENGTH_TOTAL)
        out.log("  ");
      else
        out.log("%2u", u(53 - i));
      for (int pass = 0; pass < passes; ++pass) {
        out.log("   %5u", u(a.counts[pass][i]));
        a.counts[pass][LENGTH_TOTAL] += a.counts[pass][i];
      }
      out.log("\n");
    }
    if (i == 25 || i == 26 || i == 52) title_needed = true;
  }

  write_list(out, a.draw, pos.w_man, m1, m2, "non-trivial draws");
  write_list(out, a.longest_win, pos.w_man, m1, m2, "longest wins");
  write_list(out, a.longest_loss, pos.w_man, m1, m2, "longest losses");
  write_list(out, a.loss_win, pos.w_man, m1, m2,
             "non-trivial losses (wins with opponent to move)");
  write_list(out, a.loss_draw, pos.w_man, m1, m2,
             "non-trivial losses (draws with opponent to move)");
  write_list(out, a.draw_win, pos.w_man, m1, m2,
             "non-trivial draws (wins with opponent to move)");

  RunTable& table = p.run_table;
  if (table.analyses < MAX_ANALYSES) {
    unsigned char* men = table.men[table.analyses];
    men[0] = static_cast<unsigned char>(pos.w_man);
    men[1] = static_cast<unsigned char>(m1);
    men[2] = static_cast<unsigned char>(m2);
    men[3] = static_cast<unsigned char>(pos.wtm);
    int* row = table.analysis_data[table.analyses];
    for (int k = 0; k < C_TOTAL; ++k) row[k] = grand_sum[k];
    row[MAX_WIN] = a.longest_win_so_far;
    row[MAX_LOSS] = a.longest_loss_so_far;
    row[LOSS_WINS] = a.loss_win.items;
    row[LOSS_DRAWS] = a.loss_draw.items;
    row[DRAW_WINS] = a.draw_win.items;
  }
  ++table.analyses;

  out.screen("\n");
  out.screen("\n");
  out.screen("   Analysis of %c v %c+%c, %s to move\n", w_letter, man_letter(m1), man_letter(m2),
             side);
  out.screen("\n");
  out.screen("      Wins:    1                                      %5u\n", u(grand_sum[0]));
  out.screen("               2                                      %5u\n", u(grand_sum[1]));
  out.screen("               3+                                     %5u\n", u(grand_sum[2]));
  out.screen("\n");
  out.screen("      Draws:   1                                      %5u\n", u(grand_sum[3]));
  out.screen("               2+                                     %5u\n", u(grand_sum[4]));
  out.screen("\n");
  out.screen("      Losses:  1                                      %5u\n", u(grand_sum[5]));
  out.screen("               2                                      %5u\n", u(grand_sum[6]));
  out.screen("               3+                                     %5u\n", u(grand_sum[7]));
  out.screen("\n");
  out.screen("      Total                                           %5u\n", u(grand_sum[8]));
  out.screen("\n");
  out.screen("      Non-trivial losses, wins with opponent to move  %5u\n",
             u(a.loss_win.items));
  out.screen("      Non-trivial losses, draws with opponent to move %5u\n",
             u(a.loss_draw.items));
  out.screen("      Non-trivial draws, wins with opponent to move   %5u\n",
             u(a.draw_win.items));
  out.screen("\n");
  out.screen("   Full analysis written to log file\n");
}

}  // namespace triodex
