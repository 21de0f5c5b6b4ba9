// The passes of triodex-gen over the four-man DTZ files: making those that
// are missing or damaged, each set after the sets it leads into, and proving
// all of them. A set's DTZ reads only finished sets (its own depth to win is
// not needed to make it, only to prove it), so the pass runs over finished
// depth-to-win files and could as well run elsewhere, a set a task.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "database/four_dtz_file.h"
#include "generator/dtz.h"
#include "generator/four_dtz.h"
#include "generator/four_generator.h"
#include "generator/four_run.h"
#include "generator/four_solver.h"
#include "generator/task_pool.h"

namespace triodex::generator {

namespace {

std::string dtz_path(const std::string& directory, int id) {
  return four_path(directory, four_dtz_file_name(four::four_sets()[id].name()));
}

bool load_values(const std::string& directory, FourDtzTables& tables, int id, int threads,
                 std::string& error) {
  return load_four_dtz(dtz_path(directory, id), tables, id, threads, error);
}

// A set's results under the rule, for the sets that lead into it.
bool load_results(const std::string& directory, FourDtzTables& tables, int id, int threads,
                  std::string& error) {
  if (!load_values(directory, tables, id, threads, error)) return false;
  tables.keep_results(id);
  return true;
}

// A set's depth-to-win codes from its file, the places it leaves to the
// captures (where the side to move must capture) filled from them.
bool load_dtw(const std::string& directory, FourTables& dtw, int id, int threads,
              std::string& error) {
  const std::string name = four::four_sets()[id].name();
  FourFile file;
  if (!file.open(four_path(directory, four_file_name(name)), name, dtw.index(id).per_side(), error) ||
      !file.read_all(dtw.table(id), error))
    return false;
  fill_four_captures(dtw, id, threads);
  return true;
}

// Whether a set's DTZ file is there, of the current version, and every
// block reads back.
bool sound_dtz(const std::string& directory, const FourDtzTables& tables, int id) {
  const std::string path = dtz_path(directory, id);
  if (!four_path_exists(path)) return false;
  FourFile file;
  std::string error;
  if (!open_four_dtz(file, path, four::four_sets()[id].name(), tables.index(id).per_side(), error) ||
      file.version() != FOUR_DTZ_VERSION)
    return false;
  std::vector<std::uint8_t> block;
  for (int k = 0; k < file.blocks(); ++k)
    if (!file.read_block(k, block, error)) return false;
  return true;
}

// The three-man DTZ that captures lead into, solved from the depth to win.
const DtwTables& three_man_dtz(const DtwTables& dtw, int threads) {
  static std::once_flag once;
  static DtwTables tables;
  std::call_once(once, [&] { solve_dtz_sets(dtw, tables, threads); });
  return tables;
}

std::string summary_line(const FourDtzSummary& s, double seconds, std::size_t bytes) {
  std::uint64_t cursed = 0, blessed = 0;
  for (int side = 0; side < 2; ++side)
    for (int v = DTZ_RULE + 1; v <= FOUR_DTZ_MAX; ++v) {
      cursed += s.count(side, v);
      blessed += s.count(side, -v);
    }
  char line[512];
  std::snprintf(line, sizeof line,
                "   %-6s DTZ %11llu positions, %llu cursed wins, %llu blessed losses, longest "
                "win %3d (%s), loss %3d (%s); %.1f s, %zu bytes",
                four::four_sets()[s.id].name().c_str(), static_cast<unsigned long long>(s.positions),
                static_cast<unsigned long long>(cursed), static_cast<unsigned long long>(blessed),
                s.longest_win, s.longest_win_at.c_str(), s.longest_loss, s.longest_loss_at.c_str(),
                seconds, bytes);
  return line;
}

// The sets' tables read or solved, each dropped once the sets still to do
// that lead into it are done.
class Store {
 public:
  Store(FourDtzTables& tables, const std::string& directory, const std::vector<int>& ids)
      : tables_(tables), directory_(directory), slots_(four::four_sets().size()) {
    for (int id : ids)
      for (int d : four_dependencies(id)) ++slots_[d].users;
  }
  // The tables `id` leads into, read from their files when not in memory.
  bool need(int id, std::string& error) {
    for (int d : four_dependencies(id)) {
      Slot& slot = slots_[d];
      std::lock_guard<std::mutex> lock(slot.mutex);
      if (!slot.ready) {
        if (!load_results(directory_, tables_, d, 1, error)) return false;
        slot.ready = true;
      }
    }
    return true;
  }
  // `id` solved (its values there, or not on a failure) and done with the
  // tables it leads into: its results kept for the sets that lead into it.
  void finished(int id) {
    {
      Slot& slot = slots_[id];
      std::lock_guard<std::mutex> lock(slot.mutex);
      if (slot.users == 0 || tables_.table(id).empty()) {
        drop(id);
      } else {
        tables_.keep_results(id);
        slot.ready = true;
      }
    }
    for (int d : four_dependencies(id)) {
      Slot& slot = slots_[d];
      std::lock_guard<std::mutex> lock(slot.mutex);
      if (--slot.users == 0) drop(d);
    }
  }

 private:
  struct Slot {
    std::mutex mutex;
    int users = 0;
    bool ready = false;
  };
  void drop(int id) {
    std::vector<std::int16_t>().swap(tables_.table(id));
    std::vector<std::int8_t>().swap(tables_.results(id));
    slots_[id].ready = false;
  }
  FourDtzTables& tables_;
  std::string directory_;
  std::vector<Slot> slots_;
};

}  // namespace

bool load_four_dtz(const std::string& path, FourDtzTables& tables, int id, int threads,
                   std::string& error) {
  const std::uint64_t per_side = tables.index(id).per_side();
  FourFile file;
  if (!open_four_dtz(file, path, four::four_sets()[id].name(), per_side, error) ||
      !read_four_dtz(file, per_side, tables.table(id), error))
    return false;
  if (four_dtz_leaves_captures(file)) fill_four_dtz_captures(tables, id, threads);
  return true;
}

int generate_four_dtz(const std::string& directory, const std::vector<int>& ids,
                      const DtwTables& three, int threads, bool show_progress, Output& out) {
  FourDtzTables tables(three, three_man_dtz(three, threads));
  std::vector<int> todo;
  std::uint64_t places = 0, kept_places = 0;
  int kept = 0;
  for (int id : ids) {
    const std::uint64_t n = 2 * tables.index(id).per_side();
    places += n;
    if (sound_dtz(directory, tables, id)) {
      ++kept;
      kept_places += n;
    } else {
      todo.push_back(id);
    }
  }
  out.screen("triodex-gen: four-man DTZ, %zu sets, %d finished already, %zu to solve on %d threads\n",
             ids.size(), kept, todo.size(), threads);
  out.flush();
  Store store(tables, directory, todo);
  FourProgress progress(four_path(directory, "four-men.log"), "DTZ: ", static_cast<int>(ids.size()),
                        places, show_progress && isatty(STDERR_FILENO), out);
  progress.kept(kept, kept_places);
  progress.show();
  std::mutex mutex;
  std::atomic<bool> failed{false};
  run_four_sets(todo, threads, [&](int id, TaskPool* pool) {
    if (failed) return;
    const auto start = std::chrono::steady_clock::now();
    const four::FourSet& set = four::four_sets()[id];
    std::string why;
    FourDtzSummary s;
    std::string bytes;
    if (store.need(id, why)) {
      s = solve_four_dtz_set(tables, id, pool);
      why = s.error;
    }
    if (why.empty()) {
      bytes = encode_four_dtz_file(set.name(), tables.index(id).per_side(), tables.table(id), &s.own);
      std::vector<std::uint8_t>().swap(s.own);
      if (bytes.empty()) why = "set " + set.name() + ": compression failed";
    }
    if (why.empty()) write_file_atomically(dtz_path(directory, id), bytes, why);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    store.finished(id);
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
    out.screen("triodex-gen: stopped; the DTZ files written are kept\n");
    return 1;
  }
  out.screen("triodex-gen: four-man DTZ done in %s\n", clock_text(progress.seconds()).c_str());
  return 0;
}

int verify_four_dtz(const std::string& directory, const DtwTables& three, int threads, Output& out,
                    int& found) {
  found = 0;
  const int count = static_cast<int>(four::four_sets().size());
  std::vector<int> ids;
  for (int id = 0; id < count; ++id) {
    const std::string name = four::four_sets()[id].name();
    const bool dtw = four_path_exists(four_path(directory, four_file_name(name)));
    const bool dtz = four_path_exists(dtz_path(directory, id));
    if (dtw != dtz) {
      out.screen("triodex-gen: %s is there without %s\n",
                 (dtw ? four_file_name(name) : four_dtz_file_name(name)).c_str(),
                 (dtw ? four_dtz_file_name(name) : four_file_name(name)).c_str());
      return 1;
    }
    if (dtz) ids.push_back(id);
  }
  if (ids.empty()) return 0;
  if (threads <= 0) threads = available_cores();
  FourDtzTables tables(three, three_man_dtz(three, threads));
  FourTables depths(three);  // the depth to win of the set being proved
  std::vector<int> users(count, 0);
  for (int id : ids)
    for (int d : four_dependencies(id)) ++users[d];
  std::uint64_t places = 0;
  for (int id : ids) places += 2 * tables.index(id).per_side();
  found = static_cast<int>(ids.size());
  out.screen("Verifying %d four-man DTZ files on %d threads\n", found, threads);
  out.flush();
  FourProgress progress(four_path(directory, "four-men-verify.log"), "DTZ: ", found, places,
                        isatty(STDERR_FILENO), out);
  progress.show();
  std::uint64_t total = 0;
  std::string error;
  // Sets one after another, each split over the threads; the tables a set
  // leads into are read before it and dropped after their last user.
  for (int id : ids) {
    const four::FourSet& set = four::four_sets()[id];
    bool read = load_dtw(directory, depths, id, threads, error) &&
                load_values(directory, tables, id, threads, error);
    const std::vector<std::uint8_t>& dtw = depths.table(id);
    for (int d : four_dependencies(id))
      read = read && (!tables.results(d).empty() || load_results(directory, tables, d, threads, error));
    if (!read) {
      progress.finish();
      out.screen("triodex-gen: %s\n", error.c_str());
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t size = 2 * tables.index(id).per_side();
    std::uint64_t checked = 0;
    const std::string first_error = prove_in_pieces(
        size, threads,
        [&](std::uint64_t from, std::uint64_t to, std::uint64_t& mine) {
          return verify_four_dtz_places(tables, dtw, id, from, to, mine);
        },
        checked);
    if (!first_error.empty()) {
      progress.finish();
      out.screen("triodex-gen: %s\n", first_error.c_str());
      return 1;
    }
    total += checked;
    char line[160];
    std::snprintf(line, sizeof line, "   %-6s DTZ %11llu positions proved, %.1f s",
                  set.name().c_str(), static_cast<unsigned long long>(checked),
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    progress.set_done(line, size);
    for (int d : four_dependencies(id))
      if (--users[d] == 0) std::vector<std::int8_t>().swap(tables.results(d));
    if (users[id] > 0) tables.keep_results(id);
    std::vector<std::int16_t>().swap(tables.table(id));
    std::vector<std::uint8_t>().swap(depths.table(id));
  }
  progress.finish();
  out.screen("All %d four-man DTZ files verified: %llu positions in %s\n", found,
             static_cast<unsigned long long>(total), clock_text(progress.seconds()).c_str());
  return 0;
}

}  // namespace triodex::generator
