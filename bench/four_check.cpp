// four_check DIR SET...: each set's file in DIR against a brute-force
// iteration written from the rules alone: pass n decides the positions whose
// value is n plies, a win where some move reaches a position lost in n - 1,
// a loss where every move reaches a position already won and one of them in
// n - 1. Moves come from the probe core's rules, captures and promotions are
// looked up in the three-man tables and in the files of the sets a promotion
// leads into. Slow (every position every pass) and simple on purpose; it
// prints the positions that differ and exits 1 when any does.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "board/four_index.h"
#include "board/position.h"
#include "database/four_dtz_file.h"
#include "database/four_file.h"
#include "generator/dtz.h"
#include "generator/four_dtz.h"
#include "generator/four_solver.h"

using namespace triodex;

namespace {

constexpr int UNKNOWN = -1;

bool load(const std::string& dir, generator::FourTables& tables, int id) {
  const four::FourSet& set = four::four_sets()[id];
  FourFile file;
  std::string error;
  if (!file.open(dir + "/" + four_file_name(set.name()), set.name(), tables.index(id).per_side(),
                 error) ||
      !file.read_all(tables.table(id), error)) {
    std::fprintf(stderr, "four_check: %s\n", error.c_str());
    return false;
  }
  // The places a file leaves to the captures, from them.
  generator::fill_four_captures(tables, id, 4);
  return true;
}

// A set's DTZ values into tables.table(id), the places a file leaves to the
// captures filled from them; false, said, when its file does not read.
bool load_dtz(const std::string& dir, generator::FourDtzTables& tables, int id) {
  std::string error;
  if (!generator::load_four_dtz(dir + "/" + four_dtz_file_name(four::four_sets()[id].name()), tables, id,
                                4, error)) {
    std::fprintf(stderr, "four_check: %s\n", error.c_str());
    return false;
  }
  return true;
}

// four_check --compare OLD NEW [SET...]: the values of two directories' files
// (all sets, or those named), depth to win and DTZ, place by place, filler
// passed over: what a change of the solver or of the file layout must leave
// as it was.
int compare(const std::string& old_dir, const std::string& new_dir, std::vector<int> ids,
            generator::FourTables& a, generator::FourTables& b, generator::FourDtzTables& za,
            generator::FourDtzTables& zb) {
  if (ids.empty())
    for (int id = 0; id < static_cast<int>(four::four_sets().size()); ++id) ids.push_back(id);
  long differ = 0, sets = 0;
  std::uint64_t positions = 0;
  for (int id : ids) {
    if (!load(old_dir, a, id) || !load(new_dir, b, id)) return 2;
    const four::FourIndex& index = a.index(id);
    long wrong = 0;
    for (std::uint64_t p = 0; p < 2 * index.per_side(); ++p) {
      int sq[4], side;
      if (!index.decode(p, sq, side)) continue;
      ++positions;
      if (a.table(id)[p] == b.table(id)[p]) continue;
      if (++wrong <= 3) {
        four::Man men[4];
        generator::four_men(four::four_sets()[id], sq, men);
        std::printf("  %s: old %d, new %d\n", generator::four_text(men, side).c_str(),
                    four::four_signed(a.table(id)[p]), four::four_signed(b.table(id)[p]));
      }
    }
    if (wrong) std::printf("%s: %ld positions differ\n", four::four_sets()[id].name().c_str(), wrong);
    if (!load_dtz(old_dir, za, id) || !load_dtz(new_dir, zb, id)) return 2;
    const std::vector<std::int16_t>& old_dtz = za.table(id);
    const std::vector<std::int16_t>& new_dtz = zb.table(id);
    long wrong_dtz = 0;
    for (std::uint64_t p = 0; p < 2 * index.per_side(); ++p) {
      int sq[4], side;
      if (!index.decode(p, sq, side)) continue;
      const int was = old_dtz[p], is = new_dtz[p];
      if (was == is) continue;
      if (++wrong_dtz <= 3) {
        four::Man men[4];
        generator::four_men(four::four_sets()[id], sq, men);
        std::printf("  %s: DTZ old %d, new %d\n", generator::four_text(men, side).c_str(), was, is);
      }
    }
    if (wrong_dtz) std::printf("%s: %ld DTZ values differ\n", four::four_sets()[id].name().c_str(), wrong_dtz);
    wrong += wrong_dtz;
    differ += wrong;
    ++sets;
    std::vector<std::uint8_t>().swap(a.table(id));
    std::vector<std::uint8_t>().swap(b.table(id));
    std::vector<std::int16_t>().swap(za.table(id));
    std::vector<std::int16_t>().swap(zb.table(id));
    for (int d : generator::four_dependencies(id)) {
      std::vector<std::uint8_t>().swap(a.table(d));
      std::vector<std::uint8_t>().swap(b.table(d));
    }
  }
  std::printf("compared %ld sets, %llu positions, depth to win and DTZ: %ld values differ\n", sets,
              static_cast<unsigned long long>(positions), differ);
  return differ == 0 ? 0 : 1;
}

int check(const std::string& dir, generator::FourTables& tables, int id) {
  const four::FourSet& set = four::four_sets()[id];
  const four::FourIndex& index = tables.index(id);
  for (int d : generator::four_dependencies(id))
    if (!load(dir, tables, d)) return 2;
  const std::uint64_t size = 2 * index.per_side();
  // The successors of each position once: the place in this set, or the
  // final value (for the mover) of a move that leaves it.
  struct Succ {
    std::uint32_t place;  // in the set, or ~0 for a value out of it
    int value;
  };
  std::vector<std::uint64_t> first(size + 1, 0);
  std::vector<Succ> succ;
  std::vector<int> value(size, UNKNOWN);
  std::vector<char> stored(size, 0);
  for (std::uint64_t p = 0; p < size; ++p) {
    first[p] = succ.size();
    int sq[4], side;
    if (!index.decode(p, sq, side)) continue;
    stored[p] = 1;
    Position pos;
    for (int k = 0; k < 4; ++k)
      pos.squares[sq[k]] = {static_cast<std::int8_t>(set.type[k]), static_cast<std::int8_t>(set.colour[k])};
    pos.side = side;
    for (const Move& m : legal_moves(pos)) {
      const Position next = play(pos, m);
      generator::PlacedMan three[4];
      four::Man men[4];
      int n = 0;
      for (int s = 0; s < 64; ++s)
        if (!next.squares[s].empty()) {
          if (n < 4) men[n] = {next.squares[s].type, next.squares[s].colour, s};
          if (n < 3) three[n] = {next.squares[s].type, next.squares[s].colour, s};
          ++n;
        }
      int code;
      bool ep = false;
      if (next.ep_square >= 0)
        for (const Move& r : legal_moves(next)) ep |= r.en_passant;
      if (ep) {
        int best = -1;
        for (const Move& r : legal_moves(next)) {
          const Position after = play(next, r);
          generator::PlacedMan t[3];
          int k = 0;
          for (int s = 0; s < 64; ++s)
            if (!after.squares[s].empty() && k < 3) t[k++] = {after.squares[s].type, after.squares[s].colour, s};
          const int v = tables.three().value(t, 3, after.side);
          const int c = four::four_after_move(v == 0 ? four::FOUR_DRAW : dtw_plies(v));
          best = best < 0 ? c : four::four_better(best, c);
        }
        code = best;
      } else if (n == 3) {
        const int v = tables.three().value(three, 3, next.side);
        code = v == 0 ? four::FOUR_DRAW : dtw_plies(v);
      } else {
        int s4[4];
        const four::SetOf where = four::arrange(men, s4);
        if (where.id == id) {
          succ.push_back({static_cast<std::uint32_t>(
                              index.canonical(where.exchanged ? 1 - next.side : next.side, s4)),
                          0});
          continue;
        }
        code = tables.value(men, next.side);
      }
      succ.push_back({~std::uint32_t{0}, four::four_after_move(code)});
    }
    if (succ.size() == first[p]) value[p] = 0;  // no move: won
  }
  first[size] = succ.size();
  for (int n = 1; n <= four::FOUR_MAX_PLIES; ++n) {
    std::vector<std::pair<std::uint64_t, int>> decided;
    for (std::uint64_t p = 0; p < size; ++p) {
      if (!stored[p] || value[p] != UNKNOWN) continue;
      // For the mover: a win in n by some move, or every move known and a
      // loss, the longest in n.
      bool win = false, all_lost = true, longest_n = false;
      for (std::uint64_t e = first[p]; e < first[p + 1]; ++e) {
        int v = succ[e].value;
        if (succ[e].place != ~std::uint32_t{0}) {
          const int q = value[succ[e].place];
          v = q == UNKNOWN ? UNKNOWN : four::four_after_move(q);
        }
        win |= v == n && four::four_is_win(v);
        if (v == UNKNOWN || !four::four_is_loss(v) || v > n) all_lost = false;
        longest_n |= v == n;
      }
      if (n % 2 == 0 && win) decided.push_back({p, n});
      if (n % 2 == 1 && all_lost && longest_n) decided.push_back({p, n});
    }
    for (const auto& [p, v] : decided) value[p] = v;
  }
  const std::vector<std::uint8_t>& table = tables.table(id);
  long wrong = 0, positions = 0;
  for (std::uint64_t p = 0; p < size; ++p) {
    if (!stored[p]) continue;
    ++positions;
    const int expected = value[p] == UNKNOWN ? four::FOUR_DRAW : value[p];
    if (expected == table[p]) continue;
    if (++wrong <= 5) {
      int sq[4], side;
      index.decode(p, sq, side);
      four::Man men[4];
      generator::four_men(set, sq, men);
      std::printf("  %s: file %d, brute force %d\n", generator::four_text(men, side).c_str(),
                  four::four_signed(table[p]), four::four_signed(expected));
    }
  }
  std::printf("%s: %ld positions, %ld differ\n", set.name().c_str(), positions, wrong);
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool comparing = argc >= 4 && std::string(argv[1]) == "--compare";
  if (argc < 3 || (std::string(argv[1]) == "--compare" && !comparing)) {
    std::fprintf(stderr, "usage: four_check DIR SET... | four_check --compare OLD NEW [SET...]\n");
    return 2;
  }
  generator::DtwTables three;
  generator::solve_all_sets(three, 4, [](const generator::SetSummary&) {});
  generator::FourTables tables(three);
  if (comparing) {
    std::vector<int> ids;
    for (int a = 4; a < argc; ++a) {
      bool exchanged;
      const int id = four::find_four_set(argv[a], exchanged);
      if (id < 0) {
        std::fprintf(stderr, "four_check: no set %s\n", argv[a]);
        return 2;
      }
      ids.push_back(id);
    }
    generator::FourTables other(three);
    generator::DtwTables three_dtz;
    generator::solve_dtz_sets(three, three_dtz, 4);
    generator::FourDtzTables dtz_a(three, three_dtz), dtz_b(three, three_dtz);
    return compare(argv[2], argv[3], ids, tables, other, dtz_a, dtz_b);
  }
  int status = 0;
  for (int a = 2; a < argc; ++a) {
    bool exchanged;
    const int id = four::find_four_set(argv[a], exchanged);
    if (id < 0) {
      std::fprintf(stderr, "four_check: no set %s\n", argv[a]);
      return 2;
    }
    if (!load(argv[1], tables, id)) return 2;
    const auto start = std::chrono::steady_clock::now();
    const int s = check(argv[1], tables, id);
    std::printf("  %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    status = std::max(status, s);
  }
  return status;
}
