// The session's worker threads: every job of every run once, and the run over
// only when all have returned, however many runs follow one another.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <new>
#include <stdexcept>
#include <vector>

#include "paint/workers.h"
#include "platform/row_pipeline.h"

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

// A decoder's rows and the work on them: every row finished once, and only
// after it was made; a make that fails or throws ends the run without
// finishing the rows it did not make, and nothing waits for them.
TEST(RowPipeline, RowsAreFinishedOnceAndOnlyOnceMade) {
  constexpr int kRows = 97;
  for (const int threads : {1, 2, 5}) {
    Workers workers(threads);
    // The rows before `last` said one by one (kRows: all of them), then true, false or a throw.
    for (const int last : {kRows, 40}) {
      for (const int ending : {0, 1, 2}) {
        if (last == kRows && ending != 0) continue;
        SCOPED_TRACE(::testing::Message() << threads << " threads, " << last << " rows, ending " << ending);
        std::vector<std::atomic<int>> made(kRows), finished(kRows), ahead(kRows);
        std::atomic<bool> finished_early{false};
        RowPipeline pipeline;
        pipeline.rows = kRows;
        pipeline.ahead = [&](int y0, int y1) {
          for (int y = y0; y < y1; ++y) ahead[static_cast<std::size_t>(y)].fetch_add(1);
        };
        pipeline.finish = [&](int y0, int y1) {
          for (int y = y0; y < y1; ++y) {
            if (made[static_cast<std::size_t>(y)].load() == 0) finished_early = true;
            finished[static_cast<std::size_t>(y)].fetch_add(1);
          }
        };
        auto make = [&](const std::function<void(int)>& rows_made) {
          for (int y = 0; y < last; ++y) {
            made[static_cast<std::size_t>(y)] = 1;
            rows_made(y + 1);
          }
          if (ending == 2) throw std::runtime_error("damaged");
          // Whole, the rows not said are made as well (a JPEG cut short, filled with grey).
          if (ending == 0)
            for (int y = last; y < kRows; ++y) made[static_cast<std::size_t>(y)] = 1;
          return ending == 0;
        };
        if (ending == 2) {
          EXPECT_THROW(run_pipeline(&workers, pipeline, make), std::runtime_error);
        } else {
          EXPECT_EQ(run_pipeline(&workers, pipeline, make), ending == 0);
        }
        EXPECT_FALSE(finished_early.load());
        for (int y = 0; y < kRows; ++y) {
          const auto i = static_cast<std::size_t>(y);
          EXPECT_LE(finished[i].load(), 1) << y;
          if (ending == 0) {
            EXPECT_EQ(finished[i].load(), 1) << y;
          }
          // The pages ahead only where other threads take them.
          EXPECT_EQ(ahead[i].load(), threads > 1 ? 1 : 0) << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tl::test
