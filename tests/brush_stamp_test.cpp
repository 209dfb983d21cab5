/*
 * Checks the painter that lays tinted, resized stamps on the canvas, from the tint of one byte up
 * to whole runs of strokes. A fixture joins a fake host to a session; the painter tests put a
 * stamp in its slot, fill the source grid with colours to sample, run the painter, then read the
 * canvas bytes, the session state and the host's counters. The tint is held against an integer
 * formula and against a pixel-by-pixel pass through the drawing layer. The last test does the same
 * for whole strokes, and its comparison holds only while both sessions start from the same seed,
 * grid, stamp and tint mode.
 */
#include "painters/brush_stamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "painters/painters.h"
#include "tests/fake_host.h"

namespace tl {
namespace {

using test::FakeHost;

// The same three bytes that test_stamp gives its mark, so the solid stamps and the noisy ones
// start from one colour.
constexpr Colour kOrange = pack_rgb(255, 178, 115);

// The store's smooth resize (Mitchell for these 32-bit stamps), as the painter uses it.
bool store_resize(ImageStore& store, int slot, int w, int h) { return store.resize(slot, w, h); }
// The painter and reference_run are both handed this function, so a difference between them cannot
// come from the scaling.
constexpr brush::SlotResize kResize = store_resize;

// Colour bytes are written even when alpha is 0, which lets the tint test see that a fully
// transparent pixel keeps its colour.
Image solid_rgba(int w, int h, Colour c, int alpha) {
  Image img(w, h, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.at(x, y);
      p[0] = static_cast<std::uint8_t>(red_of(c));
      p[1] = static_cast<std::uint8_t>(green_of(c));
      p[2] = static_cast<std::uint8_t>(blue_of(c));
      p[3] = static_cast<std::uint8_t>(alpha);
    }
  return img;
}

// An orange mark with soft edges and noisy alpha on a transparent background
// whose colour bytes are black, like a decoded stamp.
Image test_stamp(std::uint32_t seed) {
  std::mt19937 rng(seed);
  Image img(128, 128, 4);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      std::uint8_t* p = img.at(x, y);
      const int d2 = (x - 64) * (x - 64) + (y - 60) * (y - 60);
      // Opaque inside radius 30 around (64, 60), random alpha out to radius 45, transparent
      // beyond. The generator is drawn from only for pixels that need noise, but in a fixed order,
      // so one seed gives one stamp.
      int alpha = d2 < 30 * 30 ? 255 : d2 < 45 * 45 ? static_cast<int>(rng() % 256) : 0;
      // The noisy corner lies clear of the ring: its nearest pixel, (101, 101), has squared
      // distance 37 * 37 + 41 * 41 = 3050, against 2025 for the ring's edge.
      if (x > 100 && y > 100) alpha = static_cast<int>(rng() % 256);
      if (alpha > 0) {
        p[0] = 255;
        p[1] = 178;
        p[2] = 115;
      }
      p[3] = static_cast<std::uint8_t>(alpha);
    }
  return img;
}

// Index of the first byte that differs (or the shorter size), -1 when equal:
// a readable failure instead of two dumped buffers.
long first_difference(const ZeroedVector<std::uint8_t>& a, const ZeroedVector<std::uint8_t>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  // Buffers of 3 and 5 bytes that agree on the first 3 give 3, so a mere difference in length is
  // never reported as equal.
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// The session is built on the host, so host must stay declared before s: members are initialised
// in declaration order. A canvas argument of 204 gives a drawing surface of 200 x 200, while the
// grids get 205 columns and rows, indices 0 to 204.
struct Fixture {
  FakeHost host;
  Session s;
  explicit Fixture(int canvas = 204, std::uint64_t seed = 1) : host(canvas, canvas), s(host, seed) {
    s.source_grid.dimension(canvas + 1, canvas + 1);
    s.working_grid.dimension(canvas + 1, canvas + 1);
    s.state.current_style = 12;  // stamp 1
  }
  // With one colour in every cell, the sampled colour is known wherever a stroke falls.
  void fill_source(Colour c) {
    for (int x = 0; x < s.source_grid.cols(); ++x)
      for (int y = 0; y < s.source_grid.rows(); ++y) s.source_grid.set(x, y, c);
  }
  // Holds the pen down at one point, so that the stroke's centre is known and the tests can work
  // out which pixels it covers.
  void pen(int x, int y) {
    s.state.pen_down = true;
    s.state.pen_x = x;
    s.state.pen_y = y;
  }
  ZeroedVector<std::uint8_t> canvas_copy() const { return s.canvas.pixels; }
};

// --- tint ---------------------------------------------------------------

TEST(TintStamp, BlendsEachPixelByItsOwnAlpha) {
  struct Case {
    std::string mode;
    Colour v;
    int alpha;
    Colour expected;
    int expected_alpha;
  };
  // Worked for alpha 128 and tint blue: red is 255 * 127 / 382 = 84, green 178 * 127 / 382 = 59,
  // blue (115 * 127 + 255 * 255) / 382 = 208, all cut down to whole numbers. Alpha becomes 128 *
  // 382 / 255 = 191. Spirelle turns (200, 100, 50) into (80, 25, 45) before the blend, Spirelle2
  // into (180, 90, 12).
  const Case cases[] = {
      {"", pack_rgb(0, 0, 255), 128, pack_rgb(84, 59, 208), 191},
      {"", pack_rgb(0, 0, 255), 255, pack_rgb(0, 0, 255), 255},
      {"", pack_rgb(0, 0, 255), 0, kOrange, 0},
      {"Spirelle", pack_rgb(200, 100, 50), 255, pack_rgb(80, 25, 45), 255},
      {"Spirelle2", pack_rgb(200, 100, 50), 255, pack_rgb(180, 90, 12), 255},
      {"spirelle", pack_rgb(200, 100, 50), 255, kOrange, 255},  // unknown mode: untouched
  };
  for (const Case& c : cases) {
    Fixture f;
    f.s.state.tint_mode = c.mode;
    f.s.images.put(500, solid_rgba(3, 2, kOrange, c.alpha));
    // The tint needs the drawing layer for itself, so it closes this context, which costs the one
    // repaint counted below, and opens another when done.
    begin_canvas(f.s);
    tint_stamp(f.s, 500, c.v);
    // A fresh canvas context is left open; the old one was shown.
    EXPECT_TRUE(f.s.draw.on_canvas());
    EXPECT_EQ(f.s.draw.draw_mode(), 0);
    EXPECT_TRUE(f.s.state.drawing_active);
    EXPECT_EQ(f.host.repaints, 1);
    // The last column of the last row: a loop that stopped one short either way would leave it
    // untinted.
    const std::uint8_t* p = f.s.images.get(500)->at(2, 1);
    EXPECT_EQ(pack_rgb(p[0], p[1], p[2]), c.expected) << "mode '" << c.mode << "' alpha " << c.alpha;
    EXPECT_EQ(p[3], c.expected_alpha);
    end_canvas(f.s);
  }
}

// The tint on the raw buffer against read_pixel / plot through the drawing
// layer, over every (byte, alpha) pair and a spread of tint colours.
TEST(TintStamp, BufferTintMatchesThePerPixelRule) {
  FakeHost host;
  Session s(host, 1);
  // Columns run through the colour byte and rows through alpha. Since 7 is odd, b * 7 modulo 256
  // also takes each value once, so all three channels meet all 65536 pairs of byte and alpha.
  Image all(256, 256, 4);
  for (int d = 0; d < 256; ++d)
    for (int b = 0; b < 256; ++b) {
      std::uint8_t* p = all.at(b, d);
      p[0] = static_cast<std::uint8_t>(b);
      p[1] = static_cast<std::uint8_t>(255 - b);
      p[2] = static_cast<std::uint8_t>(b * 7);
      p[3] = static_cast<std::uint8_t>(d);
    }
  // Chosen values hit the rounding edges: 95 * 0.9 is 85.5 and must give 86, while the quarter is
  // cut down, 254 / 4 to 63 and 3 / 4 to 0.
  const Colour tints[] = {pack_rgb(0, 0, 0), pack_rgb(255, 255, 255), pack_rgb(5, 15, 25), pack_rgb(200, 100, 50),
                          pack_rgb(1, 254, 128), pack_rgb(95, 45, 3)};
  for (const char* mode : {"", "Spirelle", "Spirelle2"}) {
    for (Colour v : tints) {
      // Rounding of the Spirelle factors written as integers: x * 0.4 never ends
      // in .5; x * 0.9 does (x = 5, 15, ...) and rounds up.
      const int r = red_of(v), g = green_of(v), b = blue_of(v);
      Colour t = v;
      if (std::string(mode) == "Spirelle") t = pack_rgb((4 * r + 5) / 10, g / 4, (9 * b + 5) / 10);
      if (std::string(mode) == "Spirelle2") t = pack_rgb((9 * r + 5) / 10, (9 * g + 5) / 10, b / 4);

      s.images.put(600, all);
      s.draw.begin_drawing(s.image_output(600));
      s.draw.set_draw_mode(kModeAlphaBlend);
      for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
          const Colour p = s.draw.read_pixel(j, i);
          const int d = alpha_of(p);
          if (d != 0) s.draw.plot(j, i, pack_rgba(red_of(t), green_of(t), blue_of(t), d));
        }
      s.draw.end_drawing();

      // Starts again from the untouched image, as slot 600 has already been tinted. The comparison
      // covers the alpha bytes too.
      Image fast = all;
      brush::tint_pixels(fast, brush::tint_for(mode, v));
      ASSERT_EQ(first_difference(fast.pixels, s.images.get(600)->pixels), -1) << "mode '" << mode << "' tint " << v;
    }
  }
}

// The single-precision tint byte against the integer division, for every
// (byte, alpha, tint component).
TEST(TintStamp, FloatTintByteIsExactEverywhere) {
  for (std::uint32_t d = 0; d < 256; ++d)
    for (std::uint32_t b = 0; b < 256; ++b)
      for (std::uint32_t v = 0; v < 256; ++v) {
        // Laying v with alpha d over a pixel that itself has alpha d gives this quotient once the
        // common factor d is cancelled. That cancelling is not possible at d = 0, where the byte
        // stays as it is. With b and v both 255 the result is 255 for any d, so it never leaves
        // the byte range.
        const std::uint32_t exact = d == 0 ? b : (b * (255 - d) + 255 * v) / (510 - d);
        ASSERT_EQ(brush::tint_byte(b, d, v), exact) << "b " << b << " d " << d << " v " << v;
      }
}

TEST(ColourDistance, RoundsTheEuclideanDistance) {
  struct Case {
    Colour a, b;
    int expected;
  };
  // The first two cases straddle the rounding point, 49.5 squared = 2450.25: the root of 2450 is
  // 49.497 and goes down, the root of 2451 is 49.508 and goes up.
  const Case cases[] = {
      {pack_rgb(45, 45, 10), pack_rgb(10, 10, 10), 49},   // 2450
      {pack_rgb(45, 45, 11), pack_rgb(10, 10, 10), 50},   // 2451
      {pack_rgb(0, 0, 0), pack_rgb(255, 255, 255), 442},  // 441.67
      {pack_rgb(3, 0, 0), pack_rgb(0, 4, 0), 5},
      {pack_rgb(0, 0, 2), pack_rgb(0, 0, 0) | 0xFF000000u, 2},  // alpha is not a component
      {pack_rgb(1, 1, 0), pack_rgb(0, 0, 0), 1},                 // 1.41
      {pack_rgb(2, 1, 1), pack_rgb(0, 0, 0), 2},                 // 2.45
  };
  for (const Case& c : cases) EXPECT_EQ(colour_distance(c.a, c.b), c.expected) << c.a << " " << c.b;
}

// --- the painter --------------------------------------------------------

TEST(BrushStamps, OpaqueStampAtFullSizeLaysTheSampledColourExactly) {
  Fixture f;
  f.s.images.put(stamp_slot(1), test_stamp(3));
  f.fill_source(pack_rgb(0, 0, 255));
  f.pen(100, 100);
  const auto before = f.canvas_copy();
  brush::paint_brush_stamps_with(f.s, PainterArgs{.width = 200, .height = 200, .count = 1, .size_x = 128,
                                                  .size_y = 128, .refresh = 50, .opacity = 255},
                                 0, 0, kResize);
  const Image& stamp = *f.s.images.get(stamp_slot(1));
  // The stamp's corner is at 100 - 128 / 2 = 36. Only fully opaque and fully transparent pixels
  // are checked here; the soft edge is left to the comparison with reference_run.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const std::uint8_t* c = f.s.canvas.at(36 + x, 36 + y);
      const int alpha = stamp.at(x, y)[3];
      if (alpha == 255) {
        ASSERT_EQ(pack_rgb(c[0], c[1], c[2]), pack_rgb(0, 0, 255)) << x << ", " << y;
      } else if (alpha == 0) {
        // Offset into a copy with 200 pixels of 3 bytes per row: stamp pixel (0, 0) is canvas
        // pixel (36, 36), byte (36 * 200 + 36) * 3 = 21708.
        const std::size_t i = (static_cast<std::size_t>(36 + y) * 200 + static_cast<std::size_t>(36 + x)) * 3;
        ASSERT_EQ(pack_rgb(c[0], c[1], c[2]), pack_rgb(before[i], before[i + 1], before[i + 2])) << x << ", " << y;
      }
    }
}

TEST(BrushStamps, OddSizeExtendsRightAndDown) {
  Fixture f;
  // An all-black canvas, so that any pixel with red in it was laid by the stamp.
  f.s.resize_canvas(pack_rgb(0, 0, 0));
  f.s.images.put(stamp_slot(1), solid_rgba(128, 128, kOrange, 255));
  f.fill_source(pack_rgb(255, 255, 255));
  f.pen(100, 100);
  brush::paint_brush_stamps_with(f.s, PainterArgs{.width = 200, .height = 200, .count = 1, .size_x = 5,
                                                  .size_y = 4, .refresh = 50, .opacity = 255},
                                 0, 0, kResize);
  int min_x = 999, max_x = -1, min_y = 999, max_y = -1, count = 0;
  for (int y = 0; y < f.s.canvas.height; ++y)
    for (int x = 0; x < f.s.canvas.width; ++x)
      if (f.s.canvas.at(x, y)[0]) {
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
        ++count;
      }
  // The offset is the size halved and cut down: 5 / 2 = 2 gives columns 98 to 102, 4 / 2 = 2 gives
  // rows 98 to 101, and 5 * 4 = 20 pixels in all.
  EXPECT_EQ(min_x, 98);
  EXPECT_EQ(max_x, 102);
  EXPECT_EQ(min_y, 98);
  EXPECT_EQ(max_y, 101);
  EXPECT_EQ(count, 20);
}

TEST(BrushStamps, DarkOnlyLaysGreyWithinDistance50) {
  struct Case {
    Colour sampled;
    bool laid;
  };
  // Against (10, 10, 10) the squared distances are 2450 and 2451, which round to 49 and 50; only
  // the first is below 50. Its grey is the mean, (45 + 45 + 10) / 3 = 33.
  for (Case c : {Case{pack_rgb(45, 45, 10), true}, Case{pack_rgb(45, 45, 11), false}}) {
    Fixture f;
    f.s.resize_canvas(pack_rgb(0, 0, 0));
    f.s.images.put(stamp_slot(1), solid_rgba(8, 8, kOrange, 255));
    f.fill_source(c.sampled);
    f.pen(100, 100);
    brush::paint_brush_stamps_with(f.s, PainterArgs{.width = 200, .height = 200, .count = 1, .size_x = 8,
                                                    .size_y = 8, .refresh = 50, .opacity = 255},
                                   1, pack_rgb(10, 10, 10), kResize);
    const std::uint8_t* p = f.s.canvas.at(100, 100);
    EXPECT_EQ(pack_rgb(p[0], p[1], p[2]), c.laid ? pack_rgb(33, 33, 33) : pack_rgb(0, 0, 0)) << c.sampled;
    // A stroke that lays nothing does not recolour: only the final repaint.
    EXPECT_EQ(f.host.repaints, c.laid ? 2 : 1);
  }
}

// Strokes that lay nothing on the canvas, each for its own reason, still count,
// set the phase number to 0 and end with no context open.
TEST(BrushStamps, StrokesThatLayNothing) {
  struct Case {
    const char* what;
    int style;
    int size;
    int opacity;
    bool has_stamp;
    int repaints;  // 10 strokes, refresh 1000
  };
  // Styles 11 and 31 sit just outside the stamp styles 12 to 30, so nothing is recoloured and only
  // the final repaint remains. The other cases still go through the recolouring on each stroke: 10
  // repaints plus the final one.
  const Case cases[] = {
      {"style 31", 31, 16, 255, true, 1},
      {"style 11", 11, 16, 255, true, 1},
      {"opacity 0", 12, 16, 0, true, 11},
      {"size 0", 12, 0, 255, true, 11},
      {"no stamp", 12, 16, 255, false, 11},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.s.state.current_style = c.style;
    f.s.state.phase = 4;
    if (c.has_stamp) f.s.images.put(stamp_slot(1), test_stamp(1));
    // A leftover in the work slot. When there is no stamp to copy, the slot has to be emptied, or
    // this old image would be tinted and laid instead.
    f.s.images.put(stamp_work_slot(1), solid_rgba(2, 2, 0, 255));
    f.fill_source(pack_rgb(10, 200, 30));
    const auto before = f.canvas_copy();
    brush::paint_brush_stamps_with(f.s, PainterArgs{.width = 200, .height = 200, .count = 10, .size_x = c.size,
                                                    .size_y = c.size, .refresh = 1000, .opacity = c.opacity},
                                   0, 0, kResize);
    EXPECT_EQ(first_difference(f.canvas_copy(), before), -1) << c.what;
    EXPECT_EQ(f.s.state.phase, 0) << c.what;
    EXPECT_EQ(f.host.repaints, c.repaints) << c.what;
    EXPECT_EQ(f.host.progress, 10) << c.what;
    EXPECT_FALSE(f.s.draw.is_open()) << c.what;
    EXPECT_FALSE(f.s.state.drawing_active) << c.what;
    if (!c.has_stamp) {
      EXPECT_FALSE(f.s.images.has(stamp_work_slot(1))) << c.what;
    }
  }
}

// --- the fast painter against the per-pixel reference -------------------

// The stroke as written out step by step: copy, tint one read_pixel / plot at a
// time in mode 16, resize, blend with the opacity.
void reference_run(Session& s, const PainterArgs& a, int dark_only, Colour reference, brush::SlotResize resize) {
  Drawing& d = s.draw;
  s.host.set_progress_range(0, a.count);
  begin_canvas(s);
  for (int n = 1; n <= a.count; ++n) {
    // Counted from 1 and done before the stroke, so with refresh 7 the repaint ahead of stroke 7
    // shows the first six. The refresh must not be 0, as it is a divisor.
    if (n % a.refresh == 0) {
      end_canvas(s);
      begin_canvas(s);
    }
    s.state.phase = 0;
    // Taken before any of the tests that skip a stroke, so skipped strokes use up a position as
    // well and later ones stay in step with the painter.
    const Point p = full_area_position(s, a);
    Colour c = s.source_grid.at(p.x, p.y);
    if (dark_only == 1) {
      // The differences must be taken before c is replaced by its grey, because the limit applies
      // to the sampled colour.
      const int dr = red_of(c) - red_of(reference), dg = green_of(c) - green_of(reference),
                db = blue_of(c) - blue_of(reference);
      const int mean = (red_of(c) + green_of(c) + blue_of(c)) / 3;
      c = pack_rgb(mean, mean, mean);
      // The same limit as a rounded distance of 50 or more, without a square root.
      if (dr * dr + dg * dg + db * db > 2450) continue;
    }
    if (s.state.current_style < 12 || s.state.current_style > 30) continue;
    const int m = s.state.current_style - 11;
    const int work = stamp_work_slot(m);
    // Each stroke starts from a fresh copy, since tinting and resizing both alter the work slot.
    // The stamp itself stays as loaded.
    if (!s.images.copy(stamp_slot(m), work)) s.images.free(work);
    // The one drawing layer has to leave the canvas before it can open the work image, hence a
    // repaint for every recoloured stroke.
    end_canvas(s);
    if (d.begin_drawing(s.image_output(work))) {
      d.set_draw_mode(kModeAlphaBlend);
      const std::string& mode = s.state.tint_mode;
      const int r = red_of(c), g = green_of(c), b = blue_of(c);
      Colour t = c;
      if (mode == "Spirelle") t = pack_rgb((4 * r + 5) / 10, g / 4, (9 * b + 5) / 10);
      if (mode == "Spirelle2") t = pack_rgb((9 * r + 5) / 10, (9 * g + 5) / 10, b / 4);
      const bool known = mode.empty() || mode == "Spirelle" || mode == "Spirelle2";
      const Image& img = *d.surface();
      for (int i = 0; i < img.height; ++i)
        for (int j = 0; j < img.width; ++j) {
          const int alpha = alpha_of(d.read_pixel(j, i));
          // An unknown mode plots nothing, so the stamp keeps its own colours but is still resized
          // and laid.
          if (alpha != 0 && known) d.plot(j, i, pack_rgba(red_of(t), green_of(t), blue_of(t), alpha));
        }
      d.end_drawing();
    }
    begin_canvas(s);
    // Checked only after the canvas is open again, so a size of 0 lays nothing yet costs the same
    // repaint.
    if (a.size_x > 0 && a.size_y > 0 && s.images.has(work)) {
      resize(s.images, work, a.size_x, a.size_y);
      d.draw_image_alpha(work, p.x - a.size_x / 2, p.y - a.size_y / 2, a.opacity);
    }
  }
  end_canvas(s);
}

TEST(BrushStamps, FastPainterMatchesTheReferenceStrokeByStroke) {
  struct Case {
    const char* mode;
    int count, size_x, size_y, opacity, dark_only;
  };
  // Covers shrinking, the stamp's own size, uneven sides, enlarging beyond 128, the dark-only rule
  // and an unknown mode.
  const Case cases[] = {
      {"", 300, 16, 16, 100, 0},       {"", 40, 128, 128, 255, 0},  {"", 60, 128, 64, 200, 0},
      {"Spirelle", 80, 32, 64, 180, 0}, {"Spirelle2", 30, 5, 4, 100, 0}, {"", 10, 150, 140, 120, 0},
      {"", 200, 16, 16, 100, 1},        {"other", 20, 20, 20, 90, 0},
  };
  for (const Case& c : cases) {
    // One seed for both, so that the two runs place their strokes alike.
    Fixture fast(204, 9), slow(204, 9);
    std::mt19937 rng(5);
    // A small palette, so that colour components repeat across strokes.
    const Colour palette[] = {pack_rgb(12, 14, 9),   pack_rgb(200, 100, 50), pack_rgb(35, 40, 30),
                              pack_rgb(250, 5, 128), pack_rgb(90, 91, 92),   pack_rgb(15, 25, 5)};
    for (int x = 0; x <= 204; ++x)
      for (int y = 0; y <= 204; ++y) {
        const Colour col = (x + y) % 7 == 0 ? static_cast<Colour>(rng() & 0xFFFFFFu) : palette[(x / 20 + y / 30) % 6];
        fast.s.source_grid.set(x, y, col);
        slow.s.source_grid.set(x, y, col);
      }
    for (Fixture* f : {&fast, &slow}) {
      f->s.images.put(stamp_slot(1), test_stamp(11));
      f->s.state.tint_mode = c.mode;
    }
    const PainterArgs a{.width = 200, .height = 200, .count = c.count, .size_x = c.size_x, .size_y = c.size_y,
                        .refresh = 7, .opacity = c.opacity};
    brush::paint_brush_stamps_with(fast.s, a, c.dark_only, pack_rgb(10, 10, 10), kResize);
    reference_run(slow.s, a, c.dark_only, pack_rgb(10, 10, 10), kResize);
    EXPECT_EQ(first_difference(fast.s.canvas.pixels, slow.s.canvas.pixels), -1) << c.mode << " " << c.size_x << "x" << c.size_y;
    // Repaints are part of the behaviour: 10 strokes with refresh 7 make 10 for recolouring, 1 for
    // the refresh and 1 at the end.
    EXPECT_EQ(fast.host.repaints, slow.host.repaints);
    const Image* fw = fast.s.images.get(stamp_work_slot(1));
    const Image* sw = slow.s.images.get(stamp_work_slot(1));
    // The work slot must match as well, holding the last recoloured stamp at its final size, or be
    // empty in both sessions.
    ASSERT_EQ(fw != nullptr, sw != nullptr);
    if (fw) {
      EXPECT_EQ(first_difference(fw->pixels, sw->pixels), -1) << c.mode << " " << c.size_x << "x" << c.size_y;
    }
  }
}

}  // namespace
}  // namespace tl
