// The complete analysis of a loaded section for one side to move: the
// ending's statistics written out as counts by placement of the Black men, by
// square of the White man and by length, the lists of notable positions, a
// screen summary and a row of the run table.
#include <cstdio>

#include "analysis/analysis.h"
#include "analysis/position_lists.h"
#include "board/address.h"
#include "board/material.h"
#include "board/types.h"
#include "database/ending_stats.h"
#include "session/session.h"

namespace triodex {

namespace {

// The counts are int but the formats print them with %u, so each is converted here. The counts
// passed in must not be negative, or they would print as huge numbers.
unsigned u(int count) { return static_cast<unsigned>(count); }

// A count field: six blanks for zero in detail lines.
void count_field(Output& out, int count) {
  // Both branches write six characters, so a blank field keeps the columns under their headings up
  // to 99999.
  if (count > 0)
    out.log(" %5u", u(count));
  else
    out.log("      ");
}

// The list's count may exceed its capacity. Passing both lets list_positions tell a list too long
// to keep from a complete one.
void write_list(Output& out, const PositionList& list, int w_man, int m1, int m2,
                const char* title) {
  list_positions(out, list.count, list.capacity, list.stored.data(), w_man, m1, m2, title);
}

}  // namespace

// Groups are found only by comparing each item with the one before, so the items must arrive
// sorted, or at least grouped, by first and then second Black square. The item pointer is not read
// when items is 0 or above limit, so it need not point at anything then.
void list_positions(Output& out, int items, int limit, const Item* item, int w_man,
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
  // This differs from the first item's square, so the first item is sure to open a group.
  int last_b1 = item[0].m1_square + 1;
  int last_b2 = 0;
  for (int i = 0; i < items; ++i) {
    const int sq[3] = {item[i].m1_square, item[i].m2_square, item[i].w_square};
    if (sq[0] != last_b1) {
      out.log("\n");
      last_b1 = sq[0];
      // Forces a new placement heading even when the second Black man stands where it did in the
      // previous group. After squares 5 and 9, an item with 6 and 9 sets this to 10, and the test
      // below then fails to match 9.
      last_b2 = sq[1] + 1;
    }
    if (sq[1] != last_b2) {
      out.log("\n");
      out.log("   %c%c%c/%c%c%c v %c", man_letter(m1), file_letter(code_col(sq[0])),
              rank_digit(code_row(sq[0])), man_letter(m2), file_letter(code_col(sq[1])),
              rank_digit(code_row(sq[1])), man_letter(w_man));
      last_b2 = sq[1];
    } else {
      // Same placement as the item before: only the White man's square is added, giving a line
      // such as "   Na1/Bb2 v Rc3,d4".
      out.log(",");
    }
    out.log("%c%c", file_letter(code_col(sq[2])), rank_digit(code_row(sq[2])));
  }
  out.log("\n");
}

// Runs on the section already loaded and the men in the session's position. ending_stats does the
// counting, calling the lambda below for results; the rest lays its figures out. The tables and
// lists go to the log, while the screen gets a progress line and the summary.
void analyse_complete_database(Session& p) {
  const SectionPosition& pos = p.pos;
  Output& out = p.out;
  out.screen("\n");
  out.screen("   Analysing...");

  const int m1 = pos.first_named(), m2 = pos.second_named();
  // Each representative's results read from the section: its address has
  // the section's order of the Black men.
  auto data = [&](const Item& item, int& datum, int& otm_datum) {
    const int b1r = code_row(item.m1_square), b1c = code_col(item.m1_square);
    const int b2r = code_row(item.m2_square), b2c = code_col(item.m2_square);
    const int wr = code_row(item.w_square), wc = code_col(item.w_square);
    int slice, address;
    // The item squares follow the men as named. When that order is the reverse of the section's,
    // the two Black squares trade places here, or the lookup would read the result of a different
    // position.
    if (pos.order_of_b_men == 0)
      encode_address(slice, address, b1r, b1c, b2r, b2c, wr, wc);
    else
      encode_address(slice, address, b2r, b2c, b1r, b1c, wr, wc);
    datum = p.section.datum(pos.wtm, slice, address);
    // The same placement with the other side to move, which the three lists of contrasts between
    // the sides to move depend on.
    otm_datum = p.section.datum(pos.wtm ? 0 : 1, slice, address);
    return true;
  };
  EndingStats s;
  // The side argument runs opposite to wtm: White to move is 0 here, but 1 in pos.wtm and in the
  // section lookups.
  ending_stats({{{pos.w_man}, {m1, m2}}}, pos.wtm ? 0 : 1, data, s);

  // With two passes the tables are split by square colour: pass 0 holds unlike squares and pass 1
  // like squares. With one pass there is no split, and the heading leaves the words out.
  const int passes = s.passes;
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

    // A blank line before the first placement of each rank of the second
    // Black man.
    int last_m1 = -1, last_rank = -1;
    for (const Placement& row : s.placements) {
      if (row.pass != pass) continue;
      // Starting from -1 in both trackers makes the first row of each pass print the blank line
      // too.
      if (row.m1_square != last_m1 || code_row(row.m2_square) != last_rank) out.log("\n");
      last_m1 = row.m1_square, last_rank = code_row(row.m2_square);
      out.log("%c%c%c/%c%c%c", man_letter(m1), file_letter(code_col(row.m1_square)),
              rank_digit(code_row(row.m1_square)), man_letter(m2),
              file_letter(code_col(row.m2_square)), rank_digit(code_row(row.m2_square)));
      for (int k = 0; k < COLUMNS; ++k) count_field(out, row.counts[k]);
      // A maximum of 0 means that the row has no win to show. The blanks are as wide as the text
      // they replace, ten characters here and eight for the loss, so the columns stay aligned.
      if (row.max_win > 0)
        out.log("    %2u %c%c%c", u(row.max_win), w_letter, file_letter(code_col(row.max_win_square)),
                rank_digit(code_row(row.max_win_square)));
      else
        out.log("          ");
      if (row.max_loss > 0)
        out.log("  %2u %c%c%c", u(row.max_loss), w_letter,
                file_letter(code_col(row.max_loss_square)),
                rank_digit(code_row(row.max_loss_square)));
      else
        out.log("        ");
      out.log("\n");
    }
    out.log("\n");
    out.log("Total  ");
    // Totals print their zeros, unlike the detail rows.
    for (int k = 0; k < COLUMNS; ++k) out.log(" %5u", u(s.pass_totals[pass][k]));
    out.log("\n");
  }
  if (passes == 2) {
    out.log("\n");
    out.log("Both   ");
    for (int k = 0; k < COLUMNS; ++k) out.log(" %5u", u(s.totals[k]));
    out.log("\n");
  }

  // By the class of the White man's square, named by its square in a1-d4,
  // a rank of the triangle at a time.
  out.log("\n");
  out.log("Analysis by position of White man\n");
  out.log("\n");
  out.log("            --- Wins ---       Draws      -- Losses --  Total\n");
  out.log("            1     2    3+     1    2+     1     2    3+      \n");
  for (int c = 0; c < 10; ++c) {
    const int sq = s.white_squares[c];
    // A square on the diagonal opens each rank of the triangle, so the ten classes fall into
    // groups of 4, 3, 2 and 1.
    if (code_col(sq) == code_row(sq)) out.log("\n");
    out.log("%c%c%c    ", w_letter, file_letter(code_col(sq)), rank_digit(code_row(sq)));
    for (int k = 0; k < COLUMNS; ++k) count_field(out, s.by_white_square[c][k]);
    out.log("\n");
  }
  out.log("\n");
  out.log("Total  ");
  for (int k = 0; k < COLUMNS; ++k) out.log(" %5u", u(s.totals[k]));
  out.log("\n");

  // By length: wins from 1 move up, draws, losses from 26 moves down, then
  // the total of each pass.
  out.log("\n");
  out.log("Analysis of wins and losses by length\n");
  int total[2] = {0, 0};
  bool title_needed = true;
  // Index 0 is a win in 1 and index 25 a win in 26; index 26 is the draws; index 27 is a loss in
  // 26 and index 52 a loss in 1. The extra turn at LENGTHS prints the totals gathered on the way.
  for (int i = 0; i <= LENGTHS; ++i) {
    const bool total_row = i == LENGTHS;
    const int n[2] = {total_row ? total[0] : s.by_length[0][i],
                      total_row ? total[1] : s.by_length[1][i]};
    // Lengths that occur in neither pass are left out. The title therefore waits for the first row
    // printed in its group, and a group with no rows gets no title.
    if (n[0] + n[1] > 0) {
      if (title_needed) {
        out.log("\n");
        out.log("%s", i < 26 ? "   Wins:   " : i == 26 ? "   Draws:  " : !total_row ? "   Losses: "
                                                                             : "   Total   ");
        title_needed = false;
      } else {
        out.log("           ");
      }
      if (i < 26)
        out.log("%2u", u(i + 1));
      else if (i == LENGTH_DRAWS || total_row)
        out.log("  ");
      else
        out.log("%2u", u(LENGTHS - i));
      for (int pass = 0; pass < passes; ++pass) {
        out.log("   %5u", u(n[pass]));
        // The totals row must not be added to itself.
        if (!total_row) total[pass] += n[pass];
      }
      out.log("\n");
    }
    if (i == 25 || i == 26 || i == 52) title_needed = true;
  }

  write_list(out, s.draws, pos.w_man, m1, m2, "non-trivial draws");
  write_list(out, s.longest_wins, pos.w_man, m1, m2, "longest wins");
  write_list(out, s.longest_losses, pos.w_man, m1, m2, "longest losses");
  write_list(out, s.loss_wins, pos.w_man, m1, m2,
             "non-trivial losses (wins with opponent to move)");
  write_list(out, s.loss_draws, pos.w_man, m1, m2,
             "non-trivial losses (draws with opponent to move)");
  write_list(out, s.draw_wins, pos.w_man, m1, m2,
             "non-trivial draws (wins with opponent to move)");

  RunTable& table = p.run_table;
  // Only the first MAX_ANALYSES runs get a row, but the counter below goes on regardless, so the
  // report can tell that some were left out.
  if (table.analyses < MAX_ANALYSES) {
    unsigned char* men = table.men[table.analyses];
    men[0] = static_cast<unsigned char>(pos.w_man);
    men[1] = static_cast<unsigned char>(m1);
    men[2] = static_cast<unsigned char>(m2);
    men[3] = static_cast<unsigned char>(pos.wtm);
    int* row = table.analysis_data[table.analyses];
    // Stops before the total, for which the run table has no column. The maxima and list counts
    // fill the named columns instead.
    for (int k = 0; k < C_TOTAL; ++k) row[k] = s.totals[k];
    row[MAX_WIN] = s.max_win;
    row[MAX_LOSS] = s.max_loss;
    row[LOSS_WINS] = s.loss_wins.count;
    row[LOSS_DRAWS] = s.loss_draws.count;
    row[DRAW_WINS] = s.draw_wins.count;
  }
  ++table.analyses;

  // Sums over both passes, in the column order of the tables: 0 to 2 wins, 3 and 4 draws, 5 to 7
  // losses, 8 the total. The labels below rely on that order.
  const int* grand_sum = s.totals.data();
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
  // These are full counts, even where the log says only that there were more than the list could
  // hold.
  out.screen("      Non-trivial losses, wins with opponent to move  %5u\n",
             u(s.loss_wins.count));
  out.screen("      Non-trivial losses, draws with opponent to move %5u\n",
             u(s.loss_draws.count));
  out.screen("      Non-trivial draws, wins with opponent to move   %5u\n",
             u(s.draw_wins.count));
  out.screen("\n");
  out.screen("   Full analysis written to log file\n");
}

}  // namespace triodex
