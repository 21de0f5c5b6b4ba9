/*
 * Carries the database from solving to disk: first the two-man tables, then the 75 three-man
 * sections that look them up, then the sets with pawns, then the distance to zeroing, each stage
 * reading the results of those before it. Parallel stages here share one scheme: worker threads
 * fill slots of a result array sized beforehand, while the calling thread takes the results in
 * index order, so reports come out the same whatever the thread timing. Errors travel as strings
 * inside the results and are checked between stages. Writing comes last, so a failed solve leaves
 * the existing files untouched.
 */
#include "generator/generator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <sched.h>
#include <sys/stat.h>

#include "database/dtw_file.h"
#include "database/format.h"
#include "database/dtz_file.h"
#include "database/pawn_file.h"
#include "generator/dtz.h"
#include "generator/file_set.h"
#include "generator/pawn_generator.h"

namespace triodex::generator {

// Workers draw the next index from a shared counter, so a slow task holds up only its own thread.
// With count above 0, threads must be at least 1, or the wait below never ends. Tasks run
// concurrently and may finish in any order; done never overlaps itself.
void run_in_order(int count, int threads, const std::function<void(int)>& task,
                  const std::function<void(int)>& done) {
  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable finished_one;
  std::vector<char> finished(count, 0);
  auto worker = [&] {
    // Each worker leaves on its first index at or past count, so the counter ends at count plus
    // the number of threads.
    for (int k = next++; k < count; k = next++) {
      task(k);
      {
        // Setting the flag under the mutex also makes everything task(k) wrote visible to the
        // calling thread before it runs done(k).
        std::lock_guard<std::mutex> lock(mutex);
        finished[k] = 1;
      }
      // One notification is enough, as only the calling thread ever waits.
      finished_one.notify_one();
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (int k = 0; k < count; ++k) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      // The predicate covers both a task that finished before the wait began and a wake-up meant
      // for another index: if task 3 ends before task 2, the caller goes back to sleep until flag
      // 2 is set.
      finished_one.wait(lock, [&] { return finished[k] != 0; });
    }
    done(k);
  }
  // The workers hold references to the locals above, so they must have ended before this function
  // returns.
  for (auto& t : pool) t.join();
}

int default_threads() {
  // Each section takes a few milliseconds; past eight threads the whole run
  // ends no sooner, while every further thread still costs CPU time (its own
  // working arrays to fault in, more traffic to shared memory).
  constexpr int MOST_THREADS = 8;
  // The cores this process may run on (taskset, a container's share), not
  // every core of the machine.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int n = CPU_COUNT(&allowed);
    if (n > 0) return std::min(n, MOST_THREADS);
  }
  // Reached when the affinity call fails, for instance because the machine has more cores than
  // cpu_set_t can hold. hardware_concurrency may return 0 for unknown, which becomes one thread.
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : std::min(static_cast<int>(n), MOST_THREADS);
}

std::vector<SectionSolution> solve_all(const TwoManTables& two, int threads,
                                       const std::function<void(const SectionSolution&)>& done) {
  // Sized in full before any thread starts: each task assigns only its own element and the vector
  // never reallocates, so no lock is needed.
  std::vector<SectionSolution> all(ALL_SECTIONS);
  run_in_order(
      ALL_SECTIONS, threads,
      [&](int k) {
        // Index 37, for example, is White man 37 / 15 = 2 with section 37 % 15 + 1 = 8;
        // section_men counts from 1.
        const SectionMen men = section_men(k % SECTIONS + 1);
        all[k] = solve_section_both(two, k / SECTIONS, men.b1_man, men.b2_man);
      },
      [&](int k) { done(all[k]); });
  return all;
}

std::string file_text(int w_man, const std::vector<SectionSolution>& all) {
  // Plain text before the first section is ignored by the reader; it must
  // hold no section opening.
  std::string text = "Losing Chess three-man database, White ";
  static const char* const names[MAN_TYPES] = {"king", "knight", "bishop", "rook", "queen"};
  text += names[w_man];
  text += ", computed by triodex-gen\n";
  for (int s = 0; s < SECTIONS; ++s) {
    // The same numbering as in solve_all, so `all` must hold all the sections in that order.
    const SectionSolution& sol = all[w_man * SECTIONS + s];
    const bool same_type = sol.b1_man == sol.b2_man;
    text += encode_section(section_header(sol.w_man, sol.b1_man, sol.b2_man),
                           section_values(same_type, sol.wtm.data(), sol.btm.data()));
  }
  return text;
}

bool write_files(const std::string& directory, const TwoManTables& two,
                 const std::vector<SectionSolution>& all, const DtwTables& pawns,
                 const DtwTables& dtz, Output& out) {
  // The five text files, the depth-to-win file, the pawn file and, last, the
  // distance-to-zeroing file: their texts made side by side, then all
  // replaced as one set.
  constexpr int FILES = MAN_TYPES + 3;
  std::vector<SetFile> files(FILES);
  run_in_order(
      FILES, std::min(default_threads(), FILES),
      [&](int f) {
        // Index 0 to 4 gives the text files by White man, 5 the depth to win, 6 the pawn file and
        // 7 the distance to zeroing.
        files[f] = f < MAN_TYPES    ? SetFile{input_filename[f], file_text(f, all)}
                   : f == MAN_TYPES     ? SetFile{dtw_filename, dtw_file_bytes(two, all)}
                   : f == MAN_TYPES + 1 ? SetFile{pawn_filename, pawn_file_bytes(pawns)}
                                        : SetFile{dtz_filename, dtz_file_bytes(dtz)};
      },
      [](int) {});
  // Starts only once run_in_order has returned, so every text is complete in memory before a file
  // on disk is touched.
  if (!replace_file_set(directory, files, out)) return false;
  for (const SetFile& f : files)
    out.screen("   %s: %lu bytes\n", f.name.c_str(), static_cast<unsigned long>(f.bytes.size()));
  return true;
}

namespace {

// std::clock adds up the time of all the process's threads, so over a parallel stretch this can
// grow faster than wall time.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

bool is_directory(const std::string& directory) {
  struct stat st;
  // stat follows symbolic links, so a link to a directory is accepted; the empty name stands for
  // the current directory.
  return stat(directory.empty() ? "." : directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes `directory` and each missing parent, as mkdir -p does, but open to
// all like the files written into it (0755 whatever the umask): a database is
// there to be read by every user. False with the reason when one cannot be
// made; true when the directory is there afterwards.
bool make_directories(const std::string& directory, std::string& reason) {
  std::string prefix;
  std::size_t at = 0;
  while (at != std::string::npos) {
    // The search starts one past the last slash, which skips a leading one: "/x/y" gives the
    // prefixes "/x" and "/x/y". When no slash is left, `at` is npos, the prefix is the whole path
    // and the loop ends after this round.
    at = directory.find('/', at + 1);
    prefix = directory.substr(0, at);
    // Doubled or trailing slashes give prefixes such as "a/", whose directory was already handled
    // as "a".
    if (prefix.empty() || prefix.back() == '/') continue;
    if (::mkdir(prefix.c_str(), 0755) == 0) {
      // mkdir's mode is cut down by the umask (077 would leave 0700), hence the separate chmod.
      // Only directories made here are changed; existing ones keep their mode.
      if (::chmod(prefix.c_str(), 0755) != 0) {
        reason = prefix + ": " + std::strerror(errno);
        return false;
      }
    } else if (errno != EEXIST) {
      // EEXIST passes even if the name belongs to a plain file, so the caller still has to check
      // the final path with is_directory.
      reason = prefix + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

int generate_database(const std::string& directory, Output& out) {
  const std::string shown = directory.empty() ? "." : directory;
  struct stat st;
  // Only a path that does not exist is created. Any other stat failure falls through to the
  // directory check below, which reports it and stops before the long solve.
  if (!directory.empty() && ::stat(directory.c_str(), &st) != 0 && errno == ENOENT) {
    std::string reason;
    if (!make_directories(directory, reason)) {
      out.screen("triodex-gen: cannot make the directory %s: %s\n", shown.c_str(),
                 reason.c_str());
      return 1;
    }
    out.screen("triodex-gen: made the directory %s\n", shown.c_str());
  }
  if (!is_directory(directory)) {
    out.screen("triodex-gen: %s is not a directory\n", shown.c_str());
    return 1;
  }
  const auto wall_start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_seconds();
  const int threads = default_threads();
  out.screen("triodex-gen: solving 75 sections on %d threads\n", threads);
  // The 25 two-man pairs side by side, and beside them the sections' two
  // look-up tables: done alone, each would keep every other core waiting.
  TwoManTables two;
  constexpr int PAIRS = MAN_TYPES * MAN_TYPES;
  run_in_order(
      PAIRS + 2, threads,
      [&](int k) {
        // The two look-up tables take the first indices so that they start earliest; pairs follow
        // from k = 2, where k = 26 gives 24 / 5 = 4 and 24 % 5 = 4, the last pair.
        if (k < 2) prepare_sections(k == 0);
        else solve_two_man_pair(two, (k - 2) / MAN_TYPES, (k - 2) % MAN_TYPES);
      },
      [](int) {});
  // Checked before solve_all, because the sections are solved from these tables.
  if (const std::string error = two.error(); !error.empty()) {
    out.screen("triodex-gen: %s\ntriodex-gen: nothing written\n", error.c_str());
    return 1;
  }

  long values = 0;
  // The callback runs on the calling thread alone, so it updates this flag, the count and the
  // records without a lock. A failure does not stop the workers: the remaining sections are still
  // solved, but nothing more is printed or counted, so the error shown is the first in section
  // order.
  bool failed = false;
  struct Longest {
    int win = 0, loss = 0;
    std::string win_at, loss_at;
  } per_man[MAN_TYPES], overall;
  auto all = solve_all(two, threads, [&](const SectionSolution& s) {
    if (failed) return;
    if (!s.error.empty()) {
      out.screen("triodex-gen: %s\n", s.error.c_str());
      failed = true;
      return;
    }
    if (s.b1_man == 0 && s.b2_man == 0) out.screen("   %s\n", input_filename[s.w_man]);
    const long v = values_expected(s.b1_man, s.b2_man);
    values += v;
    out.screen("      %-6s %6ld values, longest win %2d, longest loss %2d\n",
               section_header(s.w_man, s.b1_man, s.b2_man).c_str(), v, s.longest_win,
               s.longest_loss);
    print_section_dtw(s.dtw, out);
    if (s.positions_without_moves != 0)
      out.screen("      %ld positions without a legal move\n", s.positions_without_moves);
    for (Longest* l : {&per_man[s.w_man], &overall}) {
      // Strictly greater, so among equal lengths the first section in order keeps the record; a
      // length of 0 leaves the position text empty.
      if (s.longest_win > l->win) {
        l->win = s.longest_win;
        l->win_at = s.longest_win_at;
      }
      if (s.longest_loss > l->loss) {
        l->loss = s.longest_loss;
        l->loss_at = s.longest_loss_at;
      }
    }
  });
  if (failed) {
    out.screen("triodex-gen: nothing written\n");
    return 1;
  }
  out.screen("triodex-gen: solving the sets with pawns\n");
  PawnRun pawns;
  if (!solve_pawn_sets(two, all, threads, pawns, out)) {
    out.screen("triodex-gen: nothing written\n");
    return 1;
  }
  out.screen("triodex-gen: the distance to zeroing under the fifty-move rule\n");
  DtwTables dtz;
  // Works from the pawn run's tables, so it must follow solve_pawn_sets.
  const std::vector<DtzSummary> dtz_summaries = solve_dtz_sets(pawns.tables, dtz, threads);
  for (const DtzSummary& s : dtz_summaries)
    if (!s.error.empty()) {
      out.screen("triodex-gen: %s\ntriodex-gen: nothing written\n", s.error.c_str());
      return 1;
    }
  out.screen("triodex-gen: writing %s\n", shown.c_str());
  if (!write_files(directory, two, all, pawns.tables, dtz, out)) return 1;
  // Taken after the files are replaced, so the time reported includes writing them.
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  out.screen("triodex-gen: %d sections written, %ld values\n", ALL_SECTIONS, values);
  for (int w = 0; w < MAN_TYPES; ++w)
    out.screen("   White %c: longest win %2d (%s), longest loss %2d (%s)\n", man_letter(w),
               per_man[w].win, per_man[w].win_at.c_str(), per_man[w].loss,
               per_man[w].loss_at.c_str());
  out.screen("   Longest win %d (%s), longest loss %d (%s)\n", overall.win,
             overall.win_at.c_str(), overall.loss, overall.loss_at.c_str());
  print_dtw_summary(two, all, out);
  print_pawn_summary(pawns.summaries, out);
  print_dtz_summary(dtz_summaries, out);
  out.screen("   Time taken: %.2f s wall, %.2f s CPU\n", wall, cpu_seconds() - cpu_start);
  return 0;
}

}  // namespace triodex::generator
