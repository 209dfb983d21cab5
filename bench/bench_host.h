// A host that shows nothing, and a session on a 750 x 610 canvas surface whose
// colour grids hold a synthetic picture with every channel value in use.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "paint/session.h"

namespace tl::bench {

class NullHost : public Host {
 public:
  // The canvas control's outer size; the surface is 4 pixels smaller.
  explicit NullHost(int canvas_w = 754, int canvas_h = 614) : Host(canvas_w, canvas_h) {}
  // Benchmarks run to the end whatever a recipe ticks.
  bool stop_ticked() override { return false; }
};

// The window's way with the canvas while a command runs: its refreshes leave
// the queue queued; it takes events every 10 ms (and wherever a command may be
// cancelled), and lays and shows what is queued when 16 ms have passed.
class WindowHost : public NullHost {
 public:
  using NullHost::NullHost;
  Session* session = nullptr;
  bool shows_canvas() override { return false; }
  bool pump_events(bool watch_cancel) override {
    // The window's own clock: the coarse one, cheap enough for every stroke.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const std::int64_t now = std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
    if (session && (watch_cancel || now - last_pump_ >= 10)) {
      last_pump_ = now;
      if (now - last_paint_ >= 16 && session->draw.is_open() && session->draw.on_canvas()) {
        session->draw.flush();
        last_paint_ = now;
      }
    }
    return false;
  }

 private:
  std::int64_t last_pump_ = 0, last_paint_ = 0;
};

struct PaintFixture {
  NullHost host;
  Session session{host, 1};
  PaintFixture() {
    const int w = 755, h = 615;
    session.working_grid.dimension(w, h);
    session.source_grid.dimension(w, h);
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) {
        const Colour c = pack_rgb(x * 255 / w, y * 255 / h, (x * 7 + y * 13) % 256);
        session.working_grid.set(x, y, c);
        session.source_grid.set(x, y, c);
      }
  }
};

}  // namespace tl::bench
