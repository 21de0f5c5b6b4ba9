#include "generator/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace triodex::generator {
namespace {

// Tasks that split their work into pieces: every piece of every task runs
// exactly once, and a task's for_each returns only when all its pieces are
// done, whatever thread ran them.
TEST(TaskPool, EveryPieceRunsOnceAndForEachWaitsForAll) {
  for (int threads : {1, 2, 5}) {
    constexpr int TASKS = 7, PIECES = 300;
    std::vector<std::atomic<int>> runs(TASKS * PIECES);
    std::vector<int> complete(TASKS, 0);
    int next = 0, done = 0;
    TaskPool pool;
    auto next_task = [&]() -> std::function<void()> {
      if (next == TASKS) return {};
      const int task = next++;
      return [&, task] {
        TaskPool::for_each(&pool, PIECES, [&](std::size_t k) { ++runs[task * PIECES + k]; });
        int seen = 0;
        for (int k = 0; k < PIECES; ++k) seen += runs[task * PIECES + k].load();
        complete[task] = seen;
        pool.locked([&] { ++done; });
      };
    };
    pool.run(threads, next_task, [&] { return done == TASKS; });
    for (int t = 0; t < TASKS; ++t) EXPECT_EQ(complete[t], PIECES) << threads << " threads, task " << t;
    for (std::size_t k = 0; k < runs.size(); ++k) ASSERT_EQ(runs[k].load(), 1) << threads << " threads";
  }
}

// Without a pool the pieces run in order on the calling thread.
TEST(TaskPool, WithoutAPoolPiecesRunInOrder) {
  std::vector<std::size_t> order;
  TaskPool::for_each(nullptr, 5, [&](std::size_t k) { order.push_back(k); });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace triodex::generator
