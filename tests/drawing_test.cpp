#include "surface/drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "paint/session.h"
#include "platform/band_runner.h"
#include "surface/text_to_int.h"
#include "tests/fake_host.h"

namespace tl {
namespace {

using test::FakeHost;

// A canvas of 100 x 100 surface pixels, black, with an open context.
struct Canvas {
  FakeHost host{104, 104};
  Session s{host, 7};
  // A reference into s, so s has to be declared before it.
  Drawing& d = s.draw;
  Canvas() {
    s.resize_canvas(pack_rgb(0, 0, 0));
    d.begin_drawing(s.canvas_output());
  }
  // Pixels that differ from black.
  std::set<std::pair<int, int>> painted() const {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < s.canvas.height; ++y)
      for (int x = 0; x < s.canvas.width; ++x) {
        const auto* p = s.canvas.at(x, y);
        if (p[0] || p[1] || p[2]) out.insert({x, y});
      }
    return out;
  }
  // Half-width of each painted row, top to bottom, for a shape centred on column cx.
  std::vector<int> half_widths(int cx) const {
    std::vector<int> out;
    for (int y = 0; y < s.canvas.height; ++y) {
      int lo = -1, hi = -1;
      for (int x = 0; x < s.canvas.width; ++x)
        if (s.canvas.at(x, y)[0]) {
          if (lo < 0) lo = x;
          hi = x;
        }
      if (lo >= 0) {
        EXPECT_EQ(cx - lo, hi - cx) << "row " << y << " not symmetric";
        out.push_back(hi - cx);
      }
    }
    return out;
  }
};

TEST(Drawing, CanvasIsFourPixelsSmallerAndReadsWithoutAlpha) {
  Canvas c;
  EXPECT_EQ(c.s.canvas.width, 100);
  EXPECT_EQ(c.s.canvas.height, 100);
  // In the default mode the alpha of 40 is ignored and the colour is copied whole. Reading gives 0
  // in the top byte in either mode, because the canvas stores three bytes per pixel.
  c.d.fill_box(0, 0, 10, 10, pack_rgba(10, 20, 30, 40));
  EXPECT_EQ(c.d.read_pixel(5, 5), pack_rgb(10, 20, 30));
  c.d.set_draw_mode(kModeAlphaBlend);
  EXPECT_EQ(c.d.read_pixel(5, 5), pack_rgb(10, 20, 30));
}

TEST(Drawing, FilledEllipseRowSpans) {
  struct Case {
    int rx, ry;
    std::vector<int> half;
  };
  // The numbers run from row 50 - ry to row 50 + ry. For radii 5 and 3 the top row has half-width
  // 2, columns 48 to 52. With ry = 0 the shape is a single row of 2 * 4 + 1 = 9 pixels, but with
  // rx = 0 it shrinks to one point, not to a column.
  const Case cases[] = {
      {5, 3, {2, 4, 5, 5, 5, 4, 2}},
      {2, 2, {1, 2, 2, 2, 1}},
      {1, 1, {0, 1, 0}},
      {4, 0, {4}},
      {0, 3, {0}},
      {0, 0, {0}},
  };
  for (const auto& tc : cases) {
    Canvas c;
    // Blending 1/255 white: a pixel written twice would read 2.
    c.d.set_draw_mode(kModeAlphaBlend);
    c.d.fill_ellipse(50, 50, tc.rx, tc.ry, pack_rgba(255, 255, 255, 255));
    EXPECT_EQ(c.half_widths(50), tc.half) << tc.rx << "," << tc.ry;
    // A fresh canvas, because alpha 1 would hardly show on the white shape just drawn.
    Canvas once;
    once.d.set_draw_mode(kModeAlphaBlend);
    once.d.fill_ellipse(50, 50, tc.rx, tc.ry, pack_rgba(255, 255, 255, 1));
    for (auto [x, y] : once.painted()) EXPECT_EQ(once.s.canvas.at(x, y)[0], 1) << x << "," << y;
  }
  Canvas zero;
  // The same collapse to a point has to hold in the default mode, without blending.
  zero.d.fill_ellipse(50, 50, 0, 3, pack_rgb(9, 9, 9));
  EXPECT_EQ(zero.painted(), (std::set<std::pair<int, int>>{{50, 50}}));
}

TEST(Drawing, EllipseExtentSymmetryAndLargeRadius) {
  // Wide, tall, round and very flat shapes. Each must reach exactly rx and ry from the centre, so
  // it is 2 * rx + 1 pixels wide, and turning it by half a circle about (50, 50) must map it onto
  // itself.
  for (auto [rx, ry] : {std::pair{7, 3}, {3, 7}, {20, 20}, {31, 2}, {1, 12}}) {
    Canvas c;
    c.d.fill_ellipse(50, 50, rx, ry, pack_rgb(255, 255, 255));
    auto px = c.painted();
    int minx = 999, maxx = -1, miny = 999, maxy = -1;
    for (auto [x, y] : px) {
      minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
      EXPECT_TRUE(px.count({100 - x, 100 - y})) << "not symmetric at " << x << "," << y;
    }
    EXPECT_EQ(minx, 50 - rx);
    EXPECT_EQ(maxx, 50 + rx);
    EXPECT_EQ(miny, 50 - ry);
    EXPECT_EQ(maxy, 50 + ry);
  }
  // A radius of several thousand centred far away still gives an exact edge:
  // the column span on row 50 reaches the circle's leftmost column.
  Canvas big;
  // The leftmost column is 5050 - 5000 = 50, so column 50 is painted on the centre row and column
  // 49 is not.
  big.d.fill_circle(5050, 50, 5000, pack_rgb(255, 255, 255));
  EXPECT_TRUE(big.painted().count({50, 50}));
  EXPECT_FALSE(big.painted().count({49, 50}));
}

TEST(Drawing, OutlinedEllipseIsTheEdgeOfTheFilledOne) {
  for (auto [rx, ry] : {std::pair{5, 3}, {12, 7}, {4, 0}, {1, 1}}) {
    // The same ellipse goes on two canvases, so that the outline can be compared with the filled
    // shape pixel by pixel.
    Canvas filled, outline;
    filled.d.fill_ellipse(50, 50, rx, ry, pack_rgb(255, 255, 255));
    outline.d.set_draw_mode(kModeOutlined | kModeAlphaBlend);
    outline.d.fill_ellipse(50, 50, rx, ry, pack_rgba(255, 255, 255, 1));
    const auto f = filled.painted();
    for (auto [x, y] : outline.painted()) {
      EXPECT_TRUE(f.count({x, y}));
      EXPECT_EQ(outline.s.canvas.at(x, y)[0], 1) << "plotted twice at " << x << "," << y;
    }
    // Every row's outermost filled pixels are on the outline.
    for (int y = 50 - ry; y <= 50 + ry; ++y) {
      // Walks right from the centre column to the last filled pixel of the row. The outline must
      // contain that pixel, so it follows the right edge of the fill without missing a row.
      int hi = 50;
      while (f.count({hi + 1, y})) ++hi;
      EXPECT_TRUE(outline.painted().count({hi, y})) << rx << "," << ry << " row " << y;
    }
  }
}

TEST(Drawing, BoxesFilledOutlinedAndNegative) {
  Canvas c;
  // A negative size extends left and up from the origin and leaves the origin out: 10 with width
  // -3 covers columns 7 to 9, and 10 with height -2 covers rows 8 and 9.
  c.d.fill_box(10, 10, -3, -2, pack_rgb(1, 1, 1));
  EXPECT_EQ(c.painted(), (std::set<std::pair<int, int>>{{7, 8}, {8, 8}, {9, 8}, {7, 9}, {8, 9}, {9, 9}}));
  Canvas o;
  o.d.set_draw_mode(kModeOutlined | kModeAlphaBlend);
  o.d.fill_box(20, 20, 4, 3, pack_rgba(255, 255, 255, 1));
  // The outline of a 4 by 3 box has 2 * 4 + 2 * 3 - 4 = 10 pixels, each corner counted once.
  EXPECT_EQ(o.painted().size(), 10u);
  for (auto [x, y] : o.painted()) EXPECT_EQ(o.s.canvas.at(x, y)[0], 1);
  // At width 1 the left and right sides are the same column, so the outline is just its 5 pixels.
  Canvas one;
  one.d.set_draw_mode(kModeOutlined | kModeAlphaBlend);
  one.d.fill_box(20, 20, 1, 5, pack_rgba(255, 255, 255, 1));
  EXPECT_EQ(one.painted().size(), 5u);
  for (auto [x, y] : one.painted()) EXPECT_EQ(one.s.canvas.at(x, y)[0], 1);
  Canvas clip;
  clip.d.fill_box(-1000000, 95, 2000000000, 1000, pack_rgb(1, 1, 1));
  // Only rows 95 to 99 are on the canvas, over its full width: 5 * 100 = 500 pixels.
  EXPECT_EQ(clip.painted().size(), 500u);
}

TEST(Drawing, LinesInAllOctantsAndClipped) {
  Canvas c;
  // Both end points are drawn, so a line from 0 to 3 has four pixels, and drawing it backwards
  // gives the same set.
  c.d.draw_line(0, 0, 3, 0, pack_rgb(1, 1, 1));
  EXPECT_EQ(c.painted().size(), 4u);
  Canvas r;
  r.d.draw_line(3, 0, 0, 0, pack_rgb(1, 1, 1));
  EXPECT_EQ(r.painted(), c.painted());
  // Each end is 10 away on one axis and 3 on the other, one for each octant. A line has one pixel
  // per step on its longer axis, so 10 + 1 = 11.
  const std::pair<int, int> ends[] = {{60, 53}, {53, 60}, {47, 60}, {40, 53}, {40, 47}, {47, 40}, {53, 40}, {60, 47}};
  for (auto [x, y] : ends) {
    Canvas l;
    l.d.draw_line(50, 50, x, y, pack_rgb(1, 1, 1));
    const auto px = l.painted();
    EXPECT_EQ(px.size(), 11u) << x << "," << y;
    EXPECT_TRUE(px.count({50, 50}));
    EXPECT_TRUE(px.count({x, y}));
  }
  Canvas clipped;
  // The diagonal has 200 points, from -50 to 149, and those from 0 to 99 are on the canvas.
  clipped.d.draw_line(-50, -50, 149, 149, pack_rgb(1, 1, 1));
  EXPECT_EQ(clipped.painted().size(), 100u);
  Canvas outside;
  // This line stays at row -10 or above and leaves nothing.
  outside.d.draw_line(-50, -10, 10, -70, pack_rgb(1, 1, 1));
  // The two ends are 4,000,000,000 apart, more than a 32-bit int can hold. The line crosses the
  // canvas between rows 5 and 7 with one pixel in each column, which gives the 100 counted below.
  outside.d.draw_line(2000000000, 5, -2000000000, 7, pack_rgb(1, 1, 1));
  EXPECT_EQ(outside.painted().size(), 100u);
}

TEST(Drawing, ContextResetsAndAlphaChannelLeavesCanvas) {
  Canvas c;
  // Set just before closing, to show that the mode does not carry over: in the next context a fill
  // with alpha 10 must copy 200 in full.
  c.d.set_draw_mode(kModeAlphaBlend);
  c.d.end_drawing();
  EXPECT_EQ(c.host.repaints, 1);
  ASSERT_TRUE(c.d.begin_drawing(c.s.canvas_output()));
  EXPECT_EQ(c.d.front_colour(), 0xFFFFFFFFu);
  EXPECT_EQ(c.d.back_colour(), 0xFF000000u);
  c.d.fill_box(0, 0, 1, 1, pack_rgba(200, 0, 0, 10));
  EXPECT_EQ(c.d.read_pixel(0, 0), pack_rgb(200, 0, 0));
  // In this mode shapes leave the colours of the canvas alone, so the one pixel counted below is
  // the red one drawn before.
  c.d.set_draw_mode(kModeAlphaChannel);
  c.d.fill_box(0, 0, 100, 100, pack_rgb(5, 5, 5));
  c.d.fill_circle(50, 50, 10, pack_rgb(5, 5, 5));
  c.d.draw_line(0, 0, 99, 99, pack_rgb(5, 5, 5));
  EXPECT_EQ(c.painted().size(), 1u);
  // Opening a context on an image number that was never stored gives 0 instead of a context.
  EXPECT_EQ(c.d.begin_drawing(c.s.image_output(555)), 0);
}

TEST(Drawing, BlendOnImageWithAlpha) {
  FakeHost host;
  Session s{host, 1};
  Image img(4, 4, 4);
  // Starts at 3 and steps by 4 to set only the alpha bytes; the colours stay black.
  for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 200;
  s.images.put(300, img);
  ASSERT_TRUE(s.draw.begin_drawing(s.image_output(300)));
  s.draw.set_draw_mode(kModeAlphaBlend);
  s.draw.plot(1, 1, pack_rgba(255, 0, 100, 200));
  // The result is weighted by both alphas. The new pixel brings 200 * 255 = 51000 and the old one
  // 55 * 200 = 11000, together 62000. Red is 255 * 51000 / 62000 = 209, blue 82, and the alpha
  // 62000 / 255 = 243, all rounded down.
  EXPECT_EQ(s.draw.read_pixel(1, 1), pack_rgba(255 * 200 * 255 / (55 * 200 + 200 * 255), 0, 100 * 200 * 255 / (55 * 200 + 200 * 255), 243));
}

TEST(Drawing, GradientSpotFadesOut) {
  Canvas c;
  c.s.resize_canvas(pack_rgb(100, 100, 100));
  c.d.begin_drawing(c.s.canvas_output());
  c.d.set_draw_mode(kModeGradient | kModeAlphaBlend);
  // The back colour sits at the centre of a circular gradient and the front colour at the rim, so
  // here black fades from alpha 30 to 0.
  c.d.set_back_colour(pack_rgba(0, 0, 0, 30));
  c.d.set_front_colour(pack_rgba(0, 0, 0, 0));
  c.d.set_circular_gradient(50, 50, 10);
  // The box runs from 30 to 70 and the radius is 10, so the box is larger than the circle. Pixels
  // past the rim take the front colour, whose alpha of 0 leaves them unchanged.
  c.d.fill_box_front(30, 30, 41, 41);
  EXPECT_EQ(c.d.read_pixel(50, 50), pack_rgb(88, 88, 88));  // 100 * 225 / 255
  EXPECT_EQ(c.d.read_pixel(60, 50), pack_rgb(100, 100, 100));
  EXPECT_EQ(c.d.read_pixel(57, 57), pack_rgb(100, 100, 100));  // d^2 = 98 < 100: t = 0.9899, alpha 0
  EXPECT_EQ(c.d.read_pixel(55, 50), pack_rgb(94, 94, 94));    // alpha 15: 100 * 240 / 255

  // With radius 0 the centre alone gets the back colour and the rest of the box gets the front
  // colour. Black over black does not show, which leaves one painted pixel.
  Canvas z;
  z.d.set_draw_mode(kModeGradient);
  z.d.set_front_colour(pack_rgb(0, 0, 0));
  z.d.set_back_colour(pack_rgb(255, 255, 255));
  z.d.set_circular_gradient(50, 50, 0);
  z.d.fill_box_front(40, 40, 20, 20);
  EXPECT_EQ(z.painted(), (std::set<std::pair<int, int>>{{50, 50}}));
}

TEST(Drawing, ImagesThreeSourceCases) {
  Canvas c;
  c.s.resize_canvas(pack_rgb(100, 100, 100));
  c.d.begin_drawing(c.s.canvas_output());
  Image rgb(2, 1, 3);
  rgb.pixels = {200, 200, 200, 0, 0, 0};
  Image rgba(2, 1, 4);
  rgba.pixels = {200, 200, 200, 0, 0, 0, 0, 255};
  c.s.images.put(300, rgb);
  c.s.images.put(301, rgba);
  // Opacity 0 leaves the target as it was, even for an image without alpha.
  c.d.draw_image_alpha(300, 0, 0, 0);
  EXPECT_EQ(c.d.read_pixel(0, 0), pack_rgb(100, 100, 100));
  c.d.draw_image_alpha(300, 0, 0, 128);
  EXPECT_EQ(c.d.read_pixel(0, 0), pack_rgb(150, 150, 150));  // (128*200 + 100*127) / 255
  c.d.draw_image(301, 0, 1);  // mode 0: colours even where alpha is 0
  EXPECT_EQ(c.d.read_pixel(0, 1), pack_rgb(200, 200, 200));
  c.d.set_draw_mode(kModeAlphaBlend);
  c.d.draw_image(301, 0, 2);  // alpha 0 leaves the pixel, alpha 255 copies
  EXPECT_EQ(c.d.read_pixel(0, 2), pack_rgb(100, 100, 100));
  EXPECT_EQ(c.d.read_pixel(1, 2), pack_rgb(0, 0, 0));
  // Back to the default mode, to show that draw_image_alpha uses the image's own alpha without the
  // blend mode. Black at k = 128 over 100 gives 100 * 127 / 255 = 49.
  c.d.set_draw_mode(0);
  c.d.draw_image_alpha(301, 0, 3, 128);  // k = 128 * 255 / 255 at the opaque pixel
  EXPECT_EQ(c.d.read_pixel(1, 3), pack_rgb(49, 49, 49));
  EXPECT_EQ(c.d.read_pixel(0, 3), pack_rgb(100, 100, 100));
  // One image hanging over the right edge, one far to the left and one number with no image. None
  // of these calls may disturb the pixels read afterwards.
  c.d.draw_image(301, 99, 99);
  c.d.draw_image(301, -5000, 99);
  c.d.draw_image(999, 0, 0);
  // The region starts one pixel above and left of the canvas, so its pixel (1, 1) is canvas pixel
  // (0, 0), which holds the 150 blended earlier.
  c.d.grab_region(302, -1, -1, 3, 3);
  const Image* g = c.s.images.get(302);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->bytes_per_pixel, 3);
  EXPECT_EQ(g->at(0, 0)[0], 0);  // off the surface
  EXPECT_EQ(g->at(1, 1)[0], 150);
}

// draw_image_alpha of a 32-bit image against the rule read pixel by pixel:
// k = opacity * alpha / 255, byte -> (k s + (255 - k) v) / 255, alpha kept on a
// 32-bit target; clipped at every edge, with clear runs of every length.
TEST(Drawing, WeightedImageMatchesThePerPixelRule) {
  std::mt19937 rng(12);
  Image src(37, 23, 4);
  for (std::size_t i = 0; i < src.pixels.size(); ++i) src.pixels[i] = static_cast<std::uint8_t>(rng());
  // Pixels keep their random alpha in groups of three out of twelve, shifted from row to row, and
  // in every eleventh column. The others get alpha 0, so clear stretches start and end at many
  // different columns.
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x)
      if ((x / 3 + y) % 4 != 0 && x % 11 != 5) src.at(x, y)[3] = 0;  // clear runs between the marks
  src.at(0, 0)[3] = 1;  // k = 0 for any opacity below 255
  // The positions put the 37 by 23 image inside the target, over its top left corner, over its
  // right and bottom edges and over its left edge, on targets of three and four bytes.
  const struct {
    int bpp, x, y, opacity;
  } cases[] = {{3, 10, 10, 255}, {3, 10, 10, 100}, {3, -5, -3, 200}, {3, 80, 90, 130}, {4, 3, 70, 180}, {4, -30, 4, 255}};
  for (const auto& c : cases) {
    FakeHost host;
    Session s(host, 1);
    Image target(100, 100, c.bpp);
    for (auto& b : target.pixels) b = static_cast<std::uint8_t>(rng());
    // The copy is taken before drawing, because the rule below needs the old target bytes.
    Image expected = target;
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x) {
        const int tx = c.x + x, ty = c.y + y;
        if (tx < 0 || ty < 0 || tx >= 100 || ty >= 100) continue;
        const std::uint8_t* p = src.at(x, y);
        // Integer division drops the fraction: opacity 100 with alpha 200 gives k = 78, and an
        // alpha of 1 gives 0 unless the opacity is 255.
        const int k = c.opacity * p[3] / 255;
        // Only three bytes are changed, so on a 32-bit target the comparison also proves that the
        // alpha byte is kept.
        for (int b = 0; b < 3; ++b) {
          std::uint8_t& v = expected.at(tx, ty)[b];
          v = static_cast<std::uint8_t>((k * p[b] + (255 - k) * v) / 255);
        }
      }
    s.images.put(400, target);
    s.images.put(401, src);
    ASSERT_TRUE(s.draw.begin_drawing(s.image_output(400)));
    s.draw.draw_image_alpha(401, c.x, c.y, c.opacity);
    s.draw.end_drawing();
    EXPECT_EQ(s.images.get(400)->pixels, expected.pixels) << c.bpp << " bytes at " << c.x << ", " << c.y << " opacity " << c.opacity;
  }
}

TEST(TextToInt, Forms) {
  // A dollar sign means hexadecimal and a percent sign binary. Leading blanks and tabs are
  // skipped, and reading stops at the first character that does not fit: %102 reads the binary
  // digits 10 and gives 2, while a space after the minus sign leaves no digits and gives 0. The
  // last case needs more than 32 bits.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"$1F", 31}, {"%101", 5}, {"  -12abc", -12}, {"", 0}, {"\t+7", 7}, {"abc", 0}, {"%102", 2}, {"$fg", 15},
      {"1000", 1000}, {"- 5", 0}, {"99999999999", 99999999999},
  };
  for (auto [text, value] : cases) EXPECT_EQ(text_to_int(text), value) << text;
}

TEST(Random, RangesIncludeBothEnds) {
  Random r(42);
  std::set<int> seen;
  for (int i = 0; i < 5000; ++i) {
    const int v = r.random_range(33, 128);
    ASSERT_GE(v, 33);
    ASSERT_LE(v, 128);
    seen.insert(v);
  }
  // 33 to 128 holds 128 - 33 + 1 = 96 values, and 5000 draws are plenty to meet each of them. The
  // seed is fixed, so the outcome does not vary.
  EXPECT_EQ(seen.size(), 96u);
  EXPECT_EQ(r.random_upto(0), 0);
  // With the bounds the wrong way round the second one is returned.
  EXPECT_EQ(r.random_range(10, 3), 3);
  Random a(5), b(5);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.random_upto(1000), b.random_upto(1000));
}

// Wide outlines and lines (a painting larger than the canvas): every pixel is
// blended once, the outline is as wide as asked and lies within the filled shape.
// Seven bands, one after another: each band's context lays the queue clipped to its rows.
struct SevenBands : BandRunner {
  int threads() const override { return 7; }
  void run(int n, const std::function<void(int)>& job) override {
    // The jobs run in turn on the calling thread, so the bands are exercised without depending on
    // how threads are scheduled.
    for (int i = 0; i < n; ++i) job(i);
  }
};

TEST(Drawing, QueuedShapesAndReadsGiveTheBytesOfOneThread) {
  Canvas one, banded;
  SevenBands bands;
  banded.d.set_band_runner(&bands);
  std::mt19937 rng(5);
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // A stamp of soft alpha, drawn anew in its slot between strokes as the
  // brush painter draws its own: what is queued keeps what was laid.
  Image stamp(12, 9, 4);
  for (Canvas* k : {&one, &banded}) k->s.images.put(7, stamp);
  for (int n = 0; n < 6000; ++n) {
    const Colour c = pack_rgba(any(0, 255), any(0, 255), any(0, 255), any(1, 255));
    // Runs of small shapes and of large ones, so that both are laid at once
    // and queued, by turns.
    const int scale = (n / 500) % 2 ? 1 : 8;
    const int kind = any(0, 6), a = any(-60, 160), b = any(-60, 160), w = any(-30, 60) / scale, h = any(-30, 60) / scale;
    const int opacity = any(0, 255), work = any(0, 600);
    if (kind == 5) {
      Image& sa = *one.s.images.get(7);
      for (std::size_t i = 0; i < sa.pixels.size(); ++i) sa.pixels[i] = static_cast<std::uint8_t>(any(0, 255));
      *banded.s.images.get(7) = sa;
    }
    for (Canvas* k : {&one, &banded}) {
      Drawing& d = k->d;
      d.set_draw_mode(kind == 3 ? (kModeAlphaBlend | kModeOutlined) : kModeAlphaBlend);
      d.set_stroke_width(n % 5 == 4 ? 3 : 1);
      switch (kind) {
        case 0: d.draw_line(a, b, a + w * 2, b + h * 3, c); break;
        case 1: d.draw_line(a, b, a + h * 3, b + w, c); break;
        case 2: d.fill_ellipse(a, b, w / 2, h / 2, c); break;
        case 3: d.fill_box(a, b, w, h, c); break;
        case 5: d.draw_image_alpha(7, a / 2, b / 2 - 20, opacity); break;
        case 6:
          // Work on a few rows, which says which.
          d.lay_rows(
              [y0 = b / 2, c](Image& img, int r0, int r1) {
                for (int y = std::max({y0, r0, 0}); y < std::min({y0 + 3, r1, img.height}); ++y)
                  for (int x = 0; x < img.width; x += 3) blend_rgb(img.at(x, y), c, alpha_of(c));
              },
              work, b / 2, b / 2 + 2);
          break;
        default: d.plot(a, b, c); break;
      }
    }
    // A painter reading the canvas between strokes sees what one thread would
    // show, now and then, and in bursts over one place.
    if (n % 7 == 0 || (n / 300) % 5 == 0) {
      const int x = any(0, 99), y = n % 7 ? any(40, 47) : any(0, 99);
      ASSERT_EQ(banded.d.read_pixel(x, y), one.d.read_pixel(x, y)) << "read " << n << " at " << x << "," << y;
    }
  }
  banded.d.flush();
  EXPECT_EQ(banded.s.canvas.pixels, one.s.canvas.pixels);
  // A pencil's fan, wide lines from a small patch to its centre: the queue
  // reaches a few rows only, most of its pixels on the middle ones.
  for (int n = 0; n < 1500; ++n) {
    const Colour c = pack_rgba(any(0, 255), any(0, 255), any(0, 255), any(1, 255));
    const int x = any(20, 99), y = any(55, 85);
    for (Canvas* k : {&one, &banded}) {
      k->d.set_draw_mode(kModeAlphaBlend);
      k->d.set_stroke_width(n % 3 == 0 ? 1 : 7);
      k->d.draw_line(x, y, 70, 70, c);
    }
  }
  banded.d.flush();
  EXPECT_EQ(banded.s.canvas.pixels, one.s.canvas.pixels);
}

// A queue held past its context (a hand stroke's dabs, each in a context of
// its own, some laying a coat of paint and some not) gives the bytes and the
// thickness of one thread, and is laid before anything else is drawn.
TEST(Drawing, AQueueHeldAcrossContextsGivesTheBytesOfOneThread) {
  Canvas one, banded;
  SevenBands bands;
  banded.d.set_band_runner(&bands);
  banded.d.hold_queue(true);
  std::mt19937 rng(9);
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int dab = 0; dab < 120; ++dab) {
    const bool coat = dab % 3 != 0;
    for (Canvas* k : {&one, &banded}) {
      k->d.begin_drawing(k->s.canvas_output());
      k->d.set_coat(coat ? &k->s.height : nullptr, static_cast<std::uint16_t>(40 + dab));
      k->d.set_draw_mode(kModeAlphaBlend | (dab % 2 ? kModeOutlined : 0));
      k->d.set_stroke_width(dab % 4 == 0 ? 2.5 : 1);
    }
    for (int n = 0; n < 6; ++n) {
      const Colour c = pack_rgba(any(0, 255), any(0, 255), any(0, 255), any(1, 255));
      const int x = any(-20, 120), y = any(-20, 120), r = any(0, 30);
      for (Canvas* k : {&one, &banded}) k->d.fill_ellipse(x, y, r, r / 2, c);
    }
    for (Canvas* k : {&one, &banded}) {
      k->d.set_coat(nullptr, 0);
      k->d.end_drawing();
    }
  }
  // Laid by the next context on something else, as before a stamp is tinted.
  banded.d.begin_drawing(banded.s.image_output(kSaveBufferSlot));
  EXPECT_EQ(banded.s.canvas.pixels, one.s.canvas.pixels);
  EXPECT_TRUE(banded.s.height == one.s.height);
}

TEST(Drawing, WideOutlinesAndLinesBlendEachPixelOnce) {
  struct Case {
    const char* name;
    void (*draw)(Drawing&, Colour);
    int thickness;  // of the outline or line, where the probe crosses it
  };
  const Case cases[] = {
      {"ellipse", [](Drawing& d, Colour c) { d.fill_ellipse(50, 50, 30, 20, c); }, 4},
      {"box", [](Drawing& d, Colour c) { d.fill_box(10, 20, 60, 40, c); }, 4},
      {"line", [](Drawing& d, Colour c) { d.draw_line(5, 40, 95, 60, c); }, 4},
      {"steep line", [](Drawing& d, Colour c) { d.draw_line(40, 5, 60, 95, c); }, 4},
  };
  for (const Case& k : cases) {
    Canvas c;
    c.d.set_stroke_width(4);
    c.d.set_draw_mode(kModeAlphaBlend | kModeOutlined);
    k.draw(c.d, pack_rgba(255, 255, 255, 128));
    std::set<int> values;
    for (const auto& [x, y] : c.painted()) values.insert(c.s.canvas.at(x, y)[0]);
    // White at alpha 128 over black gives 128. A second blend on the same pixel would give (128 *
    // 255 + 127 * 128) / 255 = 191 and add another value to the set.
    EXPECT_EQ(values, std::set<int>{128}) << k.name;
    // Across the shape's middle column (or row, for the steep line).
    int across = 0;
    // Counts the painted pixels along column 50, or along row 50 for the steep line, so that the
    // probe cuts the stroke across and not lengthwise.
    for (int i = 0; i < 100; ++i) {
      const bool steep = std::string(k.name) == "steep line";
      const auto* p = steep ? c.s.canvas.at(i, 50) : c.s.canvas.at(50, i);
      across += p[0] != 0;
    }
    const bool closed = std::string(k.name) == "ellipse" || std::string(k.name) == "box";
    // The probe crosses a closed shape twice, at the top and at the bottom, so 2 * 4 = 8 pixels
    // are expected there and 4 for a line.
    EXPECT_EQ(across, closed ? 2 * k.thickness : k.thickness) << k.name;
  }
  // The width belongs to the painting, not to the context.
  Canvas c;
  c.d.set_stroke_width(3);
  c.d.end_drawing();
  c.d.begin_drawing(c.s.canvas_output());
  // Unlike the mode and the colours, the width survives closing and opening a context. Code that
  // needs thin strokes again has to set it back itself.
  EXPECT_EQ(c.d.stroke_width(), 3);
}

}  // namespace
}  // namespace tl
