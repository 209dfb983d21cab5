/*
 * Checks three painters that lay lines (spirals, snowflakes and pencil strokes), first through the
 * helpers that work out lengths, colour bands and spoke ends, then through whole runs on a fixture
 * canvas. A painting test fills the grids that give the strokes their colours, sets the pen where
 * position matters, runs the painter, and reads back changed pixels, progress or the tick counter.
 * The fake host ends runs early through its stop flag, a pump callback or a cancel at a chosen
 * pump. The fourth number given to args is the refresh interval, and expect_closed checks the
 * drawing context after a run.
 */
#include "painters/line_painters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "painters/painters.h"
#include "tests/painting_fixture.h"

namespace tl {
namespace {

using test::args;
using test::Painting;

Colour white() { return pack_rgb(255, 255, 255); }

// The trail shrinks in a straight line with the stroke number: stroke 1 of 2000 at size 128 gives
// 128 * 1999 / 2000 = 127.936. The last stroke gets 0, and so does the only stroke of a one-stroke
// run.
TEST(Spiral, TrailLengthAndCircleSizes) {
  EXPECT_NEAR(spiral_trail_length(1, 2000, 128), 127.936, 1e-9);
  EXPECT_EQ(round_to_int(spiral_trail_length(1, 2000, 128)), 128);
  EXPECT_EQ(spiral_trail_length(2000, 2000, 128), 0.0);
  EXPECT_EQ(spiral_trail_length(1, 1, 128), 0.0);

  struct Case {
    int i;
    double length;
    int size_x;
    TrailCircle expected;
  };
  // With f = 1 - i / length, the first value is size_x * f, at least 1.6, and the second is 32 *
  // f, at least 1.0, both rounded. At i = 1 and length 10, f is 0.9, so 32 * 0.9 = 28.8 gives 29
  // whatever size_x is.
  const Case cases[] = {
      {1, 127.936, 24, {24, 32}},   // 23.81 and 31.75 rounded
      {64, 128.0, 24, {12, 16}},    // halfway
      {127, 127.936, 24, {2, 1}},   // raised to 1.6 and 1.0
      {128, 127.936, 24, {2, 1}},   // past the length: f < 0
      {1, 10.0, -5, {2, 29}},       // a negative size still gives radius 1.6
      {1, 10.0, 0, {2, 29}},
  };
  for (const auto& c : cases) EXPECT_EQ(spiral_circle(c.i, c.length, c.size_x), c.expected) << c.i << " " << c.size_x;
}

TEST(Spiral, SingleStrokeLaysNothingAndShowsZeroPercent) {
  Painting p;
  p.fill_grids([](int, int) { return white(); });
  paint_spirals(p.s, args(1, 24, 128, 1000, 0));
  EXPECT_TRUE(p.changed().empty());
  EXPECT_EQ(p.host.progress_min, 0);
  EXPECT_EQ(p.host.progress_max, 100);
  // One 0 comes from the start. The other comes from the only stroke, whose tick reaches the count
  // of 1 and wraps to 0, so 100 never shows.
  EXPECT_EQ(p.host.progress_log, (std::vector<int>{0, 0}));
  EXPECT_EQ(p.host.repaints, 2);  // progress_tick's refresh, then the end
  EXPECT_EQ(p.s.tick_counter, 0);
  p.expect_closed();
}

// Stroke 3 of 3 has trail length 0, so stopping after stroke 2 must leave the same pixels as a
// full run. Both runs need the same seed for this to hold.
TEST(Spiral, LastStrokeLaysNothing) {
  auto run = [](bool stop_before_last) {
    Painting p(0, 11);
    p.fill_grids([](int x, int y) { return pack_rgb(x * 2, y * 3, 90); });
    p.pen(50, 40);
    // Refresh 1: progress_tick pumps after every stroke, so the stop can land before stroke 3.
    if (stop_before_last) p.host.on_pump = [&p](int n) { if (n == 2) p.host.stop = true; };
    paint_spirals(p.s, args(3, 5, 20, 1, 0));
    p.expect_closed();
    return p.s.canvas.pixels;
  };
  const auto full = run(false);
  EXPECT_EQ(full, run(true));
  // Rules out two blank canvases passing as equal.
  EXPECT_NE(full, Painting().s.canvas.pixels);
}

TEST(Spiral, BlendsOnlyInPhaseThree) {
  for (int phase : {0, 2, 3, 4}) {
    Painting p(0, 5);
    p.fill_grids([](int, int) { return white(); });
    p.pen(50, 40);
    p.s.state.phase = phase;
    paint_spirals(p.s, args(2, 6, 30, 1000, 0));
    const auto painted = p.changed();
    ASSERT_FALSE(painted.empty()) << phase;
    for (auto [x, y] : painted) {
      // Blending white over black with alpha <= 32 never reaches 255.
      if (phase == 3) {
        ASSERT_LT(red_of(p.pixel(x, y)), 255) << x << "," << y;
      } else {
        ASSERT_EQ(p.pixel(x, y), white()) << phase << " " << x << "," << y;
      }
    }
  }
}

TEST(Spiral, StopBeforeFirstStroke) {
  Painting p;
  p.fill_grids([](int, int) { return white(); });
  p.host.stop = true;
  p.s.tick_counter = 17;
  paint_spirals(p.s, args(100, 24, 128, 20, 0));
  EXPECT_TRUE(p.changed().empty());
  EXPECT_EQ(p.host.progress_log, (std::vector<int>{0}));
  // The counter is neither reset at the start nor advanced when the stop comes before a stroke.
  EXPECT_EQ(p.s.tick_counter, 17);
  p.expect_closed();
}

TEST(Spiral, CancelLeavesContextClosedAndTickCounterCarriesOver) {
  Painting p;
  p.fill_grids([](int, int) { return white(); });
  p.host.cancel_at_pump = 2;  // at the second refresh, tick 40
  paint_spirals(p.s, args(100, 3, 4, 20, 0));
  EXPECT_EQ(p.s.tick_counter, 40);
  EXPECT_EQ(p.host.progress_log, (std::vector<int>{0, 20, 40}));
  p.expect_closed();

  // Clears both the cancel and its trigger so the second run can finish. The counter resumes at
  // 40, so strokes 20 and 40 show 60 and 80, stroke 60 reaches 100 and wraps to 0, and strokes 80
  // and 100 show 20 and 40.
  p.host.cancel_pending = false;
  p.host.cancel_at_pump = -1;
  p.host.progress_log.clear();
  paint_spirals(p.s, args(100, 3, 4, 20, 0));
  EXPECT_EQ(p.host.progress_log, (std::vector<int>{0, 60, 80, 0, 20, 40}));
  EXPECT_EQ(p.s.tick_counter, 40);
  p.expect_closed();
}

// Bit n - 1 of the result stands for band n, and neighbouring bands overlap. Blue is the highest
// channel, so (255, 255, 49) is 0x31FFFF: above P(49) = 0x313131 and below P(50) = 0x323232, which
// sets bits 1 and 2, giving 3.
TEST(Snowflake, BandsCompareSignedWholeColours) {
  struct Case {
    Colour colour;
    int opacity;
    unsigned bands;
  };
  const Case cases[] = {
      {pack_rgb(128, 128, 128), 255, 4u},
      {pack_rgb(0, 0, 49), 255, 1u},
      {pack_rgb(255, 255, 255), 255, 0u},
      {pack_rgb(49, 49, 49), 255, 1u},      // P(49) itself: not above it
      {pack_rgb(50, 50, 50), 255, 2u},      // P(50): band 2 only
      {pack_rgb(255, 255, 49), 255, 3u},    // between P(49) and P(50): bands 1 and 2
      {pack_rgb(0, 0, 150), 255, 12u},      // blue decides first: below P(150), above P(149)
      {pack_rgb(0, 0, 151), 255, 8u},
      {pack_rgb(254, 254, 254), 255, 16u},
      {pack_rgb(128, 128, 128), 128, 4u},   // negative numbers order the same way
      {pack_rgb(128, 128, 128), 0, 4u},
      {pack_rgb(0, 0, 0), 200, 1u},
  };
  for (const auto& c : cases) {
    const Colour t = pack_rgba(red_of(c.colour), green_of(c.colour), blue_of(c.colour), c.opacity);
    EXPECT_EQ(snowflake_bands(t, c.opacity), c.bands) << std::hex << c.colour << " opacity " << std::dec << c.opacity;
  }
}

TEST(Snowflake, SpokeEndsOfBandOneAtSizeTen) {
  // 72-degree steps: x + 10 sin(72 i), y + 10 cos(72 i); the sixth repeats the first.
  const Point expected[6] = {{60, 43}, {56, 32}, {44, 32}, {40, 43}, {50, 50}, {60, 43}};
  for (int i = 1; i <= 6; ++i) {
    Point end;
    // The band argument counts from 0, so 0 is band 1. For i = 1, x is 50 + 9.51 and y is 40 +
    // 3.09, rounded to (60, 43).
    ASSERT_TRUE(snowflake_spoke_end({50, 40}, 0, i, 10, 10, end));
    EXPECT_EQ(end, expected[i - 1]) << i;
  }
}

TEST(Snowflake, ZeroDivisorLaysNoSpokes) {
  Point end;
  EXPECT_FALSE(snowflake_spoke_end({50, 40}, 0, 1, 10, 0, end));  // bands 1-4 divide by size y
  EXPECT_TRUE(snowflake_spoke_end({50, 40}, 4, 1, 10, 0, end));   // band 5 by size x
  EXPECT_FALSE(snowflake_spoke_end({50, 40}, 4, 1, 0, 10, end));  // the spoke angle divides by size x

  // Grey 128 lies in band 3, which divides by size y, while a zero size x already fails in the
  // spoke angle. Each of the three pairs must therefore leave the canvas untouched.
  for (auto [sx, sy] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{0, 0}}) {
    Painting p;
    p.fill_grids([](int, int) { return pack_rgb(128, 128, 128); });
    p.pen(50, 40);
    paint_snowflakes(p.s, args(3, sx, sy, 20, 255));
    EXPECT_TRUE(p.changed().empty()) << sx << "x" << sy;
    p.expect_closed();
  }
}

TEST(Snowflake, PainterLaysBandSpokesAndNothingOnWhite) {
  Painting grey;
  grey.fill_grids([](int, int) { return pack_rgb(128, 128, 128); });
  grey.pen(50, 40);
  paint_snowflakes(grey.s, args(1, 10, 10, 20, 255));
  // Band 3: five spokes at 144-degree steps.
  for (int i = 1; i <= 5; ++i) {
    Point end;
    ASSERT_TRUE(snowflake_spoke_end({50, 40}, 2, i, 10, 10, end));
    EXPECT_EQ(grey.pixel(end.x, end.y), pack_rgb(128, 128, 128)) << i;
  }
  grey.expect_closed();

  Painting blank;
  blank.fill_grids([](int, int) { return white(); });
  // White falls in no band, so fifty strokes lay nothing wherever they land.
  paint_snowflakes(blank.s, args(50, 10, 10, 20, 255));
  EXPECT_TRUE(blank.changed().empty());
}

// A seed whose first strokes draw the given angle choices u (1, 2 or 3).
std::uint64_t seed_with_choices(std::initializer_list<int> wanted, int* first_angle = nullptr) {
  // Tries seeds in turn, repeating the draws a pencil stroke is expected to make in the same
  // order: a choice, then an angle for 1 or 2 and none for 3. If the painter's draws change, this
  // must change with them. When first_angle is given, wanted must include a 1 or 2, since an angle
  // of 0 is rejected and the search would not end.
  for (std::uint64_t seed = 1;; ++seed) {
    Random probe(seed);
    int h = 0;
    bool ok = true;
    for (int u : wanted) {
      const int got = probe.random_range(1, 3);
      if (got != u) {
        ok = false;
        break;
      }
      if (got == 1) h = probe.random_range(60, 90);
      if (got == 2) h = probe.random_range(0, 30);
    }
    if (ok && (first_angle == nullptr || h != 0)) {
      if (first_angle) *first_angle = h;
      return seed;
    }
  }
}

TEST(Pencil, NineLinesAtAngleZeroOnTheFirstKeptAngle) {
  // Choice 3 keeps the previous angle. With no stroke before it that is 0, so the offsets of -1 to
  // 1 fall unturned on the 3 by 3 block around the pen.
  Painting p(0, seed_with_choices({3}));
  p.fill_grids([](int x, int y) { return pack_rgb(x * 2, y * 3, 77); });
  p.pen(30, 20);
  paint_pencil(p.s, args(1, 1, 1, 20, 255));
  // Each neighbour keeps the colour of its own line; the position ends with the
  // last line's, from (31, 21).
  std::set<std::pair<int, int>> expected;
  for (int y = 19; y <= 21; ++y)
    for (int x = 29; x <= 31; ++x) {
      expected.insert({x, y});
      const Colour want = (x == 30 && y == 20) ? pack_rgb(62, 63, 77) : pack_rgb(x * 2, y * 3, 77);
      EXPECT_EQ(p.pixel(x, y), want) << x << "," << y;
    }
  EXPECT_EQ(p.changed(), expected);
  p.expect_closed();
}

// Stroke 2 draws choice 3 and must cover exactly the pixels of stroke 1. Size x 0 makes the
// unturned shape a single column, so an angle falling back to 0 would add pixels in column 50.
TEST(Pencil, KeptAngleComesFromThePreviousStroke) {
  int h = 0;
  const std::uint64_t seed = seed_with_choices({1, 3}, &h);
  auto run = [seed](int count) {
    Painting p(0, seed);
    p.fill_grids([](int, int) { return white(); });
    p.pen(50, 40);
    paint_pencil(p.s, args(count, 0, 6, 20, 255));
    return p.changed();
  };
  const auto one = run(1);
  EXPECT_EQ(run(2), one);
  // The first stroke was turned (60 to 90 degrees), so it leaves column 50.
  EXPECT_TRUE(std::any_of(one.begin(), one.end(), [](auto q) { return q.first != 50; })) << h;
}

// Offsets run from minus size to size on each axis: size 0 leaves one line from the centre to
// itself, and a negative size on either axis leaves no offsets at all.
TEST(Pencil, SizeZeroIsTheCentreAloneAndNegativeSizesLayNothing) {
  struct Case {
    int sx, sy;
    std::size_t pixels;
  };
  for (const Case c : {Case{0, 0, 1}, Case{-1, 3, 0}, Case{2, -1, 0}}) {
    Painting p;
    p.fill_grids([](int, int) { return white(); });
    p.pen(50, 40);
    paint_pencil(p.s, args(4, c.sx, c.sy, 20, 255));
    EXPECT_EQ(p.changed().size(), c.pixels) << c.sx << "x" << c.sy;
    p.expect_closed();
  }
}

TEST(LinePainters, EveryExitClosesTheContext) {
  using Painter = void (*)(Session&, const PainterArgs&);
  for (Painter painter : {Painter{paint_spirals}, Painter{paint_snowflakes}, Painter{paint_pencil}}) {
    // 0 stops before the first stroke, 3 stops at the third pump, and -1 runs to the end.
    for (int stop_at : {0, 3, -1}) {
      Painting p;
      p.fill_grids([](int x, int y) { return pack_rgb(x, y, x + y); });
      if (stop_at == 0) p.host.stop = true;
      if (stop_at > 0) p.host.on_pump = [&p, stop_at](int n) { if (n == stop_at) p.host.stop = true; };
      painter(p.s, args(6, 3, 5, 1, 200));
      p.expect_closed();
    }
  }
}

}  // namespace
}  // namespace tl
