// Dot, blob and letter painters: dot, blurred-dot, blurred-brush, realistic,
// old-photo and letter. The realistic and old-photo painters lay hundreds of
// radius-1 circles per stroke; those go straight to the canvas buffer as the
// five pixels such a circle covers, in the order the circles come. The blurred
// painters' gradient boxes take their per-distance colours from a table built
// once per run (SoftSpot) instead of a square root per pixel.
#include "painters/dot_painters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "painters/painters.h"
#include "surface/text.h"

namespace tl {

namespace {

// The coat under blend_plus's five pixels.
void coat_plus(HeightPlane& plane, int px, int py, std::uint32_t A, int y0, int y1) {
  if (A == 0) return;
  y0 = std::max(y0, 0), y1 = std::min(y1, plane.height);
  // Wholly inside, as blend_plus's fast case: no edge to mind.
  if (px >= 1 && px + 1 < plane.width && py - 1 >= y0 && py + 1 < y1) {
    std::uint16_t* h = plane.row(py) + px;
    const std::ptrdiff_t row = plane.width;
    cover_height(h[-1], kThinCoat, A), cover_height(h[0], kThinCoat, A), cover_height(h[1], kThinCoat, A);
    cover_height(h[-row], kThinCoat, A), cover_height(h[row], kThinCoat, A);
    return;
  }
  auto at = [&](int x, int y) {
    if (x >= 0 && x < plane.width && y >= y0 && y < y1) cover_height(plane.row(y)[x], kThinCoat, A);
  };
  at(px, py), at(px - 1, py), at(px + 1, py), at(px, py - 1), at(px, py + 1);
}

}  // namespace


namespace {

int clamp_to_int(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The realistic and old-photo stroke: one dot per point of the rectangle of
// half-sizes size x, size y around p, in the picture's colour there. Points past
// the area's right or bottom edge move back to (limit_x, limit_y).
//
// The rectangle's half-sizes scale as a block of 2 size + 1 pixels (so that it
// covers as much of the painting at every size), but its dots stay one pixel apart
// and of radius 1: they copy the picture pixel by pixel, so a larger painting
// copies it crisp. Each dot takes the alpha of the reference point it stands
// for, and the alphas are drawn first, as many as at the reference size.
//
// The dots are radius-1 circles in alpha-blend mode: on a 3-byte surface they
// go to the buffer as the five pixels such a circle covers, a band of rows at a
// time with the drawing's other shapes, each band taking the dots in order.
template <class Alpha>
void copy_rectangle(Session& s, const PainterArgs& a, Point p, std::int64_t limit_x, std::int64_t limit_y, Alpha&& alpha) {
  Drawing& d = s.draw;
  const std::int64_t nx = 2 * std::int64_t{a.size_x} + 1, ny = 2 * std::int64_t{a.size_y} + 1;
  if (nx <= 0 || ny <= 0) return;
  std::vector<std::int32_t> alphas;
  alphas.reserve(static_cast<std::size_t>(nx * ny));
  for (std::int64_t k = 0; k < nx * ny; ++k) alphas.push_back(alpha());
  const std::int64_t hx = s.scaled.half(a.size_x), hy = s.scaled.half(a.size_y);
  // The reference column of each of the 2 hx + 1 columns, and row of the 2 hy + 1 rows.
  auto reference = [&](std::int64_t n, std::int32_t size) {
    std::vector<std::int64_t> out;
    out.reserve(static_cast<std::size_t>(2 * n + 1));
    for (std::int64_t j = -n; j <= n; ++j)
      out.push_back(std::clamp<std::int64_t>(s.scaled.ref(static_cast<std::int32_t>(j)), -size, size) + size);
    return out;
  };
  std::vector<std::int64_t> columns = reference(hx, a.size_x), rows = reference(hy, a.size_y);
  // Every dot of the rectangle in order; `dot` decides where it goes.
  const std::int64_t reach = s.overscan();
  auto each_dot = [=, &grid = s.source_grid, alphas = std::move(alphas), columns = std::move(columns),
                   rows = std::move(rows), width = a.width, height = a.height](auto&& skip_row, auto&& dot) {
    for (std::int64_t i = -hy; i <= hy; ++i) {
      std::int64_t py = std::int64_t{p.y} + i;
      if (py < 1 - reach) py = 1 - reach;
      if (py > height) py = limit_y;
      const int qy = clamp_to_int(py);
      if (skip_row(qy)) continue;
      const std::int32_t* row = alphas.data() + rows[static_cast<std::size_t>(i + hy)] * nx;
      for (std::int64_t j = -hx; j <= hx; ++j) {
        std::int64_t px = std::int64_t{p.x} + j;
        if (px < 1 - reach) px = 1 - reach;
        if (px > width) px = limit_x;
        const int qx = clamp_to_int(px);
        const Colour c = grid.at(qx, qy);
        dot(qx, qy, pack_rgba(red_of(c), green_of(c), blue_of(c), row[columns[static_cast<std::size_t>(j + hx)]]));
      }
    }
  };
  if (d.surface_bytes_per_pixel() == 3 && d.draw_mode() == kModeAlphaBlend) {
    d.lay_rows([each_dot = std::move(each_dot), coat = d.coat_plane()](Image& img, int y0, int y1) {
      HeightPlane* plane = coat && coat->fits(img.width, img.height) ? coat : nullptr;
      // A dot reaches one row above and one below its own.
      each_dot([&](int qy) { return qy < y0 - 1 || qy > y1; }, [&](int qx, int qy, Colour c) {
        blend_plus(img, qx, qy, c, y0, y1);
        if (plane) coat_plus(*plane, qx, qy, alpha_of(c), y0, y1);
      });
    }, 5 * (2 * hx + 1) * (2 * hy + 1));
    return;
  }
  each_dot([](int) { return false; }, [&](int qx, int qy, Colour c) { d.fill_circle(qx, qy, 1, c); });
}

}  // namespace

int dot_band_count(Colour cell) {
  const std::int32_t l = as_signed(cell);
  int n = 0;
  if (l < packed_grey(50)) ++n;
  if (packed_grey(0) <= l && l < packed_grey(100)) ++n;
  if (packed_grey(99) < l && l < packed_grey(150)) ++n;
  if (packed_grey(149) < l && l < packed_grey(200)) ++n;
  if (packed_grey(199) < l && l <= packed_grey(255)) ++n;
  return n;
}

void blend_plus(Image& surface, int px, int py, Colour c, int y0, int y1) {
  const std::uint32_t A = alpha_of(c);
  if (A == 0) return;
  const int W = surface.width;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, surface.height);
  // Wholly inside the surface and the rows: the five pixels, no edge to mind.
  if (px >= 1 && px + 1 < W && py - 1 >= y0 && py + 1 < y1) {
    std::uint8_t* q = surface.at(px, py);
    const std::size_t row = static_cast<std::size_t>(surface.stride());
    blend_rgb(q - 3, c, A);
    blend_rgb(q, c, A);
    blend_rgb(q + 3, c, A);
    blend_rgb(q - row, c, A);
    blend_rgb(q + row, c, A);
    return;
  }
  auto blend = [&](int x, int y) { blend_rgb(surface.at(x, y), c, A); };
  if (px < -1 || px > W || py < y0 - 1 || py > y1) return;
  if (py >= y0 && py < y1) {
    for (int x = std::max(px - 1, 0); x <= std::min(px + 1, W - 1); ++x) blend(x, py);
  }
  if (px >= 0 && px < W) {
    if (py - 1 >= y0 && py - 1 < y1) blend(px, py - 1);
    if (py + 1 >= y0 && py + 1 < y1) blend(px, py + 1);
  }
}

std::shared_ptr<const SoftSpot::Tables> SoftSpot::tables_for(int r, int alpha) {
  if (tables_ && tables_->radius == r && tables_->alpha == alpha) return tables_;
  const std::size_t n = static_cast<std::size_t>(r) * static_cast<std::size_t>(r);
  // The drawing layer's gradient step, t = sqrt(d2) / r in single precision and
  // each component front * t + back * (1 - t) truncated, for every d2 < r^2.
  auto step = [r](std::size_t d2) { return std::sqrt(static_cast<float>(d2)) / static_cast<float>(r); };
  if (!drops_ || drops_->radius != r) {
    auto d = std::make_shared<Drops>();
    d->radius = r;
    d->words = (n + 63) / 64;
    d->bits.assign(d->words * 256, 0);
    for (std::size_t d2 = 0; d2 < n; ++d2) {
      const float f = step(d2), u = 1.0f - f;
      for (std::uint32_t v = 1; v < 256; ++v) {
        const float c = static_cast<float>(v);
        if (static_cast<std::uint32_t>(static_cast<int>(c * f + c * u)) != v)
          d->bits[v * d->words + d2 / 64] |= std::uint64_t{1} << (d2 % 64);
      }
    }
    drops_ = std::move(d);
  }
  auto t = std::make_shared<Tables>();
  t->radius = r;
  t->alpha = alpha;
  t->drops = drops_;
  t->alpha_by_d2.resize(n);
  for (std::size_t d2 = 0; d2 < n; ++d2) {
    const float f = step(d2), u = 1.0f - f;
    t->alpha_by_d2[d2] = static_cast<std::uint8_t>(static_cast<int>(0.0f * f + static_cast<float>(alpha) * u));
  }
  tables_ = std::move(t);
  return tables_;
}

void SoftSpot::draw_rows(const Tables& t, Image& surface, const Spot& s, int band_y0, int band_y1, HeightPlane* coat) {
  if (coat && !coat->fits(surface.width, surface.height)) coat = nullptr;
  const std::int64_t r = t.radius, r2 = r * r;
  const std::int64_t x0 = std::max<std::int64_t>(s.x, 0), x1 = std::min<std::int64_t>(std::int64_t{s.x} + s.w - 1, surface.width - 1);
  const std::int64_t y0 = std::max<std::int64_t>({s.y, band_y0, 0});
  const std::int64_t y1 = std::min<std::int64_t>({std::int64_t{s.y} + s.h - 1, std::int64_t{band_y1} - 1, surface.height - 1});
  if (y0 > y1 || x0 > x1) return;
  const std::uint32_t R = red_of(s.rgb), G = green_of(s.rgb), B = blue_of(s.rgb);
  const std::uint64_t *dr = t.drops->level(R), *dg = t.drops->level(G), *db = t.drops->level(B);
  auto drop = [](const std::uint64_t* bits, std::size_t d2) { return static_cast<std::uint32_t>((bits[d2 / 64] >> (d2 % 64)) & 1); };
  // Where none of the three levels loses one, which is most places: one test
  // a pixel instead of three.
  std::vector<std::uint64_t> any(t.drops->words);
  for (std::size_t i = 0; i < any.size(); ++i) any[i] = dr[i] | dg[i] | db[i];
  const std::uint8_t* alpha = t.alpha_by_d2.data();
  for (std::int64_t py = y0; py <= y1; ++py) {
    const std::int64_t dy2 = (py - s.cy) * (py - s.cy);
    if (dy2 >= r2) continue;
    // Only the columns within the radius: at and beyond it the colour is the
    // front one, of alpha 0.
    const std::int64_t room = r2 - dy2 - 1;
    std::int64_t dx = static_cast<std::int64_t>(std::sqrt(static_cast<double>(room)));
    while (dx * dx > room) --dx;
    while ((dx + 1) * (dx + 1) <= room) ++dx;
    const std::int64_t from = std::max(x0, s.cx - dx), to = std::min(x1, s.cx + dx);
    if (from > to) continue;
    std::uint8_t* q = surface.at(static_cast<int>(from), static_cast<int>(py));
    std::uint16_t* thick = coat ? coat->row(static_cast<int>(py)) + from : nullptr;
    // d2 along the row by its differences: (dx + 1)^2 - dx^2 = 2 dx + 1.
    std::size_t d2 = static_cast<std::size_t>((from - s.cx) * (from - s.cx) + dy2);
    std::size_t rise = static_cast<std::size_t>(2 * (from - s.cx) + 1);
    for (std::int64_t px = from; px <= to; ++px, q += 3, d2 += rise, rise += 2) {
      const std::uint32_t A = alpha[d2];
      if (A == 0) continue;
      std::uint32_t vr = R, vg = G, vb = B;
      if (drop(any.data(), d2)) {
        vr -= drop(dr, d2);
        vg -= drop(dg, d2);
        vb -= drop(db, d2);
      }
      q[0] = blend_byte(q[0], vr, A);
      q[1] = blend_byte(q[1], vg, A);
      q[2] = blend_byte(q[2], vb, A);
      if (thick) cover_height(thick[px - from], kThinCoat, A);
    }
  }
}

bool SoftSpot::draw(Image& surface, int x, int y, int w, int h, int cx, int cy, int r, Colour rgb, int alpha) {
  if (!takes(w, h, r) || surface.bytes_per_pixel != 3) return false;
  draw_rows(*tables_for(r, alpha), surface, {x, y, w, h, cx, cy, rgb}, 0, surface.height);
  return true;
}

bool SoftSpot::lay(Drawing& d, int x, int y, int w, int h, int cx, int cy, int r, Colour rgb, int alpha) {
  if (!takes(w, h, r) || d.surface_bytes_per_pixel() != 3) return false;
  d.lay_rows([t = tables_for(r, alpha), spot = Spot{x, y, w, h, cx, cy, rgb}, coat = d.coat_plane()](
                 Image& surface, int y0, int y1) { draw_rows(*t, surface, spot, y0, y1, coat); },
             std::int64_t{w} * h, y, static_cast<int>(std::min<std::int64_t>(std::int64_t{y} + h - 1, std::numeric_limits<int>::max())));
  return true;
}

void paint_dots(Session& s, const PainterArgs& a) {
  Drawing& d = s.draw;
  run_strokes(
      s, a, [] {},
      [&](int) {
        const Point p = full_area_position(s, a);
        d.set_draw_mode(kModeAlphaBlend);
        const Colour l = cell_at(s.working_grid, p);
        const Colour c = pack_rgba(red_of(l), green_of(l), blue_of(l), a.opacity);
        // Values in two neighbouring bands get the same circle twice.
        for (int k = dot_band_count(l); k > 0; --k) s.scaled.fill_circle(p.x, p.y, a.size_x, c);
      });
}

namespace {
// A soft spot's paint grows with its alpha and the square of its radius: laid
// at a rounded radius, its alpha makes up the paint of the exact one (a radius
// of 7 at 1.5 times the canvas's scale is 10, not 10.5, and lost a tenth).
// The alpha is the colour's byte, as the drawing takes it.
int spot_alpha(const ScaledDrawing& sd, std::int32_t reference_radius, std::int32_t radius, std::int32_t alpha) {
  const int a = static_cast<int>(static_cast<std::uint32_t>(alpha) & 255u);
  if (radius <= 0) return a;
  const double exact = sd.lenf(reference_radius), laid = radius;
  return static_cast<int>(std::clamp(std::lround(a * (exact * exact) / (laid * laid)), 0L, 255L));
}
}  // namespace

void paint_blurred_dots(Session& s, const PainterArgs& a) {
  Drawing& d = s.draw;
  ScaledDrawing& sd = s.scaled;
  SoftSpot spot;
  run_strokes(
      s, a,
      [&] {
        // Phase 1 lays the picture first, in the fresh context's plain mode.
        if (s.state.phase == 1) sd.draw_image(kPictureSlot, 1, 1);
      },
      [&](int) {
        const Point p = full_area_position(s, a);
        const Colour c = cell_at(s.working_grid, p);
        // The position is the box's corner; the spot's centre is the box's centre.
        const std::int32_t rx = sd.len(a.size_x), ry = sd.len(a.size_y);
        const int alpha = spot_alpha(sd, a.size_x, rx, 30);
        d.set_back_colour(pack_rgba(red_of(c), green_of(c), blue_of(c), alpha));
        d.set_front_colour(pack_rgba(red_of(c), green_of(c), blue_of(c), 0));
        d.set_draw_mode(kModeGradient | kModeAlphaBlend);
        const int cx = wrap_add(p.x, rx), cy = wrap_add(p.y, ry);
        const int w = wrap_mul(2, rx), h = wrap_mul(2, ry);
        d.set_circular_gradient(cx, cy, rx);
        if (!spot.lay(d, p.x, p.y, w, h, cx, cy, rx, c, alpha)) d.fill_box_front(p.x, p.y, w, h);
      });
}

void paint_blurred_brush(Session& s, const PainterArgs& a) {
  Drawing& d = s.draw;
  ScaledDrawing& sd = s.scaled;
  SoftSpot spot;
  run_strokes(
      s, a, [] {},
      [&](int) {
        s.state.phase = 0;
        const Point p = full_area_position(s, a);
        d.set_draw_mode(kModeGradient | kModeAlphaBlend);
        const Colour c = cell_at(s.working_grid, p);
        const std::int32_t w = sd.len(a.size_x), h = sd.len(a.size_y);
        d.set_back_colour(pack_rgba(red_of(c), green_of(c), blue_of(c), spot_alpha(sd, a.size_x, w, a.opacity)));
        d.set_front_colour(pack_rgba(red_of(c), green_of(c), blue_of(c), 0));
        d.set_circular_gradient(p.x, p.y, w);
        const int x = wrap_sub(p.x, w / 2), y = wrap_sub(p.y, h / 2);
        if (!spot.lay(d, x, y, w, h, p.x, p.y, w, c, alpha_of(d.back_colour()))) d.fill_box_front(x, y, w, h);
      });
}

void paint_realistic(Session& s, const PainterArgs& a) {
  run_strokes(
      s, a, [] {},
      [&](int) {
        const Point p = margin_position(s, a);
        s.draw.set_draw_mode(kModeAlphaBlend);
        copy_rectangle(s, a, p, wrap_sub(a.width, s.scaled.half(a.size_x)), wrap_sub(a.height, s.scaled.half(a.size_y)),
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
        copy_rectangle(s, a, p, wrap_sub(a.width, 1), wrap_sub(a.height, 1),
                       [&] { return s.random.random_range(5, 20); });
      });
}

void paint_letters(Session& s, const PainterArgs& a) {
  Drawing& d = s.draw;
  // The one-character texts of the Windows-1252 codes 33 to 128, made once.
  std::array<std::string, 96> texts;
  for (int code = 33; code <= 128; ++code) texts[static_cast<std::size_t>(code - 33)] = cp1252_text(code);
  run_strokes(
      s, a, [] {},
      [&](int) {
        const Point p = full_area_position(s, a);
        const Colour c = sample(s.working_grid, p, a.opacity);
        d.set_draw_mode(kModeAlphaBlend | kModeTransparentText);
        const int code = s.random.random_range(33, 128);
        // Sizes above 255 take the largest font; below 1 the empty entry 0, which draws nothing.
        s.scaled.set_font(std::min(a.size_x, FontTable::kLargest));
        d.draw_text(p.x, p.y, texts[static_cast<std::size_t>(code - 33)], c);
      });
}

}  // namespace tl
