#include "paint/stroke_loop.h"

#include <cmath>

namespace tl {

void begin_canvas(Session& s) {
  s.canvas_before_resize = Image();  // what is drawn now is refitted from now on
  s.draw.set_band_runner(s.threads > 1 ? &s.workers() : nullptr);
  s.draw.begin_drawing(s.canvas_output());
  s.state.drawing_active = true;
}

void end_canvas(Session& s) {
  s.draw.end_drawing();
  s.state.drawing_active = false;
}

void refresh_canvas(Session& s) {
  if (s.host.shows_canvas() || !s.draw.is_open() || !s.draw.on_canvas()) {
    end_canvas(s);
    begin_canvas(s);
    return;
  }
  s.canvas_before_resize = Image();
  s.draw.restart_drawing();
}

Point full_area_position(Session& s, const PainterArgs& a) {
  Point p;
  const std::int32_t e = s.overscan();
  if (s.state.pen_down) {
    p = {s.state.pen_x, s.state.pen_y};
  } else {
    // The draws of the reference area, taken to the same relative place, and
    // to the place a painting of the reference area, reaching kCanvasEdge
    // past its edges, gives them.
    const std::int32_t rw = s.scale.ref(a.width), rh = s.scale.ref(a.height);
    p.x = wrap_sub(s.random.random_upto_as(wrap_sub(rw, 1), wrap_add(wrap_sub(a.width, 1), 2 * e),
                                           wrap_add(wrap_sub(rw, 1), 2 * kCanvasEdge), p.ref_x), e);
    p.y = wrap_sub(s.random.random_upto_as(wrap_sub(rh, 1), wrap_add(wrap_sub(a.height, 1), 2 * e),
                                           wrap_add(wrap_sub(rh, 1), 2 * kCanvasEdge), p.ref_y), e);
    p.ref_x -= kCanvasEdge;
    p.ref_y -= kCanvasEdge;
    p.drawn = true;
    if (s.placer) {
      s.placer->place(s, p.x, p.y, {-e, wrap_add(wrap_sub(a.width, 1), e), -e, wrap_add(wrap_sub(a.height, 1), e),
                                    a.count, a.size_x, a.size_y});
      // A placed stroke takes its colour from the painting's own grid: the
      // reference grid's coarser cells would give a stroke carried a few
      // pixels another colour than the picture under it.
      p.drawn = false;
    }
  }
  const int cw = wrap_add(s.canvas_width(), e), ch = wrap_add(s.canvas_height(), e);
  if (p.x < -e) p.x = 1 - e;
  if (p.x > cw) p.x = cw;
  if (p.y < -e) p.y = 1 - e;
  if (p.y > ch) p.y = ch;
  return p;
}

Point margin_position(Session& s, const PainterArgs& a) {
  Point p;
  const Scale& sc = s.scale;
  const std::int32_t mx = s.scaled.half(a.size_x), my = s.scaled.half(a.size_y), e = s.overscan();
  if (s.state.pen_down) {
    p = {s.state.pen_x, s.state.pen_y};
  } else {
    p.x = s.random.random_range_as(a.size_x, wrap_sub(sc.ref(a.width), a.size_x), wrap_sub(mx, e),
                                   wrap_add(wrap_sub(a.width, mx), e));
    p.y = s.random.random_range_as(a.size_y, wrap_sub(sc.ref(a.height), a.size_y), wrap_sub(my, e),
                                   wrap_add(wrap_sub(a.height, my), e));
    if (s.placer)
      s.placer->place(s, p.x, p.y,
                      {wrap_sub(mx, e), wrap_add(wrap_sub(a.width, mx), e), wrap_sub(my, e), wrap_add(wrap_sub(a.height, my), e),
                       a.count, a.size_x, a.size_y});
  }
  const int cw = wrap_add(s.canvas_width(), e), ch = wrap_add(s.canvas_height(), e);
  if (p.x < wrap_sub(mx, e)) p.x = wrap_add(wrap_sub(mx, e), 1);
  if (p.x > wrap_sub(cw, mx)) p.x = wrap_sub(cw, mx);
  if (p.y < wrap_add(wrap_sub(my, e), 1)) p.y = wrap_add(wrap_sub(my, e), 1);
  if (p.y > wrap_sub(ch, my)) p.y = wrap_sub(ch, my);
  return p;
}

int progress_tick(Session& s, int every, int total) {
  ++s.tick_counter;
  if (s.tick_counter >= total) s.tick_counter = 0;
  // An interval of 0 never refreshes (callers pass 2000 or the refresh interval).
  if (every == 0 || s.tick_counter % every != 0) return 1;
  // When nobody looks at the canvas, the context is only started again, as a
  // refresh starts it, and what is queued stays so.
  const bool keep = !s.host.shows_canvas() && s.draw.is_open() && s.draw.on_canvas();
  if (keep) s.state.drawing_active = false;
  else end_canvas(s);
  const double percent = total == 0 ? 0.0 : static_cast<double>(s.tick_counter) / total * 100.0;
  s.host.set_progress(static_cast<int>(std::lround(percent)));
  if (s.host.pump_events(true)) {
    if (keep) end_canvas(s);
    return 0;
  }
  if (!keep) {
    begin_canvas(s);
    return 1;
  }
  s.canvas_before_resize = Image();
  s.draw.restart_drawing();
  s.state.drawing_active = true;
  return 1;
}

}  // namespace tl
