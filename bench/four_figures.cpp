// four_figures DIR [THREADS]: the figures of the four-man files in DIR that
// need a walk over every position: for each set its longest wins and losses
// (from its figures file, which --verify holds to the table), and the longest
// run of moves without a capture or a pawn move on an optimal line (worked
// out here from the table, generator/four_stats.h), with the time each
// walk took; then the longest of each per kind of set (the men of each
// side, the number of pawns). One line a set on the standard output.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/four_index.h"
#include "database/four_file.h"
#include "database/four_stats_file.h"
#include "generator/four_solver.h"
#include "generator/four_stats.h"

using namespace triodex;

namespace {

struct Figures {
  int id = -1;
  bool present = false;
  int win = 0, loss = 0;  // plies
  std::string win_at, loss_at;
  generator::QuietStretch stretch;
  std::string stretch_at;
  double stats_seconds = 0, stretch_seconds = 0;
};

std::string text_of(const four::FourSet& set, const FourSquares& squares, int side) {
  int s[4];
  for (int k = 0; k < 4; ++k) s[k] = squares[k];
  four::Man men[4];
  generator::four_men(set, s, men);
  return generator::four_text(men, side);
}

// "3v1", "2v2" and the pawns: the kind of a set.
std::string kind_of(const four::FourSet& set) {
  int white = 0;
  for (int k = 0; k < 4; ++k) white += set.colour[k] == four::WHITE;
  return std::to_string(white) + "v" + std::to_string(4 - white) + ", " + std::to_string(set.pawns()) +
         (set.pawns() == 1 ? " pawn" : " pawns");
}

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The table read whole, the places its file leaves to the captures filled
// from them (generator/four_solver.h), dropped again on return.
bool figures_of(const std::string& dir, generator::FourTables& tables, int id, Figures& f,
                std::string& error) {
  const four::FourSet& set = four::four_sets()[id];
  const four::FourIndex& index = tables.index(id);
  FourFile file;
  std::vector<std::uint8_t>& table = tables.table(id);
  struct Drop {
    std::vector<std::uint8_t>& t;
    ~Drop() { std::vector<std::uint8_t>().swap(t); }
  } drop{table};
  if (!file.open(dir + "/" + four_file_name(set.name()), set.name(), index.per_side(), error) ||
      !file.read_all(table, error))
    return false;
  generator::fill_four_captures(tables, id, 1);
  FourStats stored;
  if (!read_four_stats(dir + "/" + four_stats_file_name(set.name()), set.name(), index.per_side(),
                       stored, error))
    return false;
  auto start = std::chrono::steady_clock::now();
  const FourStats computed = generator::four_set_stats(index, table);
  f.stats_seconds = since(start);
  const std::string difference = generator::four_stats_difference(stored, computed);
  if (!difference.empty()) {
    error = set.name() + ": the figures file differs from its table: " + difference;
    return false;
  }
  for (int side = 0; side < 2; ++side) {
    const FourSideStats& s = stored.side[side];
    if (s.longest_win() > f.win) {
      f.win = s.longest_win();
      f.win_at = text_of(set, s.longest_wins[0], side);
    }
    if (s.longest_loss() > f.loss) {
      f.loss = s.longest_loss();
      f.loss_at = text_of(set, s.longest_losses[0], side);
    }
  }
  start = std::chrono::steady_clock::now();
  f.stretch = generator::four_quiet_stretch(index, table);
  f.stretch_seconds = since(start);
  if (f.stretch.plies > 0) {
    FourSquares sq;
    for (int k = 0; k < 4; ++k) sq[k] = static_cast<std::uint8_t>(f.stretch.squares[k]);
    f.stretch_at = text_of(set, sq, f.stretch.side);
  }
  f.present = true;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: four_figures DIR [THREADS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int threads = argc == 3 ? std::max(1, std::atoi(argv[2])) : 4;
  const int count = static_cast<int>(four::four_sets().size());
  generator::DtwTables three;
  generator::solve_all_sets(three, threads, [](const generator::SetSummary&) {});
  generator::FourTables tables(three);
  std::vector<Figures> all(count);
  std::atomic<int> next{0};
  std::mutex mutex;
  std::string first_error;
  auto work = [&] {
    for (int id; (id = next++) < count;) {
      const four::FourSet& set = four::four_sets()[id];
      all[id].id = id;
      std::FILE* probe = std::fopen((dir + "/" + four_file_name(set.name())).c_str(), "rb");
      if (probe == nullptr) continue;
      std::fclose(probe);
      std::string error;
      if (!figures_of(dir, tables, id, all[id], error)) {
        std::lock_guard<std::mutex> lock(mutex);
        if (first_error.empty()) first_error = error;
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  if (!first_error.empty()) {
    std::fprintf(stderr, "four_figures: %s\n", first_error.c_str());
    return 1;
  }
  std::map<std::string, std::vector<const Figures*>> kinds;
  double stats_seconds = 0, stretch_seconds = 0;
  int sets = 0;
  for (const Figures& f : all) {
    if (!f.present) continue;
    ++sets;
    const four::FourSet& set = four::four_sets()[f.id];
    stats_seconds += f.stats_seconds;
    stretch_seconds += f.stretch_seconds;
    kinds[kind_of(set)].push_back(&f);
    std::printf("%-6s win %3d (%s)  loss %3d (%s)  quiet run %3d (%s)  %.2f s + %.2f s\n",
                set.name().c_str(), f.win, f.win_at.c_str(), f.loss, f.loss_at.c_str(), f.stretch.plies,
                f.stretch_at.c_str(), f.stats_seconds, f.stretch_seconds);
  }
  std::printf("\n%d sets; the figures' walk %.1f s, the quiet runs' %.1f s (CPU, summed over sets)\n\n",
              sets, stats_seconds, stretch_seconds);
  for (const auto& [kind, list] : kinds) {
    const Figures* win = list[0];
    const Figures* loss = list[0];
    const Figures* quiet = list[0];
    for (const Figures* f : list) {
      if (f->win > win->win) win = f;
      if (f->loss > loss->loss) loss = f;
      if (f->stretch.plies > quiet->stretch.plies) quiet = f;
    }
    auto name = [](const Figures* f) { return four::four_sets()[f->id].name(); };
    std::printf("%-12s %3zu sets: longest win %3d %s (%s); loss %3d %s (%s); quiet run %3d %s (%s)\n",
                kind.c_str(), list.size(), win->win, name(win).c_str(), win->win_at.c_str(), loss->loss,
                name(loss).c_str(), loss->loss_at.c_str(), quiet->stretch.plies, name(quiet).c_str(),
                quiet->stretch_at.c_str());
  }
  return 0;
}
