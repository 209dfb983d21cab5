// Line, trail, dot, blob and letter painters at the sizes the recipes use, on a 750 x 610
// canvas with a headless host. One iteration is one whole painter pass; the
// rate is strokes per second.
#include <benchmark/benchmark.h>

#include "bench/bench_host.h"

#include "painters/painters.h"

namespace {

using tl::bench::NullHost;

// The size handed to the painters, and the base of the stroke counts that depend on the area. The
// fixture's host is default-constructed and does not take its size from here.
constexpr int kW = 750, kH = 610;

// A picture of smooth colour ramps in both grids, so that every band is visited.
struct Fixture {
  // The host must stay declared before the session: members are built in declaration order, and
  // the session is constructed from the host.
  NullHost host;
  // The fixed seed 1 starts each fixture's random strokes from the same point, so runs can be
  // compared.
  tl::Session session{host, 1};
  Fixture() {
    // Both grids are five cells larger than the canvas each way. They are dimensioned before the
    // loop below fills them.
    session.working_grid.dimension(755, 615);
    session.source_grid.dimension(755, 615);
    for (int x = 0; x < 755; ++x)
      for (int y = 0; y < 615; ++y) {
        // Each divisor is the largest value its numerator's coordinate can reach: 754, 614, and
        // 754 + 614 = 1368. Every channel therefore runs from 0 to exactly 255; the middle cell
        // (377, 307) gives 127 in all three, as the division truncates.
        const tl::Colour c = tl::pack_rgb(x * 255 / 754, y * 255 / 614, (x + y) * 255 / 1368);
        session.working_grid.set(x, y, c);
        session.source_grid.set(x, y, c);
      }
  }
};

using Painter = void (*)(tl::Session&, const tl::PainterArgs&);

// Runs one painter on a fixture built outside the timed loop, so the cost of filling the grids is
// not measured. The session carries over from pass to pass, but the phase is set again before each
// one, so that all passes start from the same phase.
void run_pass(benchmark::State& state, Painter painter, int phase, tl::PainterArgs a) {
  Fixture f;
  for (auto _ : state) {
    f.session.state.phase = phase;
    painter(f.session, a);
    benchmark::DoNotOptimize(f.session.canvas.pixels.data());
  }
  // The items are strokes: 3 iterations of a 2000-stroke pass count as 6000.
  state.SetItemsProcessed(state.iterations() * a.count);
}

// count, size x, size y, refresh, opacity: rows of the recipes.
void BM_Spiral_200x128x32(benchmark::State& s) { run_pass(s, tl::paint_spirals, 1, {kW, kH, 200, 128, 32, 20, 0}); }
// The braces fill PainterArgs by position, with width and height first: here 2000 strokes of 24 by
// 128, refresh 20, opacity 0. The number before them is the phase.
void BM_Spiral_2000x24x128(benchmark::State& s) { run_pass(s, tl::paint_spirals, 2, {kW, kH, 2000, 24, 128, 20, 0}); }
void BM_Spiral_32000x4x64_blend(benchmark::State& s) { run_pass(s, tl::paint_spirals, 3, {kW, kH, 32000, 4, 64, 20, 0}); }
void BM_Snowflake_1500x100(benchmark::State& s) { run_pass(s, tl::paint_snowflakes, 1, {kW, kH, 1500, 100, 100, 20, 255}); }
void BM_Snowflake_13800x20(benchmark::State& s) { run_pass(s, tl::paint_snowflakes, 4, {kW, kH, 13800, 20, 20, 100, 255}); }
void BM_Snowflake_19500x3(benchmark::State& s) { run_pass(s, tl::paint_snowflakes, 8, {kW, kH, 19500, 3, 3, 500, 255}); }
// The count follows the canvas area, one stroke for every 60 pixels: 750 * 610 / 60 = 7625, the
// number in the name.
void BM_Pencil_7625x1x20(benchmark::State& s) { run_pass(s, tl::paint_pencil, 1, {kW, kH, kW * kH / 60, 1, 20, 20, 40}); }
void BM_Dot_8000x10(benchmark::State& s) { run_pass(s, tl::paint_dots, 1, {kW, kH, 8000, 10, 10, 20, 255}); }
void BM_Dot_7000x1(benchmark::State& s) { run_pass(s, tl::paint_dots, 7, {kW, kH, 7000, 1, 1, 500, 255}); }
void BM_BlurredDot_32000x7(benchmark::State& s) { run_pass(s, tl::paint_blurred_dots, 4, {kW, kH, 32000, 7, 7, 300, 255}); }
void BM_BlurredBrush_15000x60(benchmark::State& s) { run_pass(s, tl::paint_blurred_brush, 1, {kW, kH, 15000, 60, 60, 600, 32}); }
void BM_Realistic_10000x10(benchmark::State& s) { run_pass(s, tl::paint_realistic, 1, {kW, kH, 10000, 10, 10, 100, 255}); }
// Same painter and phase as the row above, with fewer and larger strokes at opacity 3 instead of
// 255.
void BM_Realistic_4000x20_veil(benchmark::State& s) { run_pass(s, tl::paint_realistic, 1, {kW, kH, 4000, 20, 20, 20, 3}); }
void BM_Letter_60000x6(benchmark::State& s) { run_pass(s, tl::paint_letters, 7, {kW, kH, 60000, 6, 6, 500, 255}); }
void BM_Letter_1500x100(benchmark::State& s) { run_pass(s, tl::paint_letters, 1, {kW, kH, 1500, 100, 100, 20, 255}); }
// One stroke for every 80 pixels: 457500 / 80 is 5718.75, cut to 5718 by the integer division.
void BM_OldPhoto_5718x1x40(benchmark::State& s) { run_pass(s, tl::paint_old_photo, 1, {kW, kH, kW * kH / 80, 1, 40, 20, 255}); }

// The unit applies to the time of one whole pass; the strokes per second set in run_pass are
// printed beside it.
BENCHMARK(BM_Spiral_200x128x32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spiral_2000x24x128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spiral_32000x4x64_blend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snowflake_1500x100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snowflake_13800x20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snowflake_19500x3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pencil_7625x1x20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dot_8000x10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dot_7000x1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurredDot_32000x7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurredBrush_15000x60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Realistic_10000x10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Realistic_4000x20_veil)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OldPhoto_5718x1x40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Letter_60000x6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Letter_1500x100)->Unit(benchmark::kMillisecond);

}  // namespace
