// Paintings at the picture's own size: the same composition at every size, no
// stretching, no edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "assets/embedded.h"
#include "filters/filters.h"
#include "paint/canvas_ops.h"
#include "painters/painters.h"
#include "paint/picture.h"
#include "platform/image_codec.h"
#include "platform/resize.h"
#include "styles/catalogue.h"
#include "styles/draw.h"
#include "styles/post_process.h"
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

// A photo-like picture: the landscape with grain, blades and a gradient,
// detail finer than a preview can hold, as a real photo has.
Image grainy_landscape(int w, int h) {
  Image img = landscape(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Grain in cells of 2 x 2 pixels, as a photo's sensor noise and texture.
      std::uint32_t k = static_cast<std::uint32_t>(x / 2) * 73856093u ^ static_cast<std::uint32_t>(y / 2) * 19349663u;
      k = (k ^ (k >> 13)) * 0x5bd1e995u;
      const int grain = static_cast<int>((k >> 8) % 41) - 20;
      const int blade = (x / 3) % 7 == 0 && y > h * 2 / 3 ? -40 : 0;
      std::uint8_t* p = img.at(x, y);
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(p[c] + grain + blade, 0, 255));
    }
  return img;
}

Image paint_picture(int style, const Image& picture, std::uint64_t seed, std::initializer_list<int> posts = {}) {
  FakeHost host(750, 610);
  Session s(host, seed);
  load_embedded_pictures(s.images);
  EXPECT_TRUE(use_picture_at_size(s, picture, picture.width, picture.height));
  s.state.current_style = style;
  run_style(s);
  for (const int entry : posts) run_post_process_entry(s, entry);
  return s.canvas;
}

// A stamp laid at another size than the canvas's leaves the colour the canvas
// leaves: over a flat picture, the paintings' mean colours agree. Sampling the
// stamp's colour between its pixels once took the orange of its transparent
// rim: 26 levels of red more at a quarter of the canvas's size, and with large
// stamps tinted blue 3 levels more at 1.1 times and 2 at 1.5 times. Small
// stamps, shrunk from 128 pixels on the canvas with that orange bled into
// their edges, came out 2 to 3 levels more orange at 1.5 times until their
// colours were moved to leave what the canvas's leave. A whole style is held
// more loosely.
TEST(FullSize, BrushStampsLeaveTheSameColourAtEverySize) {
  struct Case {
    const char* what;
    int style;
    std::uint8_t colour[3];  // the picture's, everywhere
    int small_w, small_h, large_w, large_h;
    double levels;  // how far each channel's mean may be
    bool one_pass = false;  // a pass of stamps in the Spirelle tint, not the style
    int stamp = 128;        // the pass's stamp size
  };
  const Case cases[] = {
      {"style 13 on grey, a quarter of the canvas against 1.3 times", 13, {128, 128, 128}, 240, 160, 960, 640, 6},
      {"large stamps on blue at 1.1 times", 28, {40, 40, 200}, 750, 610, 825, 671, 1, true},
      {"large stamps on blue at 1.5 times", 28, {40, 40, 200}, 750, 610, 1125, 915, 1, true},
      {"small stamps on blue at 1.5 times", 28, {40, 40, 200}, 750, 610, 1125, 915, 1, true, 32},
  };
  auto mean = [](const Case& k, int w, int h) {
    Image picture(w, h, 3);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = k.colour[i % 3];
    Image painted;
    if (k.one_pass) {
      FakeHost host(750, 610);
      Session s(host, 4);
      load_embedded_pictures(s.images);
      EXPECT_TRUE(use_picture_at_size(s, picture, w, h));
      s.resize_canvas(pack_rgb(0, 0, 0));
      s.state.current_style = k.style;
      s.state.tint_mode = "Spirelle";
      paint_brush_stamps(s, PainterArgs{w, h, 300 * (128 / k.stamp), k.stamp, k.stamp, 50, 255}, 0, 0);
      painted = s.canvas;
    } else {
      painted = paint_picture(k.style, picture, 4);
    }
    std::array<double, 3> m{};
    for (std::size_t i = 0; i < painted.pixels.size(); ++i) m[i % 3] += painted.pixels[i];
    for (double& v : m) v /= static_cast<double>(painted.pixels.size() / 3);
    return m;
  };
  for (const Case& k : cases) {
    const auto small = mean(k, k.small_w, k.small_h), large = mean(k, k.large_w, k.large_h);
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(small[c], large[c], k.levels) << k.what << ", channel " << c;
  }
}

// One plane per channel, in floats.
using Planes = std::array<std::vector<double>, 3>;

Planes planes(const Image& img) {
  Planes p;
  for (std::size_t c = 0; c < 3; ++c) {
    p[c].resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height));
    for (std::size_t i = 0; i < p[c].size(); ++i) p[c][i] = img.pixels[i * 3 + c];
  }
  return p;
}

// Gaussian, separable, edges repeated.
Planes gaussian(const Planes& in, int w, int h, double sigma) {
  const int r = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> k(static_cast<std::size_t>(2 * r + 1));
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[static_cast<std::size_t>(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
  for (double& v : k) v /= sum;
  auto at = [w](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x); };
  Planes out = in;
  for (std::size_t c = 0; c < 3; ++c) {
    std::vector<double> across(in[c].size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double v = 0;
        for (int i = -r; i <= r; ++i) v += k[static_cast<std::size_t>(i + r)] * in[c][at(std::clamp(x + i, 0, w - 1), y)];
        across[at(x, y)] = v;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double v = 0;
        for (int i = -r; i <= r; ++i) v += k[static_cast<std::size_t>(i + r)] * across[at(x, std::clamp(y + i, 0, h - 1))];
        out[c][at(x, y)] = v;
      }
  }
  return out;
}

// sRGB levels to CIE L*a*b* (D65).
std::array<double, 3> lab(double r, double g, double b) {
  auto linear = [](double v) {
    v = std::clamp(v / 255, 0.0, 1.0);
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double R = linear(r), G = linear(g), B = linear(b);
  const double X = (0.4124 * R + 0.3576 * G + 0.1805 * B) / 0.95047, Y = 0.2126 * R + 0.7152 * G + 0.0722 * B,
               Z = (0.0193 * R + 0.1192 * G + 0.9505 * B) / 1.08883;
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  return {116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
}

struct Likeness {
  double delta_e = 0;  // mean CIE76 of the two blurred at 1 % of the short side
  double texture = 0;  // the shrunk painting's detail over the preview's
  // The texture the preview itself keeps, enlarged pixel for pixel to the full
  // size and shrunk back: a shrink by a factor that is not whole spreads each
  // sharp pixel over two, whatever was painted.
  double ceiling = 0;
};

// How a viewer sees a full-size painting against its preview: shrunk to the
// preview's size by area averaging, both blurred at 1 % of the short side,
// the mean colour difference; and the detail at 0.4 % of the short side, as
// far as the shrink lets any painting keep it.
Likeness likeness(const Image& preview, const Image& full) {
  const int w = preview.width, h = preview.height;
  const Planes p = planes(preview), f = planes(resize_box_average(full, w, h));
  const double short_side = std::min(w, h);
  const Planes pb = gaussian(p, w, h, 0.01 * short_side), fb = gaussian(f, w, h, 0.01 * short_side);
  Likeness out;
  for (std::size_t i = 0; i < p[0].size(); ++i) {
    const auto a = lab(pb[0][i], pb[1][i], pb[2][i]), b = lab(fb[0][i], fb[1][i], fb[2][i]);
    out.delta_e += std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  }
  out.delta_e /= static_cast<double>(p[0].size());
  auto detail = [&](const Planes& x) {
    const Planes smooth = gaussian(x, w, h, 0.004 * short_side);
    double sum = 0;
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t i = 0; i < x[c].size(); ++i) sum += std::abs(x[c][i] - smooth[c][i]);
    return sum;
  };
  out.texture = detail(f) / std::max(detail(p), 1e-9);
  Image enlarged(full.width, full.height, preview.bytes_per_pixel);
  for (int y = 0; y < full.height; ++y)
    for (int x = 0; x < full.width; ++x)
      std::copy_n(preview.at(static_cast<int>(static_cast<std::int64_t>(x) * w / full.width),
                              static_cast<int>(static_cast<std::int64_t>(y) * h / full.height)),
                  preview.bytes_per_pixel, enlarged.at(x, y));
  out.ceiling = detail(planes(resize_box_average(enlarged, w, h))) / std::max(detail(p), 1e-9);
  return out;
}

// A style of each painter, painted at 1.5 times its preview's size and shrunk,
// looks like the preview: the same colours where a viewer looks, about the
// same grain. scripts/preview-measure prints the figures of every style on
// real photos.
class PreviewLikeness : public ::testing::TestWithParam<int> {};

TEST_P(PreviewLikeness, FullSizeShrunkLooksLikeThePreview) {
  // The preview at the canvas's area, as the window shows it; the full size 1.5 times as long.
  const Image photo = grainy_landscape(1251, 834);
  const Image preview = paint_picture(GetParam(), resize_box_average(photo, 834, 556), 11);
  const Image full = paint_picture(GetParam(), photo, 11);
  const Likeness l = likeness(preview, full);
  EXPECT_LE(l.delta_e, 1.5);
  EXPECT_GE(l.texture, 0.8 * l.ceiling);
  EXPECT_LE(l.texture, 1.25);
  std::printf("style %2d  dE %.2f  texture %.2f of a ceiling of %.2f\n", GetParam(), l.delta_e, l.texture, l.ceiling);
}

INSTANTIATE_TEST_SUITE_P(Painters, PreviewLikeness, ::testing::Values(0, 1, 3, 4, 6, 7, 9, 10, 11, 12, 32, 33, 34));
INSTANTIATE_TEST_SUITE_P(FlowStyles, PreviewLikeness, ::testing::Values(36, 37, 38, 39));

// The same with the canvas weave laid and the paint lit: their light and
// grain are measured in reference lengths, so the full size shows them as
// the preview does.
class LitPreviewLikeness : public ::testing::TestWithParam<int> {};

TEST_P(LitPreviewLikeness, FullSizeShrunkLooksLikeThePreview) {
  const Image photo = grainy_landscape(1251, 834);
  const std::initializer_list<int> lit = {kToileEntry, kReliefEntry};
  const Image preview = paint_picture(GetParam(), resize_box_average(photo, 834, 556), 11, lit);
  const Image full = paint_picture(GetParam(), photo, 11, lit);
  const Likeness l = likeness(preview, full);
  EXPECT_LE(l.delta_e, 1.5);
  EXPECT_GE(l.texture, 0.8 * l.ceiling);
  EXPECT_LE(l.texture, 1.25);
  std::printf("style %2d lit  dE %.2f  texture %.2f of a ceiling of %.2f\n", GetParam(), l.delta_e, l.texture, l.ceiling);
}

INSTANTIATE_TEST_SUITE_P(Styles, LitPreviewLikeness, ::testing::Values(0, 12, 36, 37, 38, 39));

// The draws of a painting at twice the size are those of the painting at the
// size, each at the same relative place.
TEST(FullSize, PositionsKeepTheirRelativePlace) {
  FakeHost host_a(750, 610), host_b(750, 610);
  Session a(host_a, 5), b(host_b, 5);
  a.paint_at_size(480, 270);
  b.paint_at_size(960, 540);
  const PainterArgs pa{480, 270, 1, 10, 20, 20, 255}, pb{960, 540, 1, 10, 20, 20, 255};
  for (int i = 0; i < 20000; ++i) {
    // Give or take the reach past the edges, 3 pixels at 480 x 270 and 5 at 960 x 540.
    const Point p = full_area_position(a, pa), q = full_area_position(b, pb);
    ASSERT_NEAR(q.x, 2 * p.x, 2) << i;
    ASSERT_NEAR(q.y, 2 * p.y, 2) << i;
    // The margins are half-sizes: (10, 20) at 480 x 270 are (5, 10) pixels, at 960 x 540 (11, 21).
    const Point m = margin_position(a, pa), n = margin_position(b, pb);
    ASSERT_NEAR(n.x, 2 * m.x, 2) << i;
    ASSERT_NEAR(n.y, 2 * m.y, 2) << i;
  }
  // Still in step: the next draw is the same number of the same generator.
  EXPECT_EQ(a.random.next(), b.random.next());
}

// A larger painting reads, under the strokes it draws at random, the colours
// the reference painting reads, and so decides the same on them: pop art,
// which draws once more for some colours, stays in step at twice the canvas's
// size over a picture with grain. Read between the reference pixels, a colour
// a level past a band's edge once took a draw more or less, and every stroke
// after it went elsewhere.
TEST(FullSize, ColourDecisionsKeepTheDrawsInStep) {
  const Image small = grainy_landscape(750, 610);
  Image large(1500, 1220, 3);
  for (int y = 0; y < large.height; ++y)
    for (int x = 0; x < large.width; ++x) std::copy_n(small.at(x / 2, y / 2), 3, large.at(x, y));
  std::uint64_t next[2] = {};
  for (int i = 0; i < 2; ++i) {
    const Image& picture = i == 0 ? small : large;
    FakeHost host(750, 610);
    Session s(host, 7);
    ASSERT_TRUE(use_picture_at_size(s, picture, picture.width, picture.height));
    paint_pop_art(s, PainterArgs{picture.width, picture.height, 3000, 50, 50, 40, 255});
    next[i] = s.random.next();
  }
  EXPECT_EQ(next[0], next[1]);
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
  const int diameter = 2 * s.scale.half(10) + 1;
  ASSERT_GT(x1, 0);
  // Clipped at most on one side by the surface's border.
  const int wide = x1 - x0 + 1, high = y1 - y0 + 1;
  EXPECT_EQ(std::max(wide, high), diameter);
  if (x0 > 0 && x1 < 1599 && y0 > 0 && y1 < 399) {
    EXPECT_EQ(wide, high);
  }
}

// A uniform grey picture painted in a style at its own size, from black as
// the renderer starts a painting.
void paint_grey_from_black(Session& s, int w, int h, int style) {
  load_embedded_pictures(s.images);
  Image grey(w, h, 3);
  for (std::size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = 160;
  ASSERT_TRUE(use_picture_at_size(s, grey, w, h));
  s.resize_canvas(pack_rgb(0, 0, 0));
  s.state.current_style = style;
  run_style(s);
}

// A uniform picture painted at its own size: the border rows and columns on
// all four sides are painted like the rest (no unpainted or dark band), for
// painters that lay strokes within a margin (9) or anywhere (10) and for a
// filter (8), though the canvas leaves its top and left edges thinner. Style
// 10's spots hang right and down from their place, which keeps its top and
// left edges fainter (not black) at every size: there only the right and
// bottom count.
TEST(FullSize, NoBandAtTheEdges) {
  for (const int style : {1, 8, 9, 10}) {
    FakeHost host(750, 610);
    Session s(host, 4);
    paint_grey_from_black(s, 301, 203, style);
    auto mean = [&](int xa, int xb, int ya, int yb) {
      double sum = 0;
      for (int y = ya; y < yb; ++y)
        for (int x = xa; x < xb; ++x) sum += s.canvas.at(x, y)[1];
      return sum / ((xb - xa) * (yb - ya));
    };
    const double inside = mean(10, 291, 10, 193);
    EXPECT_NEAR(mean(297, 301, 0, 203), inside, 6) << "right, style " << style;
    EXPECT_NEAR(mean(0, 301, 199, 203), inside, 6) << "bottom, style " << style;
    if (style == 10) continue;
    EXPECT_NEAR(mean(0, 4, 0, 203), inside, 6) << "left, style " << style;
    EXPECT_NEAR(mean(0, 301, 0, 4), inside, 6) << "top, style " << style;
  }
}

// Grey ripples, 12 reference pixels from crest to crest across and 10 down,
// gentle enough that no edge of theirs is the strongest.
Image ripples(int w, int h) {
  Image img(w, h, 3);
  constexpr double kTurn = 6.283185307179586;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double v = 128 + 20 * std::sin(kTurn * 62.5 * x / w) + 20 * std::sin(kTurn * 61 * y / h);
      std::uint8_t* p = img.at(x, y);
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::lround(v));
    }
  return img;
}

// Thin strokes keep their weight at every size: over ripples, a pass of them
// changes a painting at 2.45 times the canvas's scale as much as the canvas.
// Shapes a few pixels across once lost up to a third of their width there (a
// dot of radius 2 laid with radius 5, not 6; a rectangle 3 dots wide laid 5
// dots wide, not 7), lines a fifth (2 pixels wide, not 2.45), and the edge
// pass, comparing pixels 2 apart for 2.45, a fifth of its darkness. Lines
// under 1.5 pixels wide were laid 1 pixel wide: the pencil at 1.45 times lost
// a third of its weight. Over a grainy photo, against the photo shrunk to the
// canvas's size, the edge pass that compared pixels a whole number of pixels
// apart over the larger picture came out an eighth darker at 1.45 times and
// a third lighter at 1.52.
TEST(FullSize, ThinStrokesLeaveAsMuchPaintAtEverySize) {
  struct Case {
    const char* name;
    void (*paint)(Session&, const PainterArgs&);
    PainterArgs args;  // the width and height are each size's
    std::uint8_t canvas;  // the grey the painting starts from
    bool between_one_and_two = false;  // also held at 1.45 and 1.52 times
    bool grain = false;  // over the grainy photo rather than the ripples
  };
  auto edges = [](Session& s, const PainterArgs& a) { apply_edge_filter(s, a.width, a.height, 1, 0, 2000); };
  const Case cases[] = {
      {"old photo", paint_old_photo, {0, 0, 2000, 1, 40, 20, 255}, 0},
      {"dots", paint_dots, {0, 0, 5000, 2, 2, 20, 255}, 0},
      {"pencil", paint_pencil, {0, 0, 3000, 1, 20, 20, 40}, 0, true},
      {"edges", edges, {}, 255},
      {"edges over grain", edges, {}, 255, true, true},
  };
  auto paint_laid = [](const Case& k, const Image& picture) {
    FakeHost host(750, 610);
    Session s(host, 6);
    EXPECT_TRUE(use_picture_at_size(s, picture, picture.width, picture.height));
    s.resize_canvas(pack_rgb(k.canvas, k.canvas, k.canvas));
    PainterArgs a = k.args;
    a.width = picture.width;
    a.height = picture.height;
    k.paint(s, a);
    double sum = 0;
    for (const std::uint8_t v : s.canvas.pixels) sum += std::abs(v - k.canvas);
    return sum / static_cast<double>(s.canvas.pixels.size());
  };
  struct Size {
    int w, h;
    const char* what;
  };
  for (const Case& k : cases)
    for (const Size z :
         {Size{1838, 1494, "at 2.45 times"}, Size{1088, 885, "at 1.45 times"}, Size{1140, 927, "at 1.52 times"}}) {
      if (z.w < 1838 && !k.between_one_and_two) continue;
      // The grainy photo painted at its size and shrunk to the canvas's.
      const Image large_picture = k.grain ? grainy_landscape(z.w, z.h) : ripples(z.w, z.h);
      const double canvas = paint_laid(k, k.grain ? resize_box_average(large_picture, 750, 610) : ripples(750, 610));
      const double large = paint_laid(k, large_picture);
      EXPECT_NEAR(large / canvas, 1.0, 0.1) << k.name << ": " << canvas << " on the canvas, " << large << " " << z.what;
    }
}

// Style 9's rectangles of dots, at twice the canvas's size on a uniform
// picture: the outer frame holds few unpainted (pure black) pixels, on all
// four sides. Without the reach past the top and left edges, one pixel in
// seven of their frame stayed black, in notches (the right and bottom, 2 %).
TEST(FullSize, NoBlackNotchesAlongTheFrame) {
  FakeHost host(750, 610);
  Session s(host, 4);
  paint_grey_from_black(s, 1500, 1220, 9);
  auto black_share = [&](int xa, int xb, int ya, int yb) {
    int black = 0;
    for (int y = ya; y < yb; ++y)
      for (int x = xa; x < xb; ++x) {
        const std::uint8_t* p = s.canvas.at(x, y);
        black += p[0] == 0 && p[1] == 0 && p[2] == 0;
      }
    return 100.0 * black / ((xb - xa) * (yb - ya));
  };
  const double inside = black_share(24, 1476, 24, 1196);
  EXPECT_LE(black_share(0, 24, 0, 1220), inside + 4) << "left";
  EXPECT_LE(black_share(0, 1500, 0, 24), inside + 4) << "top";
  EXPECT_LE(black_share(1476, 1500, 0, 1220), inside + 4) << "right";
  EXPECT_LE(black_share(0, 1500, 1196, 1220), inside + 4) << "bottom";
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

// A stamp the canvas shrinks from 128 pixels has the shrink's soft rim; drawn
// sharp at a larger size it reached less far, and the black ground between
// 16-pixel marks went from 19 % bare on the canvas to 24 % at 1.2 times and
// 29 % at 1.5 times.
TEST(FullSize, SmallStampsLaidLargerLeaveNoMoreBareGround) {
  auto bare_share = [](int w, int h) {
    FakeHost host(750, 610);
    Session s(host, 4);
    load_embedded_pictures(s.images);
    Image picture(w, h, 3);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 3)
      picture.pixels[i] = 120, picture.pixels[i + 1] = 90, picture.pixels[i + 2] = 60;
    EXPECT_TRUE(use_picture_at_size(s, picture, w, h));
    s.resize_canvas(pack_rgb(0, 0, 0));
    s.state.current_style = 14;
    paint_brush_stamps(s, PainterArgs{w, h, 6000, 16, 16, 50, 100}, 0, 0);
    std::size_t bare = 0;
    for (std::size_t i = 0; i < s.canvas.pixels.size(); i += 3)
      bare += s.canvas.pixels[i] == 0 && s.canvas.pixels[i + 1] == 0 && s.canvas.pixels[i + 2] == 0;
    return 100.0 * static_cast<double>(bare) / static_cast<double>(s.canvas.pixels.size() / 3);
  };
  const double canvas = bare_share(750, 610);
  EXPECT_GT(canvas, 5.0);  // the count leaves ground to see
  EXPECT_LE(bare_share(900, 732), canvas) << "1.2 times";
  EXPECT_LE(bare_share(1125, 915), canvas) << "1.5 times";
}

// Laid in bands on any number of threads, every style and every post-process
// entry gives the bytes it gives on one: on the canvas (the window paints there
// on every core) and at a picture's own odd size.
struct Sizing {
  bool full_size;
  int w, h;  // the surface
};

constexpr int kThreadCounts[] = {2, 3, 7};

// A session holding the landscape at the size, on 1 thread.
void load(Session& s, const Sizing& z) {
  load_embedded_pictures(s.images);
  if (z.full_size) {
    ASSERT_TRUE(use_picture_at_size(s, landscape(z.w, z.h), z.w, z.h));
  } else {
    s.images.put(kPictureSlot, landscape(z.w + 4, z.h + 4));
    build_colour_grids(s, z.w + 4, z.h + 4);
  }
}

std::unique_ptr<FakeHost> host(const Sizing& z) {
  return z.full_size ? std::make_unique<FakeHost>(750, 610) : std::make_unique<FakeHost>(z.w + 4, z.h + 4);
}

Image paint(int style, const Sizing& z, int threads, bool shown = true) {
  auto h = host(z);
  h->shows = shown;
  Session s(*h, 8);
  s.threads = threads;
  load(s, z);
  s.state.current_style = style;
  run_style(s);
  EXPECT_EQ(s.canvas.width, z.w);
  return s.canvas;
}

std::string sizing_name(const Sizing& z) {
  return std::string(z.full_size ? "Full" : "Canvas") + std::to_string(z.w) + "x" + std::to_string(z.h);
}

void PrintTo(const Sizing& z, std::ostream* os) { *os << sizing_name(z); }

const Sizing kSizings[] = {Sizing{false, 160, 120}, Sizing{true, 257, 193}};

// The styles six at a time: each test stays well inside its time limit under
// the sanitizers, and they share the cores.
constexpr int kStylesPerTest = 6;

class StylesOnThreads : public ::testing::TestWithParam<std::tuple<Sizing, int>> {};

TEST_P(StylesOnThreads, PaintTheSameBytes) {
  const auto [z, first] = GetParam();
  for (const StyleEntry& e : style_catalogue()) {
    if (e.index < first || e.index >= first + kStylesPerTest) continue;
    // At a picture's size the flow styles have a test of their own (FlowPainter),
    // and the others are laid on 7 threads only, uneven bands of 27 and 28 rows.
    // Past 2 threads the host shows nothing, as the renderer's: its refreshes
    // leave the queue queued.
    if (z.full_size && e.index >= kFirstFlowStyle) continue;
    const Image one = paint(e.index, z, 1);
    for (const int t : z.full_size ? std::vector<int>{7} : std::vector<int>(std::begin(kThreadCounts), std::end(kThreadCounts)))
      EXPECT_TRUE(paint(e.index, z, t, t <= 2).pixels == one.pixels)
          << "style " << e.index << " \"" << e.label << "\", " << t << " threads";
  }
}

auto style_block_name = [](const auto& p) {
  const int first = std::get<1>(p.param);
  return sizing_name(std::get<0>(p.param)) + "_styles" + std::to_string(first) + "to" +
         std::to_string(std::min(first + kStylesPerTest, kStyleCount) - 1);
};
INSTANTIATE_TEST_SUITE_P(Canvas, StylesOnThreads,
                         ::testing::Combine(::testing::Values(kSizings[0]),
                                            ::testing::Range(0, kStyleCount, kStylesPerTest)),
                         style_block_name);
INSTANTIATE_TEST_SUITE_P(Full, StylesOnThreads,
                         ::testing::Combine(::testing::Values(kSizings[1]),
                                            ::testing::Range(0, kFirstFlowStyle, kStylesPerTest)),
                         style_block_name);

class ThreadCount : public ::testing::TestWithParam<Sizing> {};

TEST_P(ThreadCount, EveryPostProcessEntryGivesTheSameBytes) {
  const Sizing z = GetParam();
  auto h = host(z);
  h->fields[kOpacityField] = "150";  // a blend, not a copy
  Session s(*h, 8);
  load(s, z);
  s.state.current_style = 3;
  run_style(s);
  // Its even coat with a weave under it, for the light to catch.
  apply_toile(s, 255, false);
  const Image painted = s.canvas;
  const ColourGrid working = s.working_grid, source = s.source_grid;
  const HeightPlane height = s.height;
  auto run = [&](int entry, int threads) {
    s.canvas = painted;
    s.working_grid = working;
    s.source_grid = source;
    s.height = height;
    s.threads = threads;
    run_post_process_entry(s, entry);
  };
  for (int entry = 1; entry < kPostProcessCount; ++entry) {
    run(entry, 1);
    const Image one = s.canvas;
    const ColourGrid grid = s.working_grid;
    const HeightPlane thickness = s.height;
    EXPECT_FALSE(one.pixels == painted.pixels && grid == working) << "entry " << entry << " changed nothing";
    for (const int t : kThreadCounts) {
      run(entry, t);
      EXPECT_TRUE(s.canvas.pixels == one.pixels) << "entry " << entry << ", " << t << " threads";
      EXPECT_TRUE(s.working_grid == grid) << "entry " << entry << ", " << t << " threads";
      EXPECT_TRUE(s.height == thickness) << "entry " << entry << ", " << t << " threads";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ThreadCount, ::testing::ValuesIn(kSizings),
                         [](const auto& p) { return sizing_name(p.param); });

// Every style over a real photo (Debian's python-matplotlib-data, which
// scripts/install-deps installs), painted as the renderer paints it: the
// preview at the canvas's area in the photo's shape, the full size 2.2 times
// as long, as a photo opened at 1830 pixels against its preview.
class RealPhotoLikeness : public ::testing::TestWithParam<int> {};

TEST_P(RealPhotoLikeness, FullSizeShrunkLooksLikeThePreview) {
  static const char kPhoto[] = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
  Image photo;
  std::string reason;
  ASSERT_TRUE(decode_image_file(kPhoto, photo, &reason)) << kPhoto << ": " << reason << " (scripts/install-deps installs it)";
  const double shape = static_cast<double>(photo.width) / photo.height;
  const int ph = static_cast<int>(std::lround(std::sqrt(750.0 * 610.0 / shape))), pw = static_cast<int>(std::lround(ph * shape));
  const int fw = static_cast<int>(std::lround(pw * 2.2)), fh = static_cast<int>(std::lround(ph * 2.2));
  auto paint = [&](int w, int h) {
    FakeHost host(750, 610);
    Session s(host, 11);
    load_embedded_pictures(s.images);
    EXPECT_TRUE(use_picture_at_size(s, photo, w, h));
    s.state.current_style = GetParam();
    run_style(s);
    return s.canvas;
  };
  const Likeness l = likeness(paint(pw, ph), paint(fw, fh));
  EXPECT_LE(l.delta_e, 1.5);
  EXPECT_GE(l.texture, 0.8 * l.ceiling);
  EXPECT_LE(l.texture, 1.25);
  std::printf("style %2d  dE %.2f  texture %.2f of a ceiling of %.2f\n", GetParam(), l.delta_e, l.texture, l.ceiling);
}

INSTANTIATE_TEST_SUITE_P(Styles, RealPhotoLikeness, ::testing::Range(0, 36));

}  // namespace
}  // namespace tl::test
