#include "api/pawn_stats.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "api/set_stats.h"
#include "board/types.h"
#include "probe/fen.h"

namespace triodex::api {

namespace {

struct Man {
  int type, colour;
};

std::vector<Man> men_of(const Material& set) {
  std::vector<Man> men;
  for (int colour : {WHITE, BLACK})
    for (int type : set.men[colour]) men.push_back({type, colour});
  return men;
}

// Calls visit(position) for every position of the set with `side` to move.
// Two men of one type and colour are one pair whatever their order: the
// second stands on a higher square than the first.
template <typename Visit>
bool walk(const Material& set, int side, Visit&& visit) {
  const std::vector<Man> men = men_of(set);
  Position p;
  p.side = side;
  auto place = [&](auto& self, std::size_t i, int lowest) -> bool {
    if (i == men.size()) return visit(p);
    const bool twin = i > 0 && men[i].type == men[i - 1].type && men[i].colour == men[i - 1].colour;
    for (int sq = twin ? lowest : 0; sq < 64; ++sq) {
      if (!p.squares[sq].empty() || !may_stand(men[i].type, sq)) continue;
      p.squares[sq] = {static_cast<std::int8_t>(men[i].type),
                       static_cast<std::int8_t>(men[i].colour)};
      const bool go_on = self(self, i + 1, sq + 1);
      p.squares[sq] = {};
      if (!go_on) return false;
    }
    return true;
  };
  return place(place, 0, 0);
}

}  // namespace

long pawn_set_positions(const Material& set) {
  long n = 0;
  walk(set, WHITE, [&](const Position&) { return ++n, true; });
  return n;
}

bool pawn_stats(const probe::Prober& prober, const Material& set, int side, PawnStats& s,
                probe::Error& error) {
  s = PawnStats{};
  s.set = set;
  s.side = side;
  return walk(set, side, [&](const Position& p) {
    probe::Result r;
    if (!prober.probe(p, r, error)) return false;
    ++s.positions;
    const int plies = std::abs(r.dtw);
    switch (r.category) {
      case Outcome::WIN:
        ++s.wins;
        s.no_moves += r.game_end == GameEnd::NO_MOVES;
        ++s.win_lengths[plies];
        // The longest wins are of wins that take plies: a side without a
        // move wins in none.
        if (plies > 0)
          note_longest(s.longest_wins, s.longest_win_count, s.max_win, plies, PawnStats::LISTED,
                       [&] { return probe::write_fen(p); });
        break;
      case Outcome::LOSS:
        ++s.losses;
        ++s.loss_lengths[plies];
        note_longest(s.longest_losses, s.longest_loss_count, s.max_loss, plies, PawnStats::LISTED,
                     [&] { return probe::write_fen(p); });
        break;
      case Outcome::DRAW:
        ++s.draws;
        break;
      case Outcome::UNKNOWN: break;  // never a probe's result
    }
    return true;
  });
}

std::string pawn_stats_json(const PawnStats& s) {
  using nlohmann::ordered_json;
  ordered_json j;
  j["ending"] = material_name(s.set);
  j["side"] = s.side == WHITE ? "w" : "b";
  j["unit"] = "plies";
  j["positions"] = s.positions;
  j["totals"] = {{"wins", s.wins},
                 {"draws", s.draws},
                 {"losses", s.losses},
                 {"no_moves", s.no_moves},
                 {"total", s.positions}};
  auto share = [&](long n) { return s.positions == 0 ? 0.0 : static_cast<double>(n) / s.positions; };
  j["shares"] = {{"win", share(s.wins)}, {"draw", share(s.draws)}, {"loss", share(s.losses)}};
  j["max_win"] = s.max_win;
  j["max_loss"] = s.max_loss;
  auto list = [](const std::vector<std::string>& fens, long count) {
    return ordered_json{{"count", count}, {"capacity", PawnStats::LISTED}, {"fens", fens}};
  };
  j["longest_wins"] = list(s.longest_wins, s.longest_win_count);
  j["longest_losses"] = list(s.longest_losses, s.longest_loss_count);
  // [plies, count] for every length that occurs, as the pawnless answers
  // give [moves, count].
  j["by_length"] = {{"wins", length_rows(s.win_lengths)},
                    {"draws", ordered_json::array({s.draws})},
                    {"losses", length_rows(s.loss_lengths)}};
  return j.dump();
}

}  // namespace triodex::api
