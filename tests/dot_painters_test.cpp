/*
 * Checks which pixels the dot, blurred, photo and letter painters leave on a small canvas, and
 * that two fast blending routines agree with the general drawing layer. A painter test builds a
 * Painting, fills its grids with known colours, usually sets the pen so that a single stroke has a
 * known place, runs the painter and compares pixels or the set of changed ones. The fast routines,
 * blend_plus and SoftSpot, instead run beside a second session that starts with the same bytes,
 * and both canvases must end up equal. Calls to expect_closed check that a painter has ended the
 * drawing context it opened.
 */
#include "painters/dot_painters.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

#include "painters/painters.h"
#include "surface/text.h"
#include "tests/painting_fixture.h"

namespace tl {
namespace {

using test::FakeHost;
using test::args;
using test::Painting;

Colour white() { return pack_rgb(255, 255, 255); }
Colour grey(int k) { return pack_rgb(k, k, k); }

// The count depends on the whole cell read as a signed 32-bit number, not on its brightness. Blue
// is the highest colour byte, so pack_rgb(255, 255, 99) still sorts below grey(100). An alpha of
// 90 lifts the number above every plain colour, while an alpha of 255 sets the sign bit and makes
// it negative.
TEST(Dot, BandsCountRawSignedCells) {
  struct Case {
    Colour cell;
    int bands;
  };
  const Case cases[] = {
      {grey(10), 2},                        // below P(50): bands 1 and 2
      {grey(128), 1},
      {grey(10) | 90u << 24, 0},            // alpha 1..127: above P(255)
      {grey(10) | 255u << 24, 1},           // negative: band 1 only
      {grey(0), 2},
      {grey(99) + 1, 2},                    // between P(99) and P(100)
      {grey(100), 1},
      {grey(200), 1},                       // band 5 starts above P(199)
      {grey(255), 1},                       // band 5 includes P(255)
      {pack_rgb(255, 255, 99), 2},          // blue first: still below P(100)
  };
  for (const auto& c : cases) EXPECT_EQ(dot_band_count(c.cell), c.bands) << std::hex << c.cell;
}

// The opacity-128 blend divides by 255 and drops the remainder, once per band. For grey(10) on
// white: (128 * 10 + 127 * 255) / 255 = 132, then (128 * 10 + 127 * 132) / 255 = 70. Rounding to
// nearest, or blending once at a combined opacity, would miss these values.
TEST(Dot, CellInTwoBandsIsBlendedTwice) {
  struct Case {
    Colour cell;
    Colour expected;
  };
  // White canvas, opacity 128, size 0 (the position alone).
  const Case cases[] = {
      {grey(10), grey(70)},               // 255 -> 132 -> 70
      {grey(128), grey(191)},
      {grey(10) | 90u << 24, white()},    // no band
      {grey(10) | 255u << 24, grey(132)},
  };
  for (const auto& c : cases) {
    Painting p(white());
    p.fill_grids([&](int, int) { return c.cell; });
    p.pen(40, 30);
    paint_dots(p.s, args(1, 0, 0, 20, 128));
    EXPECT_EQ(p.pixel(40, 30), c.expected) << std::hex << c.cell;
    EXPECT_EQ(p.changed(white()).size(), c.expected == white() ? 0u : 1u);
    p.expect_closed();
  }
}

TEST(BlurredDot, SpotStaysInsideItsRadiusAndPeaksAtThirty) {
  Painting p;
  p.fill_grids([](int, int) { return white(); });
  p.pen(40, 30);
  paint_blurred_dots(p.s, args(1, 7, 7, 20, 255));
  const auto changed = p.changed(0);
  ASSERT_FALSE(changed.empty());
  // The spot's centre is the pen plus the size, (40 + 7, 30 + 7). The bound is strict because the
  // gradient has faded to alpha 0 at distance 7, so pixels on the radius itself stay black.
  for (auto [x, y] : changed) EXPECT_LT((x - 47) * (x - 47) + (y - 37) * (y - 37), 49) << x << "," << y;
  EXPECT_EQ(p.pixel(47, 37), grey(30));
  p.expect_closed();
}

TEST(BlurredDot, PhaseOneLaysThePictureFirst) {
  for (int phase : {1, 2}) {
    Painting p;
    Image picture(10, 10, 3);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = 200;
    p.s.images.put(kPictureSlot, picture);
    p.s.state.phase = phase;
    // A count of 0 asks for no dots, so whatever changes on the canvas comes from the picture
    // alone. Both phases must still repaint once and leave progress_max at 0.
    paint_blurred_dots(p.s, args(0, 7, 7, 300, 0));
    EXPECT_EQ(p.host.repaints, 1);
    EXPECT_EQ(p.host.progress_max, 0);
    if (phase == 1) {
      EXPECT_EQ(p.pixel(1, 1), grey(200));
      EXPECT_EQ(p.pixel(10, 10), grey(200));
      EXPECT_EQ(p.changed(0).size(), 100u);  // exactly the picture, at (1, 1)
    } else {
      EXPECT_TRUE(p.changed(0).empty());
    }
  }
}

// Here the pen is the centre of the box, unlike the blurred dot, which is shifted by its size. The
// fade runs over a radius of 60, while the box reaches only 30 from its centre. The middle of a
// side is therefore at half strength, 16 of 32, and a corner, about 42 away, is still visible.
TEST(BlurredBrush, SoftBoxCentredOnThePosition) {
  Painting p;
  p.fill_grids([](int, int) { return white(); });
  p.pen(50, 40);
  p.s.state.phase = 1;
  paint_blurred_brush(p.s, args(1, 60, 60, 600, 32));
  EXPECT_EQ(p.pixel(50, 40), grey(32));  // full opacity at the centre
  EXPECT_EQ(p.pixel(20, 40), grey(16));  // half at the middle of a side
  EXPECT_EQ(p.pixel(50, 10), grey(16));
  EXPECT_EQ(p.pixel(19, 40), 0u);        // the box spans 20..79 by 10..69
  EXPECT_EQ(p.pixel(80, 40), 0u);
  EXPECT_EQ(p.pixel(50, 9), 0u);
  EXPECT_EQ(p.pixel(50, 70), 0u);
  EXPECT_NE(p.pixel(20, 10), 0u);        // square corners stay visible
  EXPECT_EQ(p.s.state.phase, 0);
  p.expect_closed();
}

TEST(Realistic, SizeZeroIsOneDotInThePictureColour) {
  Painting p;
  // Red and green hold the cell's own position, so a painted colour tells which cell was read. The
  // five pixels must all carry the colour of cell (30, 20), not of the cells beneath them.
  p.fill_grids([](int x, int y) { return pack_rgb(x, y, 100); });
  p.pen(30, 20);
  paint_realistic(p.s, args(1, 0, 0, 20, 255));
  const std::set<std::pair<int, int>> plus = {{30, 20}, {29, 20}, {31, 20}, {30, 19}, {30, 21}};
  EXPECT_EQ(p.changed(0), plus);
  for (auto [x, y] : plus) EXPECT_EQ(p.pixel(x, y), pack_rgb(30, 20, 100));
  p.expect_closed();
}

// White blended on black gives a value equal to the alpha used, so reading red back shows the
// alpha directly. It has to lie in 5..20 although 255 is passed in. Twenty seeds are tried because
// the alpha varies with the generator.
TEST(OldPhoto, EveryDotIsFaintWhateverTheOpacity) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    Painting p(0, seed);
    p.fill_grids([](int, int) { return white(); });
    p.pen(30, 20);
    paint_old_photo(p.s, args(1, 0, 0, 20, 255));
    const Colour v = p.pixel(30, 20);
    EXPECT_GE(red_of(v), 5);
    EXPECT_LE(red_of(v), 20);
    for (auto [x, y] : p.changed(0)) EXPECT_EQ(p.pixel(x, y), v);
    EXPECT_EQ(p.changed(0).size(), 5u);
  }
}

TEST(CopiedRectangle, PointsPastTheAreaMoveBack) {
  using Painter = void (*)(Session&, const PainterArgs&);
  struct Case {
    Painter painter;
    int size;
    int column;  // where the dots land
  };
  // Area 40 wide on a 100-pixel canvas, pen at x = 45: every point is past the area.
  const Case cases[] = {
      {paint_realistic, 0, 40},  // width - size x
      {paint_realistic, 2, 38},
      {paint_old_photo, 0, 39},  // width - 1
      {paint_old_photo, 2, 39},
  };
  for (const auto& c : cases) {
    Painting p;
    p.fill_grids([](int x, int y) { return pack_rgb(x, y, 100); });
    p.pen(45, 30);
    PainterArgs a = args(1, c.size, 0, 20, 255);
    a.width = 40;
    c.painter(p.s, a);
    const auto changed = p.changed(0);
    // A distance of at most 1, counted along rows and columns, is the five-pixel plus around the
    // expected column, so no part of a dot may remain near the pen at x = 45.
    for (auto [x, y] : changed) EXPECT_LE(std::abs(x - c.column) + std::abs(y - 30), 1) << x << "," << y;
    EXPECT_TRUE(changed.count({c.column, 30})) << c.size;
    if (c.painter == paint_realistic) {
      // Red holds the column of the cell that was read. This fails if the colour is fetched at the
      // original point and only the dot is moved back.
      EXPECT_EQ(p.pixel(c.column, 30), pack_rgb(c.column, 30, 100));
    }
  }
}

// The buffer path for radius-1 dots against fill_circle through the drawing
// layer, on seeded random positions (edges included) and colours.
TEST(CopiedRectangle, PlusDotMatchesFillCircle) {
  FakeHost host{24, 20};
  Session fast(host, 1), slow(host, 1);
  Random r(99);
  for (std::size_t i = 0; i < fast.canvas.pixels.size(); ++i)
    fast.canvas.pixels[i] = slow.canvas.pixels[i] = static_cast<std::uint8_t>(r.random_upto(255));
  slow.draw.begin_drawing(slow.canvas_output());
  slow.draw.set_draw_mode(kModeAlphaBlend);
  for (int i = 0; i < 5000; ++i) {
    // The canvas is four pixels smaller than the host each way, 20 x 16, so these ranges include
    // dots partly and wholly outside it on all four sides. The dots pile up over 5000 rounds and a
    // single wrong byte carries into later blends, which is why one comparison at the end is
    // enough.
    const int x = r.random_range(-3, 22), y = r.random_range(-3, 18);
    const Colour c = static_cast<Colour>(r.next());
    blend_plus(fast.canvas, x, y, c);
    slow.draw.fill_circle(x, y, 1, c);
  }
  EXPECT_EQ(fast.canvas.pixels, slow.canvas.pixels);
}

// The tabled gradient box against fill_box_front in mode 80 through the drawing
// layer, for the radii and alphas the painters use and a few others.
TEST(SoftSpot, MatchesGradientBoxOfTheDrawingLayer) {
  FakeHost host{84, 64};
  Session fast(host, 1), slow(host, 1);
  Random r(5);
  for (std::size_t i = 0; i < fast.canvas.pixels.size(); ++i)
    fast.canvas.pixels[i] = slow.canvas.pixels[i] = static_cast<std::uint8_t>(r.random_upto(255));
  slow.draw.begin_drawing(slow.canvas_output());
  // One object serves all the shapes in turn, so a table left over from the previous radius or
  // alpha would show up as a difference on the canvas.
  SoftSpot spot;
  struct Shape {
    int radius, alpha;
  };
  for (const Shape shape : {Shape{7, 30}, Shape{60, 32}, Shape{1, 255}, Shape{33, 200}, Shape{128, 3}, Shape{2, 0},
                            Shape{336, 32}}) {
    for (int i = 0; i < 200; ++i) {
      const int x = r.random_range(-70, 85), y = r.random_range(-70, 65);
      const int w = r.random_range(1, 2 * shape.radius + 3), h = r.random_range(1, 2 * shape.radius + 3);
      // The centre may fall up to three pixels outside the box, so the box can hold any part of
      // the gradient and need not be symmetric about it.
      const int cx = x + r.random_range(-3, w + 3), cy = y + r.random_range(-3, h + 3);
      const Colour c = static_cast<Colour>(r.next());
      ASSERT_TRUE(spot.draw(fast.canvas, x, y, w, h, cx, cy, shape.radius, c, shape.alpha));
      slow.draw.set_draw_mode(kModeGradient | kModeAlphaBlend);
      // The back colour applies at the centre and the front colour at the radius. Both share the
      // same red, green and blue, so only the alpha fades, from shape.alpha to 0. The random alpha
      // inside c must be ignored by both sides.
      slow.draw.set_back_colour(pack_rgba(red_of(c), green_of(c), blue_of(c), shape.alpha));
      slow.draw.set_front_colour(pack_rgba(red_of(c), green_of(c), blue_of(c), 0));
      slow.draw.set_circular_gradient(cx, cy, shape.radius);
      slow.draw.fill_box_front(x, y, w, h);
    }
    ASSERT_EQ(fast.canvas.pixels, slow.canvas.pixels) << "radius " << shape.radius << " alpha " << shape.alpha;
  }
  // Shapes it does not table are left to the drawing layer.
  EXPECT_FALSE(spot.draw(fast.canvas, 0, 0, 10, 10, 5, 5, 0, 0, 30));
  // A negative width is valid for the drawing layer's boxes, which then extend to the left, so a
  // refusal here has to be reported by returning false for the caller to fall back on.
  EXPECT_FALSE(spot.draw(fast.canvas, 0, 0, -10, 10, 5, 5, 7, 0, 30));
  EXPECT_FALSE(spot.draw(fast.canvas, 0, 0, 10, 10, 5, 5, SoftSpot::kMaxRadius + 1, 0, 30));
}

// One letter at the pen, drawn by the painter and by hand with the same seed.
TEST(Letter, SizeXPicksTheFontEntryAndSizeYHasNoEffect) {
  auto paint = [](int size_x, int size_y) {
    Painting p(0, 21);
    p.fill_grids([](int, int) { return pack_rgb(250, 200, 150); });
    p.pen(20, 15);
    paint_letters(p.s, args(1, size_x, size_y, 20, 255));
    p.expect_closed();
    return p.s.canvas.pixels;
  };
  const auto drawn = paint(20, 5);
  EXPECT_EQ(paint(20, 90), drawn);

  Painting by_hand(0, 21);
  Drawing& d = by_hand.s.draw;
  d.begin_drawing(by_hand.s.canvas_output());
  d.set_draw_mode(kModeAlphaBlend | kModeTransparentText);
  // This matches the painter's letter only if both have taken the same numbers from the generator
  // up to here. An extra random draw in the painter before it picks the code would make the
  // comparison fail.
  const int code = by_hand.s.random.random_range(33, 128);
  d.set_font(by_hand.s.fonts.entry(20));
  d.draw_text(20, 15, cp1252_text(code), pack_rgba(250, 200, 150, 255));
  d.end_drawing();
  EXPECT_EQ(drawn, by_hand.s.canvas.pixels) << "code " << code;
  // Code 127 is a control character, so a blank canvas is accepted for it.
  if (code != 127) {
    EXPECT_NE(drawn, Painting().s.canvas.pixels);
  }
}

TEST(Letter, SizesOutsideTheTable) {
  auto paint = [](int size_x) {
    Painting p(0, 8);
    p.fill_grids([](int, int) { return white(); });
    // No pen is set and thirty letters are asked for. Every call restarts from seed 8, so two
    // sizes that end up with the same font must give identical bytes.
    paint_letters(p.s, args(30, size_x, 1, 20, 255));
    p.expect_closed();
    return p.s.canvas.pixels;
  };
  const auto blank = Painting().s.canvas.pixels;
  EXPECT_EQ(paint(0), blank);   // entry 0 is empty: nothing drawn
  EXPECT_EQ(paint(-4), blank);
  const auto largest = paint(255);
  EXPECT_NE(largest, blank);
  EXPECT_EQ(paint(300), largest);  // above the table: its largest font
}

TEST(DotPainters, EveryExitClosesTheContext) {
  using Painter = void (*)(Session&, const PainterArgs&);
  for (Painter painter : {Painter{paint_dots}, Painter{paint_blurred_dots}, Painter{paint_blurred_brush},
                          Painter{paint_realistic}, Painter{paint_old_photo}, Painter{paint_letters}}) {
    // 0 stops before the painter starts, 3 stops from inside the third pump of the host, and -1
    // lets the run finish. The context must be closed in all three cases, and a stop set
    // beforehand must leave the canvas untouched.
    for (int stop_at : {0, 3, -1}) {
      Painting p;
      p.fill_grids([](int x, int y) { return pack_rgb(x, y, x + y); });
      if (stop_at == 0) p.host.stop = true;
      if (stop_at > 0) p.host.on_pump = [&p, stop_at](int n) { if (n == stop_at) p.host.stop = true; };
      painter(p.s, args(6, 3, 5, 2, 200));
      p.expect_closed();
      if (stop_at == 0) {
        EXPECT_TRUE(p.changed(0).empty());
      }
    }
  }
}

// After a resize empties the grids every read yields 0: strokes still land, in black.
TEST(DotPainters, EmptiedGridGivesBlack) {
  Painting p(white());
  p.s.working_grid.dimension(0, 0);
  p.s.source_grid.dimension(0, 0);
  p.pen(40, 30);
  paint_realistic(p.s, args(1, 0, 0, 20, 255));
  EXPECT_EQ(p.pixel(40, 30), 0u);
  paint_dots(p.s, args(1, 0, 0, 20, 255));
  // The five pixels are the plus left by paint_realistic. A size 0 dot touches only the pen's
  // pixel, which is already in the plus, so the count does not grow.
  EXPECT_EQ(p.changed(white()).size(), 5u);
}

}  // namespace
}  // namespace tl
