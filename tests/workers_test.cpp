// The session's worker threads: every job of every run once, and the run over
// only when all have returned, however many runs follow one another.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <new>
#include <vector>

#include "paint/workers.h"

namespace tl::test {
namespace {

TEST(Workers, EachJobOnceAndTheRunEndsWithTheLast) {
  for (const int threads : {1, 2, 3, 7}) {
    Workers workers(threads);
    EXPECT_EQ(workers.threads(), threads);
    for (int round = 0; round < 2000; ++round) {
      const int n = 1 + round % 9;
      std::vector<std::atomic<int>> calls(static_cast<std::size_t>(n));
      workers.run(n, [&](int i) { calls[static_cast<std::size_t>(i)].fetch_add(1); });
      // Read after run() returns: a job still running would show here as 0.
      for (int i = 0; i < n; ++i) ASSERT_EQ(calls[static_cast<std::size_t>(i)].load(), 1) << threads << " " << round;
    }
  }
}

// A job that throws (memory running out on a helper) ends the run with that
// exception in the caller, after the other jobs, and the workers go on.
TEST(Workers, AJobsExceptionReachesTheCallerAndTheWorkersGoOn) {
  Workers workers(4);
  for (int thrower = 0; thrower < 8; ++thrower) {
    std::vector<std::atomic<int>> calls(8);
    EXPECT_THROW(workers.run(8,
                             [&](int i) {
                               calls[static_cast<std::size_t>(i)].fetch_add(1);
                               if (i == thrower) throw std::bad_alloc();
                             }),
                 std::bad_alloc);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(calls[static_cast<std::size_t>(i)].load(), 1) << thrower;
    std::atomic<int> after{0};
    workers.run(8, [&](int) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 8);
  }
}

// A round of fewer jobs than threads still runs them side by side: each job
// here waits for all the others, so a helper not woken would hang the run.
TEST(Workers, ARoundWakesAHelperForEveryJobBeyondTheCallers) {
  Workers workers(6);
  for (int round = 0; round < 200; ++round) {
    const int n = 2 + round % 5;
    std::barrier meet(n);
    std::atomic<int> calls{0};
    workers.run(n, [&](int) {
      meet.arrive_and_wait();
      calls.fetch_add(1);
    });
    ASSERT_EQ(calls.load(), n) << round;
  }
}

}  // namespace
}  // namespace tl::test
