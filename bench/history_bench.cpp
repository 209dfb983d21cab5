// The history's undo after a long Draw, as the window runs it: a session on the
// default canvas (750 x 610) with the window's fields, a photo loaded, a Draw
// of some seconds, then Ctrl+Z (timed) and Ctrl+Shift+Z (not timed) again and
// again. Every automatic recipe takes well under a second at this size, so the
// long Draw is the semi-automatic mode's single pass with a large stroke count
// (the argument). The label gives the Draw's own time and what the snapshots hold.
//   scripts/bench-history            (builds Release and prints the figures)
// The photo comes from TL_BENCH_PHOTO or scikit-image's sample data; without it
// the run is skipped. TL_BENCH_STYLE picks the style (default 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "assets/embedded.h"
#include "journal/history.h"
#include "journal/replay.h"
#include "journal/run_step.h"
#include "styles/catalogue.h"

namespace {

std::string photo_path() {
  if (const char* p = std::getenv("TL_BENCH_PHOTO")) return p;
  return "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
}

// One step run and kept, as the window does it; its time in seconds.
double run(tl::Session& s, tl::ReplayHost& host, const tl::JournalStep& step) {
  const auto start = std::chrono::steady_clock::now();
  tl::replay_step(s, host, step);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  tl::step_done(s, step, host.context, took.count());
  return took.count();
}

void BM_UndoAfterALongDraw(benchmark::State& state) {
  const std::string photo = photo_path();
  if (!std::filesystem::exists(photo)) {
    state.SkipWithError(("no photo at " + photo).c_str());
    return;
  }
  const int style = std::getenv("TL_BENCH_STYLE") ? std::atoi(std::getenv("TL_BENCH_STYLE")) : 0;
  const std::string strokes = std::to_string(state.range(0));
  tl::ReplayHost host(754, 614);
  tl::Session s(host, 1234);
  host.attach(s);
  tl::start_session(s);
  tl::start_session_canvas(s);
  for (auto [field, text] : {std::pair{tl::kStrokeCountField, strokes.c_str()}, {tl::kOpacityField, "255"},
                             {tl::kSizeXField, "10"}, {tl::kSizeYField, "10"}})
    host.apply(tl::journal_step(tl::StepKind::Field, field, text));
  host.apply(tl::journal_step(tl::StepKind::Semi, 1));
  tl::History history;
  host.context.history = &history;
  history.start(s, host.context);
  run(s, host, tl::load_step(photo));
  run(s, host, tl::journal_step(tl::StepKind::Style, style));
  const double draw = run(s, host, tl::journal_step(tl::StepKind::Draw, style));
  const tl::Image painted = s.canvas;
  for (auto _ : state) {
    run(s, host, tl::journal_step(tl::StepKind::Undo));
    state.PauseTiming();
    run(s, host, tl::journal_step(tl::StepKind::Redo));
    if (s.canvas.pixels != painted.pixels) state.SkipWithError("redo did not give the painting back");
    state.ResumeTiming();
  }
  char label[160];
  std::snprintf(label, sizeof label, "Draw of \"%s\", %s strokes, took %.2f s; %zu snapshots, %.1f MB",
                std::string(tl::style_entry(style)->label).c_str(), strokes.c_str(), draw, history.snapshots(),
                static_cast<double>(history.snapshot_bytes()) / 1e6);
  state.SetLabel(label);
}

BENCHMARK(BM_UndoAfterALongDraw)->Arg(3800000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
