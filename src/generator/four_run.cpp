/*
 * Runs jobs over sets in dependency order, proves a table piece by piece, and reports progress to
 * the screen, a log and a live line. The scheduler and the prover both rest on TaskPool, and the
 * prover merges its pieces' results under its own mutex. FourProgress has no lock, so tasks that
 * finish on several threads must serialise their calls to it, as generate_four does with its
 * mutex.
 */
#include "generator/four_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "board/four_index.h"
#include "generator/four_solver.h"

namespace triodex::generator {

std::string four_path(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

bool four_path_exists(const std::string& path) {
  struct stat st;
  // Any failure of stat, not just a missing file, reads as absent.
  return ::stat(path.c_str(), &st) == 0;
}

std::string clock_text(double seconds) {
  // Rounded to the nearest second before the split: 3725.6 becomes 3726, shown as 1:02:06.
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

FourProgress::FourProgress(const std::string& log_path, const std::string& label, int total,
                           std::uint64_t places, bool live, Output& out)
    : out_(out), label_(label), total_(total), places_(places), live_(live) {
  // Appending keeps the lines of earlier runs. If the open fails, log_ is null and the run goes on
  // without a log.
  log_ = std::fopen(log_path.c_str(), "a");
  start_ = std::chrono::steady_clock::now();
}

FourProgress::~FourProgress() {
  if (log_) std::fclose(log_);
}

void FourProgress::kept(int n, std::uint64_t places) {
  done_ += n;
  kept_places_ += places;
}

void FourProgress::set_done(const std::string& line, std::uint64_t places) {
  ++done_;
  solved_places_ += places;
  // The progress line, on the standard error, is cleared before a set's line
  // only where that line goes to the same terminal.
  if (live_ && isatty(STDOUT_FILENO)) std::fputs("\r\033[K", stderr);
  out_.screen("%s\n", line.c_str());
  out_.flush();
  if (log_) {
    std::fprintf(log_, "%s\n", line.c_str());
    std::fflush(log_);
  }
  show();
}

void FourProgress::show() {
  if (!live_) return;
  const double elapsed = seconds();
  // Unsigned, so kept and solved places together must not exceed the total.
  const std::uint64_t left = places_ - kept_places_ - solved_places_;
  std::string estimate = "--:--:--";
  // Kept places cost no time in this run, so the rate comes from solved ones alone: 2 G solved in
  // 60 s with 6 G left gives 0:03:00.
  if (solved_places_ > 0)
    estimate = clock_text(elapsed * static_cast<double>(left) / static_cast<double>(solved_places_));
  std::fprintf(stderr, "\r\033[K   %s%d of %d sets, %.2f G places, %s elapsed, about %s left",
               label_.c_str(), done_, total_,
               static_cast<double>(kept_places_ + solved_places_) / 1e9,
               clock_text(elapsed).c_str(), estimate.c_str());
  std::fflush(stderr);
}

void FourProgress::finish() {
  if (live_) std::fputs("\r\033[K", stderr);
}

double FourProgress::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void run_four_sets(const std::vector<int>& ids, int threads,
                   const std::function<void(int, TaskPool*)>& task) {
  const int count = static_cast<int>(four::four_sets().size());
  std::vector<char> pending(count, 0), started(count, 0), finished(count, 0);
  for (int id : ids) pending[id] = 1;
  // Only sets of this run are waited for; the caller must have any other dependency's table ready.
  std::vector<std::vector<int>> needs(count);
  for (int id : ids)
    for (int d : four_dependencies(id))
      if (pending[d]) needs[id].push_back(d);
  std::size_t done = 0;
  TaskPool pool;
  auto next_task = [&]() -> std::function<void()> {
    for (int id : ids) {
      if (started[id]) continue;
      bool ready = true;
      for (int d : needs[id]) ready = ready && finished[d];
      if (!ready) continue;
      // Marked before the task is handed out, so that a later call cannot start the set twice.
      started[id] = 1;
      return [&, id] {
        task(id, &pool);
        pool.locked([&] {
          finished[id] = 1;
          ++done;
        });
      };
    }
    // Empty also while the remaining sets still wait for others, so the end is told by the count
    // of finished sets. The ids must be distinct, as a repeated one would keep that count short.
    return {};
  };
  pool.run(threads, next_task, [&] { return done == ids.size(); });
}

std::string prove_in_pieces(
    std::uint64_t size, int threads,
    const std::function<std::string(std::uint64_t, std::uint64_t, std::uint64_t&)>& prove,
    std::uint64_t& checked) {
  std::mutex mutex;
  // Starts at the largest value, so the first fault met is taken, and later replaced only by one
  // from a lower piece.
  std::uint64_t first_at = ~std::uint64_t{0};
  std::string first_error;
  checked = 0;
  TaskPool::in_pieces(size, std::max(threads, 1), 1 << 16, [&](std::uint64_t from, std::uint64_t to) {
    std::uint64_t mine = 0;
    const std::string e = prove(from, to, mine);
    std::lock_guard<std::mutex> lock(mutex);
    checked += mine;
    if (!e.empty() && from < first_at) {
      first_at = from;
      first_error = e;
    }
  });
  return first_error;
}

}  // namespace triodex::generator
