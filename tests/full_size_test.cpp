// Paintings at the picture's own size: the same composition at every size, no
// stretching, no edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "assets/embedded.h"
#include "painters/painters.h"
#include "paint/picture.h"
#include "platform/resize.h"
#include "styles/catalogue.h"
#include "styles/draw.h"
#include "tests/fake_host.h"

namespace tl::test {
namespace {

// Sky, a dark hill and a bright sun, drawn at any size in the same place.
Image landscape(int w, int h) {
  Image img(w, h, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
      std::uint8_t* p = img.at(x, y);
      const double hill = 0.62 + (u - 0.5) * (u - 0.5) * 0.9;
      const double du = (u - 0.7) * w / h, dv = v - 0.25;
      if (du * du + dv * dv < 0.02) {
        p[0] = 250, p[1] = 220, p[2] = 60;
      } else if (v > hill) {
        p[0] = static_cast<std::uint8_t>(20 + 25 * u), p[1] = static_cast<std::uint8_t>(60 + 40 * v), p[2] = 15;
      } else {
        p[0] = static_cast<std::uint8_t>(90 + 80 * v), p[1] = static_cast<std::uint8_t>(140 + 80 * v), p[2] = 230;
      }
    }
  return img;
}

Image paint_at(int style, int w, int h, std::uint64_t seed, int threads = 1) {
  FakeHost host(750, 610);
  Session s(host, seed);
  s.threads = threads;
  load_embedded_pictures(s.images);
  EXPECT_TRUE(use_picture_at_size(s, landscape(w, h), w, h));
  s.state.current_style = style;
  run_style(s);
  return s.canvas;
}

double mean_abs_difference(const Image& a, const Image& b) {
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1e9;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += static_cast<std::uint64_t>(std::abs(a.pixels[i] - b.pixels[i]));
  return static_cast<double>(sum) / static_cast<double>(a.pixels.size());
}

// Painted at twice the size and shrunk back, a picture should be closer to its
// painting at the small size than half the gap between two seeds. Not met yet
// for most styles (the fine phases' texture differs, and lengths below one
// pixel round up at small sizes), so it is run by hand and prints the figures:
//   FSW=375 FSH=305 build/dev/tests/tachelune_tests --gtest_also_run_disabled_tests
//     --gtest_filter='FullSize.DISABLED_*'
TEST(FullSize, DISABLED_TwiceTheSizeShrunkLooksLikeTheSmallPainting) {
  const int w = std::getenv("FSW") ? std::atoi(std::getenv("FSW")) : 180;
  const int h = std::getenv("FSH") ? std::atoi(std::getenv("FSH")) : 120;
  for (const StyleEntry& e : style_catalogue()) {
    const Image small = paint_at(e.index, w, h, 11);
    const Image other_seed = paint_at(e.index, w, h, 12);
    const Image large = resize_box_average(paint_at(e.index, 2 * w, 2 * h, 11), w, h);
    const double scale_gap = mean_abs_difference(small, large), seed_gap = mean_abs_difference(small, other_seed);
    EXPECT_LE(scale_gap, seed_gap / 2) << "style " << e.index << " \"" << e.label << "\"";
    std::printf("style %2d  twice the size shrunk %6.2f  other seed %6.2f\n", e.index, scale_gap, seed_gap);
  }
}

// The draws of a painting at twice the size are those of the painting at the
// size, each at the same relative place.
TEST(FullSize, PositionsKeepTheirRelativePlace) {
  FakeHost host_a(750, 610), host_b(750, 610);
  Session a(host_a, 5), b(host_b, 5);
  a.paint_at_size(480, 270);
  b.paint_at_size(960, 540);
  const PainterArgs pa{480, 270, 1, 10, 20, 20, 255}, pb{960, 540, 1, 10, 20, 20, 255};
  for (int i = 0; i < 20000; ++i) {
    const Point p = full_area_position(a, pa), q = full_area_position(b, pb);
    ASSERT_EQ(q.x / 2, p.x) << i;
    ASSERT_EQ(q.y / 2, p.y) << i;
    // The margins are lengths too: (10, 20) at 480 x 270 are (5, 11) pixels, at 960 x 540 (11, 21).
    const Point m = margin_position(a, pa), n = margin_position(b, pb);
    ASSERT_NEAR(n.x, 2 * m.x, 2) << i;
    ASSERT_NEAR(n.y, 2 * m.y, 2) << i;
  }
  // Still in step: the next draw is the same number of the same generator.
  EXPECT_EQ(a.random.next(), b.random.next());
}

TEST(FullSize, EqualRangesDrawAsTheGeneratorDoes) {
  for (const std::int32_t max : {0, 1, 6, 749, 609, 1 << 30}) {
    Random plain(9), as(9);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(as.random_upto_as(max, max), plain.random_upto(max)) << max;
    EXPECT_EQ(as.random_range_as(3, max, 3, max), plain.random_range(3, max));
  }
}

// Dots on a 4 : 1 picture painted at its own size are round, and the canvas is
// the picture's size with no edge.
TEST(FullSize, FourToOnePictureKeepsDotsRound) {
  FakeHost host(750, 610);
  Session s(host, 3);
  Image dark(1600, 400, 3);
  for (std::size_t i = 0; i < dark.pixels.size(); ++i) dark.pixels[i] = 20;
  ASSERT_TRUE(use_picture_at_size(s, dark, 1600, 400));
  ASSERT_EQ(s.canvas.width, 1600);
  ASSERT_EQ(s.canvas.height, 400);
  paint_dots(s, PainterArgs{1600, 400, 1, 10, 10, 20, 255});
  int x0 = 1600, x1 = -1, y0 = 400, y1 = -1;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 1600; ++x)
      if (s.canvas.at(x, y)[0] != 255) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  const int diameter = 2 * s.scale.len(10) + 1;
  ASSERT_GT(x1, 0);
  // Clipped at most on one side by the surface's border.
  const int wide = x1 - x0 + 1, high = y1 - y0 + 1;
  EXPECT_EQ(std::max(wide, high), diameter);
  if (x0 > 0 && x1 < 1599 && y0 > 0 && y1 < 399) {
    EXPECT_EQ(wide, high);
  }
}

// A uniform picture painted at its own size: the border rows and columns are
// painted like the rest (no unpainted or dark band), for a painter and a filter.
TEST(FullSize, NoBandAtTheEdges) {
  for (const int style : {1, 8}) {
    FakeHost host(750, 610);
    Session s(host, 4);
    load_embedded_pictures(s.images);
    Image grey(301, 203, 3);
    for (std::size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = 160;
    ASSERT_TRUE(use_picture_at_size(s, grey, 301, 203));
    s.state.current_style = style;
    run_style(s);
    auto mean = [&](int xa, int xb, int ya, int yb) {
      double sum = 0;
      for (int y = ya; y < yb; ++y)
        for (int x = xa; x < xb; ++x) sum += s.canvas.at(x, y)[1];
      return sum / ((xb - xa) * (yb - ya));
    };
    const double inside = mean(10, 291, 10, 193);
    EXPECT_NEAR(mean(297, 301, 0, 203), inside, 6) << "right, style " << style;
    EXPECT_NEAR(mean(0, 301, 199, 203), inside, 6) << "bottom, style " << style;
    EXPECT_NEAR(mean(0, 4, 0, 203), inside, 6) << "left, style " << style;
    EXPECT_NEAR(mean(0, 301, 0, 4), inside, 6) << "top, style " << style;
  }
}

// A stamp laid four times larger is drawn at that size: its antialiased rim
// stays about one pixel wide instead of growing with it.
TEST(FullSize, StampsLaidLargeAreDrawnAtTheirSize) {
  auto rim_share = [](int w, int h) {
    FakeHost host(750, 610);
    Session s(host, 2);
    load_embedded_pictures(s.images);
    // In the stamps' own colour the tint changes nothing but the alpha.
    Image orange(w, h, 3);
    for (std::size_t i = 0; i < orange.pixels.size(); i += 3)
      orange.pixels[i] = 255, orange.pixels[i + 1] = 178, orange.pixels[i + 2] = 115;
    EXPECT_TRUE(use_picture_at_size(s, orange, w, h));
    s.resize_canvas(pack_rgb(0, 0, 0));
    s.state.current_style = 29;  // stamp 18, a bar
    s.state.pen_down = true;
    s.state.pen_x = w / 2;
    s.state.pen_y = h / 2;
    paint_brush_stamps(s, PainterArgs{w, h, 1, 128, 128, 50, 255}, 0, 0);
    int rim = 0, solid = 0;
    for (std::size_t i = 0; i < s.canvas.pixels.size(); i += 3) {
      const int v = s.canvas.pixels[i];
      if (v >= 250) ++solid;
      else if (v > 5) ++rim;
    }
    EXPECT_GT(solid, 0);
    return static_cast<double>(rim) / solid;
  };
  const double canvas = rim_share(750, 610), large = rim_share(3000, 2440);
  EXPECT_LT(large, canvas / 2) << canvas << " " << large;
}

// Laid in bands on three threads, every style gives the bytes it gives on one.
TEST(FullSize, ThreeThreadsPaintTheSameBytesAsOne) {
  for (const StyleEntry& e : style_catalogue())
    EXPECT_TRUE(paint_at(e.index, 150, 110, 8, 3).pixels == paint_at(e.index, 150, 110, 8, 1).pixels)
        << "style " << e.index << " \"" << e.label << "\"";
}

}  // namespace
}  // namespace tl::test
