// The index of endings: every material set that the database answers (one
// man a side, one against two, two against one), in the order of
// held_sets(), with its figures for each side to move; and the
// training's random positions of a kind, drawn uniformly and reproducibly
// from a seed.
//
// Two counts, for two uses. The figures count positions one per class of
// the board's symmetries, as the console's complete analysis does (so that
// its sections agree with it exactly). The training draws from every
// placement on the board, so that a position and its mirror image are two
// positions, each as likely as any other.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/classes.h"
#include "board/material.h"
#include "probe/probe.h"

namespace triodex::api {

// The longest of some kind in a row, and the first position of the walk
// that has it (for a set of two men against one, the image of that of the
// set it mirrors); plies 0 where there is none.
struct Extreme {
  int plies = 0;
  Position position;
};

struct IndexRow {
  Material set;
  int side = WHITE;
  // One White man against two Black men without pawns: a section of the
  // console's database.
  bool section = false;
  // Classes of positions, by the result for the side to move.
  std::int64_t positions = 0;
  std::int64_t wins = 0, draws = 0, losses = 0;
  Extreme longest_win, longest_loss;  // DTW, in plies
  Extreme longest_capture;            // plies to the next capture
  // Placements of the positions whose game goes on, by their DTW, the first
  // entry for the DTW `dtw_low`: what the training draws from.
  int dtw_low = 0;
  std::vector<std::int64_t> by_dtw;
};

// What a training asks for: an ending or any, a side to move or either, a
// result for the side to move or any, and bounds on the DTW's plies.
struct Kind {
  std::optional<Material> set;
  int side = -1;    // WHITE, BLACK, or -1
  std::optional<Outcome> result;
  int min_plies = 0, max_plies = MAX_PLIES;
  static constexpr int MAX_PLIES = 1000;
};

// The query's parameters as given, each of them may be empty: `ending` a set
// such as RvNN or "any", `side` w, b or any, `result` win, draw, loss or
// any, `min` and `max` plies; sets of up to `most` men. False and `error`
// for anything else.
bool parse_kind(std::string_view ending, std::string_view side, std::string_view result,
                std::string_view min, std::string_view max, Kind& kind, std::string& error,
                int most = MOST_MEN);

struct Drawn {
  Position position;
  probe::Result result;
  Material set;
  std::uint64_t count = 0;  // positions of the kind
  std::uint64_t index = 0;  // the place of this one among them, 0 first
  std::uint64_t seed = 0;
  int min_plies = 0, max_plies = 0;  // the bounds of the kind drawn from
};

// The index of `count` positions that `seed` names: the first value of the
// splitmix64 sequence from the seed that lies below the largest multiple of
// `count` (the others are skipped, so that every index is as likely), taken
// modulo `count`. `count` must not be 0.
std::uint64_t seeded_index(std::uint64_t seed, std::uint64_t count);

class FourFigures;

class EndingIndex {
 public:
  // `threads` that build the index (0: up to eight, as the machine has).
  explicit EndingIndex(const probe::Prober& prober, int threads = 0);
  ~EndingIndex();
  EndingIndex(const EndingIndex&) = delete;
  EndingIndex& operator=(const EndingIndex&) = delete;

  // The rows, sets in a fixed order (that of held_sets(4): two men, three,
  // then the four-man sets whose tables the database holds), White to move
  // before Black. Built by the first call; other callers wait for it.
  // nullptr and `error` when a file the index needs is damaged, then and on
  // every later call.
  const std::vector<IndexRow>* rows(probe::Error& error) const;

  // The number of positions of the kind.
  bool count(const Kind& kind, std::uint64_t& n, probe::Error& error) const;

  // The position of the kind at `index` (below the count) in the order of
  // the rows, then of the classes of the set's walk, then of the members of
  // a class. In a four-man row: in the order of its DTW counts, then among
  // the sample positions of that DTW (four_nth).
  bool nth(const Kind& kind, std::uint64_t index, Drawn& drawn, probe::Error& error) const;

  // The position that `seed` names among those of the kind. OUTSIDE when
  // there is none, or the set is none of the index's.
  bool draw(const Kind& kind, std::uint64_t seed, Drawn& drawn, probe::Error& error) const;

 private:
  void build() const;

  const probe::Prober& prober_;
  int threads_;
  // The figures of the four-man sets, whose rows are read, not walked.
  std::unique_ptr<FourFigures> figures_;
  mutable std::once_flag once_;
  mutable std::vector<IndexRow> rows_;
  mutable probe::Error error_;
  mutable bool failed_ = false;
};

std::string index_json(const std::vector<IndexRow>& rows);
std::string drawn_json(const Drawn& drawn);

}  // namespace triodex::api
