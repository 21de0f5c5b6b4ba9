// The two "?" queries that hold part of the position fixed: the White man over
// all squares for a placement of the Black men, and both Black men over all
// squares for a square of the White man.
#include <cstdio>
#include <utility>

#include "analysis/analysis.h"
#include "board/address.h"
#include "board/types.h"
#include "database/datum.h"
#include "session/session.h"

namespace triodex {

namespace {

// A cell is four characters; the buffer leaves room for any int.
inline constexpr int CELL_BUFFER = 16;

// The four characters of a result cell: a dot for a loss by immediate capture
// (so that it never reads as -1), "=" for every draw, the value otherwise.
void write_value_cell(char* cell, int value) {
  if (value == -1)
    std::snprintf(cell, CELL_BUFFER, "   .");
  else if (value == 0)
    std::snprintf(cell, CELL_BUFFER, "   =");
  else
    std::snprintf(cell, CELL_BUFFER, " %3d", value);
}

// The cell of the White-man table; a Black man's square shows that man.
void black_position_cell(char* cell, const SectionPosition& pos, const SectionMemory& section,
                         int wtm, int wr, int wc) {
  if (wr == pos.b1_row && wc == pos.b1_col) {
    std::snprintf(cell, CELL_BUFFER, "  b%c", man_letter(pos.b1_man));
  } else if (wr == pos.b2_row && wc == pos.b2_col) {
    std::snprintf(cell, CELL_BUFFER, "  b%c", man_letter(pos.b2_man));
  } else {
    int slice, address;
    encode_address(slice, address, pos.b1_row, pos.b1_col, pos.b2_row, pos.b2_col, wr, wc);
    const int value = signed_value(section.datum(wtm, slice, address));
    if (value == NO_RESULT)
      std::snprintf(cell, CELL_BUFFER, "  b*");
    else
      write_value_cell(cell, value);
  }
}

// Wins and losses of two moves or more, and the plain draw.
bool non_trivial(int datum) {
  return (is_win(datum) && length_of(datum) >= 2) || datum == DRAW || is_plain_loss(datum);
}

}  // namespace

void analyse_black_position(Session& p) {
  const SectionPosition& pos = p.pos;
  // The Black men in the order typed, in a buffer of our own so that the
  // game's opening position stays as it is.
  int first_man = pos.b1_man, first_row = pos.b1_row, first_col = pos.b1_col;
  int second_man = pos.b2_man, second_row = pos.b2_row, second_col = pos.b2_col;
  if (pos.order_of_b_men == 1) {
    std::swap(first_man, second_man);
    std::swap(first_row, second_row);
    std::swap(first_col, second_col);
  }
  char black_men[8];
  std::snprintf(black_men, sizeof black_men, "%c%c%c/%c%c%c", man_letter(first_man),
                file_letter(first_col), rank_digit(first_row), man_letter(second_man),
                file_letter(second_col), rank_digit(second_row));

  Output& out = p.out;
  out.screen("\n");
  out.screen("   Analysis of %c v %s\n", man_letter(pos.w_man), black_men);
  out.screen("\n");
  out.screen("              White to move                      Black to move\n");
  out.screen("\n");
  out.log("\n");
  out.log("Analysis of %c v %s\n", man_letter(pos.w_man), black_men);
  out.log("\n");
  out.log("              White to move                      Black to move\n");
  out.log("\n");

  for (int wr = 7; wr >= 0; --wr) {
    for (int pass = 0; pass <= 1; ++pass) {
      out.both("   ");
      for (int wc = 0; wc <= 7; ++wc) {
        char cell[CELL_BUFFER];
        black_position_cell(cell, pos, p.section, pass == 0 ? 1 : 0, wr, wc);
        out.both("%s", cell);
      }
    }
    out.both("\n");
  }
}

void analyse_white_position(Session& p) {
  const SectionPosition& pos = p.pos;
  Output& out = p.out;
  out.screen("\n");
  out.screen("   Analysing...");

  const int m1 = pos.first_named(), m2 = pos.second_named();
  out.log("\n");
  out.log("Analysis of %c v %c+%c for various positions of b%c, %s to move\n",
          man_letter(pos.w_man), man_letter(m1), man_letter(m2), man_letter(m2),
          pos.wtm ? "White" : "Black");

  const int wr = pos.w_row, wc = pos.w_col;
  int non_trivial_slices = 0;
  for (int b1r = 7; b1r >= 0; --b1r) {
    for (int b1c = 0; b1c <= 7; ++b1c) {
      // The board is tested and stored in one sweep, so that a board that is
      // written needs no second lookup.
      unsigned char data[8][8] = {};
      bool non_trivial_slice = false;
      for (int b2r = 7; b2r >= 0; --b2r) {
        for (int b2c = 0; b2c <= 7; ++b2c) {
          const bool different = !(b1r == b2r && b1c == b2c) && !(b1r == wr && b1c == wc) &&
                                 !(b2r == wr && b2c == wc);
          if (!different) continue;
          int slice, address;
          if (pos.order_of_b_men == 0)
            encode_address(slice, address, b1r, b1c, b2r, b2c, wr, wc);
          else
            encode_address(slice, address, b2r, b2c, b1r, b1c, wr, wc);
          const unsigned char datum = p.section.datum(pos.wtm, slice, address);
          data[b2r][b2c] = datum;
          if (non_trivial(datum)) non_trivial_slice = true;
        }
      }
      if (!non_trivial_slice) continue;
      out.log("\n");
      for (int b2r = 7; b2r >= 0; --b2r) {
        out.log("   ");
        for (int b2c = 0; b2c <= 7; ++b2c) {
          char cell[CELL_BUFFER];
          if (b2r == wr && b2c == wc) {
            std::snprintf(cell, CELL_BUFFER, "  w%c", man_letter(pos.w_man));
          } else if (b2r == b1r && b2c == b1c) {
            std::snprintf(cell, CELL_BUFFER, "  b%c", man_letter(m1));
          } else {
            const int value = signed_value(data[b2r][b2c]);
            if (value == NO_RESULT)
              std::snprintf(cell, CELL_BUFFER, "   *");
            else
              write_value_cell(cell, value);
          }
          out.log("%s", cell);
        }
        out.log("\n");
      }
      ++non_trivial_slices;
    }
  }
  out.log("\n");
  out.log("%s", non_trivial_slices == 0 ? "No non-trivial positions\n"
                                        : "Other positions are trivial\n");
  out.screen("\n");
  out.screen("\n");
  out.screen("   Analysis written to log file\n");
}

}  // namespace triodex
