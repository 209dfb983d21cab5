// The flow painter's two costs in a painting of 1920 x 1080: planning a layer
// at the reference size and laying its strokes at the surface's, on one
// thread. Arguments: the style (36 oil, 37 wash, 38 dry brush) and its row
// (0 the first layer, 5 the finish).
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <vector>

#include "painters/flow_painter.h"
#include "paint/scale.h"
#include "styles/catalogue.h"

namespace {

using namespace tl;

constexpr int kW = 1920, kH = 1080;

// Rings, diagonal bands and a fine ripple over a gradient: forms at the scales
// of every brush.
flow::Planes picture(int w, int h) {
  flow::Planes p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = (x + 0.5) / w, v = (y + 0.5) / h;
      const double ring = std::sin(std::hypot(u - 0.35, (v - 0.5) * h / w) * 60);
      const double band = std::sin((u + 0.6 * v) * 14);
      const double ripple = std::sin(u * 400 + 3 * std::sin(v * 40));
      const double a[3] = {120 + 70 * ring + 50 * u, 110 + 60 * band + 15 * ripple, 90 + 40 * ring * band + 60 * v};
      for (std::size_t c = 0; c < 3; ++c) p.c[c][p.index(x, y)] = static_cast<float>(std::clamp(a[c], 0.0, 255.0));
    }
  return p;
}

struct Painting {
  flow::Mapping m;
  flow::Planes picture, record;
  int rw, rh;
  Painting() {
    const Scale scale = Scale::of_area(kW, kH);
    rw = scale.ref(kW), rh = scale.ref(kH);
    m = {static_cast<double>(kW) / rw, static_cast<double>(kH) / rh, scale.factor()};
    picture = ::picture(rw, rh);
  }
  // The layer of a style's row, planned on a record of the picture blurred
  // (the first layer's, as the painter starts it).
  std::vector<flow::Stroke> plan(const Pass& pass) {
    record = flow::blurred(picture, pass.size_x / 2.0);
    const flow::LayerPlan plan{.width = static_cast<double>(pass.size_x), .length = static_cast<double>(pass.size_y),
                               .threshold = pass.flow.threshold, .opacity = pass.opacity, .first = pass.flow.first,
                               .finish = pass.flow.finish};
    return flow::plan_layer(picture, record, *pass.flow.look, plan, 7, m);
  }
};

const Pass& pass_of(const benchmark::State& state) {
  return style_entry(static_cast<int>(state.range(0)))->automatic->rows[static_cast<std::size_t>(state.range(1))].pass;
}

void BM_FlowPlan(benchmark::State& state) {
  Painting p;
  const Pass& pass = pass_of(state);
  std::size_t strokes = 0;
  for (auto _ : state) strokes = p.plan(pass).size();
  state.counters["strokes"] = static_cast<double>(strokes);
}

void BM_FlowLay(benchmark::State& state) {
  Painting p;
  const Pass& pass = pass_of(state);
  const std::vector<flow::Stroke> strokes = p.plan(pass);
  const FlowLook& look = *pass.flow.look;
  std::optional<flow::Paper> paper;
  if (look.granulation > 0) paper.emplace(kW, kH, p.m.s);
  Image surface(kW, kH, 3);
  for (auto _ : state)
    for (const flow::Stroke& st : strokes) flow::lay_stroke(surface, st, look, pass.opacity, p.m.s, 0, kH, paper ? &*paper : nullptr);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(strokes.size()));
}

void styles_and_rows(benchmark::internal::Benchmark* b) {
  b->ArgNames({"style", "row"});
  for (int style : {36, 37, 38})
    for (int row : {0, 5}) b->Args({style, row});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FlowPlan)->Apply(styles_and_rows);
BENCHMARK(BM_FlowLay)->Apply(styles_and_rows);

}  // namespace
