// Strokes per second of the brush-stamp painter at the sizes of the brush
// recipe, and the whole recipe's six passes (35650 stamps) in one go.
#include <benchmark/benchmark.h>

#include "bench/bench_host.h"
#include "painters/painters.h"

namespace {

using tl::PainterArgs;

// An orange mark with a soft edge on a transparent background, in every stamp slot.
tl::Image bench_stamp() {
  tl::Image img(128, 128, 4);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      std::uint8_t* p = img.at(x, y);
      const int d2 = (x - 64) * (x - 64) + (y - 64) * (y - 64);
      const int alpha = d2 < 40 * 40 ? 255 : d2 < 56 * 56 ? 255 - (d2 - 1600) * 255 / (3136 - 1600) : 0;
      p[0] = 255;
      p[1] = 178;
      p[2] = 115;
      p[3] = static_cast<std::uint8_t>(alpha);
    }
  return img;
}

struct StampFixture : tl::bench::PaintFixture {
  StampFixture() {
    for (int m = 1; m <= 19; ++m) session.images.put(tl::stamp_slot(m), bench_stamp());
    session.state.current_style = 12;
  }
};

void BM_BrushStamps(benchmark::State& state) {
  StampFixture f;
  const PainterArgs a{.width = 750, .height = 610, .count = static_cast<std::int32_t>(state.range(0)),
                      .size_x = static_cast<std::int32_t>(state.range(1)),
                      .size_y = static_cast<std::int32_t>(state.range(2)), .refresh = 50,
                      .opacity = static_cast<std::int32_t>(state.range(3))};
  const int dark_only = static_cast<int>(state.range(4));
  for (auto _ : state) tl::paint_brush_stamps(f.session, a, dark_only, tl::pack_rgb(10, 10, 10));
  state.SetItemsProcessed(state.iterations() * a.count);
}
BENCHMARK(BM_BrushStamps)
    ->ArgNames({"n", "sx", "sy", "opacity", "dark"})
    ->Args({250, 128, 128, 255, 0})
    ->Args({800, 128, 64, 200, 0})
    ->Args({600, 32, 64, 180, 0})
    ->Args({4000, 32, 32, 130, 0})
    ->Args({10000, 16, 16, 100, 0})
    ->Args({20000, 16, 16, 100, 1})
    ->Unit(benchmark::kMillisecond);

// The six brush passes of one "Brosse k" run, each with a fresh cache as in the program.
void BM_BrushRecipePasses(benchmark::State& state) {
  StampFixture f;
  struct Pass {
    int count, sx, sy, opacity, dark;
  };
  const Pass passes[] = {{250, 128, 128, 255, 0}, {800, 128, 64, 200, 0},   {600, 32, 64, 180, 0},
                         {4000, 32, 32, 130, 0},  {10000, 16, 16, 100, 0}, {20000, 16, 16, 100, 1}};
  std::int64_t stamps = 0;
  for (auto _ : state)
    for (const Pass& p : passes) {
      tl::paint_brush_stamps(f.session,
                             PainterArgs{.width = 750, .height = 610, .count = p.count, .size_x = p.sx, .size_y = p.sy,
                                         .refresh = 50, .opacity = p.opacity},
                             p.dark, tl::pack_rgb(10, 10, 10));
      stamps += p.count;
    }
  state.SetItemsProcessed(stamps);
}
BENCHMARK(BM_BrushRecipePasses)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
