// The flow painter: strokes along the picture's forms, coarse to fine where
// the canvas still differs from the picture, the same bytes on every thread
// count, the same painting at every size. On real photos, how far a full-size
// painting is from its preview is measured by scripts/orientation-agreement --preview.
#include "painters/flow_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "paint/picture.h"
#include "paint/stroke_sink.h"
#include "platform/resize.h"
#include "styles/catalogue.h"
#include "styles/draw.h"
#include "tests/fake_host.h"

namespace tl::test {
namespace {

using flow::Planes;
using flow::planes_of;

constexpr double kPi = std::numbers::pi;

// Stripes whose gradient points at `angle` (radians): their forms run across it.
Image stripes(int w, int h, double angle, double period = 12) {
  Image img(w, h, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double phase = ((x + 0.5) * std::cos(angle) + (y + 0.5) * std::sin(angle)) / period;
      const auto v = static_cast<std::uint8_t>(std::lround(128 + 100 * std::sin(2 * kPi * phase)));
      std::uint8_t* p = img.at(x, y);
      p[0] = v, p[1] = static_cast<std::uint8_t>(v / 2 + 60), p[2] = 90;
    }
  return img;
}

// Sky, a dark hill with grass blades and a bright sun: forms at several scales.
Image landscape(int w, int h) {
  Image img(w, h, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = (x + 0.5) / w, v = (y + 0.5) / h;
      std::uint8_t* p = img.at(x, y);
      const double hill = 0.62 + (u - 0.5) * (u - 0.5) * 0.9;
      const double du = (u - 0.7) * w / h, dv = v - 0.25;
      if (du * du + dv * dv < 0.02) {
        p[0] = 250, p[1] = 220, p[2] = 60;
      } else if (v > hill) {
        const double blades = 0.5 + 0.5 * std::sin(u * 90 + 6 * v);
        p[0] = static_cast<std::uint8_t>(20 + 25 * u + 30 * blades), p[1] = static_cast<std::uint8_t>(60 + 40 * v + 50 * blades);
        p[2] = 15;
      } else {
        p[0] = static_cast<std::uint8_t>(90 + 80 * v), p[1] = static_cast<std::uint8_t>(140 + 80 * v), p[2] = 230;
      }
    }
  return img;
}

// The angle between two undirected lines, 0..pi/2.
double line_gap(double a, double b) {
  double d = std::fmod(std::abs(a - b), kPi);
  return std::min(d, kPi - d);
}

// The first layer's strokes and the finish's (along the fine forms, weighted
// by their strength) alike.
TEST(FlowPainter, StrokesRunAlongStripesAtTheirAngle) {
  const flow::LayerPlan plans[] = {{.width = 6, .length = 40, .first = true}, {.width = 3, .length = 20, .finish = true}};
  for (const flow::LayerPlan& plan : plans)
  for (const double degrees : {0.0, 30.0, 60.0, 90.0, 135.0}) {
    SCOPED_TRACE(plan.finish ? "finish" : "first layer");
    const double gradient = degrees * kPi / 180, along = gradient + kPi / 2;
    const Planes picture = planes_of(stripes(160, 120, gradient));
    Planes record(160, 120);
    const std::vector<flow::Stroke> strokes = flow::plan_layer(picture, record, flow::default_look(), plan, 99, flow::Mapping{});
    ASSERT_GT(strokes.size(), 100u) << degrees;
    int measured = 0;
    for (const flow::Stroke& st : strokes) {
      if (st.u.back() < 12) continue;  // at the borders some end early
      const double angle = std::atan2(st.y.back() - st.y.front(), st.x.back() - st.x.front());
      EXPECT_LT(line_gap(angle, along), 8 * kPi / 180) << degrees << " degrees, stroke at " << st.x[0] << ", " << st.y[0];
      ++measured;
    }
    EXPECT_GT(measured, static_cast<int>(strokes.size()) / 2) << degrees;
  }
}

// A look that glazes goes over the places one pass of a translucent brush left
// too far from the picture, and brings them closer.
TEST(FlowPainter, GlazesGoOverWhatOnePassLeftTooFar) {
  const Planes picture = planes_of(stripes(120, 90, 0.5));
  auto glazed = [&](int glazes, std::size_t& strokes) {
    FlowLook look = *style_entry(37)->flow_look;
    look.glazes = glazes;
    Planes record(120, 90);
    for (std::vector<float>& plane : record.c) std::fill(plane.begin(), plane.end(), 128.0f);
    strokes = flow::plan_layer(picture, record, look, flow::LayerPlan{.width = 6, .length = 20, .threshold = 10, .opacity = 120},
                               3, flow::Mapping{}).size();
    double error = 0;
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t i = 0; i < picture.c[c].size(); ++i) error += std::abs(record.c[c][i] - picture.c[c][i]);
    return error / (3.0 * static_cast<double>(picture.c[0].size()));
  };
  std::size_t once = 0, thrice = 0;
  const double after_one = glazed(1, once), after_three = glazed(3, thrice);
  EXPECT_GT(thrice, once);
  EXPECT_LT(after_three, 0.8 * after_one) << after_one;
}

// The first layer goes over a place again where too little of its paint
// covers the ground (a translucent wash over a dark ground), not where its
// paint lies but differs in forms finer than its brush (a ripple under an
// opaque oil): those are the finer layers' work. With a threshold nothing
// reaches, it lays its first sweep alone, the same strokes.
TEST(FlowPainter, FirstLayerGoesOverThinPaintNotFormsFinerThanItsBrush) {
  Image ripple(120, 96, 3);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 120; ++x) {
      std::uint8_t* p = ripple.at(x, y);
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::lround(150 + 30 * std::sin(2 * kPi * x / 20)));
    }
  const Planes picture = planes_of(ripple);
  auto strokes = [&](int style, int threshold, bool dark_ground) {
    Planes record = flow::blurred(picture, 12);
    if (dark_ground)
      for (std::vector<float>& plane : record.c) std::fill(plane.begin(), plane.end(), 0.0f);
    return flow::plan_layer(picture, record, *style_entry(style)->flow_look,
                            flow::LayerPlan{.width = 24, .length = 60, .threshold = threshold, .first = true}, 3,
                            flow::Mapping{})
        .size();
  };
  const std::size_t oil = strokes(36, 255, false), wash = strokes(37, 255, true);
  EXPECT_EQ(strokes(36, 20, false), oil);
  EXPECT_GT(strokes(37, 20, true), wash + wash / 2);
}

// A hand dab is one stroke at the pen, along the forms there.
TEST(FlowPainter, HandDabFollowsTheFormsAtThePen) {
  FakeHost host(104, 84);
  Session s(host, 4);
  ASSERT_TRUE(use_picture_at_size(s, stripes(200, 160, kPi / 3), 200, 160));
  const Image blank = s.canvas;
  s.state.pen_down = true;
  s.state.pen_x = 100, s.state.pen_y = 80;
  paint_flow(s, PainterArgs{200, 160, 1, 24, 120, 20, 255}, FlowLayer{.look = style_entry(36)->flow_look});
  // The changed pixels' principal axis.
  double n = 0, mx = 0, my = 0, xx = 0, xy = 0, yy = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 200; ++x)
      if (std::memcmp(s.canvas.at(x, y), blank.at(x, y), 3) != 0) n += 1, mx += x, my += y, xx += x * x, xy += x * y, yy += y * y;
  ASSERT_GT(n, 100);
  mx /= n, my /= n;
  EXPECT_NEAR(mx, 100, 6);
  EXPECT_NEAR(my, 80, 6);
  const double cxx = xx / n - mx * mx, cxy = xy / n - mx * my, cyy = yy / n - my * my;
  const double axis = 0.5 * std::atan2(2 * cxy, cxx - cyy);
  EXPECT_LT(line_gap(axis, kPi / 3 + kPi / 2), 8 * kPi / 180) << axis;
}

// A straight stroke of one colour along row 20 of a 120 x 40 canvas, with no
// bristles, dryness or taper: its paint is the colour times its opacity.
flow::Stroke plain_stroke(float radius, std::uint64_t seed) {
  flow::Stroke st;
  st.x = {10, 110}, st.y = {20, 20}, st.u = {0, 100};
  st.colour = {{160, 160, 160}, {160, 160, 160}};
  st.radius = radius;
  st.seed = seed;
  return st;
}

// Faint strokes add up to what their opacities say (blends rounded down
// stalled a dozen levels short), and a stroke thinner than a pixel leaves
// paint in proportion to its width.
TEST(FlowPainter, FaintAndThinStrokesLeaveTheirShareOfPaint) {
  const FlowLook plain{.streak = 0, .dry = 0, .taper = 0};
  auto canvas = [] {
    Image img(120, 40, 3);
    std::fill(img.pixels.begin(), img.pixels.end(), std::uint8_t{100});
    return img;
  };
  auto paint_on_row = [](const Image& img, int y) {
    double sum = 0;
    for (int x = 30; x < 90; ++x) sum += img.at(x, y)[0] - 100.0;
    return sum / 60;
  };
  Image faint = canvas();
  for (std::uint64_t k = 0; k < 64; ++k) flow::lay_stroke(faint, plain_stroke(3, k), plain, 20, 1, 0, 40);
  // 60 levels left after 64 blends at 20/255: 0.3 of one.
  EXPECT_NEAR(paint_on_row(faint, 20), 60 - 60 * std::pow(1 - 20.0 / 255, 64), 1.0);

  auto paint_of = [&](float radius) {
    Image img = canvas();
    flow::lay_stroke(img, plain_stroke(radius, 1), plain, 255, 1, 0, 40);
    double sum = 0;
    for (int y = 10; y < 30; ++y) sum += paint_on_row(img, y);
    return sum;
  };
  const double pixel = paint_of(0.5f);
  EXPECT_NEAR(pixel, 60, 6);
  EXPECT_NEAR(paint_of(0.25f) / pixel, 0.5, 0.05);
  EXPECT_NEAR(paint_of(0.1f) / pixel, 0.2, 0.05);
}

// A wash gathers pigment at its edge; an open-ended one along its sides only,
// so that strokes side by side read as lines along the forms, not outlines.
TEST(FlowPainter, WashEdgesDarkenAlongTheSidesAndOpenEndsSpareTheEnds) {
  for (const double open_ends : {0.0, 1.0}) {
    SCOPED_TRACE(open_ends);
    Image img(120, 40, 3);
    std::fill(img.pixels.begin(), img.pixels.end(), std::uint8_t{220});
    const FlowLook wash{.streak = 0, .dry = 0, .taper = 0, .edge_darkening = 1.5, .open_ends = open_ends};
    flow::lay_stroke(img, plain_stroke(6, 1), wash, 160, 1, 0, 40);
    // Half a pixel inside the edge: beside the middle, and beyond either end.
    const int middle = img.at(60, 20)[0], side = img.at(60, 14)[0];
    EXPECT_LT(side, middle - 30);
    for (const int end : {img.at(4, 20)[0], img.at(115, 20)[0]}) EXPECT_NEAR(end, open_ends > 0 ? middle : side, 2);
  }
}

// The canvas after each layer of a flow style, painted on a picture.
std::vector<bool> layers_that_paint(int style, const Image& picture) {
  FakeHost host(104, 84);
  Session s(host, 12);
  EXPECT_TRUE(use_picture_at_size(s, picture, picture.width, picture.height));
  s.resize_canvas(pack_rgb(0, 0, 0));
  s.state.current_style = style;
  std::vector<bool> painted;
  RecipeOps ops = default_recipe_ops();
  const auto paint = ops.paint;
  ops.paint = [&](Session& session, const PaintCall& call) {
    const Image before = session.canvas;
    paint(session, call);
    painted.push_back(before.pixels != session.canvas.pixels);
  };
  run_style(s, ops);
  return painted;
}

TEST(FlowPainter, FlatPictureTakesOnlyTheLargestBrush) {
  Image flat(180, 140, 3);
  for (std::size_t i = 0; i < flat.pixels.size(); i += 3)
    flat.pixels[i] = 170, flat.pixels[i + 1] = 120, flat.pixels[i + 2] = 80;
  for (int style = kFirstFlowStyle; style < kStyleCount; ++style) {
    const std::vector<bool> flat_layers = layers_that_paint(style, flat);
    ASSERT_GE(flat_layers.size(), 3u) << style;
    EXPECT_TRUE(flat_layers[0]) << style;
    for (std::size_t i = 1; i < flat_layers.size(); ++i) EXPECT_FALSE(flat_layers[i]) << style << " layer " << i;
    // A picture with forms takes the finer brushes as well.
    const std::vector<bool> busy = layers_that_paint(style, landscape(180, 140));
    for (std::size_t i = 0; i < busy.size(); ++i) EXPECT_TRUE(busy[i]) << style << " layer " << i;
  }
}

struct Counter final : StrokeSink {
  int strokes = 0;
  void stroke_laid(const Session&) override { ++strokes; }
};

Image paint_style(int style, int w, int h, std::uint64_t seed, int threads, StrokeSink* sink = nullptr,
                  bool shown = true) {
  FakeHost host(104, 84);
  host.shows = shown;
  Session s(host, seed);
  s.threads = threads;
  s.stroke_sink = sink;
  EXPECT_TRUE(use_picture_at_size(s, landscape(w, h), w, h));
  s.state.current_style = style;
  run_style(s);
  return s.canvas;
}

// Watching (a film lays each stroke before its frame), a host that shows
// nothing (its refreshes lay nothing) and the number of threads change no
// byte; the seed changes the strokes.
TEST(FlowPainter, SameSeedSameBytesOnAnyThreadsWatchedOrNot) {
  for (int style = kFirstFlowStyle; style < kStyleCount; ++style) {
    const Image one = paint_style(style, 170, 120, 5, 1);
    for (const int threads : {2, 3, 7})
      EXPECT_EQ(paint_style(style, 170, 120, 5, threads, nullptr, threads == 2).pixels, one.pixels) << style << " on " << threads;
    Counter counter;
    EXPECT_EQ(paint_style(style, 170, 120, 5, 3, &counter).pixels, one.pixels) << style;
    EXPECT_GT(counter.strokes, 100) << style;
    EXPECT_NE(paint_style(style, 170, 120, 6, 1).pixels, one.pixels) << style;
  }
}

// The preview measure: a painting at three times the size, shrunk back, is
// clearly closer to the painting at the size (both blurred at 1 % of the short
// side, the scale of the composition) than a painting with another seed is;
// a painter whose strokes moved with the size would be as far as the seed.
TEST(FlowPainter, LargePaintingShrunkLooksLikeThePreview) {
  auto blurred_planes = [](const Image& img) { return flow::blurred(planes_of(img), 0.01 * std::min(img.width, img.height) + 1); };
  auto gap = [](const Planes& a, const Planes& b) {
    double sum = 0;
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t i = 0; i < a.c[c].size(); ++i) sum += std::abs(a.c[c][i] - b.c[c][i]);
    return sum / (3.0 * static_cast<double>(a.c[0].size()));
  };
  for (int style = kFirstFlowStyle; style < kStyleCount; ++style) {
    const Planes preview = blurred_planes(paint_style(style, 150, 100, 5, 2));
    const Planes large = blurred_planes(resize_box_average(paint_style(style, 450, 300, 5, 2), 150, 100));
    const Planes other_seed = blurred_planes(paint_style(style, 150, 100, 6, 2));
    const double scale_gap = gap(preview, large), seed_gap = gap(preview, other_seed);
    EXPECT_LT(scale_gap, 0.9 * seed_gap) << style << ": three times the size " << scale_gap << ", other seed " << seed_gap;
  }
}

}  // namespace
}  // namespace tl::test
