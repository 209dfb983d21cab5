// Strokes per second of the painters at the sizes the recipes use, on a
// 750 x 610 canvas surface with a host that shows nothing. One iteration is one
// whole painter pass.
#include <benchmark/benchmark.h>

#include "bench/bench_host.h"
#include "painters/painters.h"

namespace {

using tl::PainterArgs;

// A pass's arguments as the recipe tables write them: count, size x, size y,
// refresh interval, opacity; then the phase number.
PainterArgs pass(const benchmark::State& state) {
  // The row is read by position, so this order must match the order in which PASS writes its
  // values. The sixth value, the phase, is not one of the painter's arguments; BM_Painter takes it
  // from range(5) itself.
  return PainterArgs{.width = 750, .height = 610, .count = static_cast<std::int32_t>(state.range(0)),
                     .size_x = static_cast<std::int32_t>(state.range(1)),
                     .size_y = static_cast<std::int32_t>(state.range(2)),
                     .refresh = static_cast<std::int32_t>(state.range(3)),
                     .opacity = static_cast<std::int32_t>(state.range(4))};
}

// The painter is a template argument, so each instantiation registers as a benchmark under its own
// name. The fixture is built once, outside the timed loop, so later passes paint over what the
// earlier ones left.
template <void (*Painter)(tl::Session&, const PainterArgs&)>
void BM_Painter(benchmark::State& state) {
  tl::bench::PaintFixture f;
  f.session.state.phase = static_cast<int>(state.range(5));
  const PainterArgs a = pass(state);
  for (auto _ : state) Painter(f.session, a);
  // Counting strokes instead of passes makes the printed rate strokes per second: 10 iterations of
  // the 400-stroke row count as 4000 items.
  state.SetItemsProcessed(state.iterations() * a.count);
}

// Stands apart from BM_Painter because this painter takes a third argument and so does not fit the
// template's function type. The phase column of its row is not read.
void BM_Watercolour(benchmark::State& state) {
  tl::bench::PaintFixture f;
  const PainterArgs a = pass(state);
  for (auto _ : state) tl::paint_watercolour(f.session, a, nullptr);
  state.SetItemsProcessed(state.iterations() * a.count);
}

// Puts the six values in the order that pass() and BM_Painter index them, 0 to 5. It expands to a
// member call, so it is written after an arrow.
#define PASS(count, sx, sy, refresh, opacity, phase) Args({count, sx, sy, refresh, opacity, phase})

// ArgNames labels the columns in the order of PASS, so the first row is reported with
// n:400/sx:100/sy:100/refresh:20/opacity:255/phase:1 in its name.
BENCHMARK(BM_Painter<tl::paint_cross>)
    ->ArgNames({"n", "sx", "sy", "refresh", "opacity", "phase"})
    ->PASS(400, 100, 100, 20, 255, 1)
    ->PASS(3000, 20, 20, 20, 150, 3)
    ->PASS(20000, 1, 1, 800, 20, 7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Painter<tl::paint_hollow_cross>)
    ->ArgNames({"n", "sx", "sy", "refresh", "opacity", "phase"})
    ->PASS(400, 100, 100, 20, 255, 1)
    ->PASS(50000, 1, 1, 800, 255, 7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Painter<tl::paint_impressionist>)
    ->ArgNames({"n", "sx", "sy", "refresh", "opacity", "phase"})
    ->PASS(500, 100, 100, 20, 255, 1)
    ->PASS(15000, 2, 2, 500, 255, 6)
    ->PASS(17000, 3, 3, 500, 180, 7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Painter<tl::paint_vermicelli>)
    ->ArgNames({"n", "sx", "sy", "refresh", "opacity", "phase"})
    ->PASS(40, 100, 100, 20, 255, 1)
    ->PASS(9800, 1, 1, 20, 255, 5)
    ->PASS(50000, 1, 1, 800, 200, 7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Painter<tl::paint_pop_art>)
    ->ArgNames({"n", "sx", "sy", "refresh", "opacity", "phase"})
    ->PASS(500, 100, 10, 20, 255, 1)
    ->PASS(3000, 50, 50, 40, 200, 2)
    ->PASS(80000, 4, 1, 500, 80, 8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Watercolour)
    ->ArgNames({"n", "sx", "sy", "refresh", "opacity", "phase"})
    ->PASS(90000, 10, 3, 600, 25, 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
