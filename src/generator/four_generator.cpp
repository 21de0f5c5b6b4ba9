#include "generator/four_generator.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "board/types.h"
#include "database/four_file.h"
#include "database/four_stats_file.h"
#include "generator/four_dtz.h"
#include "generator/four_run.h"
#include "generator/four_solver.h"
#include "generator/four_stats.h"

namespace triodex::generator {

using four::FOUR_DRAW;
using four::Man;
using four::MEN;

int available_cores() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int n = CPU_COUNT(&allowed);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

namespace {

// The three-man tables that captures lead into, solved once a process.
const DtwTables& three_man_tables(int threads) {
  static std::once_flag once;
  static DtwTables tables;
  std::call_once(once, [&] { solve_all_sets(tables, threads, [](const SetSummary&) {}); });
  return tables;
}

// The sets wanted (all, or one and those it leads into) in the order of
// four_sets(): fewer pawns first.
std::vector<int> wanted_sets(const std::string& only, std::string& error) {
  const int count = static_cast<int>(four::four_sets().size());
  std::vector<char> want(count, only.empty() ? 1 : 0);
  if (!only.empty()) {
    bool exchanged;
    const int id = four::find_four_set(only, exchanged);
    if (id < 0) {
      error = "no four-man set " + only;
      return {};
    }
    std::vector<int> stack{id};
    while (!stack.empty()) {
      const int k = stack.back();
      stack.pop_back();
      if (want[k]) continue;
      want[k] = 1;
      for (int d : four_dependencies(k)) stack.push_back(d);
    }
  }
  std::vector<int> ids;
  for (int k = 0; k < count; ++k)
    if (want[k]) ids.push_back(k);
  return ids;
}

// A set's table from its file, the whole of it, check sums held, the
// places the file leaves to the captures filled from them (their bytes, when
// `captures` is given).
bool load_table(const std::string& directory, FourTables& tables, int id, int threads,
                std::string& error, std::vector<std::uint8_t>* captures = nullptr) {
  const four::FourSet& set = four::four_sets()[id];
  FourFile file;
  if (!file.open(four_path(directory, four_file_name(set.name())), set.name(),
                 tables.index(id).per_side(), error) ||
      !file.read_all(tables.table(id), error))
    return false;
  fill_four_captures(tables, id, threads, captures);
  return true;
}

// Whether a set's file is there and every block of it reads back with its
// check sums.
bool sound_file(const std::string& directory, const FourTables& tables, int id) {
  const four::FourSet& set = four::four_sets()[id];
  const std::string path = four_path(directory, four_file_name(set.name()));
  if (!four_path_exists(path)) return false;
  FourFile file;
  std::string error;
  if (!file.open(path, set.name(), tables.index(id).per_side(), error)) return false;
  // A file of an older layout is made again in this one.
  if (file.version() != FOUR_VERSION) return false;
  std::vector<std::uint8_t> block;
  for (int k = 0; k < file.blocks(); ++k)
    if (!file.read_block(k, block, error)) return false;
  return true;
}

// Whether a set's figures are there and read back whole.
bool sound_stats(const std::string& directory, const FourTables& tables, int id) {
  const four::FourSet& set = four::four_sets()[id];
  FourStats stats;
  std::string error;
  return read_four_stats(four_path(directory, four_stats_file_name(set.name())), set.name(),
                         tables.index(id).per_side(), stats, error);
}

// A set's figures from its values, written beside its table.
// `weights`, when given, are the placements of each place as the solver
// found them (else each place is decoded again).
bool write_stats(const std::string& directory, const FourTables& tables, int id,
                 const std::vector<std::uint8_t>& values, std::string& error,
                 const std::vector<std::uint8_t>* weights = nullptr) {
  const std::string name = four::four_sets()[id].name();
  return write_file_atomically(four_path(directory, four_stats_file_name(name)),
                               encode_four_stats(four_set_stats(tables.index(id), values, weights)), error);
}

// The figures of finished sets that have none (a directory made before
// they were, or one whose figures were lost), from the tables' files (the
// places a file leaves to the captures filled from them). A table read for
// this alone is dropped again.
bool restore_stats(const std::string& directory, FourTables& tables, const std::vector<int>& ids,
                   int threads, std::string& error) {
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  auto work = [&] {
    for (std::size_t i; (i = next++) < ids.size();) {
      const int id = ids[i];
      const bool loaded = !tables.table(id).empty();
      std::string why;
      if ((!loaded && !load_table(directory, tables, id, 1, why)) ||
          !write_stats(directory, tables, id, tables.table(id), why)) {
        std::lock_guard<std::mutex> lock(mutex);
        if (error.empty()) error = why;
      }
      if (!loaded) std::vector<std::uint8_t>().swap(tables.table(id));
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < std::max(threads, 1); ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  return error.empty();
}

// Whether a set's figures are there, whole, and those of its table (loaded):
// empty, or what is wrong.
std::string check_stats(const std::string& directory, const FourTables& tables, int id) {
  const std::string name = four::four_sets()[id].name();
  FourStats stored;
  std::string error;
  if (!read_four_stats(four_path(directory, four_stats_file_name(name)), name, tables.index(id).per_side(),
                       stored, error))
    return error;
  const std::string difference =
      four_stats_difference(stored, four_set_stats(tables.index(id), tables.table(id)));
  if (difference.empty()) return "";
  return four_path(directory, four_stats_file_name(name)) + ": not the figures of its table (" + difference + ")";
}

std::string summary_line(const FourSummary& s, double seconds, std::size_t bytes) {
  const four::FourSet& set = four::four_sets()[s.id];
  char line[512];
  std::snprintf(line, sizeof line,
                "   %-6s %11llu positions %5.1f%% won %5.1f%% drawn %5.1f%% lost, longest win %3d "
                "(%s), loss %3d (%s); %.1f s, %zu bytes",
                set.name().c_str(), static_cast<unsigned long long>(s.positions),
                100.0 * static_cast<double>(s.wins) / static_cast<double>(s.positions),
                100.0 * static_cast<double>(s.draws) / static_cast<double>(s.positions),
                100.0 * static_cast<double>(s.losses) / static_cast<double>(s.positions),
                s.longest_win, s.longest_win_at.c_str(), s.longest_loss, s.longest_loss_at.c_str(),
                seconds, bytes);
  return line;
}

// Solved or read tables are dropped once no set still to be done needs them.
class Keeper {
 public:
  Keeper(FourTables& tables, const std::vector<int>& ids) : tables_(tables) {
    users_.assign(four::four_sets().size(), 0);
    for (int id : ids)
      for (int d : four_dependencies(id)) ++users_[d];
  }
  void finished(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int d : four_dependencies(id))
      if (--users_[d] == 0) std::vector<std::uint8_t>().swap(tables_.table(d));
    if (users_[id] == 0) std::vector<std::uint8_t>().swap(tables_.table(id));
  }

 private:
  FourTables& tables_;
  std::vector<int> users_;
  std::mutex mutex_;
};

}  // namespace

int generate_four(const std::string& directory, const FourOptions& options, Output& out) {
  std::string error;
  const std::vector<int> ids = wanted_sets(options.only, error);
  if (!error.empty()) {
    out.screen("triodex-gen: %s\n", error.c_str());
    return 2;
  }
  const int threads = options.threads > 0 ? options.threads : available_cores();
  FourTables tables(three_man_tables(threads));
  Keeper keeper(tables, ids);

  // Finished sets stay: a file whose every block reads back with its check
  // sums. Any other is solved again. The finished sets that sets still to
  // solve lead into are read back for them.
  std::vector<int> todo;
  std::vector<char> solving(four::four_sets().size(), 0);
  std::uint64_t places = 0, kept_places = 0;
  int kept = 0;
  std::vector<int> without_stats;
  for (int id : ids) {
    const std::uint64_t n = 2 * tables.index(id).per_side();
    places += n;
    if (sound_file(directory, tables, id)) {
      ++kept;
      kept_places += n;
      if (!sound_stats(directory, tables, id)) without_stats.push_back(id);
      continue;
    }
    todo.push_back(id);
    solving[id] = 1;
  }
  std::vector<char> loaded(four::four_sets().size(), 0);
  for (int id : todo)
    for (int d : four_dependencies(id)) {
      if (solving[d] || loaded[d]) continue;
      if (!load_table(directory, tables, d, threads, error)) {
        out.screen("triodex-gen: %s\n", error.c_str());
        return 1;
      }
      loaded[d] = 1;
    }
  for (int id : ids)
    if (!solving[id]) keeper.finished(id);
  if (!without_stats.empty()) {
    if (!restore_stats(directory, tables, without_stats, threads, error)) {
      out.screen("triodex-gen: %s\n", error.c_str());
      return 1;
    }
    out.screen("triodex-gen: the figures of %zu finished sets made from their files\n",
               without_stats.size());
  }
  out.screen("triodex-gen: %zu four-man sets, %d finished already, %zu to solve on %d threads\n",
             ids.size(), kept, todo.size(), threads);
  out.flush();
  FourProgress progress(four_path(directory, "four-men.log"), "", static_cast<int>(ids.size()), places,
                        options.progress && isatty(STDERR_FILENO), out);
  progress.kept(kept, kept_places);
  progress.show();
  std::mutex mutex;
  std::atomic<bool> failed{false};
  run_four_sets(todo, threads, [&](int id, TaskPool* pool) {
    if (failed) return;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> image, weights;
    const FourSummary s = solve_four_set(tables, id, pool, &image, &weights);
    std::string why = s.error;
    std::string bytes;
    const four::FourSet& set = four::four_sets()[id];
    if (why.empty()) {
      bytes = encode_four_file(set.name(), tables.index(id).per_side(), image.data());
      if (bytes.empty()) why = "set " + set.name() + ": compression failed";
    }
    std::vector<std::uint8_t>().swap(image);
    // The figures first: a table on disk always has its figures beside it.
    if (why.empty()) write_stats(directory, tables, id, tables.table(id), why, &weights);
    std::vector<std::uint8_t>().swap(weights);
    if (why.empty()) write_file_atomically(four_path(directory, four_file_name(set.name())), bytes, why);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    keeper.finished(id);
    std::lock_guard<std::mutex> lock(mutex);
    if (!why.empty()) {
      failed = true;
      out.screen("triodex-gen: %s\n", why.c_str());
      return;
    }
    progress.set_done(summary_line(s, seconds, bytes.size()), 2 * tables.index(id).per_side());
  });
  progress.finish();
  if (failed) {
    out.screen("triodex-gen: stopped; the sets written are kept\n");
    return 1;
  }
  out.screen("triodex-gen: four-man sets done in %s\n", clock_text(progress.seconds()).c_str());
  // Then the distance to zeroing of the same sets, a pass of its own.
  return generate_four_dtz(directory, ids, tables.three(), threads, options.progress, out);
}

int verify_four(const std::string& directory, int threads, Output& out, int& found) {
  found = 0;
  std::vector<int> present;
  for (int id = 0; id < static_cast<int>(four::four_sets().size()); ++id)
    if (four_path_exists(four_path(directory, four_file_name(four::four_sets()[id].name())))) present.push_back(id);
  if (present.empty()) return 0;
  if (threads <= 0) threads = available_cores();
  FourTables tables(three_man_tables(threads));
  std::vector<int> ids;
  std::string error;
  std::vector<char> have(four::four_sets().size(), 0);
  for (int id : present) have[id] = 1;
  for (int id : present) {
    bool complete = true;
    for (int d : four_dependencies(id)) complete = complete && have[d];
    if (!complete) {
      out.screen("triodex-gen: %s leads into a set whose file is missing\n",
                 four::four_sets()[id].name().c_str());
      return 1;
    }
    ids.push_back(id);
  }
  found = static_cast<int>(ids.size());
  out.screen("Verifying %d four-man files on %d threads\n", found, threads);
  out.flush();
  std::vector<int> users(four::four_sets().size(), 0);
  for (int id : ids)
    for (int d : four_dependencies(id)) ++users[d];
  std::uint64_t places = 0;
  for (int id : ids) places += 2 * tables.index(id).per_side();
  FourProgress progress(four_path(directory, "four-men-verify.log"), "", found, places,
                        isatty(STDERR_FILENO), out);
  progress.show();
  bool failed = false;
  std::uint64_t total_checked = 0;
  // Sets one after another, each split over the threads: a set's
  // dependencies are read before it, and freed after their last user.
  for (int id : ids) {
    const four::FourSet& set = four::four_sets()[id];
    // The set's own places left to the captures are filled from them (by
    // the probe core's moves, like the proof) and marked: the proof passes
    // over them.
    std::vector<std::uint8_t> captures;
    if (!load_table(directory, tables, id, threads, error, &captures)) {
      out.screen("triodex-gen: %s\n", error.c_str());
      return 1;
    }
    for (int d : four_dependencies(id))
      if (tables.table(d).empty() && !load_table(directory, tables, d, threads, error)) {
        out.screen("triodex-gen: %s\n", error.c_str());
        return 1;
      }
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t size = 2 * tables.index(id).per_side();
    std::uint64_t checked = 0;
    const std::string first_error = prove_in_pieces(
        size, threads,
        [&](std::uint64_t from, std::uint64_t to, std::uint64_t& mine) {
          return verify_four_places(tables, id, from, to, mine, &captures);
        },
        checked);
    total_checked += checked;
    if (!first_error.empty()) {
      progress.finish();
      out.screen("triodex-gen: %s\n", first_error.c_str());
      failed = true;
      break;
    }
    const std::string stats_error = check_stats(directory, tables, id);
    if (!stats_error.empty()) {
      progress.finish();
      out.screen("triodex-gen: %s\n", stats_error.c_str());
      failed = true;
      break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[128];
    std::snprintf(line, sizeof line, "   %-6s %11llu positions proved, %.1f s", set.name().c_str(),
                  static_cast<unsigned long long>(checked), seconds);
    progress.set_done(line, size);
    for (int d : four_dependencies(id))
      if (--users[d] == 0) std::vector<std::uint8_t>().swap(tables.table(d));
    if (users[id] == 0) std::vector<std::uint8_t>().swap(tables.table(id));
  }
  progress.finish();
  if (failed) return 1;
  out.screen("All %d four-man files verified: %llu positions in %s\n", found,
             static_cast<unsigned long long>(total_checked), clock_text(progress.seconds()).c_str());
  int dtz_found = 0;
  return verify_four_dtz(directory, tables.three(), threads, out, dtz_found);
}

}  // namespace triodex::generator
