// Each style's dab: its stroke count, sizes, settings and painter, in the order
// they are made; the fields are read anew by every dab.
#include "styles/dab.h"

#include "paint/painters.h"
#include "paint/surface/text_to_int.h"
#include "styles/catalogue.h"
#include "styles/draw.h"

namespace tl {

namespace {

// Products of field values wrap like the 32-bit integers they stand for.
std::int32_t times(std::int32_t k, std::int32_t v) {
  // Multiplying as unsigned avoids the undefined behaviour of signed overflow, and the cast back
  // keeps the low 32 bits: 4 times 1073741824 gives 0.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(v));
}

// The painter of each style's dab; "No Work" (35) runs its recipe instead.
constexpr Painter kDabPainters[36] = {
    Painter::Impressionist, Painter::Cross, Painter::HollowCross, Painter::Vermicelli, Painter::Dot,
    Painter::Snowflake, Painter::Watercolour, Painter::Spiral, Painter::PopArt, Painter::Realistic,
    Painter::BlurredDot, Painter::BlurredBrush,
    // 12..31: brush stamps, " Spirelle " included
    Painter::BrushStamp, Painter::BrushStamp, Painter::BrushStamp, Painter::BrushStamp, Painter::BrushStamp,
    Painter::BrushStamp, Painter::BrushStamp, Painter::BrushStamp, Painter::BrushStamp, Painter::BrushStamp,
    Painter::BrushStamp, Painter::BrushStamp, Painter::BrushStamp, Painter::BrushStamp, Painter::BrushStamp,
    Painter::BrushStamp, Painter::BrushStamp, Painter::BrushStamp, Painter::BrushStamp, Painter::BrushStamp,
    Painter::Letter, Painter::Pencil, Painter::OldPhoto, Painter::Cross /* 35: not used */};

}  // namespace

void paint_dab(Session& s, int x, int y, int buttons) { paint_dab(s, x, y, buttons, default_recipe_ops()); }

// The order of work matters here: the pen state first, then the phase draw, the size draws, the
// opacity and the painter. Reordering the random draws would change what each later draw yields
// from the same generator state.
void paint_dab(Session& s, int x, int y, int buttons, const RecipeOps& ops) {
  // Only the exact value 1 paints; a combination such as 3 returns before the state is touched.
  if (buttons != 1) return;
  SharedState& st = s.state;
  st.pen_down = true;
  st.pen_x = x;
  st.pen_y = y;
  // The pen is already recorded as down at this point, so a press without a picture still updates
  // the pen but uses up no random number.
  if (!s.images.has(kPictureSlot)) return;
  st.paint_width = s.canvas_width();
  st.paint_height = s.canvas_height();
  // Set again at every dab, because style 7 raises it to 300 and that value would otherwise carry
  // over to the next style's dab.
  st.dab_refresh_interval = 20;
  // Drawn even for the styles that overwrite the phase below. Skipping it for them would shift the
  // random numbers that their sizes receive.
  st.phase = s.random.random_upto(9);
  st.tint_mode.clear();

  Host& h = s.host;
  auto field = [&](int control) { return text_to_int32(h.field_text(control)); };
  auto f20 = [&] { return field(kSizeXField); };
  auto f22 = [&] { return field(kSizeYField); };
  // random_range(1, k * F): the limit from the field first, then the draw.
  auto rand_x = [&](std::int32_t k) { return s.random.random_range(1, times(k, f20())); };
  auto rand_y = [&](std::int32_t k) { return s.random.random_range(1, times(k, f22())); };
  auto sizes = [&](std::int32_t sx, std::int32_t sy) {
    st.current_size_x = sx;
    st.current_size_y = sy;
  };

  const int style = st.current_style;
  int refresh_override = 0;
  switch (style) {
    case 0:
      st.dab_stroke_count = 10;
      // While the tablet is active, the sizes already in the state are kept and the size fields
      // are not read.
      if (!st.tablet_active) {
        st.current_size_x = f20();
        st.current_size_y = f22();
      }
      break;
    case 1:
    case 2:
    case 4: {
      st.dab_stroke_count = style == 4 ? 1 : 10;
      // The width is drawn in a statement of its own because C++ leaves the evaluation order of
      // function arguments open; drawing both inside the call could swap the two random numbers.
      const std::int32_t sx = rand_x(1);
      sizes(sx, rand_y(1));
      break;
    }
    case 3: {
      st.dab_stroke_count = 5;
      // This second phase draw must stay ahead of the size draws to keep the random sequence.
      st.phase = s.random.random_range(1, 7);
      // Halving truncates, so a field of 1 would give a limit of 0; the floor of 1 keeps the range
      // valid. A field of 31 gives sizes from 1 to 15.
      const std::int32_t hx = std::max<std::int32_t>(f20() / 2, 1);
      const std::int32_t sx = s.random.random_range(1, hx);
      const std::int32_t hy = std::max<std::int32_t>(f22() / 2, 1);
      sizes(sx, s.random.random_range(1, hy));
      break;
    }
    case 5: {
      st.dab_stroke_count = 10;
      const std::int32_t sx = rand_x(2);
      sizes(sx, rand_y(2));
      break;
    }
    case 6:
      st.dab_stroke_count = 10;
      if (!st.tablet_active) {
        st.current_size_x = times(2, f20());
        st.current_size_y = times(2, f22());
      }
      break;
    case 7:
      st.dab_stroke_count = 1000;
      sizes(f20(), f22());
      st.phase = 3;
      st.dab_refresh_interval = 300;
      break;
    case 8: {
      st.dab_stroke_count = 2;
      const std::int32_t sx = rand_x(1);
      sizes(sx, rand_y(1));
      st.phase = 0;
      break;
    }
    case 9:
    case 11:
      st.dab_stroke_count = 1;
      sizes(f20(), f22());
      st.phase = style == 9 ? 1 : 0;
      break;
    case 10: {
      st.dab_stroke_count = 10;
      const std::int32_t sx = rand_x(1);
      sizes(sx, rand_y(1));
      st.phase = 0;
      // Only the painter's arguments get 300; the state keeps the 20 set above, unlike style 7,
      // which stores its 300 in the state.
      refresh_override = 300;
      break;
    }
    case 32: {
      st.dab_stroke_count = 100;
      const std::int32_t sx = rand_x(4);
      sizes(sx, rand_y(4));
      st.phase = 0;
      break;
    }
    case 33:
    case 34:
    case 35:
      st.dab_stroke_count = style == 33 ? 4 : 1;
      // The width is fixed, so a single size is drawn here, not two.
      sizes(1, rand_y(4));
      st.phase = 0;
      break;
    default:
      if (style >= 12 && style <= 31) {
        st.dab_stroke_count = 1;
        const std::int32_t sx = rand_x(4);
        sizes(sx, rand_y(4));
        st.phase = 0;
        if (style <= 30) st.tint_mode.clear();
        break;
      }
      // The flow styles 36 to 38 end here too, which keeps the lookup in the 36-entry painter
      // table within bounds. Their phase has been drawn and the tint cleared by then.
      return;  // outside the catalogue: nothing runs
  }
  const std::int32_t f16 = field(kOpacityField);
  // For style 6 a field of 95 becomes 9 + 1 = 10, and a field of 0 still gives 1.
  st.current_opacity = style == 6 ? f16 / 10 + 1 : f16;

  // Built after the switch because the count, sizes and refresh interval are settled there.
  const PainterArgs a{st.paint_width,     st.paint_height,
                      st.dab_stroke_count, st.current_size_x,
                      st.current_size_y,   refresh_override ? refresh_override : st.dab_refresh_interval,
                      st.current_opacity};
  if (style == kNoWorkStyle) {
    run_no_work(s, h.semi_auto_checked(), st.paint_width, st.paint_height, ops);
    return;
  }
  PaintCall call;
  call.painter = kDabPainters[style];
  call.args = a;
  // The watercolour painter receives style 4's automatic recipe as a callback. The lambda holds
  // ops by reference, so it must not be kept beyond this call.
  if (call.painter == Painter::Watercolour)
    call.underpainting = [&ops](Session& ss, int w, int hh) { run_recipe(ss, *style_recipe(4)->automatic, w, hh, ops); };
  ops.paint(s, call);
}

}  // namespace tl
