// four_dtz_check DIR SET...: each set's distance-to-zeroing file in DIR
// against the count by levels from its definition (tests/support/
// four_dtz_levels.h), and its histogram: positions by side to move and DTZ,
// counted as the file stores them (one of each symmetric image, identical
// men in one order) and over every position of the board (each stored one
// times the images it has). Prints the first positions that differ and
// exits 1 when any does.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "board/four_index.h"
#include "database/four_dtz_file.h"
#include "database/four_file.h"
#include "generator/dtz.h"
#include "generator/four_dtz.h"
#include "generator/four_solver.h"
#include "probe/probe.h"
#include "support/four_dtz_levels.h"

using namespace triodex;

namespace {

// A set's DTZ values, the places the file leaves to the captures filled
// from them (the three-man tables in `tables`).
bool read_values(const std::string& dir, generator::FourDtzTables& tables, int id, std::vector<int>& values) {
  const four::FourSet& set = four::four_sets()[id];
  std::string error;
  if (!generator::load_four_dtz(dir + "/" + four_dtz_file_name(set.name()), tables, id, 4, error)) {
    std::fprintf(stderr, "four_dtz_check: %s\n", error.c_str());
    return false;
  }
  values.assign(tables.table(id).begin(), tables.table(id).end());
  std::vector<std::int16_t>().swap(tables.table(id));
  return true;
}

int check(const std::string& dir, const probe::Prober& prober, generator::FourDtzTables& tables, int id) {
  const four::FourSet& set = four::four_sets()[id];
  const four::FourIndex index(set);
  std::vector<int> stored;
  if (!read_values(dir, tables, id, stored)) return 2;
  std::string error;
  const std::vector<int> levels = testing::four_dtz_by_levels(prober, id, error);
  if (!error.empty()) {
    std::fprintf(stderr, "four_dtz_check: %s\n", error.c_str());
    return 2;
  }
  std::map<int, std::uint64_t> orbits[2], all[2];
  long wrong = 0, positions = 0;
  for (std::uint64_t p = 0; p < stored.size(); ++p) {
    int sq[4], side, stab;
    if (!index.decode(p, sq, side, &stab)) continue;
    ++positions;
    const int v = stored[p];
    ++orbits[side][v];
    all[side][v] += static_cast<std::uint64_t>(index.symmetries() / stab);
    if (v == levels[p]) continue;
    if (++wrong <= 5) {
      four::Man men[4];
      generator::four_men(set, sq, men);
      std::printf("  %s: file %d, by levels %d\n", generator::four_text(men, side).c_str(), v,
                  levels[p]);
    }
  }
  std::printf("%s: %ld positions, %ld differ\n", set.name().c_str(), positions, wrong);
  for (int side = 0; side < 2; ++side) {
    std::printf("  %s to move (DTZ: stored positions / all positions):", side == 0 ? "White" : "Black");
    for (const auto& [v, n] : orbits[side])
      std::printf(" %s%d:%llu/%llu", v == FOUR_DTZ_NO_MOVE ? "nomove" : "",
                  v == FOUR_DTZ_NO_MOVE ? 0 : v, static_cast<unsigned long long>(n),
                  static_cast<unsigned long long>(all[side][v]));
    std::printf("\n");
  }
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: four_dtz_check DIR SET...\n");
    return 2;
  }
  probe::Error error;
  const auto prober = probe::Prober::open(argv[1], error);
  if (!prober) {
    std::fprintf(stderr, "four_dtz_check: %s\n", error.message.c_str());
    return 2;
  }
  generator::DtwTables three, three_dtz;
  generator::solve_all_sets(three, 4, [](const generator::SetSummary&) {});
  generator::solve_dtz_sets(three, three_dtz, 4);
  generator::FourDtzTables tables(three, three_dtz);
  int status = 0;
  for (int a = 2; a < argc; ++a) {
    bool exchanged;
    const int id = four::find_four_set(argv[a], exchanged);
    if (id < 0) {
      std::fprintf(stderr, "four_dtz_check: no set %s\n", argv[a]);
      return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    status = std::max(status, check(argv[1], *prober, tables, id));
    std::printf("  %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return status;
}
