/*
 * Runs the current style over the picture's area. The style's entry and the semi-automatic switch
 * decide between an automatic recipe, a single pass built from the typed fields, and a plain copy
 * of the picture. The painting itself goes through the RecipeOps passed in, while the phase, tint
 * and area size travel in the session state, which must be set before the painter is called.
 */
#include "styles/draw.h"

#include "surface/text_to_int.h"
#include "styles/catalogue.h"

namespace tl {

namespace {

// 0 or less becomes 1; the area's size or more becomes the canvas control's size.
std::int32_t clamp_size(std::int32_t v, int area, int canvas) {
  // With an area of 500, a size of 0 becomes 1, 499 stays, and 500 becomes the canvas size, which
  // may differ from the area.
  if (v <= 0) return 1;
  if (v >= area) return canvas;
  return v;
}

}  // namespace

void run_style(Session& s, const RecipeOps& ops) {
  if (const Image* picture = s.images.get(kPictureSlot)) run_style_over(s, picture->width, picture->height, ops);
  s.host.set_progress(0);
}

void run_style_over(Session& s, int w, int h, const RecipeOps& ops) {
  // Cleared first so that a stop requested during an earlier run does not carry into this one.
  s.host.set_stop(false);
  s.host.set_status("Phase 1/9");
  s.state.paint_width = w;
  s.state.paint_height = h;
  const int style = s.state.current_style;
  if (is_brush_style(style)) s.state.tint_mode.clear();
  if (const StyleEntry* e = style_entry(style)) {
    // Applied after the brush styles' clearing, so a preset wins over it.
    if (e->preset_tint) s.state.tint_mode = e->preset_tint;
    const bool single = s.host.semi_auto_checked();
    if (style == kNoWorkStyle)
      run_no_work(s, single, w, h, ops);
    else if (single)
      run_single_pass(s, style, w, h, ops);
    else
      run_recipe(s, *e->automatic, w, h, ops);
  }
}

void run_single_pass(Session& s, int style, int w, int h, const RecipeOps& ops) {
  const StyleEntry* e = style_entry(style);
  if (!e) return;
  Host& host = s.host;
  std::int32_t count = text_to_int32(host.field_text(kStrokeCountField));
  // Typed sizes are reference lengths, compared with the reference area.
  const Scale& sc = s.scale;
  std::int32_t size_x = clamp_size(text_to_int32(host.field_text(kSizeXField)), sc.ref(w), sc.ref(s.canvas_width()));
  const std::int32_t size_y =
      clamp_size(text_to_int32(host.field_text(kSizeYField)), sc.ref(h), sc.ref(s.canvas_height()));
  const std::int32_t opacity = text_to_int32(host.field_text(kOpacityField));

  // These settings override typed values and write the state the painter will run with, so they
  // come before the paint call.
  switch (e->setting) {
    case SingleSetting::None: break;
    case SingleSetting::RandomPhase: s.state.phase = s.random.random_upto(9); break;
    case SingleSetting::OneSpiral:
      count = 1;
      s.state.phase = s.random.random_range(2, 3);
      break;
    case SingleSetting::PhaseZero:
    case SingleSetting::PhaseZeroEndBeep: s.state.phase = 0; break;
    case SingleSetting::Spirelle:
      s.state.phase = 0;
      // The state keeps 28 after the run; the painter and refresh still come from the entry looked
      // up at the top.
      s.state.current_style = 28;
      break;
    case SingleSetting::SizeXOne: size_x = 1; break;
  }
  ops.snapshot(s);

  PaintCall call;
  call.painter = e->painter;
  call.args = PainterArgs{w, h, count, size_x, size_y, e->single_refresh, opacity};
  // The painter skips its underpainting in semi-automatic mode; hand it in all the same.
  call.underpainting = bind_recipe(e->underpainting, ops);
  call.flow.look = e->flow_look;
  ops.paint(s, call);

  host.set_status(kDoneText);
  if (e->setting == SingleSetting::PhaseZeroEndBeep) {
    host.tone(kEndBeepHz, kEndBeepMs);
    host.set_status(kDoneText);
  }
}

void run_no_work(Session& s, bool single_pass, int w, int h, const RecipeOps& ops, bool by_hand) {
  if (!single_pass) {
    // By hand the press took the snapshot: the recipe's own, at every dab,
    // would hold the picture the last dab copied, not the painting.
    if (by_hand && s.state.press_snapshot) {
      // Only the copy loses its snapshot; the caller's operations stay intact and the others run
      // as usual.
      RecipeOps kept = ops;
      kept.snapshot = [](Session&) {};
      run_recipe(s, *style_entry(kNoWorkStyle)->automatic, w, h, kept);
    } else {
      run_recipe(s, *style_entry(kNoWorkStyle)->automatic, w, h, ops);
    }
    return;
  }
  if (by_hand) {
    if (!s.state.press_snapshot) ops.snapshot(s);
    copy_picture_to_canvas(s);
  } else {
    copy_picture_to_canvas(s);
    ops.snapshot(s);
  }
  s.host.set_status(kDoneText);
}

}  // namespace tl
