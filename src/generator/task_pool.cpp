/*
 * Runs numbered pieces of work on several threads. A running task calls for_each(), which queues a
 * Job living on its own stack; the workers of run() find it through help(), and both sides change
 * its counters only under mutex_, released while a piece runs. The one condition variable tells of
 * pieces queued, a job's last piece finished, and state changed through locked(). in_pieces()
 * stands apart, with its own threads and an atomic counter.
 */
#include "generator/task_pool.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace triodex::generator {

void TaskPool::for_each(TaskPool* pool, std::size_t n, const std::function<void(std::size_t)>& piece) {
  if (pool == nullptr || n <= 1) {
    for (std::size_t k = 0; k < n; ++k) piece(k);
    return;
  }
  Job job{&piece, n};
  std::unique_lock<std::mutex> lock(pool->mutex_);
  pool->jobs_.push_back(&job);
  pool->wake_.notify_all();
  while (job.next < n) {
    const std::size_t k = job.next++;
    lock.unlock();
    piece(k);
    lock.lock();
    ++job.finished;
  }
  // No piece left to hand out; wait for those that helpers still run.
  pool->jobs_.erase(std::find(pool->jobs_.begin(), pool->jobs_.end(), &job));
  // finished can trail n here: with n = 3 and one piece still on a helper it is 2. That helper
  // holds a pointer to the job on this stack, so an earlier return would leave it dangling.
  pool->wake_.wait(lock, [&] { return job.finished == n; });
}

bool TaskPool::help(std::unique_lock<std::mutex>& lock) {
  for (Job* job : jobs_) {
    if (job->next >= job->n) continue;
    const std::size_t k = job->next++;
    lock.unlock();
    (*job->piece)(k);
    lock.lock();
    // The job's owner may be waiting for this last piece.
    if (++job->finished == job->n) wake_.notify_all();
    return true;
  }
  return false;
}

void TaskPool::locked(const std::function<void()>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  change();
  wake_.notify_all();
}

void TaskPool::in_pieces(std::uint64_t size, int threads, std::uint64_t chunk,
                         const std::function<void(std::uint64_t, std::uint64_t)>& piece) {
  std::atomic<std::uint64_t> next{0};
  auto work = [&] {
    for (;;) {
      const std::uint64_t from = next.fetch_add(chunk);
      if (from >= size) return;
      // With size 10 and chunk 4 the pieces are [0, 4), [4, 8) and [8, 10).
      piece(from, std::min(size, from + chunk));
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}

void TaskPool::run_one(int threads, const std::function<void(TaskPool*)>& task) {
  TaskPool pool;
  bool started = false, done = false;
  pool.run(
      threads,
      [&]() -> std::function<void()> {
        if (started) return {};
        started = true;
        return [&] {
          task(&pool);
          pool.locked([&] { done = true; });
        };
      },
      [&] { return done; });
}

void TaskPool::run(int threads, const std::function<std::function<void()>()>& next_task,
                   const std::function<bool()>& done) {
  auto worker = [&] {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // Pieces of running tasks first: they hold memory and others wait
      // for them.
      if (help(lock)) continue;
      if (done()) return;
      if (std::function<void()> task = next_task()) {
        lock.unlock();
        task();
        lock.lock();
        continue;
      }
      // The checks above ran under this same lock, which wait() gives up only as it goes to sleep,
      // so a change made through locked() cannot slip in between unnoticed.
      wake_.wait(lock);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < std::max(threads, 1); ++t) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
}

}  // namespace triodex::generator
