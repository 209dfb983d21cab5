/*
 * Checks how one pointer dab turns the current style, the form fields and the pen pressure into a
 * single painter call. Most tests replace the paint operation with a recorder, so they inspect the
 * arguments and session state without drawing anything. Sizes and phases can be random, so they
 * are tested against ranges, while counts, opacities and refresh intervals are exact. The last
 * test uses the real operations and looks at the pixels.
 */
#include "hand/dab.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "styles/catalogue.h"
#include "tests/recipe_recorder.h"

namespace tl {
namespace {

// One recorded call. Phase and tint live in the session rather than in the arguments, so they are
// copied at the moment of painting.
struct Seen {
  PaintCall call;
  int phase = 0;
  std::string tint;
};

// Members build on one another in this order: the session and the operations both need the host.
struct DabFixture {
  test::RecordingHost host{754, 614};
  Session s{host, 11};
  RecipeOps ops = test::recording_ops(host);
  std::vector<Seen> calls;
  DabFixture() {
    // The picture matches the surface, 4 less than the control each way. Without a picture a dab
    // paints nothing.
    s.images.put(kPictureSlot, Image(750, 610, 3));
    // The recorder captures this fixture's address, so a fixture must stay where it was built.
    ops.paint = [this](Session& ss, const PaintCall& c) { calls.push_back({c, ss.state.phase, ss.state.tint_mode}); };
  }
};

TEST(Dab, EachStyleRowAtDefaultFields) {
  struct Row {
    int style;
    Painter painter;
    int count, refresh, opacity;
    // Inclusive bounds for the random sizes; equal bounds mean a fixed size. A range does not
    // demand that both ends turn up.
    int x_lo, x_hi, y_lo, y_hi;
    int phase_lo, phase_hi;
  };
  const Row rows[] = {
      {0, Painter::Impressionist, 10, 20, 255, 10, 10, 10, 10, 0, 9},
      {1, Painter::Cross, 10, 20, 255, 1, 10, 1, 10, 0, 9},
      {2, Painter::HollowCross, 10, 20, 255, 1, 10, 1, 10, 0, 9},
      {3, Painter::Vermicelli, 5, 20, 255, 1, 5, 1, 5, 1, 7},
      {4, Painter::Dot, 1, 20, 255, 1, 10, 1, 10, 0, 9},
      {5, Painter::Snowflake, 10, 20, 255, 1, 20, 1, 20, 0, 9},
      {6, Painter::Watercolour, 10, 20, 26, 20, 20, 20, 20, 0, 9},
      {7, Painter::Spiral, 1000, 300, 255, 10, 10, 10, 10, 3, 3},
      {8, Painter::PopArt, 2, 20, 255, 1, 10, 1, 10, 0, 0},
      {9, Painter::Realistic, 1, 20, 255, 10, 10, 10, 10, 1, 1},
      {10, Painter::BlurredDot, 10, 300, 255, 1, 10, 1, 10, 0, 0},
      {11, Painter::BlurredBrush, 1, 20, 255, 10, 10, 10, 10, 0, 0},
      {12, Painter::BrushStamp, 1, 20, 255, 1, 40, 1, 40, 0, 0},
      {30, Painter::BrushStamp, 1, 20, 255, 1, 40, 1, 40, 0, 0},
      {31, Painter::BrushStamp, 1, 20, 255, 1, 40, 1, 40, 0, 0},
      {32, Painter::Letter, 100, 20, 255, 1, 40, 1, 40, 0, 0},
      {33, Painter::Pencil, 4, 20, 255, 1, 1, 1, 40, 0, 0},
      {34, Painter::OldPhoto, 1, 20, 255, 1, 1, 1, 40, 0, 0},
  };
  for (const Row& r : rows) {
    // A new fixture per style, so no pen or size state carries over from the row before.
    DabFixture f;
    f.s.state.current_style = r.style;
    // Repeated because sizes and phases may be drawn at random, and one dab could fall within
    // bounds by luck.
    for (int round = 0; round < 20; ++round) {
      // Set again before each dab to prove that the dab clears the tint before it paints.
      f.s.state.tint_mode = "Spirelle";
      paint_dab(f.s, 300 + round, 200, 1, f.ops);
      // One dab must give exactly one call. This has to be an ASSERT, as back() on an empty list
      // would be undefined.
      ASSERT_EQ(f.calls.size(), static_cast<std::size_t>(round + 1)) << r.style;
      const Seen& seen = f.calls.back();
      const PainterArgs& a = seen.call.args;
      EXPECT_EQ(seen.call.painter, r.painter) << r.style;
      EXPECT_EQ(a.width, 754);
      EXPECT_EQ(a.height, 614);
      EXPECT_EQ(a.count, r.count) << r.style;
      EXPECT_EQ(a.refresh, r.refresh) << r.style;
      EXPECT_EQ(a.opacity, r.opacity) << r.style;
      EXPECT_EQ(f.s.state.current_opacity, r.opacity) << r.style;
      EXPECT_EQ(f.s.state.dab_stroke_count, r.count);
      // The stored interval can differ from the one passed on: style 10 paints with 300 but the
      // state holds 20, while style 7 has 300 in both.
      EXPECT_EQ(f.s.state.dab_refresh_interval, r.style == 7 ? 300 : 20) << r.style;
      EXPECT_TRUE(a.size_x >= r.x_lo && a.size_x <= r.x_hi) << r.style << " x " << a.size_x;
      EXPECT_TRUE(a.size_y >= r.y_lo && a.size_y <= r.y_hi) << r.style << " y " << a.size_y;
      EXPECT_TRUE(seen.phase >= r.phase_lo && seen.phase <= r.phase_hi) << r.style << " phase " << seen.phase;
      EXPECT_EQ(seen.tint, "") << r.style;
      EXPECT_EQ(seen.call.dark_only, 0);
      // Only the watercolour call carries an underpainting.
      EXPECT_EQ(static_cast<bool>(seen.call.underpainting), r.painter == Painter::Watercolour);
      EXPECT_TRUE(f.s.state.pen_down);
      EXPECT_EQ(f.s.state.pen_x, 300 + round);
    }
  }
}

TEST(Dab, FieldsAreReadAnewAndSizesKeptWhileTheTabletIsActive) {
  DabFixture f;
  f.host.fields[kSizeXField] = "7";
  f.host.fields[kSizeYField] = "";
  f.host.fields[kOpacityField] = "99";
  paint_dab(f.s, 5, 5, 1, f.ops);
  EXPECT_EQ(f.calls.back().call.args.size_x, 7);
  EXPECT_EQ(f.calls.back().call.args.size_y, 0);  // an empty field reads as 0
  EXPECT_EQ(f.calls.back().call.args.opacity, 99);
  // An active tablet owns the sizes, so the new field value of 30 is ignored and 7 stays.
  f.s.state.tablet_active = true;
  f.host.fields[kSizeXField] = "30";
  paint_dab(f.s, 5, 5, 1, f.ops);
  EXPECT_EQ(f.calls.back().call.args.size_x, 7);
  // Style 6 would double the field, but the kept 7 is not doubled either. Opacity is still read
  // from its field.
  f.s.state.current_style = 6;
  paint_dab(f.s, 5, 5, 1, f.ops);
  EXPECT_EQ(f.calls.back().call.args.size_x, 7);
  EXPECT_EQ(f.calls.back().call.args.opacity, 10);  // 99 / 10 + 1
  // With the tablet off, the field counts again: twice 30 is 60.
  f.s.state.tablet_active = false;
  paint_dab(f.s, 5, 5, 1, f.ops);
  EXPECT_EQ(f.calls.back().call.args.size_x, 60);
  // Empty fields: random_range(1, 0) gives 0.
  f.s.state.current_style = 1;
  f.host.fields[kSizeXField] = "";
  paint_dab(f.s, 5, 5, 1, f.ops);
  EXPECT_EQ(f.calls.back().call.args.size_x, 0);
}

TEST(Dab, PressureScalesTheFieldsItReadsButNotTheDraws) {
  // At pressure 0.5 the fields "10" and "255" read as 6 and 157.
  struct Row {
    int style;
    int size_lo, size_hi, opacity;
  };
  const Row rows[] = {
      {0, 6, 6, 157},    // sizes straight from the fields
      {3, 1, 3, 157},    // random up to half the field
      {6, 12, 12, 16},   // twice the field; opacity 157 / 10 + 1
      {12, 1, 24, 157},  // random up to four times the field
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.style);
    // Both fixtures use the same seed, so their random numbers start in step and the last check
    // can show whether the dabs drew equally often.
    DabFixture full, half;
    full.s.state.current_style = half.s.state.current_style = r.style;
    paint_dab(full.s, 300, 200, 1, full.ops);
    paint_dab(half.s, 300, 200, 1, half.ops, {0.5});
    const PainterArgs& a = half.calls.back().call.args;
    EXPECT_TRUE(a.size_x >= r.size_lo && a.size_x <= r.size_hi) << a.size_x;
    EXPECT_TRUE(a.size_y >= r.size_lo && a.size_y <= r.size_hi) << a.size_y;
    EXPECT_EQ(a.opacity, r.opacity);
    // The session must remember the scaled size, not the one in the field.
    EXPECT_EQ(half.s.state.current_size_x, a.size_x);
    // The same number of draws, so the strokes after a pen dab stay in step.
    EXPECT_EQ(full.s.random.next(), half.s.random.next());
  }
}

TEST(Dab, OnlyTheLeftButtonAloneAndOnlyWithAPicture) {
  DabFixture f;
  // 3 and 5 include the left button together with another, and they are refused like the rest.
  for (int buttons : {0, 2, 3, 4, 5}) paint_dab(f.s, 9, 9, buttons, f.ops);
  EXPECT_TRUE(f.calls.empty());
  EXPECT_FALSE(f.s.state.pen_down);
  f.s.images.free(kPictureSlot);
  paint_dab(f.s, 9, 8, 1, f.ops);
  EXPECT_TRUE(f.calls.empty());
  // The pen position is recorded before the picture is looked for, so it changes even though
  // nothing is painted.
  EXPECT_TRUE(f.s.state.pen_down);
  EXPECT_EQ(f.s.state.pen_y, 8);
  // A picture is put back so that the style, one past the last, is the only reason left for not
  // painting.
  f.s.images.put(kPictureSlot, Image(4, 4, 3));
  f.s.state.current_style = kStyleCount;
  paint_dab(f.s, 9, 8, 1, f.ops);
  EXPECT_TRUE(f.calls.empty());
}

TEST(Dab, NoWorkRunsItsRecipe) {
  DabFixture f;
  // This style goes through its recipe rather than the paint operation: no call is recorded, but
  // the closing status appears.
  f.s.state.current_style = 35;
  paint_dab(f.s, 9, 9, 1, f.ops);
  EXPECT_TRUE(f.calls.empty());
  EXPECT_EQ(f.host.statuses.back(), "Terminé !");
  EXPECT_EQ(f.s.state.phase, 0);
}

TEST(Dab, CrayonLaysFourPencilStrokesAtThePointer) {
  test::RecordingHost host{754, 614};
  Session s{host, 5};
  Image pic(750, 610, 3);
  // The picture and the source grid share a red of 200, which the check at the pointer expects.
  std::fill(pic.pixels.begin(), pic.pixels.end(), std::uint8_t{200});
  s.images.put(kPictureSlot, pic);
  s.working_grid.dimension(751, 611);
  s.source_grid.dimension(751, 611);
  for (int x = 0; x < 751; ++x)
    for (int y = 0; y < 611; ++y) s.source_grid.set(x, y, pack_rgb(200, 10, 10));
  // A black canvas lets any non-zero red count as painted.
  s.resize_canvas(pack_rgb(0, 0, 0));
  s.state.current_style = 33;
  // No operations are passed, so the default ones really draw.
  paint_dab(s, 400, 300, 1);
  EXPECT_EQ(host.progress_max, 4);
  EXPECT_EQ(host.progress, 4);
  // Every fan meets at the pointer: the painted pixels lie within the turned
  // rectangle's reach (half-sizes 1 and at most 40) and include the pointer.
  int painted = 0;
  // Keeps only the first offending pixel, for the failure message.
  std::optional<std::pair<int, int>> too_far;
  for (int y = 0; y < s.canvas.height; ++y)
    for (int x = 0; x < s.canvas.width; ++x)
      if (s.canvas.at(x, y)[0]) {
        ++painted;
        // The farthest corner is about 40 away, the root of 1 + 1600; a limit of 42 leaves room
        // for rounding.
        if (!too_far && (x - 400) * (x - 400) + (y - 300) * (y - 300) > 42 * 42) too_far = {x, y};
      }
  // The streamed part is evaluated only on failure, so the empty optional is not dereferenced when
  // the test passes.
  EXPECT_FALSE(too_far) << too_far->first << ", " << too_far->second;
  // Without this, a canvas left blank would pass the distance check.
  EXPECT_GT(painted, 0);
  EXPECT_EQ(s.canvas.at(400, 300)[0], 200);
}

}  // namespace
}  // namespace tl
