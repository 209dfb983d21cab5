// The colour and edge passes over a whole canvas, each beside a plain loop that
// reads and writes every pixel of the same buffer once: the ratio is what counts.
// Arguments: the canvas control's outer size (the paint size after a load).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "filters/filters.h"
#include "paint/session.h"

namespace {

// The window's stop checkbox is a flag read; so is this one.
class FlagHost : public tl::Host {
 public:
  FlagHost(int w, int h) : Host(w, h) {}
};

// A loaded picture: soft gradients, a few hard-edged discs and a little grain,
// so that the edge pass lays dots of every strength.
struct Fixture {
  FlagHost host;
  tl::Session s;
  int w, h;
  Fixture(int width, int height) : host(width, height), s(host, 1), w(width), h(height) {
    s.working_grid.dimension(w + 1, h + 1);
    s.source_grid.dimension(w + 1, h + 1);
    std::uint32_t seed = 12345;
    for (int x = 0; x <= w; ++x)
      for (int y = 0; y <= h; ++y) {
        seed = seed * 1664525u + 1013904223u;
        const int grain = static_cast<int>(seed >> 28);
        int r = 40 + 150 * x / w + grain, g = 60 + 120 * y / h + grain, b = 90 + grain;
        for (int k = 0; k < 5; ++k) {
          const int cx = w * (k + 1) / 6, cy = h * (k % 3 + 1) / 4, rad = h / 8;
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < rad * rad) r = g = b = 20 + 40 * k;
        }
        const tl::Colour c = tl::pack_rgb(r, g, b);
        s.working_grid.set(x, y, c);
        s.source_grid.set(x, y, c);
      }
    tl::Image& canvas = s.canvas;
    for (int y = 0; y < canvas.height; ++y)
      for (int x = 0; x < canvas.width; ++x) {
        const tl::Colour c = s.source_grid.at(x, y);
        std::uint8_t* p = canvas.at(x, y);
        p[0] = static_cast<std::uint8_t>(c);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = static_cast<std::uint8_t>(c >> 16);
      }
  }
};

void BM_ColourPass(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int mode = static_cast<int>(state.range(2));
  for (auto _ : state) {
    tl::apply_colour_filter(f.s, mode, f.w, f.h, 200);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * f.s.canvas.width * f.s.canvas.height);
}
// Light ++, Grey level, to Sepia, Back Black, Negatif.
BENCHMARK(BM_ColourPass)
    ->ArgNames({"w", "h", "mode"})
    ->ArgsProduct({{750}, {610}, {1, 5, 16, 17, 18}})
    ->ArgsProduct({{1920}, {1080}, {1, 18}})
    ->Unit(benchmark::kMillisecond);

void BM_EdgePass(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    tl::apply_edge_filter(f.s, f.w, f.h, 1, static_cast<int>(state.range(2)), 2000);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (f.w + 1) * (f.h + 1));
}
BENCHMARK(BM_EdgePass)
    ->ArgNames({"w", "h", "variant"})
    ->Args({750, 610, 0})
    ->Args({750, 610, 1})
    ->Args({1920, 1080, 0})
    ->Unit(benchmark::kMillisecond);

// The reference: read and write every pixel of the same canvas once.
void BM_PlainPixelLoop(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::uint8_t* p = f.s.canvas.pixels.data();
  const std::size_t n = f.s.canvas.pixels.size();
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; i += 3) {
      p[i] = static_cast<std::uint8_t>(p[i] ^ 1);
      p[i + 1] = static_cast<std::uint8_t>(p[i + 1] ^ 1);
      p[i + 2] = static_cast<std::uint8_t>(p[i + 2] ^ 1);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n / 3));
}
BENCHMARK(BM_PlainPixelLoop)->ArgNames({"w", "h"})->Args({750, 610})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
