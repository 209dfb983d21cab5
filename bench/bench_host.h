// A host that shows nothing, and a session on a 750 x 610 canvas surface whose
// colour grids hold a synthetic picture with every channel value in use.
#pragma once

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
