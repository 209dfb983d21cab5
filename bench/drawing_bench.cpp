// Primitives the painters lean on, each beside a plain loop that writes the same
// number of pixels into the same buffer: the ratio is what counts.
#include <benchmark/benchmark.h>

#include "bench/bench_host.h"

#include <cstring>

#include "paint/session.h"

namespace {

using tl::bench::NullHost;

// The session is built from the host, so the host must be declared first. begin_drawing runs here,
// outside the timed loops.
struct Fixture {
  NullHost host;
  tl::Session session{host, 1};
  Fixture() { session.draw.begin_drawing(session.canvas_output()); }
};

void BM_FillEllipseBlend(benchmark::State& state) {
  Fixture f;
  const int r = static_cast<int>(state.range(0));
  f.session.draw.set_draw_mode(tl::kModeAlphaBlend);
  std::int64_t pixels = 0;
  int i = 0;
  for (auto _ : state) {
    // The low byte of i moves the centre across and the next byte moves it down: i = 259 draws at
    // (103, 101). With r = 100 the disc reaches from 0 to 455 at the extremes, inside the 750 x
    // 610 surface, so clipping never cuts the pixel count.
    f.session.draw.fill_ellipse(100 + (i & 255), 100 + (i >> 8 & 255), r, r, tl::pack_rgba(200, 100, 50, 128));
    ++i;
  }
  // Area of the disc, close enough for a rate.
  pixels = static_cast<std::int64_t>(3.14159 * (r + 0.5) * (r + 0.5));
  state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(BM_FillEllipseBlend)->Arg(1)->Arg(10)->Arg(100);

void BM_FillBox100(benchmark::State& state) {
  Fixture f;
  f.session.draw.set_draw_mode(tl::kModeAlphaBlend);
  for (auto _ : state) f.session.draw.fill_box(200, 200, 100, 100, tl::pack_rgba(1, 2, 3, 100));
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_FillBox100);

void BM_DrawLine100(benchmark::State& state) {
  Fixture f;
  f.session.draw.set_draw_mode(tl::kModeAlphaBlend);
  for (auto _ : state) f.session.draw.draw_line(100, 100, 199, 160, tl::pack_rgba(1, 2, 3, 100));
  // The line spans 100 columns but only 61 rows, so it counts as one pixel per column.
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_DrawLine100);

void BM_ReadPlotCanvas(benchmark::State& state) {
  Fixture f;
  tl::Drawing& d = f.session.draw;
  const int w = f.session.canvas.width, h = f.session.canvas.height;
  for (auto _ : state) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) d.plot(x, y, d.read_pixel(x, y) ^ 0x010101u);
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_ReadPlotCanvas);

void BM_DrawImageAlpha128(benchmark::State& state) {
  Fixture f;
  tl::Image stamp(128, 128, 4);
  // Each fourth byte is alpha; i * 7 cut to a byte gives it values from 1 to 253, so no pixel is
  // fully clear or fully opaque.
  for (std::size_t i = 0; i < stamp.pixels.size(); ++i) stamp.pixels[i] = static_cast<std::uint8_t>(i * 7);
  f.session.images.put(200, stamp);
  for (auto _ : state) f.session.draw.draw_image_alpha(200, 50, 50, 180);
  state.SetItemsProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_DrawImageAlpha128);

// The reference for the blending primitives: the alpha-blend arithmetic written
// inline over the canvas buffer (BM_PlainPixelLoop is the plain pass).
void BM_PlainBlendLoopCanvas(benchmark::State& state) {
  Fixture f;
  std::uint8_t* p = f.session.canvas.pixels.data();
  const std::size_t n = f.session.canvas.pixels.size();
  // The colour is multiplied by its alpha once, before the loop, and a + ia is 255. A red byte of
  // 0 becomes 20000 / 255 = 78; one of 255 gives 59525 / 255 = 233, so the result fits a byte.
  const std::uint32_t a = 100, ia = 155, ra = 200 * a, ga = 100 * a, ba = 50 * a;
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; i += 3) {
      p[i] = static_cast<std::uint8_t>((ra + p[i] * ia) / 255u);
      p[i + 1] = static_cast<std::uint8_t>((ga + p[i + 1] * ia) / 255u);
      p[i + 2] = static_cast<std::uint8_t>((ba + p[i + 2] * ia) / 255u);
    }
    // Makes the compiler assume the buffer is read here, so it cannot drop or merge passes.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n / 3));
}
BENCHMARK(BM_PlainBlendLoopCanvas);

}  // namespace
