// The figures of one four-man set beside its table: for each side to move,
// the positions by their value (classes of the board's symmetries, and the
// placements on the board), the first of the longest wins and losses, and a
// few positions of every depth drawn at random, from which the training
// draws. A walk over a set's billions of places is the generator's, once;
// readers of the figures read this small file. docs/four-men.md gives the
// layout byte by byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace triodex {

inline constexpr char FOUR_STATS_MAGIC[8] = {'T', 'R', 'I', 'O', 'D', 'X', '4', 'S'};
inline constexpr std::uint32_t FOUR_STATS_VERSION = 1;
inline constexpr int FOUR_STATS_HEADER_SIZE = 72;
inline constexpr const char* FOUR_STATS_SUFFIX = ".stats4";
// Value codes 0..254 plies and 255 a draw, as the tables hold them.
inline constexpr int FOUR_CODES = 256;
// The longest wins and losses listed, and the positions kept of each depth.
inline constexpr int FOUR_LISTED = 50;
inline constexpr int FOUR_SAMPLES = 32;

// The squares of the set's men, in the order of its index (FourSet).
using FourSquares = std::array<std::uint8_t, 4>;

struct FourSideStats {
  // By value code: classes of positions (one a class of the board's
  // symmetries, as the table stores them) and the placements on the board
  // they stand for.
  std::array<std::uint64_t, FOUR_CODES> classes{}, placements{};
  // The first classes, in the table's order, of the longest win (more than
  // 0 plies) and of the longest loss: min(FOUR_LISTED, classes at that code).
  std::vector<FourSquares> longest_wins, longest_losses;
  // Placements of each code but 0 (the game over), drawn uniformly from all
  // of that code: min(FOUR_SAMPLES, placements at that code) of them.
  std::array<std::vector<FourSquares>, FOUR_CODES> samples;

  // The longest win (an even code above 0) and loss (odd), 0 for none.
  int longest_win() const;
  int longest_loss() const;
  friend bool operator==(const FourSideStats&, const FourSideStats&) = default;
};

struct FourStats {
  std::string name;            // the set, as four_sets() names it
  std::uint64_t per_side = 0;  // the table's places a side
  FourSideStats side[2];       // White to move, Black to move
  friend bool operator==(const FourStats&, const FourStats&) = default;
};

// "KBNvK.stats4".
std::string four_stats_file_name(const std::string& set_name);

// The file's bytes; the same on every run.
std::string encode_four_stats(const FourStats& stats);

// Reads and checks a file's bytes: check sums, the set and places expected,
// every count and list consistent with the others, squares of a position of
// the set. False and `error` (without the file's name) otherwise.
bool decode_four_stats(const std::string& bytes, const std::string& expected_name,
                       std::uint64_t expected_per_side, FourStats& stats, std::string& error);

// The same from the file at `path`; `error` names the file.
bool read_four_stats(const std::string& path, const std::string& expected_name,
                     std::uint64_t expected_per_side, FourStats& stats, std::string& error);

}  // namespace triodex
