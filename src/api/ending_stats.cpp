#include "api/ending_stats.h"

#include <nlohmann/json.hpp>

#include "board/address.h"
#include "board/types.h"
#include "database/datum.h"
#include "probe/fen.h"

namespace triodex::api {

namespace {

enum Column : int {
  C_WINS_1, C_WINS_2, C_WINS_3, C_DRAWS_1, C_DRAWS_2, C_LOSSES_1, C_LOSSES_2, C_LOSSES_3,
  C_TOTAL
};

int column_of(int datum) {
  if (datum == 'a' || datum == WIN_BY_CAPTURE) return C_WINS_1;
  if (datum == 'b') return C_WINS_2;
  if (datum >= 'c' && datum <= 'z') return C_WINS_3;
  if (datum == DRAW_BY_CAPTURE) return C_DRAWS_1;
  if (datum == DRAW) return C_DRAWS_2;
  if (datum == LOSS_BY_CAPTURE) return C_LOSSES_1;
  if (datum == 'B') return C_LOSSES_2;
  if (datum >= 'C' && datum <= 'Z') return C_LOSSES_3;
  return -1;
}

constexpr int LENGTH_DRAWS = 26;
int length_index(int datum) {
  if (is_win(datum)) return datum - 'a';
  if (datum == WIN_BY_CAPTURE) return 0;
  if (datum == DRAW || datum == DRAW_BY_CAPTURE) return LENGTH_DRAWS;
  if (is_loss(datum)) return 52 - (datum - 'A');
  return -1;
}

bool plain_loss(int datum) { return datum >= 'B' && datum <= 'Z'; }

void add(PositionList& list, const Item& item) {
  if (list.count < list.capacity) list.stored.push_back(item);
  ++list.count;
}
void restart(PositionList& list) {
  list.count = 0;
  list.stored.clear();
}

bool colour_pair(int a, int b) {
  return (a == BISHOP && b == BISHOP) || (a == BISHOP && b == KNIGHT) ||
         (a == KNIGHT && b == BISHOP);
}

}  // namespace

probe::Position item_position(const Material& set, const Item& item, int side) {
  probe::Position p;
  auto put = [&](int sq, int type, int colour) {
    p.squares[sq] = {static_cast<std::int8_t>(type), static_cast<std::int8_t>(colour)};
  };
  put(item.w_square, set.men[probe::WHITE][0], probe::WHITE);
  put(item.m1_square, set.men[probe::BLACK][0], probe::BLACK);
  put(item.m2_square, set.men[probe::BLACK][1], probe::BLACK);
  p.side = side;
  return p;
}

bool ending_stats(const probe::Prober& prober, const Material& e, int side, EndingStats& s,
                  probe::Error& error) {
  s = EndingStats{};
  s.set = e;
  const int m1 = e.men[probe::BLACK][0], m2 = e.men[probe::BLACK][1];
  s.side = side;
  s.passes = colour_pair(m1, m2) ? 2 : 1;
  s.draws.capacity = 600;
  s.longest_wins.capacity = 50;
  s.longest_losses.capacity = 50;
  s.loss_wins.capacity = 100;
  s.loss_draws.capacity = 400;
  s.draw_wins.capacity = 400;
  // Sorted types for the walk's tests, which care only about equality and
  // the bishop pairs.
  const int b1_man = std::max(m1, m2), b2_man = std::min(m1, m2);

  for (int pass = 0; pass < s.passes; ++pass) {
    // The first Black man over the slice squares a8, b8, c8, d8, b7, ...;
    // the second and the White man over every square, rank 8 first.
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
                if (colour_test(b1_man, b2_man, b1r, b1c, b2r, b2c) != pass) continue;
                if (!good_address(b1_man, b2_man, b1r, b1c, b2r, b2c, wr, wc)) continue;
                const Item item{row.m1_square, row.m2_square, square_code(wr, wc)};
                probe::Result r, other;
                if (!prober.probe(item_position(e, item, side), r, error) ||
                    !prober.probe(item_position(e, item, probe::opponent(side)), other, error))
                  return false;
                const int datum = r.datum, otm_datum = other.datum;
                const int k = column_of(datum);
                const int white_class = slice_map[wr][wc];
                if (k >= 0) {
                  ++row.counts[k], ++row.counts[C_TOTAL];
                  ++s.by_white_square[white_class][k], ++s.by_white_square[white_class][C_TOTAL];
                }
                if (datum >= 'c' && datum <= 'z' && length_of(datum) > row.max_win)
                  row.max_win = length_of(datum), row.max_win_square = item.w_square;
                if (datum >= 'C' && datum <= 'Z' && length_of(datum) > row.max_loss)
                  row.max_loss = length_of(datum), row.max_loss_square = item.w_square;

                const int index = length_index(datum);
                if (index >= 0) ++s.by_length[pass][index];
                if (datum >= 'c' && datum <= 'z') {
                  const int n = length_of(datum);
                  if (n > s.max_win) s.max_win = n, restart(s.longest_wins);
                  if (n == s.max_win) add(s.longest_wins, item);
                }
                if (datum >= 'C' && datum <= 'Z') {
                  const int n = length_of(datum);
                  if (n > s.max_loss) s.max_loss = n, restart(s.longest_losses);
                  if (n == s.max_loss) add(s.longest_losses, item);
                }
                if (datum == DRAW) add(s.draws, item);
                if (plain_loss(datum) && plain_loss(otm_datum)) add(s.loss_wins, item);
                if (plain_loss(datum) && otm_datum == DRAW) add(s.loss_draws, item);
                if (datum == DRAW && plain_loss(otm_datum)) add(s.draw_wins, item);
              }
            if (row.counts[C_TOTAL] == 0) continue;
            for (int k = 0; k < COLUMNS; ++k) s.pass_totals[pass][k] += row.counts[k];
            s.placements.push_back(row);
          }
    for (int k = 0; k < COLUMNS; ++k) s.totals[k] += s.pass_totals[pass][k];
  }
  // The White man's classes in the order of their squares in a1-d1-d4.
  int i = 0;
  for (int wr = 0; wr <= 3; ++wr)
    for (int wc = wr; wc <= 3; ++wc) s.white_squares[i++] = square_code(wr, wc);
  Counts by_class[10];
  for (int c = 0; c < 10; ++c) {
    const int sq = s.white_squares[c];
    by_class[c] = s.by_white_square[slice_map[code_row(sq)][code_col(sq)]];
  }
  for (int c = 0; c < 10; ++c) s.by_white_square[c] = by_class[c];
  return true;
}

std::string stats_json(const EndingStats& s) {
  using nlohmann::ordered_json;
  auto counts = [](const Counts& c) {
    ordered_json j;
    for (int k = 0; k < COLUMNS; ++k) j[column_names[k]] = c[k];
    return j;
  };
  auto list = [&](const PositionList& l, bool with_positions) {
    ordered_json j;
    j["count"] = l.count;
    j["capacity"] = l.capacity;
    if (with_positions) {
      ordered_json fens = ordered_json::array();
      for (const Item& item : l.stored)
        fens.push_back(probe::write_fen(item_position(s.set, item, s.side)));
      j["fens"] = std::move(fens);
    }
    return j;
  };
  const bool two = s.passes == 2;

  ordered_json j;
  j["ending"] = material_name(s.set);
  j["side"] = s.side == probe::WHITE ? "w" : "b";
  j["totals"] = counts(s.totals);
  const int total = s.totals[C_TOTAL];
  const int wins = s.totals[C_WINS_1] + s.totals[C_WINS_2] + s.totals[C_WINS_3];
  const int draws = s.totals[C_DRAWS_1] + s.totals[C_DRAWS_2];
  const int losses = total - wins - draws;
  auto share = [&](int n) { return total == 0 ? 0.0 : static_cast<double>(n) / total; };
  j["shares"] = {{"win", share(wins)}, {"draw", share(draws)}, {"loss", share(losses)}};
  j["max_win"] = s.max_win;
  j["max_loss"] = s.max_loss;
  j["longest_wins"] = list(s.longest_wins, true);
  j["longest_losses"] = list(s.longest_losses, true);
  j["non_trivial_draws"] = list(s.draws, false);
  j["losses_wins_with_opponent_to_move"] = list(s.loss_wins, false);
  j["losses_draws_with_opponent_to_move"] = list(s.loss_draws, false);
  j["draws_wins_with_opponent_to_move"] = list(s.draw_wins, false);

  // Lengths in moves, one count per pass: [moves, count, ...].
  ordered_json lengths;
  auto length_rows = [&](int from, int to, bool wins_side) {
    ordered_json rows = ordered_json::array();
    for (int i = from; i <= to; ++i) {
      if (s.by_length[0][i] + s.by_length[1][i] == 0) continue;
      ordered_json row = ordered_json::array({wins_side ? i + 1 : 52 - i + 1});
      for (int pass = 0; pass < s.passes; ++pass) row.push_back(s.by_length[pass][i]);
      rows.push_back(std::move(row));
    }
    return rows;
  };
  lengths["wins"] = length_rows(0, 25, true);
  ordered_json draw_row = ordered_json::array();
  for (int pass = 0; pass < s.passes; ++pass) draw_row.push_back(s.by_length[pass][LENGTH_DRAWS]);
  lengths["draws"] = std::move(draw_row);
  lengths["losses"] = length_rows(27, 52, false);
  j["by_length"] = std::move(lengths);

  ordered_json passes = ordered_json::array();
  for (int pass = 0; pass < s.passes; ++pass) {
    ordered_json p;
    p["squares"] = !two ? "any" : pass == 0 ? "unlike" : "like";
    p["totals"] = counts(s.pass_totals[pass]);
    passes.push_back(std::move(p));
  }
  j["passes"] = std::move(passes);

  ordered_json by_white = ordered_json::array();
  for (int c = 0; c < 10; ++c) {
    ordered_json row;
    row["square"] = square_name(s.white_squares[c]);
    row["counts"] = counts(s.by_white_square[c]);
    by_white.push_back(std::move(row));
  }
  j["by_white_square"] = std::move(by_white);

  ordered_json placements = ordered_json::array();
  for (const Placement& p : s.placements) {
    ordered_json row;
    if (two) row["pass"] = p.pass;
    row["black"] = std::string{man_letter(s.set.men[probe::BLACK][0])} +
                   square_name(p.m1_square) + "/" + man_letter(s.set.men[probe::BLACK][1]) +
                   square_name(p.m2_square);
    row["counts"] = counts(p.counts);
    if (p.max_win > 0)
      row["max_win"] = {p.max_win, std::string{man_letter(s.set.men[probe::WHITE][0])} +
                                       square_name(p.max_win_square)};
    else
      row["max_win"] = nullptr;
    if (p.max_loss > 0)
      row["max_loss"] = {p.max_loss, std::string{man_letter(s.set.men[probe::WHITE][0])} +
                                         square_name(p.max_loss_square)};
    else
      row["max_loss"] = nullptr;
    placements.push_back(std::move(row));
  }
  j["by_black_men"] = std::move(placements);
  return j.dump();
}

}  // namespace triodex::api
