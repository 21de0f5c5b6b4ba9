// The figures of the four-man sets, read from the files the generator
// writes beside their tables (database/four_stats_file.h): the index's rows,
// the statistics in DTW plies and the training's positions of those sets,
// which a walk at request time could not give (billions of positions).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/dtw_stats.h"
#include "api/ending_index.h"
#include "board/material.h"
#include "database/four_stats_file.h"
#include "probe/probe.h"

namespace triodex::api {

// The four-man set of a material set and whether its colours are exchanged
// there (its White men the set's Black); id -1 unless it has four men.
struct FourPlace {
  int id = -1;
  bool exchanged = false;
};
FourPlace four_place(const Material& set);

// The figures files of the prober's database, each read the first time it
// is asked for, whichever thread asks; read-only from then on.
class FourFigures {
 public:
  explicit FourFigures(const probe::Prober& prober);
  ~FourFigures();
  FourFigures(const FourFigures&) = delete;
  FourFigures& operator=(const FourFigures&) = delete;

  // Whether the table of a four-man set is in the database.
  bool present(const Material& set) const;

  // The figures of a four-man set: OUTSIDE when its table is not in the
  // database, DAMAGED (naming the file) when its figures are missing or
  // damaged beside its table. The figures are the set's, White and Black as
  // its table has them (see four_place).
  const FourStats* get(const Material& set, probe::Error& error) const;

 private:
  struct Slot;
  std::string directory_;
  std::unique_ptr<Slot[]> slots_;
};

// A position of the figures (squares in the order of the set's table) as a
// position of `set` with `side` to move.
Position four_position(const Material& set, const FourSquares& squares, int side);

// Both rows of the index of a four-man set, White to move first.
bool four_index_rows(const FourFigures& figures, const Material& set, IndexRow rows[2],
                     probe::Error& error);

// The statistics of a four-man set in DTW plies, as dtw_stats() gives them.
bool four_dtw_stats(const FourFigures& figures, const Material& set, int side, DtwStats& stats,
                    probe::Error& error);

// The position of a four-man row at `index` among the placements of the
// kind in the row (below row_count): the index names the value, in the
// order of the row's DTW counts; among the placements of that value, the
// stored samples stand for all of them in their order (all of them where
// there are at most FOUR_SAMPLES).
bool four_nth(const FourFigures& figures, const IndexRow& row, const Kind& kind, std::uint64_t index,
              Position& position, probe::Error& error);

}  // namespace triodex::api
