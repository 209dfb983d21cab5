// A 100 x 80 surface (canvas control 104 x 84) with both grids at its size, for
// the painter tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include "paint/session.h"
#include "paint/stroke_loop.h"
#include "tests/fake_host.h"

namespace tl::test {

// Puts a session on a fake host, with the canvas and both colour grids ready, so that a painter
// can run on it and its result be read back from the pixels. A test fills the grids from a
// function of position, may put the pen down, runs a painter, then asks which pixels left the
// background and whether drawing was closed again. `host` must stay declared before `s`, which is
// constructed from it.
struct Painting {
  FakeHost host{104, 84};
  Session s;
  explicit Painting(Colour background = 0, std::uint64_t seed = 3) : s(host, seed) {
    s.resize_canvas(background);
    // One column and one row more than the 104 x 84 control.
    s.working_grid.dimension(105, 85);
    s.source_grid.dimension(105, 85);
  }
  void fill_grids(const std::function<Colour(int, int)>& f) {
    for (int x = 0; x < 105; ++x)
      for (int y = 0; y < 85; ++y) {
        s.working_grid.set(x, y, f(x, y));
        s.source_grid.set(x, y, f(x, y));
      }
  }
  void pen(int x, int y) {
    s.state.pen_down = true;
    s.state.pen_x = x;
    s.state.pen_y = y;
  }
  Colour pixel(int x, int y) const {
    const auto* p = s.canvas.at(x, y);
    return pack_rgb(p[0], p[1], p[2]);
  }
  // Every pixel that is no longer the background.
  std::set<std::pair<int, int>> changed(Colour background = 0) const {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < s.canvas.height; ++y)
      for (int x = 0; x < s.canvas.width; ++x)
        if (pixel(x, y) != background) out.insert({x, y});
    return out;
  }
  void expect_closed() const {
    EXPECT_FALSE(s.state.drawing_active);
    EXPECT_FALSE(s.draw.is_open());
  }
};

inline PainterArgs args(int count, int sx, int sy, int refresh, int opacity) {
  return {100, 80, count, sx, sy, refresh, opacity};
}

}  // namespace tl::test
