/*
 * Probes one position of each symmetry class of a material set for one side to move, tallies the
 * results and writes the tallies as JSON. Two counts run side by side: classes, one for each
 * position visited, and placements, which weigh a class by its members. Sets of more than MOST_MEN
 * men are not walked; their figures are read instead and fill the same struct.
 */
#include "api/dtw_stats.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "api/four_figures.h"
#include "api/set_stats.h"
#include "probe/fen.h"

namespace triodex::api {

// When a probe fails, `s` holds the tallies up to that point and must not be used.
bool dtw_stats(const probe::Prober& prober, const Material& set, int side, DtwStats& s,
               probe::Error& error) {
  // Four men: from the figures the generator wrote beside the set's table.
  if (set.count() > MOST_MEN) return four_dtw_stats(FourFigures(prober), set, side, s, error);
  s = DtwStats{};
  s.set = set;
  s.side = side;
  bool good = true;
  for_each_class(set, [&](const Position& at, int members) {
    Position p = at;
    p.side = side;
    probe::Result r;
    // The assignment does two jobs: its value false stops the walk, and `good` carries the failure
    // out, as for_each_class returns nothing.
    if (!prober.probe(p, r, error)) return good = false;
    ++s.positions;
    // A class of 8 members adds 1 to positions and 8 to placements.
    s.placements += members;
    const int plies = std::abs(r.dtw);
    switch (r.category) {
      case Outcome::WIN:
        ++s.wins;
        s.placed_wins += members;
        ++s.win_plies[plies];
        // A win in 0 plies is a game already over: it counts as a win and in the lengths, but is
        // not listed among the longest.
        if (plies > 0)
          note_longest(s.longest_wins, s.longest_win_count, s.max_win, plies, DtwStats::LISTED,
                       [&] { return p; });
        break;
      case Outcome::LOSS:
        ++s.losses;
        s.placed_losses += members;
        ++s.loss_plies[plies];
        note_longest(s.longest_losses, s.longest_loss_count, s.max_loss, plies, DtwStats::LISTED,
                     [&] { return p; });
        break;
      case Outcome::DRAW:
        ++s.draws;
        s.placed_draws += members;
        break;
      case Outcome::UNKNOWN: break;  // never a probe's result
    }
    return true;
  });
  return good;
}

std::string dtw_stats_json(const DtwStats& s) {
  using nlohmann::ordered_json;
  ordered_json j;
  j["ending"] = material_name(s.set);
  j["side"] = s.side == WHITE ? "w" : "b";
  j["measure"] = "dtw";
  j["unit"] = "plies";
  j["counted"] = "classes";
  j["positions"] = s.positions;
  j["placements"] = s.placements;
  j["totals"] = {{"wins", s.wins}, {"draws", s.draws}, {"losses", s.losses}, {"total", s.positions}};
  j["placement_totals"] = {{"wins", s.placed_wins},
                           {"draws", s.placed_draws},
                           {"losses", s.placed_losses},
                           {"total", s.placements}};
  // Of the classes, as the index gives them.
  auto share = [&](std::int64_t n) {
    // A set without positions gives shares of 0 instead of a division by zero. With one won class
    // of 8 members and one drawn class of 4, the win share is 0.5, though 8 of 12 placements are
    // won.
    return s.positions == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(s.positions);
  };
  j["shares"] = {{"win", share(s.wins)}, {"draw", share(s.draws)}, {"loss", share(s.losses)}};
  j["max_win"] = s.max_win;
  j["max_loss"] = s.max_loss;
  auto list = [&](const std::vector<Position>& positions, std::int64_t count) {
    ordered_json fens = ordered_json::array();
    for (const Position& p : positions) fens.push_back(probe::write_fen(p));
    return ordered_json{{"count", count}, {"capacity", DtwStats::LISTED}, {"fens", fens}};
  };
  j["longest_wins"] = list(s.longest_wins, s.longest_win_count);
  j["longest_losses"] = list(s.longest_losses, s.longest_loss_count);
  // Draws have no length, so their row is the single total.
  j["by_length"] = {{"wins", length_rows(s.win_plies)},
                    {"draws", ordered_json::array({s.draws})},
                    {"losses", length_rows(s.loss_plies)}};
  return j.dump();
}

}  // namespace triodex::api
