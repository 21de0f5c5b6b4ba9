#include "generator/graph.h"

#include "board/material.h"
#include "board/types.h"
#include "database/format.h"

namespace triodex::generator {

void MoveGraph::start(int size, const int most_moves[2]) {
  size_ = size;
  most_moves_[0] = most_moves[0];
  most_moves_[1] = most_moves[1];
  missing_ = 0;
  for (int s = 0; s < 2; ++s) {
    moves_[s].assign(size, 0);
    // Counts of predecessors first, made into starts by finish().
    pred_start_[s].assign(size + 1, 0);
    next_[s] = successor_[s].get(static_cast<size_t>(size) * most_moves[s]);
  }
  // Moves of side s count into the predecessors of side 1 - s. A successor
  // numbered -1 counts on the first start, still inside the array; finish()
  // then refuses the graph.
  into_[0] = pred_start_[1].data() + 1;
  into_[1] = pred_start_[0].data() + 1;
}

bool MoveGraph::finish() {
  if (missing_ < 0) return false;
  // The reverse graphs by counting: predecessors of side s from the moves of
  // side 1 - s.
  for (int s = 0; s < 2; ++s) {
    const int from = 1 - s;
    const std::int16_t* succ = successor_[from].data();
    auto& start = pred_start_[s];
    for (int i = 0; i < size_; ++i) start[i + 1] += start[i];
    // Room for the most moves, not the count: a room once taken serves every
    // later graph of the thread without new pages to fault in.
    std::int16_t* pred = pred_[s].get(static_cast<size_t>(size_) * most_moves_[from]);
    fill_.assign(start.begin(), start.end() - 1);
    std::int32_t* fill = fill_.data();
    for (int p = 0; p < size_; ++p)
      for (const std::int16_t* end = succ + moves_[from][p]; succ != end; ++succ)
        pred[fill[*succ]++] = static_cast<std::int16_t>(p);
  }
  return true;
}

namespace {

// The representative index of every arrangement of the three men, as square
// codes of Black man 1, Black man 2 and the White man: one look-up per move
// instead of an encode_address. Built from the places of encode_address and
// the representatives, so the addressing keeps its one definition. -1 where
// an arrangement has no representative (two men on one square).
class IndexTable {
 public:
  explicit IndexTable(bool same_type) : index_(64 * 64 * 64, -1) {
    const auto& reps = representatives(same_type);
    std::vector<std::int16_t> index_of(SLICES * SLICE_SIZE, -1);
    for (int i = 0; i < static_cast<int>(reps.size()); ++i) {
      index_of[reps[i].place] = static_cast<std::int16_t>(i);
      if (same_type) index_of[reps[i].exchanged_place] = static_cast<std::int16_t>(i);
    }
    for (int b1 = 0; b1 < 64; ++b1)
      for (int b2 = 0; b2 < 64; ++b2)
        for (int w = 0; w < 64; ++w)
          index_[key(b1, b2, w)] = index_of[PlaceTable::place(b1, b2, w)];
  }
  int operator()(int b1, int b2, int w) const { return index_[key(b1, b2, w)]; }

 private:
  static int key(int b1, int b2, int w) { return (b1 * 64 + b2) * 64 + w; }
  std::vector<std::int16_t> index_;  // 512 KB
};

static_assert(REPRESENTATIVES_TWO_TYPES <= 32767, "indices fit in 16 bits");

const IndexTable& index_table(bool same_type) {
  if (same_type) {
    static const IndexTable one_type(true);
    return one_type;
  }
  static const IndexTable two_types(false);
  return two_types;
}

}  // namespace

void prepare_sections(bool same_type) { index_table(same_type); }

void SectionGraph::build(int w, int b1m, int b2m) {
  w_man = w;
  b1_man = b1m;
  b2_man = b2m;
  error.clear();
  const bool same_type = b1_man == b2_man;
  reps = &representatives(same_type);
  const int n = static_cast<int>(reps->size());
  const IndexTable& index = index_table(same_type);
  const int most_moves[2] = {MAX_TARGETS, MAX_BLACK_TARGETS};
  graph.start(n, most_moves);
  for (int s = 0; s < 2; ++s) captures[s].assign(n, 0);
  for (int i = 0; i < n; ++i) {
    const int b1 = b1_sq(i), b2 = b2_sq(i), w = w_sq(i);

    // White to move.
    const unsigned char white_takes = (MoveSets::attacks(w_man, w, b1, b2) ? TAKES_B1 : 0) |
                                      (MoveSets::attacks(w_man, w, b2, b1) ? TAKES_B2 : 0);
    if (Rules::captures_compulsory && white_takes != 0)
      captures[0][i] = white_takes;
    else
      graph.add_moves(0, i, MoveSets::quiet(w_man, w, b1, b2),
                      [&](int t) { return index(b1, b2, t); });

    // Black to move: a capture can only take the White man, his last.
    if (Rules::captures_compulsory &&
        (MoveSets::attacks(b1_man, b1, w, b2) || MoveSets::attacks(b2_man, b2, w, b1))) {
      captures[1][i] = TAKES_WHITE;
    } else {
      graph.add_moves(1, i, MoveSets::quiet(b1_man, b1, b2, w),
                      [&](int t) { return index(t, b2, w); });
      graph.add_moves(1, i, MoveSets::quiet(b2_man, b2, b1, w),
                      [&](int t) { return index(b1, t, w); });
    }
  }
  if (!graph.finish())
    error = "section " + section_header(w_man, b1_man, b2_man) +
            ": a move reaches a position without a place";
}

std::string SectionGraph::position(int side, int i) const {
  return position_text(w_man, b1_man, b2_man, b1_sq(i), b2_sq(i), w_sq(i), side == 0);
}

namespace {

// "Kd5" for a man and its square, "Pe4" for a pawn.
std::string man_on(int man, int sq) { return any_man_letter(man) + square_name(sq); }
const char* to_move(bool wtm) { return wtm ? ", White to move" : ", Black to move"; }

}  // namespace

std::string position_text(int w_man, int b1_man, int b2_man, int b1_sq, int b2_sq, int w_sq,
                          bool wtm) {
  return man_on(w_man, w_sq) + " v " + man_on(b1_man, b1_sq) + "/" + man_on(b2_man, b2_sq) +
         to_move(wtm);
}

std::string position_text(int w_man, int b_man, int w_sq, int b_sq, bool wtm) {
  return man_on(w_man, w_sq) + " v " + man_on(b_man, b_sq) + to_move(wtm);
}

}  // namespace triodex::generator
