// The recipe interpreter: a row sets its text, phase, style and tint, runs its
// pass and plays what follows.
#include "styles/recipes.h"

#include <cstdint>

#include "paint/stroke_loop.h"

namespace tl {

namespace {

void play(Session& s, After then, const RecipeOps& ops) {
  switch (then) {
    case After::Nothing: break;
    case After::PhaseBeep: s.host.tone(kPhaseBeepHz, kPhaseBeepMs); break;
    case After::EndBeep: s.host.tone(kEndBeepHz, kEndBeepMs); break;
    case After::ShortHighBeep: s.host.tone(880, 50); break;
    case After::LongPhaseBeep: s.host.tone(440, 100); break;
    case After::Snapshot: ops.snapshot(s); break;
  }
}

void run_paint(Session& s, const Pass& p, int count, int size_x, int size_y, int w, int h, const RecipeOps& ops) {
  PaintCall call;
  call.painter = p.painter;
  call.args = PainterArgs{w, h, count, size_x, size_y, p.refresh, p.opacity};
  call.dark_only = p.dark_only;
  call.reference = p.reference;
  // A pass with no nested recipe binds to an empty call, which leaves the painter without an
  // underpainting.
  call.underpainting = bind_recipe(p.nested, ops);
  call.flow = p.flow;
  ops.paint(s, call);
}

void run_pass(Session& s, const Pass& p, int w, int h, const RecipeOps& ops) {
  switch (p.kind) {
    case PassKind::None: break;
    case PassKind::Paint: {
      // W * H / divisor with the product in 64 bits, then the painters' 32-bit count;
      // on the reference area, so that every size lays as many strokes.
      const int count = p.area_divisor ? static_cast<std::int32_t>(s.scale.ref_area(w, h) / p.area_divisor) : p.count;
      run_paint(s, p, count, p.size_x, p.size_y, w, h, ops);
      break;
    }
    case PassKind::ColourFilter: ops.colour_filter(s, p.mode, w, h, p.opacity); break;
    case PassKind::Edge: ops.edge_filter(s, w, h, 1, 0, 2000); break;
    case PassKind::CopyPicture: copy_picture_to_canvas(s); break;
    case PassKind::Relief: ops.relief(s, p.opacity); break;
    case PassKind::Toile: ops.toile(s, p.opacity, p.mode == 1); break;
    // The nested recipe brings its whole frame, so its end beep and done text come before this
    // row's own `then`.
    case PassKind::Nested: run_recipe(s, *p.nested, w, h, ops); break;
    case PassKind::SpirelleSquares: {
      const int big = s.random.random_range(p.size_x, p.size_y);
      run_paint(s, p, p.count, big, big, w, h, ops);
      // The second size is drawn from 1 up to the first, so it is never larger: after big = 40 it
      // lies in 1..40. The draw comes after the first paint, and moving it would change the order
      // in which the session's random numbers are used.
      const int small = s.random.random_range(1, big);
      run_paint(s, p, p.count, small, small, w, h, ops);
      break;
    }
  }
}

void run_row(Session& s, const Row& r, int w, int h, const RecipeOps& ops) {
  if (r.text) s.host.set_status(r.text);
  // Phase, style and tint reach the pass through the session, so they are set before it. They stay
  // set afterwards: a later row with kKeep or a null tint inherits them. kKeep is INT_MIN, which
  // leaves 0 free as a real phase or style.
  if (r.phase != kKeep) s.state.phase = r.phase;
  if (r.style != kKeep) s.state.current_style = r.style;
  if (r.tint) s.state.tint_mode = r.tint;
  if (r.snapshot) ops.snapshot(s);
  run_pass(s, r.pass, w, h, ops);
  play(s, r.then, ops);
}

}  // namespace

void run_recipe(Session& s, const Recipe& r, int w, int h, const RecipeOps& ops) {
  if (r.snapshot_first) ops.snapshot(s);
  // A row with times = 3 goes through run_row three times, so its snapshot and closing sound
  // repeat as well.
  for (const Row& row : r.rows)
    for (int i = 0; i < row.times; ++i) run_row(s, row, w, h, ops);
  if (r.blank_before_end) s.host.set_status("");
  s.host.tone(kEndBeepHz, kEndBeepMs);
  s.host.set_status(kDoneText);
}

RecipeCall bind_recipe(const Recipe* r, const RecipeOps& ops) {
  if (!r) return {};
  // The call keeps the recipe's address and a reference to ops, so both must outlive it.
  return [r, &ops](Session& s, int w, int h) { run_recipe(s, *r, w, h, ops); };
}

void copy_picture_to_canvas(Session& s) {
  begin_canvas(s);
  // draw_image lays nothing unless a drawing surface is open, so it has to stay between
  // begin_canvas and end_canvas.
  s.draw.draw_image(kPictureSlot, 0, 0);
  stroke_laid(s);
  end_canvas(s);
}

}  // namespace tl
