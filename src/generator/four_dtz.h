// Distance to zeroing under the fifty-move rule for every set of four men,
// with the values and conventions of the three-man file (database/dtz_file.h):
// 1..100 a win, 101.. a cursed win, 0 a draw, the negatives losses and
// blessed losses (two bytes a value: some pass 127 plies). A set is solved after
// the sets its promotions lead into, from their values and the three-man
// tables: zeroing moves (captures, pawn moves, promotions) are valued by the
// result under the rule of the position they reach, the quiet moves of the
// other men ply by ply, in groups of positions by how far the pawns have
// come, the furthest first. Stored one file a set, NAME.dtz4, in the
// container of the depth-to-win files (database/four_file.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/four_index.h"
#include "database/four_dtz_file.h"
#include "generator/pawn_solver.h"
#include "generator/task_pool.h"
#include "output/output.h"

namespace triodex::generator {

// The four-man DTZ tables by the set's number in four_sets(): a set's
// values (database/four_dtz_file.h), or only its results under the rule (a
// Wdl a place, all that a set leading into it looks up); empty until the set
// is solved or read. The three-man depth to win and DTZ that captures lead
// into must be solved.
class FourDtzTables {
 public:
  FourDtzTables(const DtwTables& three_dtw, const DtwTables& three_dtz);
  const four::FourIndex& index(int id) const { return indexes_[id]; }
  std::vector<std::int16_t>& table(int id) { return tables_[id]; }
  const std::vector<std::int16_t>& table(int id) const { return tables_[id]; }
  std::vector<std::int8_t>& results(int id) { return results_[id]; }
  // The set's values turned into its results, the values dropped.
  void keep_results(int id);

  // The result under the rule for the side to move of a position of three or
  // four men, the game over included; `ep` is the square a pawn passed over
  // on the last move, or -1. With three men from the three-man tables (the
  // depth to win where no pawn stands: none of those passes the rule); with
  // four from the set's values or results, which must be there.
  Wdl wdl(const four::Man* men, int n, int side, int ep) const;

 private:
  // The results under the rule of every position of three men of one kind
  // (`key` from their colours and types, the men in that order), a byte by
  // side to move and squares, made on first use: a capture into three men
  // then costs one look-up, not the three-man index.
  const std::int8_t* three_results(int key) const;
  const DtwTables& dtw3_;
  const DtwTables& dtz3_;
  mutable std::unique_ptr<std::once_flag[]> three_once_;
  mutable std::vector<std::vector<std::int8_t>> three_results_;
  std::vector<four::FourIndex> indexes_;
  std::vector<std::vector<std::int16_t>> tables_;
  std::vector<std::vector<std::int8_t>> results_;
};

struct FourDtzSummary {
  int id = -1;
  std::uint64_t positions = 0;  // stored positions, both sides to move
  // Stored positions by side to move (White first) and value, the value
  // offset by FOUR_DTZ_MAX + 1; no move counted apart.
  std::array<std::array<std::uint64_t, 2 * FOUR_DTZ_MAX + 1>, 2> histogram{};
  std::array<std::uint64_t, 2> without_moves{};
  int longest_win = 0, longest_loss = 0;  // plies, over both sides
  std::string longest_win_at, longest_loss_at;
  std::string error;  // a value beyond the byte, naming a position
  // 1 for the places whose value the file stores (encode_four_dtz_file),
  // 0 for filler and the positions where the side to move must capture.
  std::vector<std::uint8_t> own;
  std::uint64_t count(int side, int value) const { return histogram[side][value + FOUR_DTZ_MAX]; }
};

// Solves one set into tables.table(id); the sets its promotions lead into
// must be there. The pieces of its work run on `pool`'s threads when given
// (the values do not depend on how many or in what order).
FourDtzSummary solve_four_dtz_set(FourDtzTables& tables, int id, TaskPool* pool = nullptr);

// The places of a set's table (read from a file that leaves them out) where
// the side to move must capture, given their values from the captures (the
// three-man tables); on `threads` threads. Returns how many.
std::uint64_t fill_four_dtz_captures(FourDtzTables& tables, int id, int threads);

// A set's DTZ file at `path` (of any version) into tables.table(id), check
// sums held, the places it leaves to the captures filled from them (on
// `threads` threads). False and `error` naming the file.
bool load_four_dtz(const std::string& path, FourDtzTables& tables, int id, int threads,
                   std::string& error);

// Proves places [from, to) of a set's DTZ table from the values its legal
// moves reach (moves by the probe core's rules), and each result against
// the set's depth-to-win codes `dtw`: the first fault with its set and
// position, or empty. `checked` counts positions.
std::string verify_four_dtz_places(const FourDtzTables& tables, const std::vector<std::uint8_t>& dtw,
                                   int id, std::uint64_t from, std::uint64_t to,
                                   std::uint64_t& checked);

// Solves and writes the DTZ files of the sets `ids` (and no others) that are
// missing or fail their check sums, each after the sets it leads into;
// `three` the three-man depth to win. Returns the exit status.
int generate_four_dtz(const std::string& directory, const std::vector<int>& ids,
                      const DtwTables& three, int threads, bool progress, Output& out);

// Proves every DTZ file of `directory`: each value from its moves and its
// result against the set's depth-to-win file; a depth-to-win file without
// its DTZ file is a fault; `three` the three-man depth to win. Returns the
// exit status (0 when there are none).
int verify_four_dtz(const std::string& directory, const DtwTables& three, int threads, Output& out,
                    int& found);

}  // namespace triodex::generator
