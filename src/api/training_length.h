// How long the training's positions are: a level (easy, hard, longest) set
// as bounds on the DTW from the longest DTW of the kind asked for, and the
// bounds a request gets when it names none. Positions won or lost in one or
// two plies teach nothing, and most positions of most endings are such.
#pragma once

#include <string>
#include <string_view>

#include "api/ending_index.h"

namespace triodex::api {

enum class Level { DEFAULT, EASY, HARD, LONGEST };

// "easy", "hard", "longest", or empty for the default. False and `error`
// for anything else.
bool parse_level(std::string_view text, Level& level, std::string& error);
const char* level_name(Level level);

// The plies from `low` to `high` of a level, for a kind whose longest DTW
// (in plies, either sign) is `longest`:
//   longest  exactly `longest`;
//   hard     from half of it (rounded up), but at least 10 where it is 10 or
//            more, to `longest`;
//   easy     from 3 to 9, below the hard ones where there is room;
//   default  hard for a chosen ending; with any ending at least 10 plies.
// Where `longest` is below a bound the bound comes down to it, so that a
// kind with positions always keeps some.
struct PlyRange {
  int low = 0, high = 0;
};
PlyRange level_range(Level level, bool any_ending, int longest);

// The longest DTW, in plies, of the positions of `kind` (its bounds
// ignored): 0 when there is none or every one is drawn.
bool longest_plies(const EndingIndex& index, const Kind& kind, int& plies, probe::Error& error);

// Narrows `kind` to the plies of `level`, together with the bounds it
// carries already (`bounded`: a minimum or a maximum was given). A request
// without a level and without bounds gets the default; with bounds alone
// it keeps them.
bool apply_level(const EndingIndex& index, Level level, bool bounded, Kind& kind,
                 probe::Error& error);

}  // namespace triodex::api
