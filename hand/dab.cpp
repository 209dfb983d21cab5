// One driver for every style's dab: the catalogue row's dab column says the
// stroke count, the size rule, the phase and the refresh. The fields are read
// anew by every dab, and the random draws come in a fixed order: random_upto(9)
// for every dab, then a row's own phase draw, then the sizes, x before y. A
// pen's pressure scales the field values as they are read, never the draws.
#include "hand/dab.h"

#include "paint/canvas_ops.h"
#include "painters/painters.h"
#include "surface/text_to_int.h"
#include "surface/wrap.h"
#include "styles/catalogue.h"
#include "styles/draw.h"

namespace tl {

namespace {

// The sizes by the row's rule; each random limit is read from its field just
// before its draw.
void lay_sizes(Session& s, const Dab& d, double size_factor) {
  SharedState& st = s.state;
  auto field = [&](int control) { return pressed_value(text_to_int32(s.host.field_text(control)), size_factor, 1); };
  auto draw_upto = [&](std::int32_t limit) { return s.random.random_range(1, limit); };
  switch (d.size) {
    case DabSize::FieldsUnlessTablet:
      if (st.tablet_active) return;
      [[fallthrough]];
    case DabSize::Fields:
      st.current_size_x = wrap_mul(d.factor, field(kSizeXField));
      st.current_size_y = wrap_mul(d.factor, field(kSizeYField));
      return;
    case DabSize::Random:
      st.current_size_x = draw_upto(wrap_mul(d.factor, field(kSizeXField)));
      st.current_size_y = draw_upto(wrap_mul(d.factor, field(kSizeYField)));
      return;
    case DabSize::RandomHalf:
      st.current_size_x = draw_upto(std::max<std::int32_t>(field(kSizeXField) / 2, 1));
      st.current_size_y = draw_upto(std::max<std::int32_t>(field(kSizeYField) / 2, 1));
      return;
    case DabSize::OneByRandom:
      st.current_size_x = 1;
      st.current_size_y = draw_upto(wrap_mul(d.factor, field(kSizeYField)));
      return;
  }
}

// Whether the painter reaches the canvas only through the drawing, so that
// the dabs before it may still be queued: the others lay stamps, ribbons or a
// recipe straight on the surface.
bool lays_through_drawing(Painter p) {
  switch (p) {
    case Painter::BrushStamp:
    case Painter::Watercolour:
    case Painter::Flow: return false;
    default: return true;
  }
}

}  // namespace

void canvas_mouse(Session& s, CanvasMouse kind, int x, int y, int buttons, DabPressure pen) {
  SharedState& st = s.state;
  if (buttons == 1 && !st.press_snapshot) {
    take_undo_snapshot(s);
    st.press_snapshot = true;
  }
  if (kind == CanvasMouse::LeftUp) {
    st.press_snapshot = false;
    st.pen_down = false;
  } else if (kind == CanvasMouse::Move || kind == CanvasMouse::LeftDown) {
    paint_dab(s, x, y, buttons, pen);
  }
}

void paint_dab(Session& s, int x, int y, int buttons, DabPressure pen) {
  paint_dab(s, x, y, buttons, default_recipe_ops(), pen);
}

void paint_dab(Session& s, int x, int y, int buttons, const RecipeOps& ops, DabPressure pen) {
  if (buttons != 1) return;
  SharedState& st = s.state;
  st.pen_down = true;
  st.pen_x = x;
  st.pen_y = y;
  if (!s.images.has(kPictureSlot)) return;
  st.paint_width = s.canvas_width();
  st.paint_height = s.canvas_height();
  const StyleEntry* style = style_entry(st.current_style);
  st.dab_refresh_interval = style ? style->dab.refresh : Dab{}.refresh;
  st.phase = s.random.random_upto(9);
  st.tint_mode.clear();
  if (!style) return;  // outside the catalogue: nothing runs

  const Dab& d = style->dab;
  Host& h = s.host;
  const PressureFactors pressed = pressure_factors(pen);
  if (d.phase == DabPhase::OneToSeven) st.phase = s.random.random_range(1, 7);
  lay_sizes(s, d, pressed.size);
  switch (d.phase) {
    case DabPhase::Drawn:
    case DabPhase::OneToSeven: break;
    case DabPhase::Zero: st.phase = 0; break;
    case DabPhase::One: st.phase = 1; break;
    case DabPhase::Three: st.phase = 3; break;
  }
  st.dab_stroke_count = d.count;
  const std::int32_t f16 = pressed_value(text_to_int32(h.field_text(kOpacityField)), pressed.opacity, 0);
  st.current_opacity = d.opacity == DabOpacity::TenthPlusOne ? f16 / 10 + 1 : f16;

  if (style->index == kNoWorkStyle || !lays_through_drawing(style->painter)) s.draw.flush();
  if (style->index == kNoWorkStyle) {
    run_no_work(s, h.semi_auto_checked(), st.paint_width, st.paint_height, ops, true);
    return;
  }
  PaintCall call;
  call.painter = style->painter;
  call.args = PainterArgs{st.paint_width,    st.paint_height,
                          st.dab_stroke_count, st.current_size_x,
                          st.current_size_y,   d.painter_refresh ? d.painter_refresh : st.dab_refresh_interval,
                          st.current_opacity};
  call.underpainting = bind_recipe(style->underpainting, ops);
  call.flow.look = style->flow_look;
  ops.paint(s, call);
}

}  // namespace tl
