/*
 * Runs five ellipse-laying painters on a small square canvas behind a fake host and judges them by
 * the pixels they leave. Each test fixes the stroke position through the pen state, so a single
 * pixel or a small region shows what a stroke did. Random choices are predicted by giving a second
 * generator the session's seed and repeating the painter's draws, so a painter that draws in
 * another order or amount breaks these tests without painting wrongly. Expected colours come from
 * the drawing layer's own blend and outline routines or from small worked sums.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "painters/painters.h"
#include "tests/fake_host.h"

namespace tl {
namespace {

using test::FakeHost;
using PixelSet = std::set<std::pair<int, int>>;

// The session is built on a reference to the host, so host must stay declared first: members are
// constructed in that order and destroyed in reverse. Drawing starts on a plain background with an
// all-white working grid one cell larger than the canvas each way.
struct Fixture {
  FakeHost host;
  Session s;
  Fixture(int canvas, std::uint64_t seed, Colour background = pack_rgb(0, 0, 0))
      : host(canvas, canvas), s(host, seed) {
    s.resize_canvas(background);
    s.working_grid.dimension(canvas + 1, canvas + 1);
    fill_grid(pack_rgb(255, 255, 255));
  }
  void fill_grid(Colour c) {
    for (int x = 0; x < s.working_grid.cols(); ++x)
      for (int y = 0; y < s.working_grid.rows(); ++y) s.working_grid.set(x, y, c);
  }
  // Stroke n is laid at where(n): the pen moves between strokes.
  template <class Where>
  void walk_pen(Where where) {
    // Position 1 is set here because no pump has happened before the first stroke. Pump n then
    // moves the pen to where(n + 1), which matches the strokes only while the painter pumps once
    // per stroke. The callback keeps this fixture's address, so the fixture must not be copied or
    // moved afterwards.
    s.state.pen_down = true;
    s.state.pen_x = where(1).x;
    s.state.pen_y = where(1).y;
    host.on_pump = [this, where](int pump) {
      s.state.pen_x = where(pump + 1).x;
      s.state.pen_y = where(pump + 1).y;
    };
  }
  Colour pixel(int x, int y) const {
    const std::uint8_t* p = s.canvas.at(x, y);
    return pack_rgb(p[0], p[1], p[2]);
  }
  // A pixel counts only if its final colour differs from the background. A stroke that blends back
  // to exactly that colour goes unseen, so the background has to contrast with what is laid.
  PixelSet painted(Colour background) const {
    PixelSet out;
    for (int y = 0; y < s.canvas.height; ++y)
      for (int x = 0; x < s.canvas.width; ++x)
        if (pixel(x, y) != background) out.insert({x, y});
    return out;
  }
  void expect_closed() const {
    EXPECT_FALSE(s.draw.is_open());
    EXPECT_FALSE(s.state.drawing_active);
  }
};

// The pixels of an outlined ellipse, drawn by the drawing layer on a scratch canvas.
PixelSet outline_of(int canvas, int cx, int cy, int rx, int ry) {
  Fixture f(canvas, 1);
  f.s.draw.begin_drawing(f.s.canvas_output());
  f.s.draw.set_draw_mode(kModeOutlined);
  f.s.draw.fill_ellipse(cx, cy, rx, ry, pack_rgb(255, 255, 255));
  f.s.draw.end_drawing();
  return f.painted(pack_rgb(0, 0, 0));
}

// The colour a pixel ends with after the given colours were blended over it in turn.
Colour blend_all(Colour v, const std::vector<Colour>& colours) {
  // The colours go through one pixel in list order, because each blend works on the rounded result
  // of the one before. Reordering the list, or merging blends into one, could change the last
  // digit.
  std::uint8_t p[3] = {static_cast<std::uint8_t>(red_of(v)), static_cast<std::uint8_t>(green_of(v)),
                       static_cast<std::uint8_t>(blue_of(v))};
  for (Colour c : colours) write_pixel3(p, c, kModeAlphaBlend);
  return pack_rgb(p[0], p[1], p[2]);
}

// With size 5 the bars have radii 20 and 5, four times the size along the long axis. The pen stays
// put, so everything painted must lie on one of two ellipse outlines. Count 30 with refresh 20
// also puts strokes after a refresh, where a lost outline mode would fill the bars and show as
// pixels between the outlines.
TEST(HollowCross, OnlyOutlinesAlsoAfterARefresh) {
  Fixture f(104, 3);
  f.s.state.pen_down = true;
  f.s.state.pen_x = 50;
  f.s.state.pen_y = 40;
  paint_hollow_cross(f.s, PainterArgs{.width = 100, .height = 80, .count = 30, .size_x = 5, .size_y = 5,
                                      .refresh = 20, .opacity = 255});
  const PixelSet painted = f.painted(pack_rgb(0, 0, 0));
  PixelSet outlines = outline_of(104, 50, 40, 20, 5);
  const PixelSet vertical = outline_of(104, 50, 40, 5, 20);
  outlines.insert(vertical.begin(), vertical.end());
  for (const auto& p : painted) EXPECT_TRUE(outlines.count(p)) << p.first << ", " << p.second << " is inside a bar";
  // (50, 20) is 20 rows above the centre. The horizontal bar reaches only rows 35 to 45, so this
  // pixel can come from the vertical one alone.
  EXPECT_TRUE(painted.count({50, 20}));  // the vertical bar's top: some strokes were crosses
  f.expect_closed();
}

// Every impressionist shape covers (x + 1, y + 1) when filled and misses it when
// outlined. The model: the outline mode is set by u >= 4 (never in phase 6) and
// lasts until the next refresh.
TEST(Impressionist, OutlineModeLastsUntilTheNextRefreshAndNeverInPhase6) {
  for (int phase : {1, 6}) {
    const std::uint64_t seed = 17;
    Fixture f(264, seed);
    f.s.state.phase = phase;
    // Ten strokes to a row at a pitch of 26: stroke 1 is at (13, 13), stroke 11 at (13, 39) and
    // stroke 100 at (247, 247). Each stroke has its own cell, so all can be read after the run.
    auto where = [](int n) { return Point{13 + 26 * ((n - 1) % 10), 13 + 26 * ((n - 1) / 10)}; };
    f.walk_pen(where);
    const int count = 100, refresh = 20;
    paint_impressionist(f.s, PainterArgs{.width = 260, .height = 260, .count = count, .size_x = 3, .size_y = 3,
                                         .refresh = refresh, .opacity = 255});
    Random replay(seed);
    bool outlined = false;
    int frames = 0;
    for (int n = 1; n <= count; ++n) {
      // The reset precedes the draw: stroke 20 is filled again unless its own u is 4 or more.
      // Swapping the two steps would wrongly clear the mode that stroke 20 has just set.
      if (n % refresh == 0) outlined = false;
      // One draw per stroke, taken even when u is 0 and nothing is laid. Skipping it would shift
      // all later predictions.
      const int u = replay.random_upto(10);
      const Point p = where(n);
      if (u == 0) {
        EXPECT_EQ(f.pixel(p.x, p.y), pack_rgb(0, 0, 0)) << "stroke " << n;
        continue;
      }
      if (u >= 4 && phase != 6) outlined = true;
      EXPECT_EQ(f.pixel(p.x + 1, p.y + 1) == pack_rgb(0, 0, 0), outlined) << "stroke " << n << " u " << u;
      if (!outlined || u == 1) {
        EXPECT_EQ(f.pixel(p.x, p.y), pack_rgb(255, 255, 255)) << "box corner or filled centre, stroke " << n;
      }
      // A box becomes a frame only when an earlier stroke since the last refresh had u of 4 or
      // more, as u = 1 does not set the mode itself.
      if (u == 1 && outlined) ++frames;
    }
    if (phase == 6) {
      EXPECT_EQ(frames, 0);
    } else {
      EXPECT_GT(frames, 0) << "the seed should lay a box as a frame";
    }
    f.expect_closed();
  }
}

// With sizes 0 every ellipse of a chain lands on the stroke's own pixel, so the
// number of blends there is the chain length.
TEST(Vermicelli, ChainLengthFollowsPhaseAndDirection) {
  struct Case {
    int phase;
    int right, left;
  };
  for (Case c : {Case{0, 0, 0}, Case{1, 20, 20}, Case{4, 20, 20}, Case{5, 40, 10}, Case{6, 10, 40}, Case{9, 20, 20},
                 Case{-3, 0, 0}}) {
    bool seen[2] = {false, false};
    // The direction is the first draw of the generator, so seeds are tried until both sides have
    // been seen. Phases 5 and 6 need both, since their lengths are swapped: 40 to the right and 10
    // to the left, then the reverse.
    for (std::uint64_t seed = 1; seed < 40 && !(seen[0] && seen[1]); ++seed) {
      Fixture f(104, seed);
      f.s.state.phase = c.phase;
      f.s.state.pen_down = true;
      f.s.state.pen_x = 50;
      f.s.state.pen_y = 40;
      // The low opacity makes the blends countable. At 255 the first one would already give full
      // white and hide the chain length.
      paint_vermicelli(f.s, PainterArgs{.width = 100, .height = 80, .count = 1, .size_x = 0, .size_y = 0,
                                        .refresh = 20, .opacity = 10});
      const bool right = Random(seed).random_range(1, 2) == 1;
      seen[right ? 0 : 1] = true;
      const int n = right ? c.right : c.left;
      EXPECT_EQ(f.pixel(50, 40), blend_all(0, std::vector<Colour>(static_cast<std::size_t>(n), pack_rgba(255, 255, 255, 10))))
          << "phase " << c.phase << (right ? " right" : " left");
      // Progress counts strokes, not ellipses: it reaches 1 even in phases 0 and -3, where the
      // chain is empty.
      EXPECT_EQ(f.host.progress, 1);
      f.expect_closed();
    }
    EXPECT_TRUE(seen[0] && seen[1]);
  }
}

TEST(Vermicelli, WalksDownAndToOneSide) {
  Fixture f(204, 5);
  f.s.state.phase = 2;
  f.s.state.pen_down = true;
  f.s.state.pen_x = 100;
  f.s.state.pen_y = 20;
  paint_vermicelli(f.s, PainterArgs{.width = 200, .height = 200, .count = 1, .size_x = 1, .size_y = 3,
                                    .refresh = 20, .opacity = 255});
  const bool right = Random(5).random_range(1, 2) == 1;
  int left_of = 0, right_of = 0;
  // Columns 99 to 101 belong to the starting ellipse and add 0 to either counter. Only pixels
  // beyond them tell the side, and the side away from the drawn direction must stay at 0.
  for (const auto& [x, y] : f.painted(pack_rgb(0, 0, 0))) {
    EXPECT_GE(y, 19);  // one row above the start at most: the ellipse's own radius
    (x < 99 ? left_of : x > 101 ? right_of : left_of) += x < 99 || x > 101;
  }
  EXPECT_EQ(right ? left_of : right_of, 0);
}

TEST(PopArt, BandsOnTheRawSignedValue) {
  const Colour black = pack_rgba(0, 0, 0, 128);
  auto a = [](int r, int g, int b) { return pack_rgba(r, g, b, 128); };
  const std::vector<Colour> six_black(6, black);
  auto then = [](std::vector<Colour> v, const std::vector<Colour>& more) {
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  struct Case {
    Colour cell;
    // For a dark cell the result depends on a draw from 1 to 3, so such a case names the draw it
    // expects.
    int o;  // the channel drawn by step 1, 0 when the cell does not reach it
    std::vector<Colour> ellipses;
  };
  const Case cases[] = {
      {pack_rgb(128, 128, 128), 0, {a(0, 128, 0)}},
      {pack_rgb(230, 230, 230), 0, {a(230, 230, 0)}},
      {pack_rgb(100, 50, 200), 0, {a(100, 0, 0)}},
      {pack_rgb(255, 255, 255), 0, {}},
      {pack_rgb(30, 30, 30), 1, then({a(30, 0, 0)}, six_black)},
      {pack_rgb(30, 30, 30), 2, then({a(0, 30, 0)}, six_black)},
      {pack_rgb(30, 30, 30), 3, {a(0, 0, 30), a(10, 0, 0)}},
      // An alpha byte of 128 or more makes the value negative: always step 1.
      {pack_rgba(128, 128, 128, 200), 1, then({a(128, 0, 0)}, six_black)},
      {pack_rgba(128, 128, 128, 200), 2, then({a(0, 128, 0)}, six_black)},
      {pack_rgba(128, 128, 128, 200), 3, {a(0, 0, 128), a(0, 0, 0)}},
      // Blue 100 alone falls through step 4 into step 5, which keeps no green.
      {pack_rgb(0, 0, 100), 0, {a(0, 0, 100), a(0, 0, 0)}},
  };
  // Black ellipses would leave no trace on a black background. Here each one darkens the pixel,
  // and three unequal channels expose a swapped one.
  const Colour background = pack_rgb(90, 160, 220);
  for (const Case& c : cases) {
    bool done = false;
    for (std::uint64_t seed = 1; seed < 60 && !done; ++seed) {
      // Seeds whose first draw is not the wanted o are passed over; with o = 0 the first seed
      // serves.
      if (c.o != 0 && Random(seed).random_range(1, 3) != c.o) continue;
      done = true;
      Fixture f(104, seed, background);
      f.fill_grid(c.cell);
      f.s.state.pen_down = true;
      f.s.state.pen_x = 50;
      f.s.state.pen_y = 40;
      paint_pop_art(f.s, PainterArgs{.width = 100, .height = 80, .count = 1, .size_x = 0, .size_y = 0,
                                     .refresh = 20, .opacity = 128});
      EXPECT_EQ(f.pixel(50, 40), blend_all(background, c.ellipses)) << "cell " << c.cell << " o " << c.o;
      EXPECT_EQ(f.painted(background).size(), c.ellipses.empty() ? 0u : 1u);
    }
    EXPECT_TRUE(done);
  }
}

TEST(Watercolour, LightensTheCanvasColourUnderTheStroke) {
  Fixture f(104, 2, pack_rgb(250, 100, 0));
  f.s.state.pen_down = true;
  f.s.state.pen_x = 50;
  f.s.state.pen_y = 40;
  int underpaintings = 0;
  paint_watercolour(f.s, PainterArgs{.width = 100, .height = 80, .count = 1, .size_x = 4, .size_y = 4,
                                     .refresh = 600, .opacity = 255},
                    [&](Session&, int, int) { ++underpaintings; });
  // Each channel rises by 10 and stops at 255: red 250 would be 260, green 100 becomes 110, blue 0
  // becomes 10.
  EXPECT_EQ(f.pixel(50, 40), pack_rgb(255, 110, 10));
  EXPECT_EQ(underpaintings, 0);  // the pen is down: no underpainting
  EXPECT_EQ(f.host.statuses, (std::vector<std::string>{"Aquarellisation !"}));
  f.expect_closed();
}

// On a uniform grey v, a stroke of alpha A gives v + floor(10 A / 255): 0 for 25,
// 1 for 50, 7 for 200.
TEST(Watercolour, OpacityIsCappedAt50OnlyInAutomaticRuns) {
  struct Case {
    bool semi_auto;
    int opacity;
    int delta;
  };
  // Opacity 51 pins the cap: uncapped it would give floor(510 / 255) = 2, capped to 50 it gives
  // floor(500 / 255) = 1.
  for (Case c : {Case{false, 25, 0}, Case{false, 200, 1}, Case{false, 51, 1}, Case{true, 200, 7}}) {
    Fixture f(104, 4, pack_rgb(100, 100, 100));
    f.host.semi_auto = c.semi_auto;
    std::vector<std::pair<int, int>> recipe_calls;
    f.host.set_status("before");
    paint_watercolour(f.s, PainterArgs{.width = 100, .height = 80, .count = 40, .size_x = 1, .size_y = 1,
                                       .refresh = 600, .opacity = c.opacity},
                      [&](Session& s, int w, int h) {
                        recipe_calls.push_back({w, h});
                        EXPECT_FALSE(s.draw.is_open());
                      });
    EXPECT_EQ(recipe_calls.size(), c.semi_auto ? 0u : 1u);
    if (!c.semi_auto) {
      EXPECT_EQ(recipe_calls[0], std::make_pair(100, 80));
    }
    std::set<Colour> colours;
    for (int y = 0; y < f.s.canvas.height; ++y)
      for (int x = 0; x < f.s.canvas.width; ++x) colours.insert(f.pixel(x, y));
    // Overlapping strokes may add up; the smallest change is one stroke's.
    colours.erase(pack_rgb(100, 100, 100));
    const int v = 100 + c.delta;
    if (c.delta == 0) {
      EXPECT_TRUE(colours.empty());
    } else {
      ASSERT_FALSE(colours.empty());
      // Greys sort by level, so the first entry of the set is the least lightened pixel, one that
      // took a single stroke.
      EXPECT_EQ(*colours.begin(), pack_rgb(v, v, v)) << "opacity " << c.opacity;
    }
    EXPECT_EQ(f.host.progress_max, 40);
  }
}

// Mode 16 comes back after every refresh, and positions within 5 of the area's
// edges lay nothing.
TEST(Watercolour, BlendsAfterRefreshesAndSkipsTheEdges) {
  Fixture f(204, 6, pack_rgb(100, 100, 100));
  auto where = [](int n) { return Point{20 + 16 * ((n - 1) % 10), 20 + 16 * ((n - 1) / 10)}; };
  f.walk_pen(where);
  // Radius 5 covers the position whatever the diagonal jitter of up to 3.
  paint_watercolour(f.s, PainterArgs{.width = 200, .height = 200, .count = 30, .size_x = 5, .size_y = 5,
                                     .refresh = 20, .opacity = 200},
                    nullptr);
  // Radius and jitter reach at most 8 pixels and the pitch is 16, so no neighbour touches a
  // checked pixel. Strokes from 20 on follow the refresh, and 107 is 100 + floor(2000 / 255), a
  // partial step that only blending gives.
  for (int n = 1; n <= 30; ++n) EXPECT_EQ(f.pixel(where(n).x, where(n).y), pack_rgb(107, 107, 107)) << n;

  struct Case {
    int x, y;
    bool laid;
  };
  // Both limits are exclusive: in an area of 200 a stroke is laid for coordinates 6 to 194, while
  // 5 and 195 = 200 - 5 lay nothing.
  for (Case c : {Case{5, 50, false}, Case{6, 50, true}, Case{195, 50, false}, Case{194, 50, true}, Case{50, 5, false},
                 Case{50, 194, true}, Case{50, 195, false}}) {
    Fixture g(204, 6, pack_rgb(100, 100, 100));
    g.s.state.pen_down = true;
    g.s.state.pen_x = c.x;
    g.s.state.pen_y = c.y;
    paint_watercolour(g.s, PainterArgs{.width = 200, .height = 200, .count = 1, .size_x = 3, .size_y = 3,
                                       .refresh = 20, .opacity = 200},
                      nullptr);
    EXPECT_EQ(g.painted(pack_rgb(100, 100, 100)).empty(), !c.laid) << c.x << ", " << c.y;
  }
}

}  // namespace
}  // namespace tl
