/*
 * Produces the statistics of a one-against-two ending by probing, and writes them as JSON.
 * ending_stats hands the shared walk a callback that turns each item into a position and probes it
 * with either side to move; the walk fills the EndingStats. stats_json then only reads that
 * result, deriving shares, move lengths and FENs from its counts and stored items, and uses the
 * same item_position, so the FENs show the positions that were probed.
 */
#include "api/ending_stats.h"

#include <nlohmann/json.hpp>

#include "board/types.h"
#include "probe/fen.h"

namespace triodex::api {

// The set must have one White man and two Black ones, since men[BLACK][1] is read unchecked. m1
// and m2 follow the order of the men in the set.
Position item_position(const Material& set, const Item& item, int side) {
  Position p;
  auto put = [&](int sq, int type, int colour) {
    p.squares[sq] = {static_cast<std::int8_t>(type), static_cast<std::int8_t>(colour)};
  };
  put(item.w_square, set.men[WHITE][0], WHITE);
  put(item.m1_square, set.men[BLACK][0], BLACK);
  put(item.m2_square, set.men[BLACK][1], BLACK);
  p.side = side;
  return p;
}

bool ending_stats(const probe::Prober& prober, const Material& set, int side, EndingStats& s,
                  probe::Error& error) {
  // The walk needs the datum for the side to move and for its opponent on the same squares. If
  // either probe fails, error is filled and both outputs stay unset.
  auto data = [&](const Item& item, int& datum, int& otm_datum) {
    probe::Result r, other;
    if (!prober.probe(item_position(set, item, side), r, error) ||
        !prober.probe(item_position(set, item, opponent(side)), other, error))
      return false;
    datum = r.datum, otm_datum = other.datum;
    return true;
  };
  return triodex::ending_stats(set, side, data, s);
}

std::string stats_json(const EndingStats& s) {
  using nlohmann::ordered_json;
  auto counts = [](const Counts& c) {
    ordered_json j;
    for (int k = 0; k < COLUMNS; ++k) j[column_names[k]] = c[k];
    return j;
  };
  // count is given beside the stored items, not taken from their number; only the two lists of
  // longest games carry FENs.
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
  j["side"] = s.side == WHITE ? "w" : "b";
  j["totals"] = counts(s.totals);
  const int total = s.totals[C_TOTAL];
  const int wins = s.totals[C_WINS_1] + s.totals[C_WINS_2] + s.totals[C_WINS_3];
  const int draws = s.totals[C_DRAWS_1] + s.totals[C_DRAWS_2];
  // What is neither won nor drawn is lost, so the three shares add up to 1 unless total is 0, when
  // all are 0.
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
  // Wins lie at 0 to 25 and losses at 27 to 52, the latter backwards: index 0 is a win in 1 move,
  // 25 in 26, while index 27 is a loss in 26 moves and 52 in 1. Losses therefore come out longest
  // first.
  auto length_rows = [&](int from, int to, bool wins_side) {
    ordered_json rows = ordered_json::array();
    for (int i = from; i <= to; ++i) {
      // A length is left out only when both passes are zero; a zero in one pass is written, so
      // that each count keeps its column.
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
    // With two passes, pass 0 holds the men on unlike squares and pass 1 those on like ones; a
    // single pass covers both.
    p["squares"] = !two ? "any" : pass == 0 ? "unlike" : "like";
    p["totals"] = counts(s.pass_totals[pass]);
    passes.push_back(std::move(p));
  }
  j["passes"] = std::move(passes);

  ordered_json by_white = ordered_json::array();
  // c indexes white_squares and by_white_square alike, which ties each row of counts to its
  // square.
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
    row["black"] = std::string{man_letter(s.set.men[BLACK][0])} +
                   square_name(p.m1_square) + "/" + man_letter(s.set.men[BLACK][1]) +
                   square_name(p.m2_square);
    row["counts"] = counts(p.counts);
    // 0 means that this placement of the Black men has no win; otherwise the entry is an array of
    // the length and the White man with its square.
    if (p.max_win > 0)
      row["max_win"] = {p.max_win, std::string{man_letter(s.set.men[WHITE][0])} +
                                       square_name(p.max_win_square)};
    else
      row["max_win"] = nullptr;
    if (p.max_loss > 0)
      row["max_loss"] = {p.max_loss, std::string{man_letter(s.set.men[WHITE][0])} +
                                         square_name(p.max_loss_square)};
    else
      row["max_loss"] = nullptr;
    placements.push_back(std::move(row));
  }
  j["by_black_men"] = std::move(placements);
  return j.dump();
}

}  // namespace triodex::api
