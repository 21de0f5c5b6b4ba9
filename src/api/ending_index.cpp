/*
 * Builds the figures of the endings that the database answers, once and on first use, and draws
 * training positions from them by number. build() lets worker threads walk the classes of each set
 * through the prober, copies the rows of mirrored sets, and takes four-man rows from stored
 * figures. draw() counts the positions of a kind from the DTW histograms in the rows, turns the
 * seed into an index below that count, and nth() finds the position there. That holds together
 * because row_count and matches apply the same test, one to histograms, the other to probed
 * results.
 */
#include "api/ending_index.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <thread>

#include <nlohmann/json.hpp>

#include "api/four_figures.h"
#include "probe/fen.h"

namespace triodex::api {

namespace {


// DTW values as the files hold them: one signed byte.
constexpr int DTW_OFFSET = 128;
constexpr int DTW_VALUES = 256;

// A set belongs to the index when the database answers a position of it:
// its men on squares where pawns may stand too.
bool answered(const probe::Prober& prober, const Material& set, bool& yes,
              probe::Error& error) {
  Position p;
  // There is room for two men of a colour, so a set passed here may have no more.
  const int white_squares[] = {9, 10}, black_squares[] = {54, 53};  // b2 c2, g7 f7
  for (std::size_t i = 0; i < set.men[WHITE].size(); ++i)
    p.squares[white_squares[i]] = {static_cast<std::int8_t>(set.men[WHITE][i]),
                                   WHITE};
  for (std::size_t i = 0; i < set.men[BLACK].size(); ++i)
    p.squares[black_squares[i]] = {static_cast<std::int8_t>(set.men[BLACK][i]),
                                   BLACK};
  probe::Result r;
  yes = prober.probe(p, r, error);
  // OUTSIDE is a proper answer: yes stays false and the function returns true. Another error, such
  // as a damaged table, returns false and ends the build.
  return yes || error.kind == probe::ErrorKind::OUTSIDE;
}

// Shares its numbering with category_index (0 win, 1 draw, 2 loss), so that row_count can compare
// a wanted result with the sign of a DTW.
int category_of_dtw(int dtw) { return dtw > 0 ? 0 : dtw == 0 ? 1 : 2; }
int category_index(Outcome c) { return c == Outcome::WIN ? 0 : c == Outcome::DRAW ? 1 : 2; }

// Has to accept the same positions that row_count counts, or nth would seek an index that its walk
// never reaches. Finished games are refused because by_dtw leaves them out too.
bool matches(const Kind& kind, const probe::Result& r) {
  if (r.game_end != GameEnd::NONE) return false;
  if (kind.result && *kind.result != r.category) return false;
  const int plies = r.dtw < 0 ? -r.dtw : r.dtw;
  return plies >= kind.min_plies && plies <= kind.max_plies;
}

bool row_wanted(const Kind& kind, const IndexRow& row) {
  return (!kind.set || *kind.set == row.set) && (kind.side < 0 || kind.side == row.side);
}

// Needs no probe. Entry i stands for DTW dtw_low + i: with dtw_low -14, entry 3 is DTW -11, a loss
// in 11 plies, which a kind of losses from 10 to 20 plies takes in.
std::uint64_t row_count(const Kind& kind, const IndexRow& row) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < row.by_dtw.size(); ++i) {
    const int dtw = row.dtw_low + static_cast<int>(i);
    const int plies = dtw < 0 ? -dtw : dtw;
    if (kind.result && category_index(*kind.result) != category_of_dtw(dtw)) continue;
    // A draw has DTW 0 and so 0 plies: a lower bound above 0 leaves the draws out, even for a kind
    // that asks for draws.
    if (plies < kind.min_plies || plies > kind.max_plies) continue;
    n += static_cast<std::uint64_t>(row.by_dtw[i]);
  }
  return n;
}

// Both rows of a set from one walk over its classes.
bool walk_set(const probe::Prober& prober, const Material& set, IndexRow rows[2],
              probe::Error& error) {
  std::array<std::int64_t, DTW_VALUES> by_dtw[2]{};
  for (int side : {WHITE, BLACK}) {
    rows[side] = IndexRow{};
    rows[side].set = set;
    rows[side].side = side;
    rows[side].section = is_section(set);
  }
  bool good = true;
  // Each class is probed once for either side to move. It adds 1 to the result counts, but its
  // number of members to by_dtw, which counts placements.
  for_each_class(set, [&](const Position& at, int members) {
    Position p = at;
    for (int side : {WHITE, BLACK}) {
      p.side = side;
      probe::Result r;
      if (!prober.probe(p, r, error)) return good = false;
      IndexRow& row = rows[side];
      ++row.positions;
      ++(r.category == Outcome::WIN ? row.wins : r.category == Outcome::DRAW ? row.draws
                                                                              : row.losses);
      // A finished game stays in the result counts above, but there is nothing left to play in it,
      // so it enters neither the histogram nor the extremes.
      if (r.game_end != GameEnd::NONE) continue;
      // DTW -7 is counted at entry 121; the range -128 to 127 fills the entries 0 to 255.
      by_dtw[side][r.dtw + DTW_OFFSET] += members;
      // The strict comparison keeps the first position of the walk among equals, and the start at
      // 0 plies keeps draws out of both extremes.
      if (r.dtw > row.longest_win.plies) row.longest_win = {r.dtw, p};
      if (-r.dtw > row.longest_loss.plies) row.longest_loss = {-r.dtw, p};
      // Positions with a pawn have no capture distance (the tables hold none).
      const int dtc = !r.has_dtc ? 0 : r.dtc < 0 ? -r.dtc : r.dtc;
      if (dtc > row.longest_capture.plies) row.longest_capture = {dtc, p};
    }
    return true;
  });
  if (!good) return false;
  for (int side : {WHITE, BLACK}) {
    const auto& counts = by_dtw[side];
    // Cuts the zero entries off both ends: counts at entries 121 to 140 alone give dtw_low -7 and
    // 20 entries. If nothing was counted, low meets high at the top and a single zero entry
    // remains.
    int low = 0, high = DTW_VALUES - 1;
    while (low < high && counts[low] == 0) ++low;
    while (high > low && counts[high] == 0) --high;
    rows[side].dtw_low = low - DTW_OFFSET;
    rows[side].by_dtw.assign(counts.begin() + low, counts.begin() + high + 1);
  }
  return true;
}

// Digits only, at most `limit`.
bool parse_number(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
  const char* end = text.data() + text.size();
  // For an unsigned type from_chars takes no sign or leading blank, and it reports overflow; ptr
  // == end then refuses text after the digits, as in 12x.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && ptr == end && value <= limit;
}

}  // namespace

bool parse_kind(std::string_view ending, std::string_view side, std::string_view result,
                std::string_view min, std::string_view max, Kind& kind, std::string& error,
                int most) {
  // Starting from the defaults, an empty parameter or "any" leaves its field open. After a false
  // return the kind may be partly filled.
  kind = Kind{};
  if (!ending.empty() && ending != "any") {
    Material set;
    if (!parse_material(ending, set, most)) {
      error = material_refusal(most);
      return false;
    }
    // row_wanted and draw compare sets with ==, so the ending is brought to its canonical form
    // first.
    kind.set = set.canonical();
  }
  if (side == "w")
    kind.side = WHITE;
  else if (side == "b")
    kind.side = BLACK;
  else if (!side.empty() && side != "any") {
    error = "side is w, b or any";
    return false;
  }
  if (result == "win")
    kind.result = Outcome::WIN;
  else if (result == "draw")
    kind.result = Outcome::DRAW;
  else if (result == "loss")
    kind.result = Outcome::LOSS;
  else if (!result.empty() && result != "any") {
    error = "result is win, draw, loss or any (for the side to move)";
    return false;
  }
  std::uint64_t low = 0, high = Kind::MAX_PLIES;
  if ((!min.empty() && !parse_number(min, Kind::MAX_PLIES, low)) ||
      (!max.empty() && !parse_number(max, Kind::MAX_PLIES, high))) {
    error = "min and max are numbers of plies from 0 to " + std::to_string(Kind::MAX_PLIES);
    return false;
  }
  if (low > high) {
    error = "min is more than max";
    return false;
  }
  kind.min_plies = static_cast<int>(low);
  kind.max_plies = static_cast<int>(high);
  return true;
}

// excess is 2^64 mod count, worked out without leaving 64 bits. For count 10, UINT64_MAX % 10 is
// 5, so excess is 6 and the top six values are skipped.
std::uint64_t seeded_index(std::uint64_t seed, std::uint64_t count) {
  // 2^64 mod count values at the top would make the low indices likelier.
  const std::uint64_t excess = (UINT64_MAX % count + 1) % count;
  std::uint64_t state = seed;
  for (;;) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    // With excess 0 the bound UINT64_MAX - 0 + 1 would wrap to 0 and refuse every value, so that
    // case is tested first.
    if (excess == 0 || z < UINT64_MAX - excess + 1) return z % count;
  }
}

// The prober is kept by reference and must outlive the index. hardware_concurrency may return 0
// when it cannot tell; the clamp makes that one thread.
EndingIndex::EndingIndex(const probe::Prober& prober, int threads)
    : prober_(prober),
      threads_(threads > 0 ? threads
                           : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8)),
      figures_(std::make_unique<FourFigures>(prober)) {}

// Defined here, where FourFigures is complete, as its unique_ptr needs.
EndingIndex::~EndingIndex() = default;

// Each failure sets error_ and failed_ and returns before rows_ is assigned, so a partial index is
// never handed out.
void EndingIndex::build() const {
  std::vector<Material> sets;
  for (const Material& set : held_sets()) {
    bool yes = false;
    probe::Error error;
    if (!answered(prober_, set, yes, error)) {
      error_ = error;
      failed_ = true;
      return;
    }
    if (yes) sets.push_back(set);
  }
  // Set i owns the rows 2 * i + side. The vector has its full size before the threads start, so
  // each worker writes to its own pairs without a lock.
  std::vector<IndexRow> rows(2 * sets.size());
  // A set with more White men than Black is another with the colours
  // exchanged and the ranks mirrored, the other side to move: its rows are
  // that set's, position by position, and are not walked again.
  auto image_of = [&](std::size_t i) {
    // sets.size() stands for "no image": White has no more men than Black, or find ran to the end,
    // and the set is walked itself. An image has fewer White men than Black and thus no image of
    // its own, so its rows are walked ones.
    if (sets[i].men[WHITE].size() <= sets[i].men[BLACK].size()) return sets.size();
    const Material other = sets[i].exchanged();
    return static_cast<std::size_t>(std::find(sets.begin(), sets.end(), other) - sets.begin());
  };
  std::atomic<std::size_t> next{0};
  std::mutex error_mutex;
  auto work = [&] {
    for (std::size_t i; (i = next++) < sets.size();) {
      if (image_of(i) < sets.size()) continue;
      probe::Error error;
      if (!walk_set(prober_, sets[i], &rows[2 * i], error)) {
        std::lock_guard lock(error_mutex);
        // The first error is kept. The worker that failed stops, while the others go on until the
        // sets run out.
        if (!failed_) error_ = error;
        failed_ = true;
        return;
      }
    }
  };
  std::vector<std::thread> workers;
  for (int t = 1; t < threads_; ++t) workers.emplace_back(work);
  work();
  for (std::thread& t : workers) t.join();
  if (failed_) return;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const std::size_t j = image_of(i);
    if (j == sets.size()) continue;
    for (int side : {WHITE, BLACK}) {
      IndexRow& row = rows[2 * i + side];
      // Exchanging the colours exchanges the side to move: White's row copies the image's row for
      // Black. DTW is signed for the side to move, so the counts and by_dtw carry over unchanged.
      row = rows[2 * j + opponent(side)];
      row.set = sets[i];
      row.side = side;
      row.section = is_section(sets[i]);
      for (Extreme* e : {&row.longest_win, &row.longest_loss, &row.longest_capture})
        if (e->plies > 0) e->position = flipped(e->position);
    }
  }
  // The four-man sets whose tables are there, from their figures.
  if (prober_.has_four_men())
    for (const Material& set : held_sets(4)) {
      // held_sets(4) lists the smaller sets too, and those already have their rows.
      if (set.count() <= MOST_MEN || !figures_->present(set)) continue;
      IndexRow four[2];
      if (!four_index_rows(*figures_, set, four, error_)) {
        failed_ = true;
        return;
      }
      rows.push_back(std::move(four[0]));
      rows.push_back(std::move(four[1]));
    }
  rows_ = std::move(rows);
}

const std::vector<IndexRow>* EndingIndex::rows(probe::Error& error) const {
  // call_once also orders the build's writes before the reads of each caller, so the members are
  // read below without a lock.
  std::call_once(once_, [this] { build(); });
  if (failed_) {
    error = error_;
    return nullptr;
  }
  return &rows_;
}

bool EndingIndex::count(const Kind& kind, std::uint64_t& n, probe::Error& error) const {
  const std::vector<IndexRow>* all = rows(error);
  if (all == nullptr) return false;
  n = 0;
  for (const IndexRow& row : *all)
    if (row_wanted(kind, row)) n += row_count(kind, row);
  return true;
}

bool EndingIndex::nth(const Kind& kind, std::uint64_t index, Drawn& drawn,
                      probe::Error& error) const {
  const std::vector<IndexRow>* all = rows(error);
  if (all == nullptr) return false;
  for (const IndexRow& row : *all) {
    if (!row_wanted(kind, row)) continue;
    const std::uint64_t n = row_count(kind, row);
    // With rows of 5 and 8 matching positions, index 7 passes the first row and becomes 2. If the
    // first matching class of the second row has 2 members, 0 remains, and the first member of the
    // next matching class is drawn.
    if (index >= n) {
      index -= n;
      continue;
    }
    if (row.set.count() > MOST_MEN) {
      // Four men: the figures name the position, the table gives its value.
      if (!four_nth(*figures_, row, kind, index, drawn.position, error) ||
          !prober_.probe(drawn.position, drawn.result, error))
        return false;
      // The position and its value come from two separate files, so a disagreement is reported as
      // damage instead of being passed on as a drawn position.
      if (!matches(kind, drawn.result)) {
        error = {probe::ErrorKind::DAMAGED, "the figures of " + material_name(row.set) +
                                                " do not agree with its table at " +
                                                probe::write_fen(drawn.position)};
        return false;
      }
      drawn.set = row.set;
      return true;
    }
    // The classes of the set's walk, each as many places as it has members.
    bool found = false, good = true;
    for_each_class(row.set, [&](const Position& at, int members) {
      Position p = at;
      p.side = row.side;
      probe::Result r;
      if (!prober_.probe(p, r, error)) return good = false;
      if (!matches(kind, r)) return true;
      if (index >= static_cast<std::uint64_t>(members)) {
        index -= members;
        return true;
      }
      // The members of a class share one value, so the result probed for its representative serves
      // whichever member is taken.
      drawn.position = class_members(row.set, p)[index];
      drawn.result = r;
      drawn.set = row.set;
      found = true;
      return false;
    });
    if (!good) return false;
    if (!found) break;
    return true;
  }
  error = {probe::ErrorKind::OUTSIDE, "no position of that kind at that index"};
  return false;
}

bool EndingIndex::draw(const Kind& kind, std::uint64_t seed, Drawn& drawn,
                       probe::Error& error) const {
  const std::vector<IndexRow>* all = rows(error);
  if (all == nullptr) return false;
  // Without this test an ending that has no rows would count 0 and get the vaguer message below.
  if (kind.set && std::none_of(all->begin(), all->end(),
                               [&](const IndexRow& row) { return row.set == *kind.set; })) {
    error = {probe::ErrorKind::OUTSIDE,
             material_name(*kind.set) + " is not one of the endings of the database"};
    return false;
  }
  std::uint64_t n = 0;
  if (!count(kind, n, error)) return false;
  // seeded_index takes values modulo n, so 0 has to be refused before it.
  if (n == 0) {
    error = {probe::ErrorKind::OUTSIDE, "no position of that kind"};
    return false;
  }
  const std::uint64_t index = seeded_index(seed, n);
  if (!nth(kind, index, drawn, error)) return false;
  // nth fills only the position, result and set; the fields set here record how the draw came
  // about.
  drawn.count = n;
  drawn.index = index;
  drawn.seed = seed;
  drawn.min_plies = kind.min_plies;
  drawn.max_plies = kind.max_plies;
  return true;
}

std::string index_json(const std::vector<IndexRow>& rows) {
  using nlohmann::ordered_json;
  auto extreme = [](const Extreme& e, int side) {
    if (e.plies == 0) return ordered_json(nullptr);
    Position p = e.position;
    p.side = side;
    return ordered_json{{"plies", e.plies}, {"fen", probe::write_fen(p)}};
  };
  auto side_men = [](const std::vector<int>& men) {
    std::string s;
    for (int t : men) s += all_man_letters[t];
    return s;
  };
  ordered_json list = ordered_json::array();
  for (const IndexRow& row : rows) {
    ordered_json j;
    j["ending"] = material_name(row.set);
    j["side"] = row.side == WHITE ? "w" : "b";
    j["white"] = side_men(row.set.men[WHITE]);
    j["black"] = side_men(row.set.men[BLACK]);
    j["pawns"] = row.set.has_pawn();
    j["section"] = row.section;
    j["positions"] = row.positions;
    j["counts"] = {{"win", row.wins}, {"draw", row.draws}, {"loss", row.losses}};
    // As the statistics of an ending give them.
    auto share = [&](std::int64_t n) {
      return row.positions == 0 ? 0.0 : static_cast<double>(n) / row.positions;
    };
    j["shares"] = {{"win", share(row.wins)}, {"draw", share(row.draws)},
                   {"loss", share(row.losses)}};
    j["longest_win"] = extreme(row.longest_win, row.side);
    j["longest_loss"] = extreme(row.longest_loss, row.side);
    // null for four-man rows, since four_index_rows sets no capture distance.
    j["longest_capture"] = extreme(row.longest_capture, row.side);
    // Finished games are missing from this sum. It equals the count that draw uses for this ending
    // and side without a result or bounds.
    std::int64_t placements = 0;
    for (std::int64_t n : row.by_dtw) placements += n;
    j["placements"] = placements;
    list.push_back(std::move(j));
  }
  ordered_json j;
  j["endings"] = std::move(list);
  return j.dump();
}

std::string drawn_json(const Drawn& d) {
  nlohmann::ordered_json j;
  j["fen"] = probe::write_fen(d.position);
  j["ending"] = material_name(d.set);
  j["side"] = d.position.side == WHITE ? "w" : "b";
  j["category"] = category_name(d.result.category);
  j["dtw"] = d.result.dtw;
  j["seed"] = d.seed;
  j["count"] = d.count;
  j["index"] = d.index;
  j["min"] = d.min_plies;
  j["max"] = d.max_plies;
  return j.dump();
}

}  // namespace triodex::api
