// Threads shared by the tasks of a run (one set each) and the pieces of
// work inside a task: a worker helps the pieces of tasks already running
// before it starts another task (they hold memory, and the tasks after them
// wait), so that the last large sets of a run use every thread, and a run of
// many small sets has a set on each.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace triodex::generator {

class TaskPool {
 public:
  // Runs piece(k) for every k of [0, n) and returns when all are done: the
  // calling thread takes pieces too, idle workers of run() help. Without a
  // pool (nullptr) the pieces run in order on the calling thread.
  static void for_each(TaskPool* pool, std::size_t n, const std::function<void(std::size_t)>& piece);

  // `threads` workers, each helping pieces while a running task has one and
  // otherwise starting tasks while next_task gives one (it is called under
  // the pool's lock and returns an empty function while none is ready),
  // until done() says the run is
  // over (also called under the lock). A task says what it changed (a set
  // finished: others ready, the run perhaps over) through locked().
  void run(int threads, const std::function<std::function<void()>()>& next_task,
           const std::function<bool()>& done);
  // piece(from, to) for every piece of `chunk` places of [0, size), on
  // `threads` threads of their own (the calling thread one of them), in no
  // promised order; returns when all are done.
  static void in_pieces(std::uint64_t size, int threads, std::uint64_t chunk,
                        const std::function<void(std::uint64_t, std::uint64_t)>& piece);
  // task(pool) as the one task of a run on `threads` threads, whose other
  // workers help with its pieces (a set solved alone: the benchmarks, tests).
  static void run_one(int threads, const std::function<void(TaskPool*)>& task);
  // Runs `change` under the pool's lock and wakes the idle workers.
  void locked(const std::function<void()>& change);

 private:
  struct Job {
    const std::function<void(std::size_t)>* piece;
    std::size_t n, next = 0, finished = 0;
  };
  // One piece of some job, the lock held on entry and on return; false when
  // no job has a piece left.
  bool help(std::unique_lock<std::mutex>& lock);
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Job*> jobs_;
};

}  // namespace triodex::generator
