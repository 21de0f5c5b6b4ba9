// four_solve [--threads N] DIR SET...: solves each set again, the sets it
// leads into read from DIR, and says what each step cost (CPU seconds of the
// process: solving, the figures, compressing) and whether the file and the
// figures it makes are DIR's own, byte for byte. For work on the solver's
// speed: the three-man tables and the dependencies are made or read once,
// outside the figures.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/four_index.h"
#include "database/four_file.h"
#include "database/four_stats_file.h"
#include "generator/four_solver.h"
#include "generator/four_stats.h"
#include "generator/pawn_solver.h"
#include "generator/task_pool.h"

using namespace triodex;

namespace {

double cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool load(const std::string& dir, generator::FourTables& tables, int id) {
  const four::FourSet& set = four::four_sets()[id];
  FourFile file;
  std::string error;
  if (!file.open(dir + "/" + four_file_name(set.name()), set.name(), tables.index(id).per_side(),
                 error) ||
      !file.read_all(tables.table(id), error)) {
    std::fprintf(stderr, "four_solve: %s\n", error.c_str());
    return false;
  }
  generator::fill_four_captures(tables, id, 4);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 4;
  int a = 1;
  if (a + 1 < argc && std::string(argv[a]) == "--threads") {
    threads = std::atoi(argv[a + 1]);
    a += 2;
  }
  if (argc - a < 2) {
    std::fprintf(stderr, "usage: four_solve [--threads N] DIR SET...\n");
    return 2;
  }
  const std::string dir = argv[a++];
  static generator::DtwTables three;
  generator::solve_all_sets(three, threads, [](const generator::SetSummary&) {});
  generator::FourTables tables(three);
  double solve_cpu = 0, stats_cpu = 0, zstd_cpu = 0, wall = 0;
  int differ = 0;
  // Every dependency first, so that the solving runs one after another
  // (and a profile can start after the reading).
  std::vector<int> ids;
  for (; a < argc; ++a) {
    bool exchanged;
    const int id = four::find_four_set(argv[a], exchanged);
    if (id < 0) {
      std::fprintf(stderr, "four_solve: no set %s\n", argv[a]);
      return 2;
    }
    for (int d : generator::four_dependencies(id))
      if (tables.table(d).empty() && !load(dir, tables, d)) return 2;
    ids.push_back(id);
  }
  std::printf("dependencies read: %.2f s CPU\n", cpu_seconds());
  std::fflush(stdout);
  for (int id : ids) {
    const four::FourSet& set = four::four_sets()[id];
    std::vector<std::uint8_t> image, weights;
    generator::FourSummary s;
    const double c0 = cpu_seconds(), w0 = wall_seconds();
    generator::TaskPool::run_one(threads, [&](generator::TaskPool* pool) {
      s = generator::solve_four_set(tables, id, pool, &image, &weights);
    });
    const double c1 = cpu_seconds(), w1 = wall_seconds();
    const std::string stats = encode_four_stats(generator::four_set_stats(tables.index(id), tables.table(id), &weights));
    const double c2 = cpu_seconds();
    const std::string bytes = encode_four_file(set.name(), tables.index(id).per_side(), image.data());
    const double c3 = cpu_seconds(), w3 = wall_seconds();
    const bool same_file = bytes == slurp(dir + "/" + four_file_name(set.name()));
    const bool same_stats = stats == slurp(dir + "/" + four_stats_file_name(set.name()));
    differ += !same_file + !same_stats;
    std::printf("%-6s %10llu places: solve %6.2f s, figures %5.2f s, zstd %5.2f s CPU; wall %5.2f s (solve %5.2f s); %s\n",
                set.name().c_str(), static_cast<unsigned long long>(2 * tables.index(id).per_side()),
                c1 - c0, c2 - c1, c3 - c2, w3 - w0, w1 - w0,
                !s.error.empty()         ? s.error.c_str()
                : same_file && same_stats ? "same bytes"
                : !same_file             ? "FILE DIFFERS"
                                         : "FIGURES DIFFER");
    std::fflush(stdout);
    solve_cpu += c1 - c0;
    stats_cpu += c2 - c1;
    zstd_cpu += c3 - c2;
    wall += w3 - w0;
    std::vector<std::uint8_t>().swap(tables.table(id));
  }
  std::printf("all: solve %.2f s, figures %.2f s, zstd %.2f s CPU (%.2f s); %.2f s wall; %d differ\n",
              solve_cpu, stats_cpu, zstd_cpu, solve_cpu + stats_cpu + zstd_cpu, wall, differ);
  return differ == 0 ? 0 : 1;
}
