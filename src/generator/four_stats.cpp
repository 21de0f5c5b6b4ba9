#include "generator/four_stats.h"

#include <algorithm>

#include "board/position.h"
#include "database/dtw_file.h"

namespace triodex::generator {

using four::FOUR_DRAW;
using four::MEN;

namespace {

// splitmix64, and a number below n from it (the bias of the product's top
// half is below n / 2^64: nothing a sample of positions could show).
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
  }
};

// The squares of an image of a position, each group of identical men in
// rising order, so that one placement has one spelling.
FourSquares image(const four::FourSet& set, const int* squares, int g) {
  FourSquares out;
  for (int k = 0; k < MEN; ++k) out[k] = static_cast<std::uint8_t>(four::symmetry(g, squares[k]));
  // Men of one group stand side by side in the set's order.
  for (int k = 1; k < MEN; ++k)
    for (int j = k; j > 0 && set.type[j] == set.type[j - 1] && set.colour[j] == set.colour[j - 1] &&
                    out[j] < out[j - 1];
         --j)
      std::swap(out[j], out[j - 1]);
  return out;
}

// The j-th of the distinct images of a position fixed by `stab` of the
// `symmetries`: with stab 1 every symmetry gives a placement of its own.
FourSquares nth_image(const four::FourSet& set, const int* squares, int symmetries, int stab, int j) {
  if (stab == 1) return image(set, squares, j);
  FourSquares seen[8];
  int n = 0;
  for (int g = 0; g < symmetries; ++g) {
    const FourSquares s = image(set, squares, g);
    if (std::find(seen, seen + n, s) != seen + n) continue;
    if (n == j) return s;
    seen[n++] = s;
  }
  return seen[0];  // j is below symmetries / stab: not reached
}

std::string code_text(int code) {
  if (code == FOUR_DRAW) return "draws";
  return (code % 2 == 0 ? "wins in " : "losses in ") + std::to_string(code) + " plies";
}

// `count` distinct numbers below `n` (all of them when n <= count), drawn by
// Floyd's algorithm, in rising order.
std::vector<std::uint64_t> ranks(Random& random, std::uint64_t n, int count) {
  std::vector<std::uint64_t> chosen;
  if (n <= static_cast<std::uint64_t>(count)) {
    for (std::uint64_t k = 0; k < n; ++k) chosen.push_back(k);
    return chosen;
  }
  for (std::uint64_t j = n - static_cast<std::uint64_t>(count); j < n; ++j) {
    const std::uint64_t t = random.below(j + 1);
    chosen.push_back(std::find(chosen.begin(), chosen.end(), t) == chosen.end() ? t : j);
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

}  // namespace

FourStats four_set_stats(const four::FourIndex& index, const std::vector<std::uint8_t>& table,
                         const std::vector<std::uint8_t>* weights) {
  const four::FourSet& set = index.set();
  FourStats stats;
  stats.name = set.name();
  stats.per_side = index.per_side();
  const int symmetries = index.symmetries();
  const std::uint64_t size = std::min<std::uint64_t>(2 * index.per_side(), table.size());
  const std::uint64_t per_side = index.per_side();

  // The placements each place stands for: 0 for filler, else the symmetries
  // over those that fix the position.
  std::vector<std::uint8_t> own;
  if (weights == nullptr) {
    own.resize(size);
    for (std::uint64_t p = 0; p < size; ++p) {
      int s[MEN], side, stab;
      own[p] = index.decode(p, s, side, &stab) ? static_cast<std::uint8_t>(symmetries / stab) : 0;
    }
    weights = &own;
  }
  const std::vector<std::uint8_t>& weight = *weights;
  for (std::uint64_t p = 0; p < size; ++p) {
    const int w = weight[p];
    if (w == 0) continue;
    FourSideStats& f = stats.side[p >= per_side];
    ++f.classes[table[p]];
    f.placements[table[p]] += static_cast<std::uint64_t>(w);
  }

  // A second pass lists the first positions of the longest wins and losses
  // and takes the placements of each code whose ranks (in the order of the
  // places, then of the symmetries) were drawn.
  Random random{fnv1a64(reinterpret_cast<const std::int8_t*>(stats.name.data()), stats.name.size())};
  int longest_win[2], longest_loss[2];
  std::array<std::vector<std::uint64_t>, FOUR_CODES> wanted[2];
  std::array<std::size_t, FOUR_CODES> next[2]{};
  std::array<std::uint64_t, FOUR_CODES> seen[2]{};
  for (int side = 0; side < 2; ++side) {
    longest_win[side] = stats.side[side].longest_win();
    longest_loss[side] = stats.side[side].longest_loss();
    for (int c = 1; c < FOUR_CODES; ++c) wanted[side][c] = ranks(random, stats.side[side].placements[c], FOUR_SAMPLES);
  }
  constexpr std::size_t LISTED = FOUR_LISTED;
  for (std::uint64_t p = 0; p < size; ++p) {
    const int w = weight[p];
    if (w == 0) continue;
    const int side = p >= per_side;
    const int code = table[p];
    if (code == 0) continue;  // the game is over: nothing to list or train
    FourSideStats& f = stats.side[side];
    const std::vector<std::uint64_t>& want = wanted[side][code];
    std::size_t& k = next[side][code];
    const std::uint64_t before = seen[side][code];
    seen[side][code] += static_cast<std::uint64_t>(w);
    std::vector<FourSquares>* list = code == longest_win[side]    ? &f.longest_wins
                                     : code == longest_loss[side] ? &f.longest_losses
                                                                  : nullptr;
    const bool listing = list != nullptr && list->size() < LISTED;
    const bool sampled = k < want.size() && want[k] < before + static_cast<std::uint64_t>(w);
    if (!listing && !sampled) continue;
    int s[MEN], decoded_side, stab;
    index.decode(p, s, decoded_side, &stab);
    if (listing) list->push_back(image(set, s, 0));
    for (; k < want.size() && want[k] < before + static_cast<std::uint64_t>(w); ++k)
      f.samples[code].push_back(nth_image(set, s, symmetries, stab, static_cast<int>(want[k] - before)));
  }
  return stats;
}

std::string four_stats_difference(const FourStats& a, const FourStats& b) {
  if (a.name != b.name) return "the set: " + a.name + " and " + b.name;
  if (a.per_side != b.per_side) return "the places a side";
  for (int side = 0; side < 2; ++side) {
    const std::string who = side == 0 ? "White to move: " : "Black to move: ";
    const FourSideStats& x = a.side[side];
    const FourSideStats& y = b.side[side];
    for (int c = 0; c < FOUR_CODES; ++c) {
      if (x.classes[c] != y.classes[c]) return who + "the positions that " + code_text(c);
      if (x.placements[c] != y.placements[c]) return who + "the placements that " + code_text(c);
    }
    if (x.longest_wins != y.longest_wins) return who + "the longest wins";
    if (x.longest_losses != y.longest_losses) return who + "the longest losses";
    for (int c = 0; c < FOUR_CODES; ++c)
      if (x.samples[c] != y.samples[c]) return who + "the sample positions that " + code_text(c);
  }
  return "";
}

namespace {

// The longest optimal quiet run from each place, worked out once a place.
class Stretches {
 public:
  Stretches(const four::FourIndex& index, const std::vector<std::uint8_t>& table)
      : index_(index), set_(index.set()), table_(table), runs_(table.size(), UNKNOWN) {}

  int run(std::uint64_t p, int side, const int* squares) {
    if (runs_[p] != UNKNOWN) return runs_[p];
    const int code = table_[p];
    int best = 0;
    if (code != FOUR_DRAW && code > 0) {
      Position pos;
      for (int k = 0; k < MEN; ++k)
        pos.squares[squares[k]] = {static_cast<std::int8_t>(set_.type[k]),
                                   static_cast<std::int8_t>(set_.colour[k])};
      pos.side = side;
      MoveList moves;
      // A side of three men at most: the list has room.
      const bool listed = legal_moves(pos, moves);
      // Captures are compulsory: one capture and every move is one.
      const bool captures = listed && std::any_of(moves.begin(), moves.end(), [](const Move& m) {
        return m.capture || m.en_passant;
      });
      for (int i = 0; listed && !captures && i < moves.size(); ++i) {
        const Move& m = moves[i];
        if (pos.squares[m.from].type == four::PAWN) continue;
        int next[MEN];
        for (int k = 0; k < MEN; ++k) next[k] = squares[k] == m.from ? m.to : squares[k];
        const std::uint64_t q = index_.canonical(1 - side, next);
        // Optimal for either side: one ply nearer the end.
        if (table_[q] != code - 1) continue;
        best = std::max(best, 1 + run(q, 1 - side, next));
      }
    }
    runs_[p] = static_cast<std::uint8_t>(best);
    return best;
  }

 private:
  static constexpr std::uint8_t UNKNOWN = 255;
  const four::FourIndex& index_;
  const four::FourSet& set_;
  const std::vector<std::uint8_t>& table_;
  std::vector<std::uint8_t> runs_;
};

}  // namespace

QuietStretch four_quiet_stretch(const four::FourIndex& index, const std::vector<std::uint8_t>& table) {
  QuietStretch longest;
  Stretches stretches(index, table);
  const std::uint64_t size = std::min<std::uint64_t>(2 * index.per_side(), table.size());
  for (std::uint64_t p = 0; p < size; ++p) {
    int s[MEN], side;
    if (!index.decode(p, s, side)) continue;
    const int plies = stretches.run(p, side, s);
    if (plies <= longest.plies) continue;
    longest.plies = plies;
    longest.side = side;
    std::copy(s, s + MEN, longest.squares);
    longest.value = table[p];
  }
  return longest;
}

}  // namespace triodex::generator
