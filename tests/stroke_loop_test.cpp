/*
 * Checks the loop that lays counted strokes, the two rules that place a stroke, and the per-call
 * progress tick, against a fake host that records repaints, progress and pumps. A session is built
 * on a host, and some tests steer the run while it is going, through the host's pump hook.
 * run_strokes opens and closes the drawing context itself. progress_tick works inside a context
 * that the test opens with begin_canvas and closes with end_canvas, unless a cancelled tick has
 * already closed it.
 */
#include "paint/stroke_loop.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "painters/painters.h"
#include "tests/fake_host.h"

namespace tl {
namespace {

using test::FakeHost;

void expect_closed(const Session& s) {
  EXPECT_FALSE(s.draw.is_open());
  EXPECT_FALSE(s.state.drawing_active);
}

TEST(StrokeLoop, RepaintsBeforeEveryMultipleOfTheRefreshAndAtTheEnd) {
  FakeHost host;
  Session s(host, 1);
  std::vector<int> strokes;
  run_strokes(s, PainterArgs{.count = 100, .refresh = 20}, [] {}, [&](int n) {
    EXPECT_TRUE(s.draw.is_open());
    EXPECT_TRUE(s.state.drawing_active);
    strokes.push_back(n);
  });
  // The bar shows n - 1 while stroke n is about to be laid.
  EXPECT_EQ(host.repaint_progress, (std::vector<int>{19, 39, 59, 79, 99, 100}));
  ASSERT_EQ(strokes.size(), 100u);
  EXPECT_EQ(strokes.front(), 1);
  EXPECT_EQ(strokes.back(), 100);
  EXPECT_EQ(host.progress_max, 100);
  EXPECT_EQ(host.progress, 100);
  EXPECT_EQ(host.pumps, 100);
  expect_closed(s);
}

TEST(StrokeLoop, NoStrokesStillOpensAndClosesOnce) {
  // A count of 0 or below lays no stroke, yet the setup callback still runs and the closing
  // repaint still comes. The negative count reaches the bar's maximum unchanged.
  for (int count : {0, -5}) {
    FakeHost host;
    Session s(host, 1);
    int strokes = 0, setups = 0;
    run_strokes(s, PainterArgs{.count = count, .refresh = 20}, [&] { ++setups; }, [&](int) { ++strokes; });
    EXPECT_EQ(strokes, 0);
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(host.repaints, 1);
    EXPECT_EQ(host.progress_max, count);
    expect_closed(s);
  }
}

TEST(StrokeLoop, StopCheckboxEndsTheRunBeforeTheNextStroke) {
  struct Case {
    int tick_after_pump;  // 0: ticked before the run
    int strokes;
  };
  for (Case c : {Case{0, 0}, Case{3, 3}}) {
    FakeHost host;
    Session s(host, 1);
    // Pumps count from 1, so the hook below cannot match 0; that case has to be ticked here.
    host.stop = c.tick_after_pump == 0;
    host.on_pump = [&](int pump) {
      // Pump 3 comes after stroke 3, so the tick is seen before stroke 4 and three strokes are
      // laid.
      if (pump == c.tick_after_pump) host.stop = true;
    };
    int strokes = 0;
    run_strokes(s, PainterArgs{.count = 50, .refresh = 20}, [] {}, [&](int) { ++strokes; });
    EXPECT_EQ(strokes, c.strokes);
    EXPECT_EQ(host.repaints, 1);
    expect_closed(s);
  }
}

TEST(StrokeLoop, RefreshGivesAFreshContextThenAfterRefresh) {
  FakeHost host;
  Session s(host, 1);
  std::vector<int> modes;
  // With refresh 3 the context is reopened before stroke 3. Strokes 1 and 2 see the mode from the
  // setup callback, which is not run again; strokes 3 to 5 see the new context's 0. The last
  // callback runs after the reopening.
  run_strokes(
      s, PainterArgs{.count = 5, .refresh = 3}, [&] { s.draw.set_draw_mode(kModeAlphaBlend); },
      [&](int) { modes.push_back(s.draw.draw_mode()); }, [&] { EXPECT_EQ(s.draw.draw_mode(), 0); });
  EXPECT_EQ(modes, (std::vector<int>{16, 16, 0, 0, 0}));
}

TEST(PositionRules, FullAreaClampsLowToOneAndHighToTheControlSize) {
  struct Case {
    int pen_x, pen_y;
    Point expected;
  };
  FakeHost host(104, 600);
  Session s(host, 1);
  s.state.pen_down = true;
  const PainterArgs a{.width = 100, .height = 596};
  // A negative pen value jumps to 1, while 0 itself is kept. The upper limit is the control's 104,
  // not the area's width of 100.
  for (Case c : {Case{-5, 7000, {1, 600}}, Case{5000, -1, {104, 1}}, Case{0, 0, {0, 0}}, Case{104, 600, {104, 600}}}) {
    s.state.pen_x = c.pen_x;
    s.state.pen_y = c.pen_y;
    EXPECT_EQ(full_area_position(s, a), c.expected) << c.pen_x << ", " << c.pen_y;
  }
}

TEST(PositionRules, FullAreaRandomStaysInTheAreaUpToTheControlSize) {
  FakeHost host(104, 84);
  Session s(host, 3);
  // An area wider than the control: positions past it are clamped to its size.
  const PainterArgs a{.width = 300, .height = 20};
  bool saw_clamp = false;
  std::optional<Point> outside;
  for (int i = 0; i < 500 && !outside; ++i) {
    const Point p = full_area_position(s, a);
    // The two axes stop for different reasons: x is cut at the control's 104, y ends at 19 because
    // the area is only 20 high.
    if (p.x < 0 || p.x > 104 || p.y < 0 || p.y > 19) outside = p;
    saw_clamp |= p.x == 104;
  }
  EXPECT_FALSE(outside) << outside->x << ", " << outside->y;
  EXPECT_TRUE(saw_clamp);
}

TEST(PositionRules, MarginRuleHasTwoDifferentLowerLimits) {
  struct Case {
    int pen_x, pen_y;
    Point expected;
  };
  FakeHost host(104, 84);
  Session s(host, 1);
  s.state.pen_down = true;
  const PainterArgs a{.width = 100, .height = 80, .size_x = 10, .size_y = 10};
  // With size 10, x is raised to 11 only when below 10, but y already when it is 10. The upper
  // limits are control less size: 104 - 10 = 94 and 84 - 10 = 74.
  for (Case c : {Case{10, 10, {10, 11}}, Case{9, 9, {11, 11}}, Case{10, 11, {10, 11}}, Case{200, 200, {94, 74}},
                 Case{94, 74, {94, 74}}}) {
    s.state.pen_x = c.pen_x;
    s.state.pen_y = c.pen_y;
    EXPECT_EQ(margin_position(s, a), c.expected) << c.pen_x << ", " << c.pen_y;
  }
}

TEST(PositionRules, MarginRandomKeepsTheStrokeInside) {
  FakeHost host(104, 84);
  Session s(host, 5);
  const PainterArgs a{.width = 100, .height = 80, .size_x = 10, .size_y = 10};
  std::optional<Point> outside;
  for (int i = 0; i < 500 && !outside; ++i) {
    const Point p = margin_position(s, a);
    // Random positions end at area less size, 100 - 10 = 90 and 80 - 10 = 70, so below the limits
    // for the pen.
    if (p.x < 10 || p.x > 90 || p.y < 11 || p.y > 70) outside = p;
  }
  EXPECT_FALSE(outside) << outside->x << ", " << outside->y;
}

// The cross painter sets its blend mode once: the refresh at stroke 20 opens a
// context in mode 0 and the later bars are written opaque.
TEST(StrokeLoop, CrossPainterWritesOpaqueAfterTheFirstRefresh) {
  FakeHost host(104, 84);
  Session s(host, 1);
  s.resize_canvas(pack_rgb(0, 0, 0));
  s.working_grid.dimension(105, 85);
  for (int x = 0; x <= 104; ++x)
    for (int y = 0; y <= 84; ++y) s.working_grid.set(x, y, pack_rgb(255, 255, 255));
  auto pen_for = [](int n) { return Point{5 + 10 * ((n - 1) % 10), 5 + 10 * ((n - 1) / 10)}; };
  s.state.pen_down = true;
  s.state.pen_x = pen_for(1).x;
  s.state.pen_y = pen_for(1).y;
  // Pump n follows stroke n, so the hook places the pen for stroke n + 1; stroke 1 needs its pen
  // set before the run.
  host.on_pump = [&](int pump) {
    s.state.pen_x = pen_for(pump + 1).x;
    s.state.pen_y = pen_for(pump + 1).y;
  };
  paint_cross(s, PainterArgs{.width = 100, .height = 80, .count = 30, .size_x = 1, .size_y = 1, .refresh = 20,
                             .opacity = 100});
  for (int n = 1; n <= 30; ++n) {
    const Point p = pen_for(n);
    // A pixel of the horizontal bar only, blended once.
    const int expected = n < 20 ? 100 : 255;
    // White at opacity 100 over black gives 255 * 100 / 255 = 100; written opaque it gives 255.
    // Stroke 20 is already opaque because the refresh comes before it.
    EXPECT_EQ(s.canvas.at(p.x + 3, p.y)[0], expected) << "stroke " << n;
  }
  expect_closed(s);
}

TEST(ProgressTick, HundredCallsRefreshFiveTimesAndWrapToZero) {
  FakeHost host;
  Session s(host, 1);
  begin_canvas(s);
  std::vector<int> refresh_calls;
  for (int call = 1; call <= 100; ++call) {
    const int before = host.repaints;
    EXPECT_EQ(progress_tick(s, 20, 100), 1);
    if (host.repaints != before) refresh_calls.push_back(call);
    EXPECT_TRUE(s.draw.is_open());
    EXPECT_TRUE(s.state.drawing_active);
  }
  EXPECT_EQ(refresh_calls, (std::vector<int>{20, 40, 60, 80, 100}));
  // On call 100 the counter wraps before the bar is set, so the last entry is 0 and not 100.
  EXPECT_EQ(host.progress_log, (std::vector<int>{20, 40, 60, 80, 0}));
  EXPECT_EQ(s.tick_counter, 0);
  EXPECT_EQ(host.pumps, 5);
  end_canvas(s);
}

TEST(ProgressTick, AnnuleAsTheOnlyPendingEventCancelsAndLeavesTheContextClosed) {
  FakeHost host;
  Session s(host, 1);
  host.cancel_at_pump = 1;
  begin_canvas(s);
  int calls = 0;
  while (progress_tick(s, 20, 100) == 1) ++calls;
  // Call 20 raises the counter, pumps, meets the cancel and does not return 1, so 19 calls are
  // counted while the counter stands at 20.
  EXPECT_EQ(calls, 19);
  EXPECT_EQ(s.tick_counter, 20);
  expect_closed(s);
  // The press is taken: it does not go on to restore the undo snapshot.
  EXPECT_FALSE(host.cancel_pending);
}

TEST(ProgressTick, CounterOutlivesACancelledRun) {
  FakeHost host;
  Session s(host, 1);
  host.cancel_at_pump = 2;
  begin_canvas(s);
  while (progress_tick(s, 20, 100) == 1) {
  }
  EXPECT_EQ(s.tick_counter, 40);
  expect_closed(s);

  host.cancel_pending = false;
  host.cancel_at_pump = -1;
  host.progress_log.clear();
  begin_canvas(s);
  int first_refresh = 0;
  for (int call = 1; call <= 20 && first_refresh == 0; ++call) {
    const int before = host.repaints;
    ASSERT_EQ(progress_tick(s, 20, 100), 1);
    if (host.repaints != before) first_refresh = call;
  }
  EXPECT_EQ(first_refresh, 20);
  // The second run starts from the 40 left behind, so its 20th call shows 60.
  EXPECT_EQ(host.progress_log, (std::vector<int>{60}));
  end_canvas(s);
}

}  // namespace
}  // namespace tl
