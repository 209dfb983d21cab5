// The paint's thickness beside the canvas: what a flow stroke, a stamp and the
// classic shapes leave on it, later paint covering earlier, the same on every
// number of threads, and the canvas's bytes never touched by it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "assets/embedded.h"
#include "paint/canvas_ops.h"
#include "paint/picture.h"
#include "painters/flow_painter.h"
#include "styles/draw.h"
#include "tests/fake_host.h"

namespace tl::test {
namespace {

// A straight stroke along row y from x0 to x1, of radius r surface pixels.
flow::Stroke straight(float x0, float x1, float y, float r, std::uint64_t seed = 1) {
  flow::Stroke st;
  st.radius = r;
  st.seed = seed;
  for (float x = x0; x <= x1 + 1e-3f; x += 2) {
    st.x.push_back(x), st.y.push_back(y), st.u.push_back(x - x0);
    st.colour.push_back({120, 90, 60});
  }
  return st;
}

// A stroke down column x.
flow::Stroke upright(float x, float y0, float y1, float r) {
  flow::Stroke st = straight(y0, y1, x, r, 2);
  std::swap(st.x, st.y);
  return st;
}

std::uint16_t at(const HeightPlane& p, int x, int y) { return p.row(y)[x]; }

TEST(HeightPlane, FlowRibbonIsHighestAlongItsMiddleAndThinsAsTheBrushRunsDry) {
  const FlowLook plain{.streak = 0, .dry = 0.2, .taper = 0, .body = 0.6, .furrows = 0};
  for (const double scale : {1.0, 2.5}) {
    const int k = static_cast<int>(scale * 10);
    Image surface(12 * k, 4 * k, 3);
    HeightPlane height;
    height.reset(surface.width, surface.height);
    const float r = static_cast<float>(scale * 6);
    lay_stroke(surface, straight(static_cast<float>(k), static_cast<float>(11 * k), static_cast<float>(2 * k), r), plain, 255, scale, 0,
               surface.height, nullptr, &height);
    const int mid = 2 * k, x = 3 * k;
    const int half = static_cast<int>(r / 2);
    SCOPED_TRACE(scale);
    EXPECT_GT(at(height, x, mid), at(height, x, mid - half));
    EXPECT_GT(at(height, x, mid), at(height, x, mid + half));
    EXPECT_GT(at(height, x, mid + half), at(height, x, mid + static_cast<int>(r) + 3));
    EXPECT_EQ(at(height, x, 0), 0);
    // Loaded at the first touch, thinner towards the lift.
    EXPECT_GT(at(height, 2 * k, mid), at(height, 10 * k, mid));
    // The same thickness in reference pixels at either scale: the middle of a
    // radius of six reference pixels is four times the look's body.
    EXPECT_NEAR(at(height, static_cast<int>(1.2 * k), mid) / kHeightPerRefPixel, 0.6 * 4, 0.3);
  }
}

TEST(HeightPlane, LaterPaintCoversEarlier) {
  const FlowLook thick{.streak = 0, .dry = 0, .taper = 0, .body = 1.0, .furrows = 0};
  const FlowLook thin{.streak = 0, .dry = 0, .taper = 0, .body = 0.1, .furrows = 0};
  Image surface(60, 60, 3);
  HeightPlane both, alone;
  both.reset(60, 60);
  alone.reset(60, 60);
  lay_stroke(surface, straight(5, 55, 30, 8), thick, 255, 1.0, 0, 60, nullptr, &both);
  const std::uint16_t under = at(both, 30, 30), beside = at(both, 15, 30);
  lay_stroke(surface, upright(30, 5, 55, 4), thin, 255, 1.0, 0, 60, nullptr, &both);
  lay_stroke(surface, upright(30, 5, 55, 4), thin, 255, 1.0, 0, 60, nullptr, &alone);
  // Where the later stroke lies opaque it leaves its own thickness, whatever was beneath.
  EXPECT_EQ(at(both, 30, 30), at(alone, 30, 30));
  EXPECT_LT(at(both, 30, 30), under / 4);
  // Beside it the earlier one stays.
  EXPECT_EQ(at(both, 15, 30), beside);

  // A see-through stroke covers in part.
  HeightPlane glazed;
  glazed.reset(60, 60);
  lay_stroke(surface, straight(5, 55, 30, 8), thick, 255, 1.0, 0, 60, nullptr, &glazed);
  lay_stroke(surface, upright(30, 5, 55, 4), thin, 128, 1.0, 0, 60, nullptr, &glazed);
  EXPECT_GT(at(glazed, 30, 30), at(alone, 30, 30));
  EXPECT_LT(at(glazed, 30, 30), under);
}

TEST(HeightPlane, StampsLeaveTheirAlphaAndShapesAThinCoat) {
  FakeHost host(104, 84);
  Session s(host, 1);
  s.resize_canvas(0);
  Image stamp(9, 9, 4);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) stamp.at(x, y)[3] = static_cast<std::uint8_t>(x == 4 && y == 4 ? 255 : 100);
  s.images.put(500, stamp);
  s.draw.set_coat(&s.height, kThinCoat);
  ASSERT_TRUE(s.draw.begin_drawing(s.canvas_output()));
  s.draw.draw_image_alpha(500, 10, 10, 255);
  s.draw.fill_box(50, 50, 10, 5, pack_rgb(200, 10, 10));
  s.draw.end_drawing();
  s.draw.set_coat(nullptr, 0);
  EXPECT_EQ(at(s.height, 14, 14), kStampBody);
  EXPECT_NEAR(at(s.height, 11, 11), kStampBody * 100 / 255 * 100 / 255, 2);
  EXPECT_EQ(at(s.height, 55, 52), kThinCoat);
  EXPECT_EQ(at(s.height, 45, 52), 0);
  // Drawn with the coat off, nothing is deposited: the picture copied, a filter, the undo drawn back.
  ASSERT_TRUE(s.draw.begin_drawing(s.canvas_output()));
  s.draw.fill_box(70, 10, 10, 10, pack_rgb(1, 2, 3));
  s.draw.end_drawing();
  EXPECT_EQ(at(s.height, 75, 15), 0);
}

struct Painted {
  Image canvas;
  HeightPlane height;
};

Painted paint(int style, int threads, std::uint64_t seed = 4) {
  FakeHost host(104, 84);
  Session s(host, seed);
  s.threads = threads;
  load_embedded_pictures(s.images);
  Image picture(150, 100, 3);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      std::uint8_t* p = picture.at(x, y);
      p[0] = static_cast<std::uint8_t>(x * 255 / 150), p[1] = static_cast<std::uint8_t>((x * y) % 200), p[2] = 90;
    }
  EXPECT_TRUE(use_picture_at_size(s, picture, 150, 100));
  s.state.current_style = style;
  run_style(s);
  return {s.canvas, s.height};
}

// Classic shapes queued in bands, soft dots, stamps and the flow ribbons at
// another size than the canvas's: each lays paint, the same on any threads.
TEST(HeightPlane, SameThicknessOnAnyThreads) {
  for (const int style : {0, 10, 13, 38}) {
    const Painted one = paint(style, 1);
    std::int64_t painted = 0;
    for (std::uint16_t h : one.height.v) painted += h > 0;
    EXPECT_GT(painted, static_cast<std::int64_t>(one.height.v.size()) / 2) << style;
    const Painted three = paint(style, 3);
    EXPECT_EQ(three.canvas.pixels, one.canvas.pixels) << style;
    EXPECT_TRUE(three.height == one.height) << style;
  }
}

// "Annule" brings the thickness back with the canvas; "Clean" leaves bare ground.
TEST(HeightPlane, UndoSnapshotAndCleanFollowTheCanvas) {
  FakeHost host(104, 84);
  Session s(host, 2);
  s.resize_canvas(0);
  take_undo_snapshot(s);
  s.draw.set_coat(&s.height, kThinCoat);
  begin_canvas(s);
  s.draw.fill_box(5, 5, 20, 20, pack_rgb(9, 9, 9));
  end_canvas(s);
  s.draw.set_coat(nullptr, 0);
  ASSERT_EQ(at(s.height, 10, 10), kThinCoat);
  restore_undo_snapshot(s);
  EXPECT_EQ(at(s.height, 10, 10), 0);
  s.draw.set_coat(&s.height, kThinCoat);
  begin_canvas(s);
  s.draw.fill_box(5, 5, 20, 20, pack_rgb(9, 9, 9));
  end_canvas(s);
  s.draw.set_coat(nullptr, 0);
  clear_canvas(s);
  EXPECT_EQ(at(s.height, 10, 10), 0);
}

}  // namespace
}  // namespace tl::test
