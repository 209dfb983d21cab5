// The drawing in the reference canvas's lengths. Painters give every length
// (radii, box sides, offsets, text sizes, the half-sizes and margins of their
// geometry) as on the 750 x 610 canvas; this layer lays it at the painting's
// scale, through Scale::len and nowhere else. Positions are the painting's
// own already (the stroke frame takes them there). At scale 1 every call is
// the drawing's own call with the same numbers.
#pragma once

#include <cstdint>

#include "paint/scale.h"
#include "surface/drawing.h"
#include "surface/font_table.h"
#include "surface/random.h"

namespace tl {

class ScaledDrawing {
 public:
  ScaledDrawing(Drawing& d, const Scale& scale, FontTable& fonts) : d_(d), scale_(scale), fonts_(fonts) {}

  // A reference length at the painting's size, for a painter's own geometry
  // (a margin, a box's centre from its corner).
  std::int32_t len(std::int32_t v) const { return scale_.len(v); }
  // The same for a length with a fraction (a step along a trail, a spoke).
  double lenf(double v) const { return scale_.lenf(v); }
  // The reference length of one of the painting's (a column of a shape laid
  // larger, back to the reference column it stands for).
  std::int32_t ref(std::int32_t v) const { return scale_.ref(v); }
  const Scale& scale() const { return scale_; }
  // The half-size of a shape 2 v + 1 reference pixels across (see Scale::half).
  std::int32_t half(std::int32_t v) const { return scale_.half(v); }
  // Random::random_upto(v) as on the reference canvas, at the painting's scale.
  std::int32_t random_upto(Random& r, std::int32_t v) const { return r.random_upto_as(v, scale_.len(v)); }

  void fill_ellipse(int cx, int cy, std::int32_t rx, std::int32_t ry, Colour c) {
    d_.fill_ellipse(cx, cy, scale_.half(rx), scale_.half(ry), c);
  }
  void fill_circle(int cx, int cy, std::int32_t r, Colour c) { fill_ellipse(cx, cy, r, r, c); }
  void fill_box(int x, int y, std::int32_t w, std::int32_t h, Colour c) {
    d_.fill_box(x, y, scale_.len(w), scale_.len(h), c);
  }
  // The image in `slot` with its corner at the reference offset (x, y).
  void draw_image(int slot, std::int32_t x, std::int32_t y) { d_.draw_image(slot, scale_.len(x), scale_.len(y)); }
  // The font of `points` reference points (above 255 the largest, below 1 none).
  void set_font(int points) { d_.set_font(fonts_.at_points(scale_.len(points))); }

 private:
  Drawing& d_;
  const Scale& scale_;
  FontTable& fonts_;
};

}  // namespace tl
