// Shapes become clipped row spans (or single clipped pixels for outlines) and
// every span goes through write_span, which applies the write rule of colour.h.
#include "surface/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "surface/screen.h"
#include "platform/image_store.h"

namespace tl {

namespace {

// Radii beyond this are clamped: such an ellipse covers any surface the same way
// as far as a 32767-pixel surface can show, and 64-bit decisions stay exact.
constexpr std::int64_t kMaxRadius = std::int64_t{1} << 20;

std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

int Drawing::begin_drawing(Output output) {
  if (surface_) end_drawing();
  // A queue held past the canvas's context is laid before anything else is drawn.
  if (output.kind != Output::Kind::Canvas) flush();
  Image* target = nullptr;
  if (output.kind == Output::Kind::Canvas) target = canvas_.empty() ? nullptr : &canvas_;
  else if (output.kind == Output::Kind::Slot) target = images_.get(output.slot);
  if (!target) return 0;
  output_ = output;
  surface_ = target;
  reset_state();
  return 1;
}

void Drawing::end_drawing() {
  if (!surface_) return;
  const bool canvas = on_canvas();
  // Row work may read what its painter holds only until the context ends.
  if (!held_ || !canvas || !row_work_.empty()) flush();
  surface_ = nullptr;
  output_ = Output{};
  if (canvas) screen_.canvas_changed();
}

void Drawing::set_circular_gradient(int cx, int cy, int r) {
  has_gradient_ = true;
  grad_cx_ = cx;
  grad_cy_ = cy;
  grad_r_ = r == 0 ? 1 : std::abs(r == INT32_MIN ? INT32_MAX : r);
}

// t = 1 at or beyond the radius, else sqrt(d^2) / r in single precision;
// each component is front*t + back*(1 - t), truncated.
Colour Drawing::gradient_colour(int x, int y) const {
  if (!has_gradient_) return front_;
  const std::int64_t dx = static_cast<std::int64_t>(x) - grad_cx_;
  const std::int64_t dy = static_cast<std::int64_t>(y) - grad_cy_;
  const std::int64_t d2 = dx * dx + dy * dy;
  const std::int64_t r2 = static_cast<std::int64_t>(grad_r_) * grad_r_;
  if (d2 >= r2) return front_;
  const float t = std::sqrt(static_cast<float>(d2)) / static_cast<float>(grad_r_);
  const float u = 1.0f - t;
  auto mix = [&](int shift) {
    const float f = static_cast<float>((front_ >> shift) & 255u);
    const float b = static_cast<float>((back_ >> shift) & 255u);
    return static_cast<std::uint32_t>(static_cast<int>(f * t + b * u)) & 255u;
  };
  return mix(0) | (mix(8) << 8) | (mix(16) << 16) | (mix(24) << 24);
}

std::int64_t Drawing::pixels_of(Shape shape, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) const {
  const std::int64_t W = canvas_.width, H = canvas_.height;
  auto span = [](std::int64_t n, std::int64_t limit) { return std::clamp<std::int64_t>(n, 0, limit); };
  const std::int64_t thick = static_cast<std::int64_t>(std::ceil(stroke_width_));
  const bool outline = (mode_ & kModeOutlined) != 0;
  switch (shape) {
    case Shape::Box: {
      const std::int64_t w = span(std::abs(c), W), h = span(std::abs(d), H);
      return outline ? std::min(w * h, 2 * (w + h) * thick) : w * h;
    }
    case Shape::Ellipse: {
      const std::int64_t w = span(2 * std::abs(c) + 1, W), h = span(2 * std::abs(d) + 1, H);
      return outline ? std::min(w * h, 2 * (w + h) * thick) : w * h;
    }
    case Shape::Line: {
      const std::int64_t length = std::max(std::abs(c - a), std::abs(d - b)) + 1;
      return span(length, W + H) * span(thick, W);
    }
    case Shape::Point: return 1;
    case Shape::Rows: break;
  }
  return W * H;
}

void Drawing::bound(Queued& q) const {
  const std::int64_t a = q.a, b = q.b, c = q.c, d = q.d;
  switch (q.shape) {
    case Shape::Box:
      q.x0 = std::min(a, a + c), q.x1 = std::max(a, a + c), q.y0 = std::min(b, b + d), q.y1 = std::max(b, b + d);
      return;
    case Shape::Ellipse: {
      const std::int64_t rx = std::min<std::int64_t>(std::abs(c), kMaxRadius), ry = std::min<std::int64_t>(std::abs(d), kMaxRadius);
      q.x0 = a - rx, q.x1 = a + rx, q.y0 = b - ry, q.y1 = b + ry;
      return;
    }
    case Shape::Line: {
      // A thin line with an end off the surface is clipped along its
      // extension, which may reach past its ends: it gets no box.
      const std::int64_t W = canvas_.width, H = canvas_.height;
      auto on = [&](std::int64_t x, std::int64_t y) { return x >= 0 && y >= 0 && x < W && y < H; };
      if (q.stroke_width <= 1.0 && !(on(a, b) && on(c, d))) break;
      // A wide line reaches half its width past its course, one more for the rounding.
      const std::int64_t m = static_cast<std::int64_t>(std::ceil(q.stroke_width)) + 1;
      q.x0 = std::min(a, c) - m, q.x1 = std::max(a, c) + m, q.y0 = std::min(b, d) - m, q.y1 = std::max(b, d) + m;
      return;
    }
    case Shape::Point: q.x0 = q.x1 = a, q.y0 = q.y1 = b; return;
    case Shape::Rows:
      q.x0 = std::numeric_limits<std::int64_t>::min(), q.x1 = std::numeric_limits<std::int64_t>::max();
      q.y0 = b, q.y1 = d;
      return;
  }
  q.x0 = q.y0 = std::numeric_limits<std::int64_t>::min();
  q.x1 = q.y1 = std::numeric_limits<std::int64_t>::max();
}

void Drawing::flush() const {
  if (queue_.empty()) return;
  const std::int64_t pixels = queued_pixels_;
  queued_pixels_ = 0;
  // The queue is the canvas's, whether its context is open or was closed
  // with the queue held.
  if (runner_ && !canvas_.empty()) lay_queue(pixels);
  queue_.clear();
  rows_of_.clear();
  row_work_.clear();
  clear_index();
}

void Drawing::lay_queue(std::int64_t pixels) const {
  Image& canvas = canvas_;  // the surface's own, open or not
  // Only the rows the queue reaches are cut into parts, each with about as
  // many rows of shapes as the others: strokes gathered in one place (a
  // pencil's fan of lines on a large painting) then still go to every thread
  // instead of the one or two whose bands they cross.
  const int height = canvas.height;
  int lo = height, hi = -1;
  for (const RowSpan& r : rows_of_) lo = std::min(lo, r.first), hi = std::max(hi, r.last);
  const int first = std::max(lo, 0);
  const int rows = std::min(hi, height - 1) - first + 1;
  if (rows <= 0) return;
  const int parts = pixels < kLayAlonePixels
                        ? 1
                        : static_cast<int>(std::min<std::int64_t>(pixels / kPixelsPerPart, parts_for(runner_, rows)));
  auto lay_band = [&](int y0, int y1) {
    Drawing d(canvas_, images_, fonts_, screen_);
    d.surface_ = &canvas;
    d.output_ = Output{Output::Kind::Canvas, 0};
    d.in_band_ = true;
    d.clip_y0_ = y0;
    d.clip_y1_ = y1;
    const std::size_t n = queue_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (rows_of_[i].last < y0 || rows_of_[i].first >= y1) continue;
      const Queued& q = queue_[i];
      if (q.shape == Shape::Rows) row_work_[static_cast<std::size_t>(q.a)](canvas, y0, y1);
      else d.lay(q);
    }
  };
  if (parts <= 1) {
    lay_band(first, first + rows);
    return;
  }
  // The pixels each row is to get (each shape's spread evenly over its
  // rows), then cuts at even shares of their sum.
  std::vector<std::int64_t> change(static_cast<std::size_t>(rows) + 1, 0);
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    const Queued& q = queue_[i];
    const std::int64_t r0 = std::max(rows_of_[i].first, first) - first;
    const std::int64_t r1 = std::min(rows_of_[i].last, first + rows - 1) - first;
    if (r0 > r1) continue;
    const std::int64_t per_row = q.shape == Shape::Rows ? canvas.width : 1 + q.pixels / (r1 - r0 + 1);
    change[static_cast<std::size_t>(r0)] += per_row;
    change[static_cast<std::size_t>(r1) + 1] -= per_row;
  }
  std::vector<int> cut(static_cast<std::size_t>(parts) + 1, rows);
  cut[0] = 0;
  std::int64_t row_pixels = 0, sum = 0;
  for (int r = 0; r < rows; ++r) sum += (row_pixels += change[static_cast<std::size_t>(r)]) + 1;
  row_pixels = 0;
  std::int64_t done = 0;
  int k = 1;
  for (int r = 0; r < rows && k < parts; ++r) {
    done += (row_pixels += change[static_cast<std::size_t>(r)]) + 1;
    while (k < parts && done * parts >= sum * k) cut[static_cast<std::size_t>(k++)] = r + 1;
  }
  runner_->run(parts, [&](int part) {
    const int y0 = cut[static_cast<std::size_t>(part)], y1 = cut[static_cast<std::size_t>(part) + 1];
    if (y0 < y1) lay_band(first + y0, first + y1);
  });
}

void Drawing::clear_index() const {
  if (tiles_.indexed == 0) return;
  for (const std::uint32_t t : tiles_.touched) tiles_.tile[t].clear();
  tiles_.touched.clear();
  tiles_.wide.clear();
  tiles_.indexed = 0;
}

void Drawing::index_queue() const {
  Tiles& t = tiles_;
  const int W = canvas_.width, H = canvas_.height;
  // Tiles of 8 pixels, larger on a large surface: at most about 16384.
  int size = 8;
  while (static_cast<std::int64_t>(W / size + 1) * (H / size + 1) > 16384) size *= 2;
  if (t.size != size || t.across != (W + size - 1) / size || t.down != (H + size - 1) / size) {
    t.indexed = 1;  // whatever it held is dropped
    clear_index();
    t.size = size, t.across = (W + size - 1) / size, t.down = (H + size - 1) / size;
    t.tile.assign(static_cast<std::size_t>(t.across) * static_cast<std::size_t>(t.down), {});
  }
  for (; t.indexed < queue_.size(); ++t.indexed) {
    const Queued& q = queue_[t.indexed];
    const auto index = static_cast<std::uint32_t>(t.indexed);
    const std::int64_t x0 = std::max<std::int64_t>(q.x0, 0), x1 = std::min<std::int64_t>(q.x1, W - 1);
    const std::int64_t y0 = std::max<std::int64_t>(q.y0, 0), y1 = std::min<std::int64_t>(q.y1, H - 1);
    if (x0 > x1 || y0 > y1) continue;  // off the surface: no read meets it
    const Tiles::Entry entry{index, static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1),
                             static_cast<std::int32_t>(y1)};
    const int tx0 = static_cast<int>(x0 / size), tx1 = static_cast<int>(x1 / size);
    const int ty0 = static_cast<int>(y0 / size), ty1 = static_cast<int>(y1 / size);
    if ((tx1 - tx0 + 1) * (ty1 - ty0 + 1) > kWideTiles) {
      t.wide.push_back(entry);
      continue;
    }
    for (int ty = ty0; ty <= ty1; ++ty)
      for (int tx = tx0; tx <= tx1; ++tx) {
        const auto k = static_cast<std::uint32_t>(ty * t.across + tx);
        std::vector<Tiles::Entry>& list = t.tile[k];
        if (list.empty()) t.touched.push_back(k);
        list.push_back(entry);
      }
  }
}

void Drawing::lay(const Queued& q) {
  mode_ = q.mode;
  front_ = q.front;
  back_ = q.back;
  has_gradient_ = q.has_gradient;
  grad_cx_ = q.grad_cx, grad_cy_ = q.grad_cy, grad_r_ = q.grad_r;
  stroke_width_ = q.stroke_width;
  coat_plane_ = q.coat_plane;
  coat_ = q.coat;
  switch (q.shape) {
    case Shape::Box: fill_box(q.a, q.b, q.c, q.d, q.colour); break;
    case Shape::Ellipse: fill_ellipse(q.a, q.b, q.c, q.d, q.colour); break;
    case Shape::Line: draw_line(q.a, q.b, q.c, q.d, q.colour); break;
    case Shape::Point: plot(q.a, q.b, q.colour); break;
    case Shape::Rows: break;  // the caller runs row work over its band
  }
}

Colour Drawing::read_pixel(int x, int y) const {
  ++reads_;
  if (!surface_ || x < 0 || y < 0 || x >= surface_->width || y >= surface_->height) {
    flush();
    return 0;
  }
  // Bulk row work cannot be worked out for one pixel.
  if (queue_.empty() || !row_work_.empty()) {
    flush();
    return read_pixel_bytes(surface_->at(x, y), surface_->bytes_per_pixel, mode_);
  }
  // Only the shapes of the pixel's tile and the wide ones, and of those only
  // the ones whose box holds it, are worked out, in their order; a tile that
  // has gathered many lays the queue, on the bands, and is read as it is.
  index_queue();
  const std::vector<Tiles::Entry>& near =
      tiles_.tile[static_cast<std::size_t>((y / tiles_.size) * tiles_.across + x / tiles_.size)];
  const std::vector<Tiles::Entry>& wide = tiles_.wide;
  if (near.size() + wide.size() > kProbeShapes) {
    flush();
    return read_pixel_bytes(surface_->at(x, y), surface_->bytes_per_pixel, mode_);
  }
  std::uint8_t pixel[4] = {};
  std::copy_n(surface_->at(x, y), surface_->bytes_per_pixel, pixel);
  if (!probe_context_) probe_context_ = std::make_unique<Drawing>(canvas_, images_, fonts_, screen_);
  Drawing& d = *probe_context_;
  d.surface_ = surface_;
  d.output_ = output_;
  d.in_band_ = true;
  d.clip_y0_ = y;
  d.clip_y1_ = y + 1;
  d.probe_ = pixel;
  d.probe_x_ = x;
  for (std::size_t i = 0, j = 0; i < near.size() || j < wide.size();) {
    const Tiles::Entry& e = j == wide.size() || (i < near.size() && near[i].index < wide[j].index) ? near[i++] : wide[j++];
    if (x >= e.x0 && x <= e.x1 && y >= e.y0 && y <= e.y1) d.lay(queue_[e.index]);
  }
  return read_pixel_bytes(pixel, surface_->bytes_per_pixel, mode_);
}

void Drawing::lay_rows(RowWork rows, std::int64_t pixels, int first_row, int last_row) {
  if (!surface_) return;
  if (runner_ && !in_band_ && on_canvas() && worth_queueing(pixels)) {
    queue_rows(std::move(rows), pixels, first_row, last_row);
    return;
  }
  rows(*surface_, std::max(clip_y0_, 0), std::min(clip_y1_, surface_->height));
}

void Drawing::queue_rows(RowWork rows, std::int64_t pixels, int first_row, int last_row) {
  row_work_.push_back(std::move(rows));
  queued(Shape::Rows, static_cast<int>(row_work_.size() - 1), first_row, 0, last_row, 0, pixels);
}

void Drawing::write_span(int y, int x0, int x1, Colour c) {
  if (y < clip_y0_ || y >= clip_y1_) return;
  Image& s = *surface_;
  std::uint8_t* p;
  if (probe_) {
    if (probe_x_ < x0 || probe_x_ > x1) return;
    p = probe_;
    x0 = x1 = probe_x_;
  } else {
    p = s.at(x0, y);
  }
  const int n = x1 - x0 + 1;
  if (mode_ & kModeGradient) {
    if (s.bytes_per_pixel == 4)
      for (int i = 0; i < n; ++i, p += 4) write_pixel4(p, gradient_colour(x0 + i, y), mode_);
    else
      for (int i = 0; i < n; ++i, p += 3) write_pixel3(p, gradient_colour(x0 + i, y), mode_);
    if (coat_plane_) coat_span(y, x0, x1, c | 0xFF000000u);
    return;
  }
  if (s.bytes_per_pixel == 4) {
    for (int i = 0; i < n; ++i, p += 4) write_pixel4(p, c, mode_);
    return;
  }
  if (mode_ & kModeAlphaChannel) return;
  if (mode_ & kModeAlphaBlend) {
    const std::uint32_t A = alpha_of(c);
    if (A == 0) return;
    blend_rgb_span(p, n, c, A);
    if (coat_plane_) coat_span(y, x0, x1, c);
    return;
  }
  for (int i = 0; i < n; ++i, p += 3) put_rgb(p, c);
  if (coat_plane_) coat_span(y, x0, x1, c | 0xFF000000u);
}

void Drawing::coat_span(int y, int x0, int x1, Colour c) {
  if ((mode_ & kModeAlphaChannel) || !coats() || y < 0 || y >= coat_plane_->height) return;
  x0 = std::max(x0, 0), x1 = std::min(x1, coat_plane_->width - 1);
  // Opaque paint unless blended: the colour's alpha is its weight then.
  const std::uint32_t k = (mode_ & kModeAlphaBlend) ? alpha_of(c) : 255u;
  if (x0 > x1 || k == 0u) return;
  std::uint16_t* h = coat_plane_->row(y);
  if (k >= 255u) {
    std::fill(h + x0, h + x1 + 1, coat_);
    return;
  }
  for (int x = x0; x <= x1; ++x) cover_height(h[x], coat_, k);
}

void Drawing::fill_box(int x, int y, int w, int h, Colour c) {
  if (!surface_ || queued(Shape::Box, x, y, w, h, c)) return;
  std::int64_t x0 = x, y0 = y, ww = w, hh = h;
  if (ww < 0) { x0 += ww; ww = -ww; }
  if (hh < 0) { y0 += hh; hh = -hh; }
  if (ww == 0 || hh == 0) return;
  const std::int64_t x1 = x0 + ww - 1, y1 = y0 + hh - 1;
  const std::int64_t W = surface_->width, H = surface_->height;
  auto row = [&](std::int64_t ry, std::int64_t a, std::int64_t b) {
    if (ry < 0 || ry >= H) return;
    a = std::max<std::int64_t>(a, 0);
    b = std::min<std::int64_t>(b, W - 1);
    if (a <= b) write_span(static_cast<int>(ry), static_cast<int>(a), static_cast<int>(b), c);
  };
  if (!(mode_ & kModeOutlined)) {
    const std::int64_t first = std::max<std::int64_t>({y0, 0, clip_y0_});
    const std::int64_t last = std::min<std::int64_t>({y1, H - 1, std::int64_t{clip_y1_} - 1});
    for (std::int64_t ry = first; ry <= last; ++ry) row(ry, x0, x1);
    return;
  }
  if (wide()) {
    wide_box_outline(x0, y0, x1, y1, c);
    return;
  }
  row(y0, x0, x1);
  if (y1 != y0) row(y1, x0, x1);
  for (std::int64_t ry = std::max<std::int64_t>(y0 + 1, 0); ry <= std::min(y1 - 1, H - 1); ++ry) {
    row(ry, x0, x0);
    if (x1 != x0) row(ry, x1, x1);
  }
}

namespace {

// Integer midpoint ellipse in its two-region form, started at the rightmost
// point of the quadrant u >= 0, v >= 0 (`u` counts rows from the centre, `v`
// columns): region 1 steps one row at a time and hands out.row(u, v) the row's
// point, region 2 one column at a time and hands out.column(u, v) the column's
// point. A thin ellipse can leave region 2 before its tip row: the centre
// column carries on to the full row radius as row points of v = 0, so the
// extent is always exact (a column radius of 0 stays the single centre pixel).
// Decisions are scaled by 4 and kept in 64 bits; out.row returns false once it
// needs no further point.
template <class Out>
void walk_ellipse(std::int64_t a, std::int64_t b, Out& out) {
  const std::int64_t a2 = a * a, b2 = b * b;
  std::int64_t u = 0, v = b;
  std::int64_t du = 0, dv = 2 * a2 * v;
  std::int64_t d1 = 4 * b2 - 4 * a2 * b + a2;
  while (du < dv) {
    if (!out.row(u, v)) return;
    if (d1 < 0) {
      ++u;
      du += 2 * b2;
      d1 += 4 * (du + b2);
    } else {
      ++u;
      --v;
      du += 2 * b2;
      dv -= 2 * a2;
      d1 += 4 * (du - dv + b2);
    }
  }
  std::int64_t last_row = u;  // the furthest row a point was handed out on
  std::int64_t d2 = b2 * (2 * u + 1) * (2 * u + 1) + 4 * a2 * (v - 1) * (v - 1) - 4 * a2 * b2;
  while (v >= 0) {
    last_row = u;
    out.column(u, v);
    if (d2 > 0) {
      --v;
      dv -= 2 * a2;
      d2 += 4 * (a2 - dv);
    } else {
      --v;
      ++u;
      du += 2 * b2;
      dv -= 2 * a2;
      d2 += 4 * (du - dv + a2);
    }
  }
  for (std::int64_t k = last_row + 1; b > 0 && k <= a; ++k)
    if (!out.row(k, 0)) return;
}

// The filled form: the half-width of every row 0..reach from the centre row,
// -1 for a row the ellipse does not reach.
struct HalfWidths {
  std::vector<std::int64_t>& half;
  std::int64_t reach;
  bool row(std::int64_t u, std::int64_t v) {
    // Every later point lies on rows further off the surface.
    if (u > reach) return false;
    half[static_cast<std::size_t>(u)] = std::max(half[static_cast<std::size_t>(u)], v);
    return true;
  }
  // The column span [-u, u]: rows 0..u get at least v. v only falls, so only
  // the rows not yet set need marking.
  void column(std::int64_t u, std::int64_t v) {
    for (std::int64_t k = std::min(u, reach); k >= 0 && half[static_cast<std::size_t>(k)] < v; --k)
      half[static_cast<std::size_t>(k)] = v;
  }
};

// The outline: each point's four mirror images, each pixel once.
struct OutlinePoints {
  Drawing& d;
  std::int64_t cx, cy, W, H;
  Colour c;
  void pixel(std::int64_t X, std::int64_t Y) {
    if (X >= 0 && X < W && Y >= 0 && Y < H) d.write_span(static_cast<int>(Y), static_cast<int>(X), static_cast<int>(X), c);
  }
  bool row(std::int64_t u, std::int64_t v) {
    pixel(cx + v, cy + u);
    if (v != 0) pixel(cx - v, cy + u);
    if (u != 0) {
      pixel(cx + v, cy - u);
      if (v != 0) pixel(cx - v, cy - u);
    }
    return true;
  }
  void column(std::int64_t u, std::int64_t v) { row(u, v); }
};

}  // namespace

void Drawing::fill_ellipse(int cx, int cy, int rx, int ry, Colour c) {
  if (!surface_ || queued(Shape::Ellipse, cx, cy, rx, ry, c)) return;
  const std::int64_t a = std::min<std::int64_t>(std::abs(static_cast<std::int64_t>(ry)), kMaxRadius);  // row radius
  const std::int64_t b = std::min<std::int64_t>(std::abs(static_cast<std::int64_t>(rx)), kMaxRadius);  // column radius
  const std::int64_t W = surface_->width, H = surface_->height;
  // Bounding box wholly outside (the surface or the band): nothing to do.
  if (cx + b < 0 || cx - b >= W || cy + a < 0 || cy - a >= H) return;
  if (cy + a < clip_y0_ || cy - a >= clip_y1_) return;
  if (mode_ & kModeOutlined) {
    if (wide()) {
      wide_ellipse_outline(cx, cy, b, a, c);
      return;
    }
    OutlinePoints outline{*this, cx, cy, W, H, c};
    walk_ellipse(a, b, outline);
    return;
  }
  // The rows of the surface (and the band) lie |u| from nearest up to reach
  // off the centre row: a band or a probe walks the ellipse no further.
  const std::int64_t lo = std::max<std::int64_t>(clip_y0_, 0), hi = std::min<std::int64_t>(clip_y1_, H) - 1;
  const std::int64_t reach = std::min<std::int64_t>(a, std::max(std::abs(lo - cy), std::abs(hi - cy)));
  const std::int64_t nearest = lo <= cy && cy <= hi ? 0 : std::min(std::abs(lo - cy), std::abs(hi - cy));
  span_scratch_.assign(static_cast<std::size_t>(reach + 1), -1);
  HalfWidths widths{span_scratch_, reach};
  walk_ellipse(a, b, widths);
  for (std::int64_t k = nearest; k <= reach; ++k) {
    const std::int64_t hw = span_scratch_[static_cast<std::size_t>(k)];
    if (hw < 0) continue;
    const std::int64_t x0 = std::max<std::int64_t>(cx - hw, 0), x1 = std::min<std::int64_t>(cx + hw, W - 1);
    if (x0 > x1) continue;
    const std::int64_t rows[2] = {cy + k, cy - k};
    for (int i = 0; i < (k == 0 ? 1 : 2); ++i)
      if (rows[i] >= 0 && rows[i] < H) write_span(static_cast<int>(rows[i]), static_cast<int>(x0), static_cast<int>(x1), c);
  }
}

void Drawing::draw_line(int x1, int y1, int x2, int y2, Colour c) {
  if (!surface_ || queued(Shape::Line, x1, y1, x2, y2, c)) return;
  if (wide()) wide_line(x1, y1, x2, y2, c);
  else line(x1, y1, x2, y2, c);
}

// Half-width of row k of the ellipse of half-axes (ax, ay), the pixels whose
// centres lie within it; -1 past its last row. A shape of radii (rx, ry) has
// the half-axes (rx + 1/2, ry + 1/2).
namespace {
std::int64_t ellipse_half_width(std::int64_t k, double ax, double ay) {
  const double row = static_cast<double>(k);
  if (ax <= 0 || ay <= 0 || row >= ay) return -1;
  const double u = row / ay;
  return static_cast<std::int64_t>(ax * std::sqrt(std::max(0.0, 1.0 - u * u)));
}
}  // namespace

void Drawing::wide_ellipse_outline(std::int64_t cx, std::int64_t cy, std::int64_t rx, std::int64_t ry, Colour c) {
  const std::int64_t W = surface_->width, H = surface_->height;
  auto span = [&](std::int64_t y, std::int64_t a, std::int64_t b) {
    a = std::max<std::int64_t>(a, 0);
    b = std::min<std::int64_t>(b, W - 1);
    if (y >= 0 && y < H && a <= b) write_span(static_cast<int>(y), static_cast<int>(a), static_cast<int>(b), c);
  };
  // The ring between the shape's half-axes and those a stroke width within,
  // row by row over the rows of the surface (or the band) it reaches: its
  // spans never overlap, so the order of the rows does not matter.
  const double ax = static_cast<double>(rx) + 0.5, ay = static_cast<double>(ry) + 0.5;
  const std::int64_t first = std::max<std::int64_t>({cy - ry, 0, clip_y0_});
  const std::int64_t last = std::min<std::int64_t>({cy + ry, H - 1, std::int64_t{clip_y1_} - 1});
  for (std::int64_t y = first; y <= last; ++y) {
    const std::int64_t k = y < cy ? cy - y : y - cy;
    const std::int64_t outer = ellipse_half_width(k, ax, ay);
    const std::int64_t inner = ellipse_half_width(k, ax - stroke_width_, ay - stroke_width_);
    if (inner < 0) {
      span(y, cx - outer, cx + outer);
    } else {
      span(y, cx - outer, cx - inner - 1);
      span(y, cx + inner + 1, cx + outer);
    }
  }
}

void Drawing::wide_box_outline(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Colour c) {
  const std::int64_t W = surface_->width, H = surface_->height, w = std::llround(stroke_width_);
  auto span = [&](std::int64_t y, std::int64_t a, std::int64_t b) {
    a = std::max<std::int64_t>(a, 0);
    b = std::min<std::int64_t>(b, W - 1);
    if (y >= 0 && y < H && a <= b) write_span(static_cast<int>(y), static_cast<int>(a), static_cast<int>(b), c);
  };
  for (std::int64_t y = std::max<std::int64_t>(y0, 0); y <= std::min(y1, H - 1); ++y) {
    if (y < y0 + w || y > y1 - w || x1 - x0 + 1 <= 2 * w) {
      span(y, x0, x1);
    } else {
      span(y, x0, x0 + w - 1);
      span(y, x1 - w + 1, x1);
    }
  }
}

// A band across the line's shorter axis, on its exact course: at every step
// of the longer axis, the pixels whose centres lie within half the stroke
// width of the course. A fractional width alternates between its two whole
// neighbours along the line; no pixel is written twice.
void Drawing::wide_line(int x1, int y1, int x2, int y2, Colour c) {
  const bool across_rows = std::abs(static_cast<std::int64_t>(x2) - x1) >= std::abs(static_cast<std::int64_t>(y2) - y1);
  // Along the longer axis from a1 to a2, across it from m1 to m2.
  const std::int64_t a1 = across_rows ? x1 : y1, a2 = across_rows ? x2 : y2;
  const std::int64_t m1 = across_rows ? y1 : x1, m2 = across_rows ? y2 : x2;
  const std::int64_t W = surface_->width, H = surface_->height;
  // Rows outside the band's own are not written: a line along rows is walked
  // over them only, one across rows lays only those pixels of each column.
  const std::int64_t row_lo = std::max<std::int64_t>(clip_y0_, 0), row_hi = std::min<std::int64_t>(clip_y1_, H) - 1;
  const std::int64_t a_lo = across_rows ? 0 : row_lo, a_hi = across_rows ? W - 1 : row_hi;
  const std::int64_t m_lo = across_rows ? row_lo : 0, m_hi = across_rows ? row_hi : W - 1;
  const double slope = a1 == a2 ? 0.0 : static_cast<double>(m2 - m1) / static_cast<double>(a2 - a1);
  const double half = stroke_width_ / 2;
  for (std::int64_t a = std::max(std::min(a1, a2), a_lo); a <= std::min(std::max(a1, a2), a_hi); ++a) {
    const double m = static_cast<double>(m1) + static_cast<double>(a - a1) * slope;
    const std::int64_t lo = std::max(static_cast<std::int64_t>(std::ceil(m - half)), m_lo);
    const std::int64_t hi = std::min(static_cast<std::int64_t>(std::ceil(m + half)) - 1, m_hi);
    if (lo > hi) continue;
    if (!across_rows) {
      write_span(static_cast<int>(a), static_cast<int>(lo), static_cast<int>(hi), c);
      continue;
    }
    for (std::int64_t y = lo; y <= hi; ++y) write_span(static_cast<int>(y), static_cast<int>(a), static_cast<int>(a), c);
  }
}

void Drawing::line(int x1, int y1, int x2, int y2, Colour c) {
  const std::int64_t W = surface_->width, H = surface_->height;
  if (y1 == y2) {
    if (y1 < 0 || y1 >= H) return;
    const std::int64_t a = std::max<std::int64_t>(std::min(x1, x2), 0), b = std::min<std::int64_t>(std::max(x1, x2), W - 1);
    if (a <= b) write_span(y1, static_cast<int>(a), static_cast<int>(b), c);
    return;
  }
  if (x1 == x2) {
    if (x1 < 0 || x1 >= W) return;
    const std::int64_t a = std::max<std::int64_t>({std::min(y1, y2), 0, clip_y0_});
    const std::int64_t b = std::min<std::int64_t>({std::max(y1, y2), H - 1, std::int64_t{clip_y1_} - 1});
    for (std::int64_t y = a; y <= b; ++y) write_span(static_cast<int>(y), x1, x1, c);
    return;
  }
  double fx1 = static_cast<double>(clamp64(x1, -65000, 65000)), fy1 = static_cast<double>(clamp64(y1, -65000, 65000));
  double fx2 = static_cast<double>(clamp64(x2, -65000, 65000)), fy2 = static_cast<double>(clamp64(y2, -65000, 65000));
  const double xmax = static_cast<double>(W - 1), ymax = static_cast<double>(H - 1);
  // Moves (px, py) along the line to the first or last column, then row; the
  // other coordinate is computed in floating point and truncated.
  auto clip_end = [&](double& px, double& py, double ox, double oy) {
    if (px < 0 || px > xmax) {
      const double nx = px < 0 ? 0.0 : xmax;
      py = std::trunc(py + (oy - py) * (nx - px) / (ox - px));
      px = nx;
    }
    if (py < 0 || py > ymax) {
      if (oy == py) return;
      const double ny = py < 0 ? 0.0 : ymax;
      px = std::trunc(px + (ox - px) * (ny - py) / (oy - py));
      py = ny;
    }
  };
  const double ox1 = fx1, oy1 = fy1;
  clip_end(fx1, fy1, fx2, fy2);
  clip_end(fx2, fy2, ox1, oy1);
  auto inside = [&](double px, double py) { return px >= 0 && px <= xmax && py >= 0 && py <= ymax; };
  if (!inside(fx1, fy1) || !inside(fx2, fy2)) return;
  int x = static_cast<int>(fx1), y = static_cast<int>(fy1);
  const int ex = static_cast<int>(fx2), ey = static_cast<int>(fy2);
  const int dx = std::abs(ex - x), dy = std::abs(ey - y);
  const int sx = x < ex ? 1 : -1, sy = y < ey ? 1 : -1;
  // A plain colour on a 3-byte surface goes to its pixels directly; the rest
  // through write_span. The same bytes either way.
  const bool plain = !probe_ && surface_->bytes_per_pixel == 3 && !(mode_ & (kModeGradient | kModeAlphaChannel));
  const bool blend = (mode_ & kModeAlphaBlend) != 0;
  const std::uint32_t A = alpha_of(c);
  if (plain && blend && A == 0) return;
  auto plot = [&](int py, int px) {
    if (!plain) return write_span(py, px, px, c);
    if (py < clip_y0_ || py >= clip_y1_) return;
    std::uint8_t* p = surface_->at(px, py);
    if (blend) blend_rgb(p, c, A);
    else put_rgb(p, c);
    if (coat_plane_) coat_span(py, px, px, c);
  };
  // The steps whose row lies in the band: the run starts at the first of them,
  // with the position and error it would have reached, so a band does not walk
  // the whole line. Rows move one way: the steps in the band are consecutive.
  const std::int64_t lo = sy > 0 ? clip_y0_ - std::int64_t{y} : std::int64_t{y} - (std::int64_t{clip_y1_} - 1);
  const std::int64_t hi = sy > 0 ? std::int64_t{clip_y1_} - 1 - y : std::int64_t{y} - clip_y0_;
  if (hi < 0) return;
  if (dx >= dy) {
    // After i steps the row has moved m(i) = ceil((i dy - dx/2) / dx) times
    // (never below 0); the first step with m(i) >= t is that below.
    const std::int64_t h = dx / 2;
    auto moves = [&](std::int64_t i) { const std::int64_t n = i * dy - h; return n <= 0 ? 0 : (n + dx - 1) / dx; };
    auto first_with = [&](std::int64_t t) -> std::int64_t { return t <= 0 ? 0 : dy == 0 ? dx + 1 : ((t - 1) * dx + h) / dy + 1; };
    // A line wholly within the band's rows runs from its first step to its last.
    const bool whole = lo <= 0 && hi >= dy;
    const std::int64_t begin = whole ? 0 : first_with(lo);
    const std::int64_t end = whole ? dx : std::min<std::int64_t>(first_with(hi + 1) - 1, dx);
    if (begin > end) return;
    const std::int64_t m = moves(begin);
    x += static_cast<int>(begin * sx);
    y += static_cast<int>(m * sy);
    int err = static_cast<int>(h - begin * dy + m * dx);
    for (std::int64_t i = begin; i <= end; ++i) {
      plot(y, x);
      err -= dy;
      if (err < 0) {
        y += sy;
        err += dx;
      }
      x += sx;
    }
  } else {
    const std::int64_t h = dy / 2;
    const std::int64_t begin = std::max<std::int64_t>(lo, 0), end = std::min<std::int64_t>(hi, dy);
    if (begin > end) return;
    const std::int64_t n = begin * dx - h, m = n <= 0 ? 0 : (n + dy - 1) / dy;
    x += static_cast<int>(m * sx);
    y += static_cast<int>(begin * sy);
    int err = static_cast<int>(h - begin * dx + m * dy);
    for (std::int64_t i = begin; i <= end; ++i) {
      plot(y, x);
      err -= dx;
      if (err < 0) {
        x += sx;
        err += dy;
      }
      y += sy;
    }
  }
}

namespace {

// Blend source bytes over target bytes with a per-pixel alpha k.
inline void blend_bytes(std::uint8_t* t, const std::uint8_t* s, std::uint32_t k) {
  t[0] = blend_byte(t[0], s[0], k);
  t[1] = blend_byte(t[1], s[1], k);
  t[2] = blend_byte(t[2], s[2], k);
}

// One row of a 4-byte image blended with opacity a: k = a * alpha / 255 per
// pixel, then blend_bytes (which gives the source itself at k = 255). Pixels
// of k = 0 are skipped, four transparent ones at a time, since stamps are
// mostly clear.
template <int kTargetBytes>
void blend_row_weighted(std::uint8_t* t, const std::uint8_t* s, std::size_t n, std::uint32_t a) {
  std::size_t i = 0;
  while (i < n) {
    if (i + 4 <= n && (s[3] | s[7] | s[11] | s[15]) == 0) {
      i += 4, s += 16, t += 4 * kTargetBytes;
      continue;
    }
    const std::uint32_t k = a * s[3] / 255u;
    if (k != 0u) blend_bytes(t, s, k);
    ++i, s += 4, t += kTargetBytes;
  }
}

// The images of the program are drawn on the canvas; a 4-byte target takes the
// colour bytes the same way and keeps its alpha.
// Only the target's rows [rows0, rows1) are written.
void draw_image_impl(Image& dst, const Image& src, int x, int y, int a, bool weighted, std::int32_t mode,
                     std::int64_t rows0 = 0, std::int64_t rows1 = std::numeric_limits<int>::max()) {
  if (dst.bytes_per_pixel == 3 && (mode & kModeAlphaChannel)) return;
  const std::int64_t sx0 = std::max<std::int64_t>(0, -static_cast<std::int64_t>(x));
  const std::int64_t sy0 = std::max<std::int64_t>(std::max<std::int64_t>(0, -static_cast<std::int64_t>(y)), rows0 - y);
  const std::int64_t sx1 = std::min<std::int64_t>(src.width, static_cast<std::int64_t>(dst.width) - x);
  const std::int64_t sy1 =
      std::min<std::int64_t>(std::min<std::int64_t>(src.height, static_cast<std::int64_t>(dst.height) - y), rows1 - y);
  if (sx0 >= sx1 || sy0 >= sy1) return;
  a = std::clamp(a, 0, 255);
  if (weighted && a == 0) return;
  const int sb = src.bytes_per_pixel, db = dst.bytes_per_pixel;
  if (sb == 4 && weighted) {
    const std::size_t n = static_cast<std::size_t>(sx1 - sx0);
    for (std::int64_t sy = sy0; sy < sy1; ++sy) {
      const std::uint8_t* s = src.at(static_cast<int>(sx0), static_cast<int>(sy));
      std::uint8_t* t = dst.at(static_cast<int>(sx0 + x), static_cast<int>(sy + y));
      if (db == 3) blend_row_weighted<3>(t, s, n, static_cast<std::uint32_t>(a));
      else blend_row_weighted<4>(t, s, n, static_cast<std::uint32_t>(a));
    }
    return;
  }
  for (std::int64_t sy = sy0; sy < sy1; ++sy) {
    const std::uint8_t* s = src.at(static_cast<int>(sx0), static_cast<int>(sy));
    std::uint8_t* t = dst.at(static_cast<int>(sx0 + x), static_cast<int>(sy + y));
    for (std::int64_t sx = sx0; sx < sx1; ++sx, s += sb, t += db) {
      std::uint32_t k;
      if (sb == 3) k = weighted ? static_cast<std::uint32_t>(a) : 255u;
      else if (weighted) k = static_cast<std::uint32_t>(a) * s[3] / 255u;
      else k = (mode & kModeAlphaBlend) ? s[3] : 255u;
      if (k == 255u) {
        t[0] = s[0];
        t[1] = s[1];
        t[2] = s[2];
      } else if (k != 0u) {
        blend_bytes(t, s, k);
      }
    }
  }
}

// A 4-byte stamp at (x, y) laid at opacity a: its alpha as thickness.
void deposit_stamp(HeightPlane& plane, const Image& src, std::int64_t x, std::int64_t y, std::uint32_t a,
                   std::int64_t rows0 = 0, std::int64_t rows1 = std::numeric_limits<int>::max()) {
  const std::int64_t sx0 = std::max<std::int64_t>(0, -x), sy0 = std::max<std::int64_t>({0, -y, rows0 - y});
  const std::int64_t sx1 = std::min<std::int64_t>(src.width, plane.width - x);
  const std::int64_t sy1 = std::min<std::int64_t>({std::int64_t{src.height}, plane.height - y, rows1 - y});
  for (std::int64_t sy = sy0; sy < sy1; ++sy) {
    const std::uint8_t* s = src.at(static_cast<int>(sx0), static_cast<int>(sy));
    std::uint16_t* h = plane.row(static_cast<int>(sy + y)) + (sx0 + x);
    for (std::int64_t sx = sx0; sx < sx1; ++sx, s += 4, ++h) deposit_alpha(*h, s[3], a);
  }
}

}  // namespace

void Drawing::draw_image(int slot, int x, int y) {
  flush();
  const Image* src = images_.get(slot);
  if (!surface_ || !src || src == surface_) return;
  draw_image_impl(*surface_, *src, x, y, 255, false, mode_);
}

void Drawing::draw_image_alpha(int slot, int x, int y, int a) {
  const Image* src = images_.get(slot);
  if (!surface_ || !src || src == surface_) {
    flush();
    return;
  }
  HeightPlane* coat =
      coat_plane_ && coats() && src->bytes_per_pixel == 4 && !(mode_ & kModeAlphaChannel) ? coat_plane_ : nullptr;
  const auto weight = static_cast<std::uint32_t>(std::clamp(a, 0, 255));
  // A stamp is laid in bands like the shapes, from a copy: the slot may be
  // drawn anew before the queue is laid.
  if (runner_ && !in_band_ && on_canvas()) {
    const std::int64_t pixels = std::int64_t{src->width} * src->height;
    if (worth_queueing(pixels)) {
      queue_rows(
          [stamp = std::make_shared<const Image>(*src), x, y, a, weight, mode = mode_, coat](Image& surface, int y0, int y1) {
            draw_image_impl(surface, *stamp, x, y, a, true, mode, y0, y1);
            if (coat) deposit_stamp(*coat, *stamp, std::int64_t{x}, std::int64_t{y}, weight, y0, y1);
          },
          pixels, y, static_cast<int>(std::min<std::int64_t>(std::int64_t{y} + src->height - 1, std::numeric_limits<int>::max())));
      return;
    }
  }
  flush();
  draw_image_impl(*surface_, *src, x, y, a, true, mode_);
  if (coat) deposit_stamp(*coat, *src, std::int64_t{x}, std::int64_t{y}, weight);
}

void Drawing::grab_region(int slot, int x, int y, int w, int h) {
  flush();
  if (!surface_) return;
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767) {
    images_.free(slot);
    return;
  }
  Image grab(w, h, surface_->bytes_per_pixel);
  const int bpp = grab.bytes_per_pixel;
  const std::int64_t x0 = std::max<std::int64_t>(x, 0), x1 = std::min<std::int64_t>(static_cast<std::int64_t>(x) + w, surface_->width);
  const std::int64_t y0 = std::max<std::int64_t>(y, 0), y1 = std::min<std::int64_t>(static_cast<std::int64_t>(y) + h, surface_->height);
  // Rows beyond the surface stay as made (0). A grab of a whole painting is
  // copied in bands, which is also where its pages are first touched.
  if (x0 < x1 && y0 < y1)
    in_parts(runner_, static_cast<int>(y1 - y0), [&](int r0, int r1) {
      for (std::int64_t sy = y0 + r0; sy < y0 + r1; ++sy)
        std::copy_n(surface_->at(static_cast<int>(x0), static_cast<int>(sy)), (x1 - x0) * bpp,
                    grab.at(static_cast<int>(x0 - x), static_cast<int>(sy - y)));
    });
  const bool grabbing_own_slot = output_.kind == Output::Kind::Slot && output_.slot == slot;
  images_.put(slot, std::move(grab));
  if (grabbing_own_slot) surface_ = images_.get(slot);
}

}  // namespace tl
