// The training's levels as plies, from the longest DTW of the kind asked for.
#include <gtest/gtest.h>

#include "api/training_length.h"

namespace triodex::api {
namespace {

TEST(TrainingLength, LevelsAsPlies) {
  struct Case {
    Level level;
    bool any_ending;
    int longest, low, high;
  } cases[] = {
      // A long ending: hard from half of it, easy 3 to 9.
      {Level::HARD, false, 47, 24, 47},
      {Level::LONGEST, false, 47, 47, 47},
      {Level::EASY, false, 47, 3, 9},
      {Level::DEFAULT, false, 47, 24, 47},
      // Any ending: at least 10 plies by default, hard still half the longest.
      {Level::DEFAULT, true, 127, 10, 127},
      {Level::HARD, true, 127, 64, 127},
      // Half of 12 is less than 10: hard keeps 10.
      {Level::HARD, false, 12, 10, 12},
      {Level::EASY, false, 12, 3, 9},
      // Short endings: the bounds come down to what there is.
      {Level::HARD, false, 8, 8, 8},
      {Level::EASY, false, 8, 3, 7},
      {Level::DEFAULT, true, 6, 6, 6},
      {Level::EASY, false, 3, 3, 3},
      {Level::EASY, false, 1, 1, 1},
      // Draws only.
      {Level::HARD, false, 0, 0, 0},
      {Level::DEFAULT, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const PlyRange r = level_range(c.level, c.any_ending, c.longest);
    EXPECT_EQ(r.low, c.low) << level_name(c.level) << " " << c.any_ending << " " << c.longest;
    EXPECT_EQ(r.high, c.high) << level_name(c.level) << " " << c.any_ending << " " << c.longest;
  }
}

TEST(TrainingLength, LevelNamesRead) {
  struct Case {
    const char* text;
    bool good;
    Level level;
  } cases[] = {{"", true, Level::DEFAULT}, {"easy", true, Level::EASY},
               {"hard", true, Level::HARD}, {"longest", true, Level::LONGEST},
               {"default", false, Level::DEFAULT}, {"EASY", false, Level::DEFAULT},
               {"hard ", false, Level::DEFAULT}};
  for (const Case& c : cases) {
    Level level = Level::LONGEST;
    std::string error;
    EXPECT_EQ(parse_level(c.text, level, error), c.good) << c.text;
    if (c.good) EXPECT_EQ(level, c.level) << c.text;
    else EXPECT_FALSE(error.empty()) << c.text;
  }
}

}  // namespace
}  // namespace triodex::api
