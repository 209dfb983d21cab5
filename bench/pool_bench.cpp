// A round of N jobs on the session's pool (paint/workers.h) beside the same
// round as oneTBB's parallel_for in an arena of as many threads, every index a
// task of its own as the pool's jobs are: args threads, jobs, work (spins of a
// few cycles each a job; 0 times the round alone). Wall time a round.
//
//   taskset -c 10-14 build/bench/bench/tachelune_bench --benchmark_filter='BM_Round'
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <cstdint>

#include "paint/workers.h"

namespace {

// `spins` steps of a generator the compiler cannot fold away.
std::uint64_t spin(std::int64_t spins, std::uint64_t seed) {
  std::uint64_t x = seed | 1;
  for (std::int64_t i = 0; i < spins; ++i) x ^= x << 13, x ^= x >> 7, x ^= x << 17;
  return x;
}

void RoundArgs(benchmark::internal::Benchmark* b) {
  for (int threads : {2, 4, 5, 8, 14})
    for (int jobs : {2, 16, 56})
      for (int work : {0, 2000, 50000}) b->Args({threads, jobs, work});
  b->UseRealTime();
}

void BM_RoundPool(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0)), jobs = static_cast<int>(state.range(1));
  const std::int64_t work = state.range(2);
  tl::Workers workers(threads);
  std::atomic<std::uint64_t> sink{0};
  for (auto _ : state)
    workers.run(jobs, [&](int i) { sink.fetch_xor(spin(work, static_cast<std::uint64_t>(i)), std::memory_order_relaxed); });
  benchmark::DoNotOptimize(sink.load());
  state.SetItemsProcessed(state.iterations() * jobs);
}
BENCHMARK(BM_RoundPool)->Apply(RoundArgs);

void BM_RoundTbb(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0)), jobs = static_cast<int>(state.range(1));
  const std::int64_t work = state.range(2);
  // The arena's threads stay for the whole run, as the pool's do.
  tbb::global_control most(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  tbb::task_arena arena(threads);
  std::atomic<std::uint64_t> sink{0};
  arena.execute([&] {
    for (auto _ : state)
      tbb::parallel_for(
          0, jobs,
          [&](int i) { sink.fetch_xor(spin(work, static_cast<std::uint64_t>(i)), std::memory_order_relaxed); },
          tbb::simple_partitioner());
  });
  benchmark::DoNotOptimize(sink.load());
  state.SetItemsProcessed(state.iterations() * jobs);
}
BENCHMARK(BM_RoundTbb)->Apply(RoundArgs);

}  // namespace
