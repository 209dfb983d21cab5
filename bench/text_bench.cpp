// Text as the letter painter uses it: one random character of codes 33..128
// per call, mode 17, on a canvas of the default size; and what a font table
// entry costs the first time it is used.
#include <benchmark/benchmark.h>

#include "bench/bench_host.h"

#include <array>
#include <string>

#include "surface/font_table.h"
#include "paint/session.h"
#include "surface/text.h"

namespace {

using tl::bench::NullHost;

std::array<std::string, 96> letter_texts() {
  std::array<std::string, 96> texts;
  for (int code = 33; code <= 128; ++code) texts[static_cast<std::size_t>(code - 33)] = tl::cp1252_text(code);
  return texts;
}

// One stroke of the letter painter minus the colour grid: random position,
// random character, the table entry of the size, mode 17.
void BM_DrawCharMode17(benchmark::State& state) {
  NullHost host;
  tl::Session s(host, 1);
  const int size = static_cast<int>(state.range(0));
  const auto texts = letter_texts();
  s.draw.begin_drawing(s.canvas_output());
  for (const auto& t : texts) s.draw.text_width(t);  // glyphs rendered before timing
  for (auto _ : state) {
    const int x = s.random.random_upto(749), y = s.random.random_upto(609);
    const int code = s.random.random_range(33, 128);
    s.draw.set_draw_mode(17);
    s.draw.set_font(s.fonts.entry(size));
    benchmark::DoNotOptimize(s.draw.draw_text(x, y, texts[static_cast<std::size_t>(code - 33)], tl::pack_rgba(200, 120, 40, 180)));
  }
  s.draw.end_drawing();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawCharMode17)->Arg(6)->Arg(10)->Arg(20)->Arg(40)->Arg(100)->Arg(120);

// The first call of an entry after the table was filled: opening the face at
// that size (the family lookup is already cached, as after start-up).
void BM_TableEntryFirstUse(benchmark::State& state) {
  NullHost host;
  tl::Session s(host, 1);
  const int size = static_cast<int>(state.range(0));
  s.fonts.entry(size);
  for (auto _ : state) {
    state.PauseTiming();
    s.fonts.fill("Arial");
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.fonts.entry(size));
  }
}
BENCHMARK(BM_TableEntryFirstUse)->Arg(6)->Arg(20)->Arg(100);

// Rendering all 96 letter-painter characters once at a fresh size: the rest
// of what the first phase at a new size pays.
void BM_FirstGlyphsOfEntry(benchmark::State& state) {
  NullHost host;
  tl::Session s(host, 1);
  const int size = static_cast<int>(state.range(0));
  const auto texts = letter_texts();
  s.draw.begin_drawing(s.canvas_output());
  for (auto _ : state) {
    state.PauseTiming();
    s.fonts.fill("Arial");
    const tl::Font* font = s.fonts.entry(size);
    state.ResumeTiming();
    s.draw.set_font(font);
    for (const auto& t : texts) benchmark::DoNotOptimize(s.draw.text_width(t));
  }
  s.draw.end_drawing();
}
BENCHMARK(BM_FirstGlyphsOfEntry)->Arg(6)->Arg(20)->Arg(100);

// A new session's first font: FreeType set-up and the built-in face opened (fontconfig is
// not asked for the start family).
void BM_FirstFontOfNewStore(benchmark::State& state) {
  for (auto _ : state) {
    tl::FontStore store;
    benchmark::DoNotOptimize(store.make_font("Arial", 12, 96));
  }
}
BENCHMARK(BM_FirstFontOfNewStore);

}  // namespace
