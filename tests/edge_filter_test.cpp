#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "filters/edge_tables.h"
#include "filters/filters.h"
#include "paint/stroke_loop.h"
#include "tests/fake_host.h"

namespace tl {
namespace {

using test::FakeHost;

// A canvas control of W x H (surface W-4 x H-4, white) and grids of (W+1) x (H+1).
struct Board {
  FakeHost host;
  Session s;
  Board(int w = 20, int h = 16) : host(w, h), s(host, 5) {
    s.working_grid.dimension(w + 1, h + 1);
    s.source_grid.dimension(w + 1, h + 1);
  }
  int w() const { return host.width; }
  int h() const { return host.height; }
  // Source picture from a function of the cell.
  template <class F>
  void picture(F f) {
    for (int x = 0; x < s.source_grid.cols(); ++x)
      for (int y = 0; y < s.source_grid.rows(); ++y) s.source_grid.set(x, y, f(x, y));
  }
  int red(int x, int y) const { return s.canvas.at(x, y)[0]; }
};

Colour grey_cell(int v) { return pack_rgb(v, v, v); }

// The pass as written: edge_value, fill_circle and progress_tick at every position.
void reference_edge_filter(Session& s, int width, int height, int radius, int variant, int refresh) {
  s.host.set_progress_range(0, 100);
  s.host.set_progress(0);
  begin_canvas(s);
  for (int x = 0; x <= width; ++x)
    for (int y = 0; y <= height; ++y) {
      if (s.host.stop_ticked()) {
        end_canvas(s);
        return;
      }
      s.draw.set_draw_mode(16);
      s.draw.fill_circle(x, y, radius, edge_value(s, x, y, variant));
      if (!progress_tick(s, refresh, width * height)) return;
    }
  end_canvas(s);
}

TEST(EdgeFilter, LumaIsTheWeightedSumRoundedHalfToEven) {
  EXPECT_EQ(luma(pack_rgb(0, 0, 0)), 0);
  EXPECT_EQ(luma(pack_rgb(255, 255, 255)), 255);
  EXPECT_EQ(luma(pack_rgb(10, 20, 30)), 18);       // 18.1
  EXPECT_EQ(luma(pack_rgba(10, 20, 30, 200)), 18);  // alpha plays no part
  // Every colour against the formula with the library's rounding.
  for (std::uint32_t c = 0; c < (1u << 24); c += 7) {
    const double v = 0.3 * red_of(c) + 0.59 * green_of(c) + 0.11 * blue_of(c);
    ASSERT_EQ(luma(c), static_cast<int>(std::nearbyint(v))) << std::hex << c;
  }
}

TEST(EdgeFilter, TablesAgreeWithTheFormulas) {
  for (std::int32_t sq = 0; sq < edge_tables::kSaturatedSquares; ++sq)
    ASSERT_EQ(edge_tables::kRoundedRoot[static_cast<std::size_t>(sq)], std::nearbyint(std::sqrt(sq))) << sq;
  EXPECT_GE(std::sqrt(edge_tables::kSaturatedSquares), 255.0);
  for (std::uint32_t v = 0; v < 256; ++v) {
    for (std::uint32_t a = 0; a < 32; ++a) ASSERT_EQ(edge_tables::kDotBlend[a][v], blend_byte(v, 0, a));
    ASSERT_EQ(edge_tables::kDotBlend[edge_tables::kDarkGreyRow][v], blend_byte(v, 24, 31));
  }
}

struct CellCase {
  const char* what;
  int dx, dy, grey, variant;
  Colour expected;
};

// One cell of grey level g next to position (8, 8) of a black picture.
TEST(EdgeFilter, EdgeValueFromOneNeighbour) {
  const CellCase cases[] = {
      {"right, e = 254: black at 31", 1, 0, 127, 0, pack_rgba(0, 0, 0, 31)},
      {"right, e = 256 -> 255: dark grey at 31", 1, 0, 128, 0, pack_rgba(24, 24, 24, 31)},
      {"left, e = 200", -1, 0, 100, 0, pack_rgba(0, 0, 0, 25)},
      {"below, e = 200", 0, 1, 100, 0, pack_rgba(0, 0, 0, 25)},
      {"above, e = 200", 0, -1, 100, 0, pack_rgba(0, 0, 0, 25)},
      {"corner, e = round(sqrt 50) = 7: alpha 0", 1, -1, 5, 0, pack_rgba(0, 0, 0, 0)},
      {"corner, variant 1: e = 10", 1, -1, 5, 1, pack_rgba(0, 0, 0, 1)},
      {"corner, variant 1 saturates", -1, 1, 200, 1, pack_rgba(24, 24, 24, 31)},
      {"the own cell is not used", 0, 0, 255, 0, 0},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    b.s.source_grid.set(8 + c.dx, 8 + c.dy, grey_cell(c.grey));
    EXPECT_EQ(edge_value(b.s, 8, 8, c.variant), c.expected);
  }
}

TEST(EdgeFilter, BorderPositionsUseTheBorderCellsForMissingNeighbours) {
  Board b;  // grid columns 0..20, rows 0..16
  // Column 0 white, the rest black: at x = 0 the missing left column is column 0 itself.
  b.picture([](int x, int) { return x == 0 ? grey_cell(255) : grey_cell(0); });
  EXPECT_EQ(edge_value(b.s, 0, 5, 0), pack_rgba(24, 24, 24, 31));
  EXPECT_EQ(edge_value(b.s, 0, 0, 0), pack_rgba(24, 24, 24, 31));
  EXPECT_EQ(edge_value(b.s, 0, 16, 0), pack_rgba(24, 24, 24, 31));
  // Last row white: at y = 16 the missing row below is row 16 itself, so Gy = 0 - 4 * 255.
  b.picture([](int, int y) { return y == 16 ? grey_cell(255) : grey_cell(0); });
  EXPECT_EQ(edge_value(b.s, 7, 16, 0), pack_rgba(24, 24, 24, 31));
  EXPECT_EQ(edge_value(b.s, 7, 14, 0), 0u);
  // Positions beyond the grid take the last column.
  b.picture([](int x, int) { return x == 20 ? grey_cell(255) : grey_cell(0); });
  EXPECT_EQ(edge_value(b.s, 19, 3, 0), pack_rgba(24, 24, 24, 31));
  EXPECT_EQ(edge_value(b.s, 25, 3, 0), 0u);
}

TEST(EdgeFilter, FlatPictureLeavesTheCanvas) {
  Board b;
  b.picture([](int, int) { return pack_rgb(90, 140, 30); });
  const auto before = b.s.canvas.pixels;
  apply_edge_filter(b.s, b.w(), b.h(), 1, 0, 2000);
  EXPECT_EQ(b.s.canvas.pixels, before);
  EXPECT_FALSE(b.s.state.drawing_active);
  EXPECT_EQ(b.s.tick_counter, 21 * 17 - 20 * 16);  // wrapped once at 320
}

// Black columns 0..5, white from 6: positions in columns 5 and 6 give (24, 24, 24)
// at alpha 31, the others nothing. A white pixel takes ((24 * 31 + v * 224) / 255)
// once per dot that covers it, in traversal order.
TEST(EdgeFilter, BlackWhiteBoundaryDarkensTwiceOverTwoRuns) {
  Board b;
  b.picture([](int x, int) { return x <= 5 ? grey_cell(0) : grey_cell(255); });
  EXPECT_EQ(edge_value(b.s, 5, 7, 0), pack_rgba(24, 24, 24, 31));
  EXPECT_EQ(edge_value(b.s, 6, 7, 0), pack_rgba(24, 24, 24, 31));
  EXPECT_EQ(edge_value(b.s, 4, 7, 0), 0u);
  apply_edge_filter(b.s, b.w(), b.h(), 1, 0, 2000);
  const int y = 6;
  EXPECT_EQ(b.red(3, y), 255);
  EXPECT_EQ(b.red(4, y), 226);  // the dot at (5, y)
  EXPECT_EQ(b.red(5, y), 160);  // (5, y-1), (5, y), (5, y+1), (6, y)
  EXPECT_EQ(b.red(6, y), 160);
  EXPECT_EQ(b.red(7, y), 226);
  EXPECT_EQ(b.red(8, y), 255);
  EXPECT_EQ(b.red(5, 0), 179);  // no dot above row 0
  // The measure comes from the picture, not the canvas: the same places again.
  apply_edge_filter(b.s, b.w(), b.h(), 1, 0, 2000);
  EXPECT_EQ(b.red(3, y), 255);
  EXPECT_EQ(b.red(4, y), 201);
  EXPECT_EQ(b.red(7, y), 201);
  EXPECT_LT(b.red(5, y), 160);
}

TEST(EdgeFilter, StopEndsBeforeTheNextDotWithTheFlagDown) {
  Board b;
  b.picture([](int x, int) { return x <= 5 ? grey_cell(0) : grey_cell(255); });
  // Positions go down each column of 17: the 97th look is column 5, row 11.
  b.host.stop_at_check = 97;
  apply_edge_filter(b.s, b.w(), b.h(), 1, 0, 2000);
  EXPECT_FALSE(b.s.state.drawing_active);
  EXPECT_EQ(b.host.repaints, 1);
  EXPECT_EQ(b.red(5, 9), 179);   // (5, 8), (5, 9), (5, 10)
  EXPECT_EQ(b.red(5, 11), 226);  // only (5, 10)
  EXPECT_EQ(b.red(6, 9), 226);   // only (5, 9)
  EXPECT_EQ(b.s.tick_counter, 96);
}

TEST(EdgeFilter, CancelThroughProgressTickLeavesTheContextClosed) {
  Board b;
  b.picture([](int x, int) { return x <= 5 ? grey_cell(0) : grey_cell(255); });
  b.s.tick_counter = 3;
  b.host.cancel_at_pump = 2;  // "Annule" waits at the second refresh
  apply_edge_filter(b.s, b.w(), b.h(), 1, 0, 10);
  EXPECT_FALSE(b.s.state.drawing_active);
  EXPECT_FALSE(b.s.draw.is_open());
  EXPECT_EQ(b.s.tick_counter, 20);
  EXPECT_EQ(b.host.stop_checks, 17);          // stopped after the 17th dot
  EXPECT_EQ(b.host.progress_log, (std::vector<int>{0, 3, 6}));  // 10 / 320, 20 / 320
  EXPECT_EQ(b.host.repaints, 2);
  EXPECT_EQ(b.red(5, 5), 255);                // column 5 never reached
}

TEST(EdgeFilter, BarWrapsToZeroBeforeTheEnd) {
  Board b(24, 20);  // 25 x 21 = 525 positions, total 24 x 20 = 480
  apply_edge_filter(b.s, b.w(), b.h(), 1, 0, 100);
  // Refreshes at 100..400 (21 %, 42 %, 63 %, 83 %), the wrap at 480 (0 %), then 100 again.
  EXPECT_EQ(b.host.progress_log, (std::vector<int>{0, 21, 42, 63, 83, 0}));
  EXPECT_EQ(b.s.tick_counter, 525 - 480);
  EXPECT_EQ(b.host.repaints, 6);
}

TEST(EdgeFilter, RunEdgeEntryInItsTwoForms) {
  for (bool semi : {true, false}) {
    SCOPED_TRACE(semi);
    Board b;
    b.host.semi_auto = semi;
    b.s.state.phase = 7;
    b.picture([](int x, int) { return x <= 5 ? grey_cell(0) : grey_cell(255); });
    run_edge_entry(b.s, b.w(), b.h());
    // The snapshot holds the canvas from before the dots.
    const Image* snap = b.s.images.get(kUndoSlot);
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->at(5, 6)[0], 255);
    EXPECT_EQ(b.red(5, 6), 160);
    if (semi) {
      EXPECT_EQ(b.host.statuses, std::vector<std::string>{"Terminé !"});
      EXPECT_TRUE(b.host.tones.empty());
      EXPECT_EQ(b.s.state.phase, 7);
    } else {
      EXPECT_EQ(b.host.statuses, std::vector<std::string>{"Phase Edge ORVALIS"});
      EXPECT_EQ(b.host.tones, (std::vector<FakeHost::Tone>{{440, 50}}));
      EXPECT_EQ(b.s.state.phase, 1);
    }
    EXPECT_FALSE(b.s.state.drawing_active);
  }
}

// The bulk pass against the reference on random pictures and canvases: radii 1
// and 2, both variants, refreshes that fall inside the pass, paint sizes around
// the canvas size, tick counters carried in, stops and cancels, on 1 to 7 threads.
TEST(EdgeFilter, MatchesTheReferenceOnRandomPictures) {
  std::mt19937 rng(77);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 80; ++round) {
    const int cw = 8 + pick(30), ch = 8 + pick(30);
    const int w = pick(4) == 0 ? cw + pick(8) : cw - pick(4);
    const int h = pick(4) == 0 ? ch + pick(8) : ch - pick(4);
    const int radius = pick(5) == 0 ? 2 : 1;
    const int variant = pick(2);
    const int refresh = pick(3) == 0 ? 2000 : 1 + pick(60);
    const int counter = pick(3) == 0 ? pick(2000) : 0;
    const int stop_at = pick(4) == 0 ? 1 + pick(600) : -1;
    const int cancel_at = pick(4) == 0 ? 1 + pick(8) : -1;
    const int threads = std::array{1, 2, 3, 7}[static_cast<std::size_t>(pick(4))];
    SCOPED_TRACE(testing::Message() << "canvas " << cw << "x" << ch << " paint " << w << "x" << h << " radius "
                                    << radius << " variant " << variant << " refresh " << refresh << " counter "
                                    << counter << " stop " << stop_at << " cancel " << cancel_at << " threads " << threads);
    Board fast(cw, ch), slow(cw, ch);
    // Smooth areas, hard steps and noise, so that every alpha occurs.
    const int step = pick(cw);
    std::vector<Colour> cells;
    for (int x = 0; x <= cw; ++x)
      for (int y = 0; y <= ch; ++y) {
        const int base = x < step ? 20 + 3 * y : 230 - 2 * x;
        const int n = pick(3) == 0 ? pick(90) : 0;
        cells.push_back(pack_rgb(base + n, (base * 2 + n) % 256, (base + 3 * n) % 256));
      }
    for (Board* b : {&fast, &slow}) {
      std::size_t i = 0;
      for (int x = 0; x <= cw; ++x)
        for (int y = 0; y <= ch; ++y) b->s.source_grid.set(x, y, cells[i++]);
      for (std::size_t k = 0; k < b->s.canvas.pixels.size(); ++k)
        b->s.canvas.pixels[k] = static_cast<std::uint8_t>(k * 37 + 11);
      b->s.tick_counter = counter;
      b->host.stop_at_check = stop_at;
      b->host.cancel_at_pump = cancel_at;
    }
    fast.s.threads = threads;
    apply_edge_filter(fast.s, w, h, radius, variant, refresh);
    reference_edge_filter(slow.s, w, h, radius, variant, refresh);
    ASSERT_EQ(fast.s.canvas.pixels, slow.s.canvas.pixels);
    ASSERT_EQ(fast.s.tick_counter, slow.s.tick_counter);
    ASSERT_EQ(fast.host.progress_log, slow.host.progress_log);
    ASSERT_EQ(fast.host.stop_checks, slow.host.stop_checks);
    ASSERT_EQ(fast.host.pumps, slow.host.pumps);
    ASSERT_EQ(fast.host.repaints, slow.host.repaints);
    ASSERT_EQ(fast.s.state.drawing_active, slow.s.state.drawing_active);
  }
}

}  // namespace
}  // namespace tl
