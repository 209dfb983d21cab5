/*
 * Runs the colour filter pass on small fake canvases and checks what reaches the canvas, the
 * working grid and the host's counters. A Board ties a fake host to a session; the tests fill or
 * randomise it, call apply_colour_filter, then read back pixels, cells and progress. The canvas
 * receives the blended colour while the grid keeps the colour before blending, so the two are
 * checked separately. Hand-worked cases pin the thresholds, and the last test compares the pass
 * with a slow per-pixel model that must also make matching host calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "filters/filters.h"
#include "paint/stroke_loop.h"
#include "tests/fake_host.h"

namespace tl {
namespace {

using test::FakeHost;

struct Rgb {
  // Ints rather than bytes, so expected values can be computed and compared without wrapping at
  // 256.
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and prints a mismatch as (r, g, b) instead of
// raw bytes.
void PrintTo(const Rgb& c, std::ostream* os) { *os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// A canvas control of W x H (surface W-4 x H-4) and grids of (W+1) x (H+1).
struct Board {
  // Declared before the session, which is built from it: members are initialised in declaration
  // order.
  FakeHost host;
  Session s;
  Board(int w = 20, int h = 16, std::uint64_t seed = 3) : host(w, h), s(host, seed) {
    s.working_grid.dimension(w + 1, h + 1);
    s.source_grid.dimension(w + 1, h + 1);
  }
  int w() const { return host.width; }
  int h() const { return host.height; }
  void fill(Rgb c) {
    for (int y = 0; y < s.canvas.height; ++y)
      for (int x = 0; x < s.canvas.width; ++x) set(x, y, c);
  }
  // Writes the three bytes straight into the canvas, bypassing draw mode and blending, so a test
  // starts from exact values.
  void set(int x, int y, Rgb c) {
    auto* p = s.canvas.at(x, y);
    p[0] = static_cast<std::uint8_t>(c.r);
    p[1] = static_cast<std::uint8_t>(c.g);
    p[2] = static_cast<std::uint8_t>(c.b);
  }
  Rgb at(int x, int y) const {
    const auto* p = s.canvas.at(x, y);
    return {p[0], p[1], p[2]};
  }
  // Draws in a fixed order, canvas first and then the two grids, so boards of equal size given
  // equally seeded generators end up identical. The mask clears the top byte, which leaves the
  // grid cells with alpha 0.
  void randomise(std::mt19937& rng) {
    for (auto& b : s.canvas.pixels) b = static_cast<std::uint8_t>(rng());
    for (auto* g : {&s.working_grid, &s.source_grid})
      for (int x = 0; x < g->cols(); ++x)
        for (int y = 0; y < g->rows(); ++y) g->set(x, y, static_cast<Colour>(rng()) & 0x00FFFFFFu);
  }
};

// The pass as written, one read_pixel and one plot at a time, with its own rules.
Colour reference_rule(int mode, Colour p, Colour src, int a) {
  const int r = red_of(p), g = green_of(p), b = blue_of(p), m = (r + g + b) / 3;
  // Applies one rule to the three channels separately. The opacity becomes the alpha of the
  // result, which plot later uses as the blend weight.
  auto each = [&](auto f) { return pack_rgba(f(r), f(g), f(b), a); };
  switch (mode) {
    case 1: return each([](int v) { return v > 215 ? 255 : v + 20; });
    // Values under 41 all become 1, so this darkening rule raises a channel that was 0.
    case 2: return each([](int v) { return v < 41 ? 1 : v - 20; });
    case 3: return each([](int v) { return v >= 86 ? (v + 20 > 255 ? 255 : v + 20) : v; });
    case 4: return each([](int v) { return v >= 166 ? v - 20 : v; });
    case 5: return pack_rgba(m, m, m, a);
    case 6: return m >= 100 ? pack_rgba(255, 255, 255, a) : pack_rgba(m, m, m, a);
    case 7:
      // All three channels must be dark and no two equal: (10, 20, 30) turns white, (10, 10, 30)
      // stays.
      if (r < 50 && g < 50 && b < 50 && r != g && g != b && r != b) return pack_rgba(255, 255, 255, a);
      return pack_rgba(r, g, b, a);
    case 8: return pack_rgba(r < 235 ? r + 20 : r, g, b, a);
    case 9: return pack_rgba(r, g < 235 ? g + 20 : g, b, a);
    case 10: return pack_rgba(r, g, b < 235 ? b + 20 : b, a);
    // Both channels move or neither does: with green at 235, a red of 10 stays at 10.
    case 11: return r < 235 && g < 235 ? pack_rgba(r + 20, g + 20, b, a) : pack_rgba(r, g, b, a);
    case 12: return pack_rgba(r > 20 ? r - 20 : r, g, b, a);
    case 13: return pack_rgba(r, g > 20 ? g - 20 : g, b, a);
    case 14: return pack_rgba(r, g, b > 20 ? b - 20 : b, a);
    case 15: return r > 20 && g > 20 ? pack_rgba(r - 20, g - 20, b, a) : pack_rgba(r, g, b, a);
    case 16: {
      // The floor of 1 is applied before the offsets, so black gives (61, 41, 0). A mean of 100
      // gives t = 80 and (140, 120, 100); blue takes the mean itself, not t.
      int t = m - 20;
      if (t < 1) t = 1;
      return pack_rgba(t + 60 > 255 ? 255 : t + 60, t + 40 > 255 ? 255 : t + 40, m, a);
    }
    case 17: {
      const int ms = (red_of(src) + green_of(src) + blue_of(src)) / 3;
      // A light source cell is returned with its own alpha instead of the opacity. At alpha 0 the
      // blend leaves the canvas alone, yet the cell still goes into the working grid.
      return ms < 50 ? pack_rgba(red_of(src), green_of(src), blue_of(src), a) : src;
    }
    // This inverts the alpha byte too. A 3-byte canvas reads with alpha 0, so the result carries
    // 255 and replaces the pixel whatever the opacity.
    case 18: return ~p;
    default: return pack_rgba(r, g, b, a);
  }
}

// Fixes the order of host calls as well as the pixels: the range, a zero, then one progress step
// and one event pump after each row, and a closing zero.
void reference_colour_filter(Session& s, int mode, int width, int height, int opacity) {
  s.host.set_progress_range(0, height);
  s.host.set_progress(0);
  begin_canvas(s);
  // Mode 16 makes plot blend by the colour's alpha, so it must be set before the loop.
  s.draw.set_draw_mode(16);
  for (int y = 1; y <= height - 5; ++y) {
    for (int x = 1; x <= width - 5; ++x) {
      // Asked before each pixel, so a stop at check n leaves n - 1 pixels done. This exit ends the
      // canvas but skips the closing set_progress(0), which leaves the bar at the last finished
      // row.
      if (s.host.stop_ticked()) {
        end_canvas(s);
        return;
      }
      const Colour p = s.draw.read_pixel(x, y);
      const Colour n = reference_rule(mode, p, s.source_grid.at(x, y), opacity);
      s.draw.plot(x, y, n);
      // Stores the colour before blending, alpha included: 100 lightened at opacity 128 shows as
      // 110 on the canvas but is kept as 120 here.
      s.working_grid.set(x, y, n);
    }
    s.host.set_progress(y);
    s.host.pump_events(false);
  }
  s.host.set_progress(0);
  end_canvas(s);
}

struct RuleCase {
  const char* what;
  int mode;
  // A full int of which the low 8 bits count: 384 and -128 both act as 128.
  int opacity;
  Rgb before;
  Rgb canvas;     // after the blend
  Colour stored;  // in the working grid
};

TEST(ColourFilter, PerPixelRules) {
  // Many rows sit right at a threshold, or on both sides of it. For opacity 128 the canvas value
  // is (120 * 128 + 100 * 127) / 255, truncated to 110.
  const RuleCase cases[] = {
      {"Light ++ at 215 / 216", 1, 255, {215, 216, 0}, {235, 255, 20}, pack_rgba(235, 255, 20, 255)},
      {"Light -- at 41 / 40 / 0", 2, 255, {41, 40, 0}, {21, 1, 1}, pack_rgba(21, 1, 1, 255)},
      {"Contrast ++ at 85 / 86 / 250", 3, 255, {85, 86, 250}, {85, 106, 255}, pack_rgba(85, 106, 255, 255)},
      {"Contrast -- at 165 / 166", 4, 255, {165, 166, 255}, {165, 146, 235}, pack_rgba(165, 146, 235, 255)},
      {"Grey level truncates", 5, 255, {10, 20, 31}, {20, 20, 20}, pack_rgba(20, 20, 20, 255)},
      {"only black, light", 6, 255, {99, 100, 101}, {255, 255, 255}, pack_rgba(255, 255, 255, 255)},
      {"only black, dark", 6, 255, {99, 100, 98}, {99, 99, 99}, pack_rgba(99, 99, 99, 255)},
      {"only color, dark and distinct", 7, 255, {10, 20, 30}, {255, 255, 255}, pack_rgba(255, 255, 255, 255)},
      {"only color, two equal", 7, 255, {10, 10, 30}, {10, 10, 30}, pack_rgba(10, 10, 30, 255)},
      {"only color, one not dark", 7, 255, {10, 20, 60}, {10, 20, 60}, pack_rgba(10, 20, 60, 255)},
      {"Rouge ++ below 235", 8, 255, {234, 5, 6}, {254, 5, 6}, pack_rgba(254, 5, 6, 255)},
      {"Rouge ++ at 235", 8, 255, {235, 5, 6}, {235, 5, 6}, pack_rgba(235, 5, 6, 255)},
      {"vert ++", 9, 255, {1, 2, 3}, {1, 22, 3}, pack_rgba(1, 22, 3, 255)},
      {"bleu ++", 10, 255, {1, 2, 3}, {1, 2, 23}, pack_rgba(1, 2, 23, 255)},
      {"jaune ++", 11, 255, {10, 20, 30}, {30, 40, 30}, pack_rgba(30, 40, 30, 255)},
      {"jaune ++ with green at 235", 11, 255, {10, 235, 30}, {10, 235, 30}, pack_rgba(10, 235, 30, 255)},
      {"Rouge -- at 21 / 20", 12, 255, {21, 20, 20}, {1, 20, 20}, pack_rgba(1, 20, 20, 255)},
      {"vert --", 13, 255, {50, 50, 50}, {50, 30, 50}, pack_rgba(50, 30, 50, 255)},
      {"bleu --", 14, 255, {50, 50, 20}, {50, 50, 20}, pack_rgba(50, 50, 20, 255)},
      {"jaune --", 15, 255, {21, 21, 5}, {1, 1, 5}, pack_rgba(1, 1, 5, 255)},
      {"jaune -- with green at 20", 15, 255, {21, 20, 5}, {21, 20, 5}, pack_rgba(21, 20, 5, 255)},
      {"Sepia on black", 16, 255, {0, 0, 0}, {61, 41, 0}, pack_rgba(61, 41, 0, 255)},
      {"Sepia on white", 16, 255, {255, 255, 255}, {255, 255, 255}, pack_rgba(255, 255, 255, 255)},
      {"Sepia on average 100", 16, 255, {90, 100, 110}, {140, 120, 100}, pack_rgba(140, 120, 100, 255)},
      {"opacity 128 blends, the grid keeps 120", 1, 128, {100, 100, 100}, {110, 110, 110}, pack_rgba(120, 120, 120, 128)},
      {"opacity 384: low 8 bits", 1, 384, {100, 100, 100}, {110, 110, 110}, pack_rgba(120, 120, 120, 128)},
      {"opacity -128: low 8 bits", 1, -128, {100, 100, 100}, {110, 110, 110}, pack_rgba(120, 120, 120, 128)},
      {"opacity 0 leaves the canvas", 1, 0, {100, 100, 100}, {100, 100, 100}, pack_rgba(120, 120, 120, 0)},
      {"Negatif at opacity 0", 18, 0, {10, 20, 30}, {245, 235, 225}, pack_rgba(245, 235, 225, 255)},
      {"Negatif at opacity 77", 18, 77, {0, 128, 255}, {255, 127, 0}, pack_rgba(255, 127, 0, 255)},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new board for each case, because the pass changes both the canvas and the grid.
    Board b;
    b.fill(c.before);
    apply_colour_filter(b.s, c.mode, b.w(), b.h(), c.opacity);
    // These are the first and last pixels visited: (1, 1) and, on the default 20 x 16 board, (15,
    // 11).
    EXPECT_EQ(b.at(1, 1), c.canvas);
    EXPECT_EQ(b.at(b.w() - 5, b.h() - 5), c.canvas);
    EXPECT_EQ(b.s.working_grid.at(3, 4), c.stored);
    EXPECT_EQ(b.s.working_grid.at(b.w() - 5, b.h() - 5), c.stored);
  }
}

TEST(ColourFilter, BackBlackBringsBackDarkSourceAndKeepsLightParts) {
  Board b;
  b.fill({200, 200, 200});
  // Left half of the picture dark, right half light.
  for (int x = 0; x < b.s.source_grid.cols(); ++x)
    for (int y = 0; y < b.s.source_grid.rows(); ++y)
      b.s.source_grid.set(x, y, x < 8 ? pack_rgb(10, 20, 30) : pack_rgb(200, 100, 60));
  for (int opacity : {255, 128, 0}) {
    SCOPED_TRACE(opacity);
    // Refilled for each opacity, since the round before has already changed the dark half.
    b.fill({200, 200, 200});
    apply_colour_filter(b.s, 17, b.w(), b.h(), opacity);
    // Integer blend over the fill of 200: at opacity 128 a 10 gives (1280 + 25400) / 255 = 104.
    auto blend = [&](int V) { return (V * opacity + 200 * (255 - opacity)) / 255; };
    EXPECT_EQ(b.at(3, 3), (Rgb{blend(10), blend(20), blend(30)}));
    EXPECT_EQ(b.s.working_grid.at(3, 3), pack_rgba(10, 20, 30, opacity));
    // Light source: blended with alpha 0, the canvas stays; the grid takes the source cell.
    EXPECT_EQ(b.at(10, 3), (Rgb{200, 200, 200}));
    EXPECT_EQ(b.s.working_grid.at(10, 3), pack_rgb(200, 100, 60));
  }
}

TEST(ColourFilter, RowZeroColumnZeroAndBeyondTheLastVisitedStayAndTheBarCountsRows) {
  std::mt19937 rng(11);
  Board b(20, 16);
  b.randomise(rng);
  // Copies from before the pass, against which both changed and untouched places are compared.
  const auto before = b.s.canvas.pixels;
  const ColourGrid grid_before = b.s.working_grid;
  apply_colour_filter(b.s, 18, b.w(), b.h(), 255);
  const int sw = b.s.canvas.width, sh = b.s.canvas.height;
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      // Pixels lie row by row, three bytes each, with no padding between rows.
      const std::size_t i = (static_cast<std::size_t>(y) * sw + x) * 3;
      const bool visited = x >= 1 && y >= 1;  // the pass reaches the surface's last row and column
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(b.s.canvas.pixels[i + k], visited ? 255 - before[i + k] : before[i + k]) << x << "," << y;
    }
  for (int x = 0; x <= b.w(); ++x)
    for (int y = 0; y <= b.h(); ++y) {
      // The grids reach past the visited area: columns 16 to 20 and rows 12 to 16 must keep their
      // values, as must row and column 0.
      const bool visited = x >= 1 && y >= 1 && x <= b.w() - 5 && y <= b.h() - 5;
      if (!visited) {
        ASSERT_EQ(b.s.working_grid.at(x, y), grid_before.at(x, y)) << x << "," << y;
      }
    }
  EXPECT_EQ(b.host.progress_min, 0);
  // The range ends at the full height of 16 although the last row is 11, so the bar returns to 0
  // without having filled.
  EXPECT_EQ(b.host.progress_max, 16);
  std::vector<int> bar{0};
  for (int y = 1; y <= 11; ++y) bar.push_back(y);
  bar.push_back(0);
  EXPECT_EQ(b.host.progress_log, bar);
  EXPECT_EQ(b.host.pumps, 11);  // once per row
  EXPECT_EQ(b.host.repaints, 1);
  EXPECT_FALSE(b.s.state.drawing_active);
}

// Coordinates run from 1 to size - 5, so a size of 5 gives an empty range. Even then the canvas is
// repainted once, drawing ends and the bar finishes at 0.
TEST(ColourFilter, SizesBelowSixVisitNothing) {
  for (auto [w, h] : {std::pair{5, 16}, std::pair{20, 5}, std::pair{0, 0}, std::pair{-40, 16}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    Board b;
    b.fill({100, 100, 100});
    const ColourGrid grid_before = b.s.working_grid;
    // The paint size is passed separately from the board's own, so the canvas still has pixels
    // that would show a stray write.
    apply_colour_filter(b.s, 18, w, h, 255);
    EXPECT_EQ(b.at(1, 1), (Rgb{100, 100, 100}));
    EXPECT_EQ(b.s.working_grid, grid_before);
    EXPECT_EQ(b.host.progress, 0);
    EXPECT_EQ(b.host.repaints, 1);
    EXPECT_EQ(b.host.stop_checks, 0);
    EXPECT_FALSE(b.s.state.drawing_active);
  }
}

TEST(ColourFilter, StopInTheMiddleKeepsDonePixelsAndTheLastFinishedRow) {
  Board b(20, 16);
  b.fill({100, 100, 100});
  // Columns 1..15 per row: the 40th look is row 3, column 10.
  b.host.stop_at_check = 40;
  apply_colour_filter(b.s, 1, b.w(), b.h(), 255);
  EXPECT_EQ(b.at(15, 2), (Rgb{120, 120, 120}));
  EXPECT_EQ(b.at(9, 3), (Rgb{120, 120, 120}));
  EXPECT_EQ(b.at(10, 3), (Rgb{100, 100, 100}));
  EXPECT_EQ(b.at(1, 4), (Rgb{100, 100, 100}));
  EXPECT_EQ(b.s.working_grid.at(9, 3), pack_rgba(120, 120, 120, 255));
  // The stopped pixel was not stored, so its cell still has the 0 of a new grid.
  EXPECT_EQ(b.s.working_grid.at(10, 3), 0u);
  // Row 3 was cut short, so the bar stays at 2 and is not reset.
  EXPECT_EQ(b.host.progress, 2);
  EXPECT_EQ(b.host.stop_checks, 40);
  EXPECT_EQ(b.host.repaints, 1);
  EXPECT_FALSE(b.s.state.drawing_active);
}

TEST(ColourFilter, RepeatedPassesCompound) {
  Board b;
  b.fill({100, 100, 100});
  apply_colour_filter(b.s, 1, b.w(), b.h(), 255);
  // The second pass reads the canvas the first one left, so 100 goes to 120 and then 140.
  apply_colour_filter(b.s, 1, b.w(), b.h(), 255);
  EXPECT_EQ(b.at(5, 5), (Rgb{140, 140, 140}));
}

// The bulk pass against the reference above, on random canvases, grids,
// opacities and paint sizes (also larger than the canvas), with and without a stop.
TEST(ColourFilter, MatchesTheReferenceOnRandomCanvases) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(2024);
  for (int round = 0; round < 120; ++round) {
    const int mode = round % 20;  // 0 and 19 are outside the list
    const int cw = 8 + static_cast<int>(rng() % 30), ch = 8 + static_cast<int>(rng() % 30);
    // About a third of the rounds take a whole random word, which brings in negative and very
    // large opacities.
    const int opacity = static_cast<int>(rng() % 3 == 0 ? rng() : rng() % 256);
    // At most cw + 9, where the last x is cw + 4: beyond the surface and also beyond the grid's
    // last column, cw. Both passes must agree there too.
    const int w = static_cast<int>(rng() % 4 == 0 ? cw + rng() % 10 : cw - rng() % 4);
    const int h = static_cast<int>(rng() % 4 == 0 ? ch + rng() % 10 : ch - rng() % 4);
    const int stop_at = rng() % 3 == 0 ? static_cast<int>(rng() % 400) + 1 : -1;
    SCOPED_TRACE(testing::Message() << "mode " << mode << " canvas " << cw << "x" << ch << " paint " << w << "x"
                                    << h << " opacity " << opacity << " stop " << stop_at);
    Board fast(cw, ch), slow(cw, ch);
    const auto seed = static_cast<std::uint32_t>(rng());
    // Two generators with one seed give both boards the same contents.
    std::mt19937 r1(seed), r2(seed);
    fast.randomise(r1);
    slow.randomise(r2);
    fast.host.stop_at_check = slow.host.stop_at_check = stop_at;
    apply_colour_filter(fast.s, mode, w, h, opacity);
    reference_colour_filter(slow.s, mode, w, h, opacity);
    ASSERT_EQ(fast.s.canvas.pixels, slow.s.canvas.pixels);
    ASSERT_EQ(fast.s.working_grid, slow.s.working_grid);
    ASSERT_EQ(fast.host.progress_log, slow.host.progress_log);
    ASSERT_EQ(fast.host.progress_max, slow.host.progress_max);
    ASSERT_EQ(fast.host.pumps, slow.host.pumps);
    // Stops are counted in checks, so a pass that asked at a different rate would halt at a
    // different pixel.
    ASSERT_EQ(fast.host.stop_checks, slow.host.stop_checks);
    ASSERT_EQ(fast.host.repaints, slow.host.repaints);
  }
}

}  // namespace
}  // namespace tl
