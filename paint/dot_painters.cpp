// Dot, blob and letter painters: dot, blurred-dot, blurred-brush, realistic,
// old-photo and letter. The realistic and old-photo painters lay hundreds of
// radius-1 circles per stroke; those go straight to the canvas buffer as the
// five pixels such a circle covers, in the order the circles come.
#include "paint/dot_painters.h"

#include <algorithm>
#include <cstdint>

#include "paint/painters.h"

namespace tl {

namespace {

// P(k) = pack_rgb(k, k, k) = 65793 * k, as the signed number the dot bands compare with.
constexpr std::int32_t grey(std::int32_t k) { return 65793 * k; }

int clamp_to_int(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// One dot of a copied rectangle: the radius-1 circle, on the buffer when it can.
void lay_dot(Drawing& d, int px, int py, Colour c) {
  Image* surface = d.surface();
  if (surface && surface->bytes_per_pixel == 3 && d.draw_mode() == kModeAlphaBlend) blend_plus(*surface, px, py, c);
  else d.fill_circle(px, py, 1, c);
}

// The realistic and old-photo stroke: one dot per point of the rectangle of
// half-sizes size x, size y around p, in the picture's colour there. Points past
// the area's right or bottom edge move back to (limit_x, limit_y).
template <class Alpha>
void copy_rectangle(Session& s, const PainterArgs& a, Point p, std::int64_t limit_x, std::int64_t limit_y, Alpha&& alpha) {
  Drawing& d = s.draw;
  for (std::int64_t i = std::int64_t{p.y} - a.size_y; i <= std::int64_t{p.y} + a.size_y; ++i) {
    for (std::int64_t j = std::int64_t{p.x} - a.size_x; j <= std::int64_t{p.x} + a.size_x; ++j) {
      std::int64_t px = j, py = i;
      if (px < 1) px = 1;
      if (py < 1) py = 1;
      if (px > a.width) px = limit_x;
      if (py > a.height) py = limit_y;
      const int qx = clamp_to_int(px), qy = clamp_to_int(py);
      const Colour c = s.source_grid.at(qx, qy);
      lay_dot(d, qx, qy, pack_rgba(red_of(c), green_of(c), blue_of(c), alpha()));
    }
  }
}

}  // namespace

int dot_band_count(Colour cell) {
  const std::int32_t l = as_signed(cell);
  int n = 0;
  if (l < grey(50)) ++n;
  if (grey(0) <= l && l < grey(100)) ++n;
  if (grey(99) < l && l < grey(150)) ++n;
  if (grey(149) < l && l < grey(200)) ++n;
  if (grey(199) < l && l <= grey(255)) ++n;
  return n;
}

void blend_plus(Image& surface, int px, int py, Colour c) {
  const std::uint32_t A = (c >> 24) & 255u;
  if (A == 0) return;
  const int W = surface.width, H = surface.height;
  auto blend = [&](int x, int y) {
    std::uint8_t* q = surface.at(x, y);
    q[0] = blend3(q[0], c & 255u, A);
    q[1] = blend3(q[1], (c >> 8) & 255u, A);
    q[2] = blend3(q[2], (c >> 16) & 255u, A);
  };
  if (px < -1 || px > W || py < -1 || py > H) return;
  if (py >= 0 && py < H) {
    for (int x = std::max(px - 1, 0); x <= std::min(px + 1, W - 1); ++x) blend(x, py);
  }
  if (px >= 0 && px < W) {
    if (py - 1 >= 0 && py - 1 < H) blend(px, py - 1);
    if (py + 1 >= 0 && py + 1 < H) blend(px, py + 1);
  }
}

void paint_dots(Session& s, const PainterArgs& a) {
  Drawing& d = s.draw;
  run_strokes(
      s, a, [] {},
      [&](int) {
        const Point p = full_area_position(s, a);
        d.set_draw_mode(kModeAlphaBlend);
        const Colour l = s.working_grid.at(p.x, p.y);
        const Colour c = pack_rgba(red_of(l), green_of(l), blue_of(l), a.opacity);
        // Values in two neighbouring bands get the same circle twice.
        for (int k = dot_band_count(l); k > 0; --k) d.fill_circle(p.x, p.y, a.size_x, c);
      });
}

void paint_blurred_dots(Session& s, const PainterArgs& a) {
  Drawing& d = s.draw;
  run_strokes(
      s, a,
      [&] {
        // Phase 1 lays the picture first, in the fresh context's plain mode.
        if (s.state.phase == 1) d.draw_image(kPictureSlot, 1, 1);
      },
      [&](int) {
        const Point p = full_area_position(s, a);
        const Colour c = s.working_grid.at(p.x, p.y);
        d.set_back_colour(pack_rgba(red_of(c), green_of(c), blue_of(c), 30));
        d.set_front_colour(pack_rgba(red_of(c), green_of(c), blue_of(c), 0));
        d.set_draw_mode(kModeGradient | kModeAlphaBlend);
        // The position is the box's corner; the spot's centre is the box's centre.
        d.set_circular_gradient(clamp_to_int(std::int64_t{p.x} + a.size_x), clamp_to_int(std::int64_t{p.y} + a.size_y),
                                a.size_x);
        d.fill_box_front(p.x, p.y, clamp_to_int(2 * std::int64_t{a.size_x}), clamp_to_int(2 * std::int64_t{a.size_y}));
      });
}

void paint_blurred_brush(Session& s, const PainterArgs& a) {
  Drawing& d = s.draw;
  run_strokes(
      s, a, [] {},
      [&](int) {
        s.state.phase = 0;
        const Point p = full_area_position(s, a);
        d.set_draw_mode(kModeGradient | kModeAlphaBlend);
        const Colour c = s.working_grid.at(p.x, p.y);
        d.set_back_colour(pack_rgba(red_of(c), green_of(c), blue_of(c), a.opacity));
        d.set_front_colour(pack_rgba(red_of(c), green_of(c), blue_of(c), 0));
        d.set_circular_gradient(p.x, p.y, a.size_x);
        d.fill_box_front(clamp_to_int(std::int64_t{p.x} - a.size_x / 2), clamp_to_int(std::int64_t{p.y} - a.size_y / 2),
                         a.size_x, a.size_y);
      });
}

void paint_realistic(Session& s, const PainterArgs& a) {
  run_strokes(
      s, a, [] {},
      [&](int) {
        const Point p = margin_position(s, a);
        s.draw.set_draw_mode(kModeAlphaBlend);
        copy_rectangle(s, a, p, std::int64_t{a.width} - a.size_x, std::int64_t{a.height} - a.size_y,
                       [&] { return a.opacity; });
      });
}

void paint_old_photo(Session& s, const PainterArgs& a) {
  run_strokes(
      s, a, [] {},
      [&](int) {
        const Point p = margin_position(s, a);
        s.draw.set_draw_mode(kModeAlphaBlend);
        // Each dot its own faint alpha; the opacity argument plays no part.
        copy_rectangle(s, a, p, std::int64_t{a.width} - 1, std::int64_t{a.height} - 1,
                       [&] { return s.random.random_range(5, 20); });
      });
}

}  // namespace tl
