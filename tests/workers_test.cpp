// The session's worker threads: every job of every run once, and the run over
// only when all have returned, however many runs follow one another.
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace tl::test
