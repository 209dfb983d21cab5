// "Relief" and "Toile": the light over the paint's thickness and the canvas
// under thin paint. Flat paint and bare ground keep their colours, a ridge is
// lit on the side facing the light, the bytes are the same on any threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "assets/embedded.h"
#include "filters/filters.h"
#include "paint/picture.h"
#include "styles/catalogue.h"
#include "styles/draw.h"
#include "styles/post_process.h"
#include "tests/fake_host.h"

namespace tl::test {
namespace {

// A 100 x 80 canvas of varied colours, its height plane given by f.
struct Board {
  FakeHost host{104, 84};
  Session s{host, 1};
  template <class F>
  explicit Board(F&& f) {
    s.resize_canvas(0);
    for (int y = 0; y < s.canvas.height; ++y)
      for (int x = 0; x < s.canvas.width; ++x) {
        std::uint8_t* p = s.canvas.at(x, y);
        p[0] = static_cast<std::uint8_t>(40 + (x * 7) % 180), p[1] = static_cast<std::uint8_t>(60 + (y * 5) % 150);
        p[2] = static_cast<std::uint8_t>((x * y) % 250);
        s.height.row(y)[x] = f(x, y);
      }
  }
  int sum(int x0, int x1, int y0, int y1) const {
    int total = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c) total += s.canvas.at(x, y)[c];
    return total;
  }
};

TEST(Relief, FlatPaintAndBareGroundKeepTheirColours) {
  for (const std::uint16_t level : {std::uint16_t{0}, kThinCoat, std::uint16_t{900}}) {
    Board b([&](int, int) { return level; });
    const Image before = b.s.canvas;
    apply_relief(b.s, 255);
    EXPECT_EQ(b.s.canvas.pixels, before.pixels) << level;
  }
  // Ground beside paint stays bare, however the paint's edge is lit.
  Board b([](int x, int) { return static_cast<std::uint16_t>(x < 50 ? 0 : 600); });
  const Image before = b.s.canvas;
  apply_relief(b.s, 255);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(b.s.canvas.at(x, y)[0], before.at(x, y)[0]) << x << "," << y;
}

// A ridge along the rows, highest at row 40: the slope facing up (towards the
// light from the upper left) is lighter, the one facing down darker, and the
// weaker the entry the less either changes.
TEST(Relief, LightsTheSideFacingTheLightAndFollowsTheOpacity) {
  auto ridge = [](int, int y) { return static_cast<std::uint16_t>(std::max(0, 1500 - 100 * std::abs(y - 40))); };
  Board plain(ridge), lit(ridge), faint(ridge);
  apply_relief(lit.s, 255);
  apply_relief(faint.s, 64);
  const int upper = plain.sum(0, 100, 30, 39), lower = plain.sum(0, 100, 41, 50);
  EXPECT_GT(lit.sum(0, 100, 30, 39), upper * 105 / 100);
  EXPECT_LT(lit.sum(0, 100, 41, 50), lower * 95 / 100);
  EXPECT_GT(faint.sum(0, 100, 30, 39), upper);
  EXPECT_LT(faint.sum(0, 100, 30, 39), lit.sum(0, 100, 30, 39));
  Board none(ridge);
  apply_relief(none.s, 0);
  EXPECT_EQ(none.s.canvas.pixels, plain.s.canvas.pixels);
}

TEST(Toile, ShowsUnderThinPaintAndRisesForTheLight) {
  // Bare on the left, a thin coat in the middle, thick paint on the right.
  Board b([](int x, int) { return static_cast<std::uint16_t>(x < 30 ? 0 : x < 60 ? kThinCoat : 400); });
  const Image before = b.s.canvas;
  const HeightPlane under = b.s.height;
  apply_toile(b.s, 255, false);
  auto changed = [&](int x0, int x1) {
    int n = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = x0; x < x1; ++x) n += b.s.canvas.at(x, y)[1] != before.at(x, y)[1];
    return n;
  };
  EXPECT_GT(changed(0, 30), 30 * 80 / 2);
  EXPECT_GT(changed(30, 60), 30 * 80 / 4);
  EXPECT_EQ(changed(60, 100), 0);
  EXPECT_GT(b.s.height.row(20)[10] + b.s.height.row(21)[11] + b.s.height.row(22)[12], 0);
  EXPECT_EQ(b.s.height.row(20)[80], under.row(20)[80]);
  // Lighter on the threads as much as darker between: the colour stays.
  EXPECT_NEAR(b.sum(0, 30, 0, 80), Board([](int, int) { return std::uint16_t{0}; }).sum(0, 30, 0, 80), 30 * 80 * 3 * 1.0);
  // The weave and the paper's grain are two textures.
  Board paper([](int, int) { return std::uint16_t{0}; });
  apply_toile(paper.s, 255, true);
  Board weave([](int, int) { return std::uint16_t{0}; });
  apply_toile(weave.s, 255, false);
  EXPECT_NE(paper.s.canvas.pixels, weave.s.canvas.pixels);
}

struct Painted {
  Image canvas;
  HeightPlane height;
};

Painted paint(int style, int threads, std::initializer_list<int> posts) {
  FakeHost host(104, 84);
  Session s(host, 9);
  s.threads = threads;
  load_embedded_pictures(s.images);
  Image picture(160, 100, 3);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      std::uint8_t* p = picture.at(x, y);
      p[0] = static_cast<std::uint8_t>(200 - y), p[1] = static_cast<std::uint8_t>(x < 80 ? 60 : 190), p[2] = 120;
    }
  EXPECT_TRUE(use_picture_at_size(s, picture, 160, 100));
  s.state.current_style = style;
  run_style(s);
  for (const int entry : posts) run_post_process_entry(s, entry);
  return {s.canvas, s.height};
}

// On "No Work" nothing was painted: the light changes nothing. On a painting
// it does, the same on every number of threads.
TEST(Relief, NothingOnNoWorkTheSameBytesOnAnyThreads) {
  EXPECT_EQ(paint(kNoWorkStyle, 2, {kReliefEntry}).canvas.pixels, paint(kNoWorkStyle, 2, {}).canvas.pixels);
  const Painted bare = paint(36, 1, {});
  const Painted one = paint(36, 1, {kToileEntry, kReliefEntry});
  EXPECT_NE(one.canvas.pixels, bare.canvas.pixels);
  for (const int threads : {3}) {
    const Painted many = paint(36, threads, {kToileEntry, kReliefEntry});
    EXPECT_EQ(many.canvas.pixels, one.canvas.pixels) << threads;
    EXPECT_TRUE(many.height == one.height) << threads;
  }
}

}  // namespace
}  // namespace tl::test
