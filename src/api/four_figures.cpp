/*
 * Answers for four-man endings from figures stored beside their tables, without walking positions.
 * four_place maps a set to its stored set and tells whether the colours are exchanged; get() reads
 * that set's figures once and keeps them. The functions for index rows, DTW statistics and drawn
 * positions all go through get(), choose the side with side_of, and turn stored squares into
 * positions of the requested set with four_position. Those last two have to apply the same
 * exchange, or values and positions would belong to different sides.
 */
#include "api/four_figures.h"

#include <sys/stat.h>

#include <algorithm>

#include "board/four_index.h"
#include "database/four_file.h"

namespace triodex::api {

namespace {

// An empty directory gives the bare name, which is relative to the working directory.
std::string path_in(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

// Plies of a value code as the probe signs them: +n wins, -n loses, 0 draws.
int signed_plies(int code) { return four::four_signed(code); }

}  // namespace

// The men are listed White first, each with its place k in that list, and set_of finds the stored
// set. Callers take a negative id as no such set.
FourPlace four_place(const Material& set) {
  if (set.count() != four::MEN) return {};
  four::Man men[four::MEN];
  int k = 0;
  for (int colour : {0, 1})
    for (int man : set.men[colour]) {
      men[k] = {man, colour, k};
      ++k;
    }
  const four::SetOf of = four::set_of(men);
  return {of.id, of.exchanged};
}

// One slot for each stored set, found by its id. With a flag of its own, a set being read does not
// hold up callers that ask for another.
struct FourFigures::Slot {
  std::once_flag once;
  FourStats stats;
  probe::Error error;
  bool good = false;
};

FourFigures::FourFigures(const probe::Prober& prober)
    : directory_(prober.directory()), slots_(std::make_unique<Slot[]>(four::four_sets().size())) {}

// Slot is complete only in this source file, so the array of slots has to be destroyed here.
FourFigures::~FourFigures() = default;

// Looks for the table, not for the figures: a table without its figures is present, and get() then
// reports DAMAGED instead of OUTSIDE.
bool FourFigures::present(const Material& set) const {
  const FourPlace place = four_place(set);
  if (place.id < 0) return false;
  struct stat st {};
  return ::stat(path_in(directory_, four_file_name(four::four_sets()[place.id].name())).c_str(), &st) == 0;
}

const FourStats* FourFigures::get(const Material& set, probe::Error& error) const {
  const FourPlace place = four_place(set);
  if (place.id < 0 || !present(set)) {
    error = {probe::ErrorKind::OUTSIDE, material_name(set.canonical()) + " is not one of the endings of the database"};
    return nullptr;
  }
  Slot& slot = slots_[place.id];
  // A failure is kept like a success: the file is not read again, and later calls return the same
  // error. The pointer returned below points into the slot and is valid as long as this object.
  std::call_once(slot.once, [&] {
    const four::FourSet& four_set = four::four_sets()[place.id];
    std::string why;
    slot.good = read_four_stats(path_in(directory_, four_stats_file_name(four_set.name())), four_set.name(),
                                four::FourIndex(four_set).per_side(), slot.stats, why);
    if (!slot.good)
      slot.error = {probe::ErrorKind::DAMAGED,
                    why + " (triodex-gen --men 4 " + (directory_.empty() ? "." : directory_) + " makes it)"};
  });
  if (!slot.good) {
    error = slot.error;
    return nullptr;
  }
  return &slot.stats;
}

// The set must have a place among the stored sets, as the id is used unchecked; the callers here
// make sure of it by calling get() first.
Position four_position(const Material& set, const FourSquares& squares, int side) {
  const FourPlace place = four_place(set);
  const four::FourSet& four_set = four::four_sets()[place.id];
  Position p;
  for (int k = 0; k < four::MEN; ++k) {
    // Exchanged colours: the set's White men are this set's Black ones, the
    // ranks mirrored.
    const int colour = place.exchanged ? 1 - four_set.colour[k] : four_set.colour[k];
    // XOR with 56 mirrors the rank and keeps the file: a2, square 8, becomes 48, which is a7.
    const int square = place.exchanged ? squares[k] ^ 56 : squares[k];
    p.squares[square] = {static_cast<std::int8_t>(four_set.type[k]), static_cast<std::int8_t>(colour)};
  }
  p.side = side;
  return p;
}

namespace {

// The side of the figures that holds `side` to move of `set`.
const FourSideStats& side_of(const FourStats& stats, const Material& set, int side) {
  // With the colours exchanged, White to move in the set is Black to move in the figures.
  return stats.side[four_place(set).exchanged ? 1 - side : side];
}

}  // namespace

bool four_index_rows(const FourFigures& figures, const Material& set, IndexRow rows[2],
                     probe::Error& error) {
  const FourStats* stats = figures.get(set, error);
  if (stats == nullptr) return false;
  for (int side : {WHITE, BLACK}) {
    const FourSideStats& f = side_of(*stats, set, side);
    IndexRow& row = rows[side];
    row = IndexRow{};
    row.set = set;
    row.side = side;
    row.section = false;
    // Placements of the games that go on, by DTW from the longest loss up.
    const int low = -f.longest_loss(), high = f.longest_win();
    row.dtw_low = low;
    // One entry for each DTW from low to high: a longest loss of 40 and a longest win of 43 plies
    // give 84 entries, with the draws at entry 40.
    row.by_dtw.assign(static_cast<std::size_t>(high - low + 1), 0);
    for (int code = 0; code < FOUR_CODES; ++code) {
      const std::int64_t classes = static_cast<std::int64_t>(f.classes[code]);
      row.positions += classes;
      if (code == four::FOUR_DRAW) row.draws += classes;
      else if (four::four_is_win(code)) row.wins += classes;  // 0: no move, won
      else row.losses += classes;
      // Code 0 is a finished game, which no training draws, just as walk_set leaves such games
      // out. Codes without placements are skipped before they are turned into an index, since they
      // may lie outside low to high.
      if (code == 0 || f.placements[code] == 0) continue;
      row.by_dtw[static_cast<std::size_t>(signed_plies(code) - low)] += static_cast<std::int64_t>(f.placements[code]);
    }
    // Relies on the figures listing at least one position whenever there is a longest win; the
    // same goes for the losses below.
    if (high > 0) row.longest_win = {high, four_position(set, f.longest_wins.front(), side)};
    if (low < 0) row.longest_loss = {-low, four_position(set, f.longest_losses.front(), side)};
  }
  return true;
}

bool four_dtw_stats(const FourFigures& figures, const Material& set, int side, DtwStats& s,
                    probe::Error& error) {
  const FourStats* stats = figures.get(set, error);
  if (stats == nullptr) return false;
  const FourSideStats& f = side_of(*stats, set, side);
  s = DtwStats{};
  s.set = set;
  s.side = side;
  for (int code = 0; code < FOUR_CODES; ++code) {
    const auto classes = static_cast<std::int64_t>(f.classes[code]);
    const auto placed = static_cast<std::int64_t>(f.placements[code]);
    s.positions += classes;
    s.placements += placed;
    if (code == four::FOUR_DRAW) {
      s.draws += classes;
      s.placed_draws += placed;
    } else if (four::four_is_win(code)) {
      s.wins += classes;
      s.placed_wins += placed;
      // For wins and losses the code is itself the number of plies, so it serves as the index here
      // and in the counts of the longest games below.
      s.win_plies[code] += classes;
    } else {
      s.losses += classes;
      s.placed_losses += placed;
      s.loss_plies[code] += classes;
    }
  }
  s.max_win = f.longest_win();
  s.max_loss = f.longest_loss();
  for (const FourSquares& q : f.longest_wins) s.longest_wins.push_back(four_position(set, q, side));
  for (const FourSquares& q : f.longest_losses) s.longest_losses.push_back(four_position(set, q, side));
  // Counts all classes of that length, which can be more than the positions listed above.
  s.longest_win_count = s.max_win > 0 ? static_cast<std::int64_t>(f.classes[s.max_win]) : 0;
  s.longest_loss_count = s.max_loss > 0 ? static_cast<std::int64_t>(f.classes[s.max_loss]) : 0;
  return true;
}

// Passes over the DTW values in rising order, from the longest loss to the longest win, with the
// same test as row_count, so an index below that count always ends at some value.
bool four_nth(const FourFigures& figures, const IndexRow& row, const Kind& kind, std::uint64_t index,
              Position& position, probe::Error& error) {
  const FourStats* stats = figures.get(row.set, error);
  if (stats == nullptr) return false;
  const FourSideStats& f = side_of(*stats, row.set, row.side);
  for (std::size_t i = 0; i < row.by_dtw.size(); ++i) {
    const int dtw = row.dtw_low + static_cast<int>(i);
    const int plies = dtw < 0 ? -dtw : dtw;
    const Outcome category = dtw > 0 ? Outcome::WIN : dtw < 0 ? Outcome::LOSS : Outcome::DRAW;
    if ((kind.result && *kind.result != category) || plies < kind.min_plies || plies > kind.max_plies)
      continue;
    const auto n = static_cast<std::uint64_t>(row.by_dtw[i]);
    // Takes off the placements of the values passed, so that index becomes the place within this
    // one.
    if (index >= n) {
      index -= n;
      continue;
    }
    const int code = dtw == 0 ? four::FOUR_DRAW : plies;
    const std::vector<FourSquares>& samples = f.samples[code];
    // Each sample stands for an equal share of the placements of its value.
    const auto k = static_cast<std::size_t>(static_cast<unsigned __int128>(index) * samples.size() / n);
    position = four_position(row.set, samples[k], row.side);
    return true;
  }
  error = {probe::ErrorKind::OUTSIDE, "no position of that kind at that index"};
  return false;
}

}  // namespace triodex::api
