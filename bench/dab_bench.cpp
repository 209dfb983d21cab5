// One hand-painting dab of every style at the default field values ("1000",
// "255", "10", "10"), at the middle of a 750 x 610 canvas; and a pen's dab at
// the largest sizes every style takes ("63": four times that is the letter
// table's last entry), at full and at half pressure. A dab slower than about
// 30 ms lags behind the mouse.
#include <benchmark/benchmark.h>

#include "bench/bench_host.h"
#include "assets/embedded.h"
#include "paint/canvas_ops.h"
#include "hand/dab.h"

namespace {

class FieldHost : public tl::bench::NullHost {
 public:
  explicit FieldHost(std::string size) : size_(std::move(size)) {}
  std::string field_text(int control) override {
    switch (control) {
      case tl::kStrokeCountField: return "1000";
      case tl::kOpacityField: return "255";
      default: return size_;
    }
  }

 private:
  std::string size_;
};

void run_dabs(benchmark::State& state, const char* size, tl::DabPressure pen) {
  FieldHost host{size};
  tl::Session s{host, 1};
  tl::Image pic(750, 610, 3);
  for (std::size_t i = 0; i < pic.pixels.size(); ++i) pic.pixels[i] = static_cast<std::uint8_t>(i * 31 / 7);
  s.images.put(tl::kPictureSlot, pic);
  tl::load_embedded_pictures(s.images);
  tl::build_colour_grids(s, 754, 614);
  s.state.current_style = static_cast<int>(state.range(0));
  for (auto _ : state) tl::paint_dab(s, 375, 305, 1, pen);
}

void BM_Dab(benchmark::State& state) { run_dabs(state, "10", {}); }
BENCHMARK(BM_Dab)->DenseRange(0, 35)->Unit(benchmark::kMillisecond);

// Second argument: the pressure in percent.
void BM_PenDab(benchmark::State& state) { run_dabs(state, "63", {static_cast<double>(state.range(1)) / 100.0}); }
BENCHMARK(BM_PenDab)->ArgsProduct({benchmark::CreateDenseRange(0, 35, 1), {100, 50}})->Unit(benchmark::kMillisecond);

}  // namespace
