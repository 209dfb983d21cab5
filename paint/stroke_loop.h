// The frame every painter shares: progress bar, stop checkbox, periodic repaint,
// event pumping, the two position rules and colour sampling. A painter is its
// set-up plus its stroke; run_strokes does the rest.
#pragma once

#include <cstdint>

#include "paint/session.h"
#include "surface/wrap.h"

namespace tl {

// The seven arguments every painter takes, in their order. Width and height are
// the area's pixels; the sizes are lengths of the reference canvas, which the
// painters multiply by the session's scale where they lay them.
struct PainterArgs {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t count = 0;
  std::int32_t size_x = 0;
  std::int32_t size_y = 0;
  std::int32_t refresh = 1;
  std::int32_t opacity = 255;
};

struct Point {
  int x = 0;
  int y = 0;
  // A place drawn at random also keeps where the reference painting's stroke
  // of the same draw lies (see ColourGrid::reference).
  bool drawn = false;
  int ref_x = 0, ref_y = 0;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

// Pen position, or random over the area; then x < 0 -> 1, x > canvas_width ->
// canvas_width, the same for y. Positions may lie 4 pixels beyond the surface;
// a painting's reach overscan() beyond all four of its edges.
Point full_area_position(Session& s, const PainterArgs& a);
// For strokes extending size x / size y around the position. The two lower
// limits differ on purpose: x == size_x stays, y == size_y becomes size_y + 1.
Point margin_position(Session& s, const PainterArgs& a);
// The cell a stroke at p takes its colour from: where the grid holds the
// reference painting's, the one under the reference painting's stroke.
inline Colour cell_at(const ColourGrid& grid, Point p) {
  const ColourGrid* reference = grid.reference();
  return reference && p.drawn ? reference->at(p.ref_x, p.ref_y) : grid.at(p.x, p.y);
}
// That cell's red, green and blue with the painter's opacity as alpha.
inline Colour sample(const ColourGrid& grid, Point p, std::int32_t opacity) {
  const Colour c = cell_at(grid, p);
  return pack_rgba(red_of(c), green_of(c), blue_of(c), opacity);
}

// Opens a canvas context and raises the drawing active flag (and the reverse).
// A canvas that cannot be opened is not checked for: the strokes then draw
// nothing (the drawing layer ignores calls without a context) and the run goes on.
void begin_canvas(Session& s);
void end_canvas(Session& s);
// end_canvas then begin_canvas; when the host shows no canvas and the canvas
// context is open, the context only starts again and what is queued stays so.
void refresh_canvas(Session& s);

// Whether the canvas must hold every stroke laid so far once this stroke is
// done: the session's sink looks at it next.
inline bool canvas_due(const Session& s) { return s.stroke_sink && s.stroke_sink->looks_at_next(); }

// Tells the session's stroke sink, if it has one, that a stroke is laid, once
// the stroke is on the canvas (when the sink looks at it).
inline void stroke_laid(Session& s) {
  if (!s.stroke_sink) return;
  if (s.stroke_sink->looks_at_next()) s.draw.flush();
  s.stroke_sink->stroke_laid(s);
}

// Percent progress and cancel for the spiral painter and the edge filter:
// 1 to go on, 0 when "Annule" was pressed (the context is then left closed).
int progress_tick(Session& s, int every, int total);

// Steps 4 and 5 of the run, for painters that open the canvas themselves: for
// n = 1..count: stop check, refresh at multiples of the refresh interval
// (after_refresh() runs in the new context), stroke(n), stroke_laid, pump
// events, bar = n;
// finally close the canvas. Every exit leaves no context open and the flag low.
// A refresh interval of 0 or less never refreshes (callers pass at least 1).
template <class Stroke, class AfterRefresh>
void stroke_loop(Session& s, const PainterArgs& a, Stroke&& stroke, AfterRefresh&& after_refresh) {
  Host& host = s.host;
  // 64 bits so that a count of INT32_MAX ends instead of overflowing.
  for (std::int64_t n = 1; n <= a.count; ++n) {
    if (host.stop_ticked()) {
      end_canvas(s);
      return;
    }
    if (a.refresh > 0 && n % a.refresh == 0) {
      refresh_canvas(s);
      after_refresh();
    }
    stroke(static_cast<std::int32_t>(n));
    stroke_laid(s);
    host.pump_events(false);
    host.set_progress(static_cast<int>(n));
  }
  end_canvas(s);
}

// The run: bar maximum = count, open the canvas, setup(), then stroke_loop.
// The stroke chooses its own position (most call full_area_position).
// While a painter runs, the shapes it draws lay a thin coat of paint on the
// height plane (the painters that lay their own paint deposit it themselves).
class CoatOn {
 public:
  explicit CoatOn(Session& s) : s_(s), plane_(s.draw.coat_plane()), level_(s.draw.coat_level()) {
    s.draw.set_coat(&s.height, kThinCoat);
  }
  ~CoatOn() { s_.draw.set_coat(plane_, level_); }
  CoatOn(const CoatOn&) = delete;
  CoatOn& operator=(const CoatOn&) = delete;

 private:
  Session& s_;
  HeightPlane* plane_;
  std::uint16_t level_;
};

template <class Setup, class Stroke, class AfterRefresh>
void run_strokes(Session& s, const PainterArgs& a, Setup&& setup, Stroke&& stroke, AfterRefresh&& after_refresh) {
  const CoatOn coat(s);
  s.host.set_progress_range(0, a.count);
  begin_canvas(s);
  setup();
  stroke_loop(s, a, stroke, after_refresh);
}

template <class Setup, class Stroke>
void run_strokes(Session& s, const PainterArgs& a, Setup&& setup, Stroke&& stroke) {
  run_strokes(s, a, setup, stroke, [] {});
}

}  // namespace tl
