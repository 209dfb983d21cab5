// Every automatic recipe on a real photograph at the default canvas (750 x 610),
// headless, one thread. The photo comes from TL_BENCH_PHOTO or scikit-image's
// sample data (scripts/bench-recipes installs it); without it the runs are skipped.
//   scripts/bench-recipes            (builds Release and prints the table)
#include <benchmark/benchmark.h>

#include "bench/bench_host.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "assets/embedded.h"
#include "paint/picture.h"
#include "paint/session.h"
#include "styles/catalogue.h"
#include "styles/draw.h"

namespace {


std::string photo_path() {
  if (const char* p = std::getenv("TL_BENCH_PHOTO")) return p;
  return "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
}

void BM_Recipe(benchmark::State& state) {
  const int style = static_cast<int>(state.range(0));
  const std::string photo = photo_path();
  if (!std::filesystem::exists(photo)) {
    state.SkipWithError(("no photo at " + photo + " (run scripts/bench-recipes)").c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    tl::bench::NullHost host{750, 610};
    tl::Session s(host, 1234);
    tl::load_embedded_pictures(s.images);
    tl::load_picture_file(s, photo);
    s.state.current_style = style;
    state.ResumeTiming();
    tl::run_style(s);
    benchmark::DoNotOptimize(s.canvas.pixels.data());
  }
  state.SetLabel(std::string(tl::style_entry(style)->label));
}

BENCHMARK(BM_Recipe)->DenseRange(0, tl::kStyleCount - 1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window's Draw on TL_BENCH_THREADS threads (default: every core), its
// workers started before the clock runs, as a window's are after its first
// Draw, on a host that lays and looks at the canvas as the window does. For the canvas path on several threads against one:
//   TL_BENCH_THREADS=14 taskset -c 0-13 build/bench/bench/tachelune_bench --benchmark_filter=BM_Draw
void BM_Draw(benchmark::State& state) {
  const int style = static_cast<int>(state.range(0));
  const std::string photo = photo_path();
  if (!std::filesystem::exists(photo)) {
    state.SkipWithError(("no photo at " + photo + " (run scripts/bench-recipes)").c_str());
    return;
  }
  const char* t = std::getenv("TL_BENCH_THREADS");
  const int threads = t ? std::max(1, std::atoi(t)) : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (auto _ : state) {
    state.PauseTiming();
    tl::bench::WindowHost host{750, 610};
    tl::Session s(host, 1234);
    host.session = &s;
    s.threads = threads;
    s.workers();
    tl::load_embedded_pictures(s.images);
    tl::load_picture_file(s, photo);
    s.state.current_style = style;
    state.ResumeTiming();
    tl::run_style(s);
    benchmark::DoNotOptimize(s.canvas.pixels.data());
  }
  state.SetLabel(std::to_string(threads) + " threads");
}

BENCHMARK(BM_Draw)->DenseRange(0, tl::kStyleCount - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
