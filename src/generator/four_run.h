// What the passes of triodex-gen over the four-man files share (the depth to
// win and the distance to zeroing, made or proved): paths in the directory,
// the progress line with a line a set in a log, running the sets each after
// the sets it leads into, and proving a set's places in pieces on threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "generator/task_pool.h"
#include "output/output.h"

namespace triodex::generator {

// DIRECTORY/NAME, or NAME in the current directory.
std::string four_path(const std::string& directory, const std::string& name);
bool four_path_exists(const std::string& path);
// Seconds as h:mm:ss.
std::string clock_text(double seconds);

// The progress line on the standard error when it is a terminal (sets done
// of all, places, elapsed, an estimate of the rest), redrawn below a line a
// set written on the screen and in a log.
class FourProgress {
 public:
  // `label` opens the progress line ("DTZ: " or nothing).
  FourProgress(const std::string& log_path, const std::string& label, int total,
               std::uint64_t places, bool live, Output& out);
  ~FourProgress();
  FourProgress(const FourProgress&) = delete;
  FourProgress& operator=(const FourProgress&) = delete;
  // Sets finished before the run.
  void kept(int n, std::uint64_t places);
  void set_done(const std::string& line, std::uint64_t places);
  void show();
  // The progress line cleared.
  void finish();
  double seconds() const;

 private:
  Output& out_;
  std::FILE* log_ = nullptr;
  std::string label_;
  int total_, done_ = 0;
  std::uint64_t places_, kept_places_ = 0, solved_places_ = 0;
  bool live_;
  std::chrono::steady_clock::time_point start_;
};

// Runs task(id, pool) for every id of `ids`, each once the sets it leads into
// (among `ids`) are finished, on `threads` threads, ids in order first. A
// thread with no set to start helps the pieces of the sets running.
void run_four_sets(const std::vector<int>& ids, int threads,
                   const std::function<void(int, TaskPool*)>& task);

// Proves places [0, size) in pieces on `threads` threads: prove(from, to,
// checked) gives the first fault of its places or empty, and counts what it
// proved. Returns the fault of the lowest piece that has one (whichever
// thread meets it first), or empty; `checked` the positions proved.
std::string prove_in_pieces(
    std::uint64_t size, int threads,
    const std::function<std::string(std::uint64_t, std::uint64_t, std::uint64_t&)>& prove,
    std::uint64_t& checked);

}  // namespace triodex::generator
