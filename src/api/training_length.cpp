/*
 * Turns a level of difficulty into bounds on a training position's length in plies. apply_level
 * finds the longest length that the index holds for the kind asked for, has level_range choose a
 * part of the lengths up to it, and narrows the kind to that part.
 */
#include "api/training_length.h"

#include <algorithm>
#include <cstdlib>

namespace triodex::api {

bool parse_level(std::string_view text, Level& level, std::string& error) {
  if (text.empty())
    level = Level::DEFAULT;
  else if (text == "easy")
    level = Level::EASY;
  else if (text == "hard")
    level = Level::HARD;
  else if (text == "longest")
    level = Level::LONGEST;
  else {
    error = "level is easy, hard or longest";
    return false;
  }
  return true;
}

const char* level_name(Level level) {
  switch (level) {
    case Level::EASY: return "easy";
    case Level::HARD: return "hard";
    case Level::LONGEST: return "longest";
    case Level::DEFAULT: break;
  }
  return "default";
}

PlyRange level_range(Level level, bool any_ending, int longest) {
  constexpr int worth_playing = 10;
  // The longer half, but from 10 plies where the longest reaches that: longest 30 gives 15,
  // longest 12 gives 10, longest 4 gives 4.
  const int hard_low = std::max((longest + 1) / 2, std::min(worth_playing, longest));
  switch (level) {
    case Level::LONGEST: return {longest, longest};
    case Level::HARD: return {hard_low, longest};
    case Level::EASY: {
      const int low = std::min(3, longest);
      // Easy stops below hard; the outer max keeps the range from being empty in short endings:
      // longest 2 gives 2 to 2.
      return {low, std::max(low, std::min(worth_playing - 1, hard_low - 1))};
    }
    case Level::DEFAULT: break;
  }
  if (!any_ending) return {hard_low, longest};
  // Over all endings, half of the longest would shut out the shorter ones: longest 60 gives 10 to
  // 60 here, but 30 to 60 for one ending.
  return {std::min(worth_playing, longest), longest};
}

// `plies` stays 0 where nothing matches or only draws do; the kind's own ply bounds are not looked
// at.
bool longest_plies(const EndingIndex& index, const Kind& kind, int& plies, probe::Error& error) {
  const std::vector<IndexRow>* rows = index.rows(error);
  if (rows == nullptr) return false;
  plies = 0;
  for (const IndexRow& row : *rows) {
    if ((kind.set && *kind.set != row.set) || (kind.side >= 0 && kind.side != row.side))
      continue;
    for (std::size_t i = 0; i < row.by_dtw.size(); ++i) {
      if (row.by_dtw[i] == 0) continue;
      // Counts start at dtw_low: with -8 there, index 3 is -5, a loss in 5 plies.
      const int dtw = row.dtw_low + static_cast<int>(i);
      const Outcome c = dtw > 0   ? Outcome::WIN
                                : dtw < 0 ? Outcome::LOSS
                                          : Outcome::DRAW;
      if (kind.result && *kind.result != c) continue;
      plies = std::max(plies, std::abs(dtw));
    }
  }
  return true;
}

bool apply_level(const EndingIndex& index, Level level, bool bounded, Kind& kind,
                 probe::Error& error) {
  if (level == Level::DEFAULT && bounded) return true;
  int longest = 0;
  if (!longest_plies(index, kind, longest, error)) return false;
  const PlyRange range = level_range(level, !kind.set.has_value(), longest);
  // Bounds are only tightened, so those already in the kind still hold.
  kind.min_plies = std::max(kind.min_plies, range.low);
  kind.max_plies = std::min(kind.max_plies, range.high);
  return true;
}

}  // namespace triodex::api
