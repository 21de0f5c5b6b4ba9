/*
 * Checks the three query strings into a BoardQuery, then walks the men given without squares over
 * the board, probes each placement and gathers the results as JSON grids. Both kinds of map share
 * one cell routine and one Men record, whose free squares the walk overwrites as it goes. A query
 * must have passed parse_board_query first, since board_query_json uses its types and squares
 * unchecked. A failed probe ends the walk at once, and `json` is then left as it was.
 */
#include "api/board_query.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "api/grid.h"
#include "board/material.h"
#include "board/types.h"
#include "database/datum.h"

namespace triodex::api {

namespace {

using nlohmann::ordered_json;

// Takes exactly one letter, or a letter and a square: "Rh1" gives rank index '1' - '1' = 0 and
// file index 'h' - 'a' = 7. Blanks are not skipped, so "Nd5, Ne5" fails on its second man. `man`
// may be half written when this returns false.
bool parse_man(std::string_view text, QueryMan& man) {
  if (text.empty()) return false;
  man.type = find_char(all_man_letters, text[0]);
  if (man.type < 0) return false;
  if (text.size() == 1) {
    man.square = -1;
    return true;
  }
  if (text.size() != 3 || text[1] < 'a' || text[1] > 'h' || text[2] < '1' || text[2] > '8')
    return false;
  man.square = square_code(text[2] - '1', text[1] - 'a');
  return true;
}

// Wins and losses of two moves or more, and plain draws: what makes a board
// worth printing in the console. Positions with a pawn have no datum: there,
// draws and results of more than two plies.
bool non_trivial(const probe::Result& r) {
  if (r.datum < 0) return r.category == Outcome::DRAW || std::abs(r.dtw) > 2;
  const int datum = r.datum;
  return (datum >= 'b' && datum <= 'z') || datum == DRAW || (datum >= 'B' && datum <= 'Z');
}

// The index decides the colour: cell() makes man 0 White and the other two Black, and its `free`
// is an index into both arrays.
struct Men {
  int type[3];    // White, first Black, second Black
  int square[3];
};

// One cell: null where the free man cannot stand, else the position's result.
// A position with a pawn has neither the console's value nor a capture
// distance: both null.
bool cell(const probe::Prober& prober, const Men& men, int side, int free, ordered_json& out,
          bool& any, probe::Error& error) {
  if (!may_stand(men.type[free], men.square[free])) return true;
  Position p;
  // Men on one square would overwrite each other here, so the callers skip squares already
  // occupied before calling.
  for (int i = 0; i < 3; ++i)
    p.squares[men.square[i]] = {static_cast<std::int8_t>(men.type[i]),
                                static_cast<std::int8_t>(i == 0 ? WHITE : BLACK)};
  p.side = side;
  probe::Result r;
  if (!prober.probe(p, r, error)) return false;
  // Only ever raised here; a caller that wants the flag for a single board has to clear it first.
  any = any || non_trivial(r);
  out = result_cell(r);
  // Both branches are wrapped so that the conditional has one type, a number and a null having
  // none in common.
  out["value"] = r.datum >= 0 ? ordered_json(signed_value(r.datum)) : ordered_json(nullptr);
  return true;
}

}  // namespace

bool parse_board_query(std::string_view white, std::string_view black, std::string_view side,
                       BoardQuery& q, std::string& error) {
  q = BoardQuery{};
  // Split at the first comma only: a third man, as in "N,N,N", leaves "N,N" for the second, which
  // parse_man refuses.
  const auto comma = black.find(',');
  if (!parse_man(white, q.white) || comma == std::string_view::npos ||
      !parse_man(black.substr(0, comma), q.black[0]) ||
      !parse_man(black.substr(comma + 1), q.black[1])) {
    error = "give white=R&black=Nd5,Ne5 (the White man over every square) or "
            "white=Rh1&black=N,N (the Black men over every square); men K, N, B, R, Q, P";
    return false;
  }
  for (const QueryMan* m : {&q.white, &q.black[0], &q.black[1]})
    if (m->square >= 0 && !may_stand(m->type, m->square)) {
      error = std::string("a pawn on ") + square_name(m->square) +
              ": no pawn stands on the first or last rank";
      return false;
    }
  // Checked for both kinds of map, though the White man's map ignores it and shows both sides to
  // move.
  if (side == "w" || side.empty())
    q.side = WHITE;
  else if (side == "b")
    q.side = BLACK;
  else {
    error = "side is w or b";
    return false;
  }
  const bool white_free = q.white.square < 0;
  const bool black_free = q.black[0].square < 0 && q.black[1].square < 0;
  // With one Black square given and the other not ("Nd5,N"), neither black_free nor black_fixed
  // holds, and the query ends in the error below.
  const bool black_fixed = q.black[0].square >= 0 && q.black[1].square >= 0;
  if (white_free && black_fixed) {
    q.white_map = true;
    // Only this form can clash as given; the other fixes a single man, and the walk skips his
    // square.
    if (q.black[0].square == q.black[1].square) {
      error = "two men on one square";
      return false;
    }
  } else if (!white_free && black_free) {
    q.white_map = false;
  } else {
    error = "either the White man or both Black men are given without squares";
    return false;
  }
  return true;
}

bool board_query_json(const probe::Prober& prober, const BoardQuery& q, std::string& json,
                      probe::Error& error) {
  ordered_json j;
  Men men{{q.white.type, q.black[0].type, q.black[1].type},
          {q.white.square, q.black[0].square, q.black[1].square}};
  auto man_text = [](const QueryMan& m) {
    std::string t{all_man_letters[m.type]};
    if (m.square >= 0) t += square_name(m.square);
    return t;
  };
  j["white"] = man_text(q.white);
  j["black"] = man_text(q.black[0]) + "," + man_text(q.black[1]);
  bool any = false;
  if (q.white_map) {
    for (int side : {WHITE, BLACK}) {
      ordered_json grid;
      const bool read = board_grid(grid, [&](int sq, ordered_json& c) {
        // The cell stays untouched, and so null, while the walk goes on; returning false would
        // mean a failed probe.
        if (sq == men.square[1] || sq == men.square[2]) return true;
        men.square[0] = sq;
        return cell(prober, men, side, 0, c, any, error);
      });
      if (!read) return false;
      j[side == WHITE ? "white_to_move" : "black_to_move"] = std::move(grid);
    }
  } else {
    j["side"] = q.side == WHITE ? "w" : "b";
    ordered_json boards = ordered_json::array();
    // Every first square gets an entry, even one without a grid, so the place in the array tells
    // the square: a8 is entry 0, d5 is (7 - 4) * 8 + 3 = 27.
    for (int b1r = 7; b1r >= 0; --b1r)
      for (int b1c = 0; b1c < 8; ++b1c) {
        const int first = square_code(b1r, b1c);
        ordered_json board;
        board["square"] = square_name(first);
        if (first == men.square[0] || !may_stand(men.type[1], first)) {
          board["non_trivial"] = false;
          board["grid"] = nullptr;
          boards.push_back(std::move(board));
          continue;
        }
        men.square[1] = first;
        // Cleared for each first square, so that non_trivial speaks of this board alone.
        any = false;
        ordered_json grid;
        const bool read = board_grid(grid, [&](int sq, ordered_json& c) {
          if (sq == men.square[0] || sq == first) return true;
          // Two Black men of one type are not merged: knights on d5 and e5 show up in the board of
          // d5 and again in that of e5.
          men.square[2] = sq;
          return cell(prober, men, q.side, 2, c, any, error);
        });
        if (!read) return false;
        board["non_trivial"] = any;
        board["grid"] = std::move(grid);
        boards.push_back(std::move(board));
      }
    j["boards"] = std::move(boards);
  }
  json = j.dump();
  return true;
}

}  // namespace triodex::api
