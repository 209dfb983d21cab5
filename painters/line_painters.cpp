// Line and trail painters: spiral, snowflake and pencil. Their strokes are built
// point by point in floating point; every coordinate, radius and colour part is
// rounded to the nearest integer (halves away from zero) once, where it is used.
// The spiral painter has its own frame: percent progress through progress_tick,
// no refresh or event pumping of its own.
#include "painters/line_painters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "painters/painters.h"

namespace tl {

namespace {

constexpr double kPi = 3.14159265358979323846;
// -pi/100 as the turn per step starts from.
constexpr double kMinTurn = -0.03141592653589793;

int clamp_to_int(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

int round_to_int(double v) {
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -2147483648.0, 2147483647.0);
  return static_cast<int>(std::lround(v));
}

double spiral_trail_length(std::int64_t n, std::int32_t count, std::int32_t size_y) {
  return (1.0 - static_cast<double>(n) / static_cast<double>(count)) * static_cast<double>(size_y);
}

TrailCircle spiral_circle(int i, double length, std::int32_t size_x, const Scale& scale) {
  const double f = 1.0 - static_cast<double>(i) / length;
  double radius = scale.lenf(f * static_cast<double>(size_x));
  if (radius < scale.lenf(1.6)) radius = scale.lenf(1.6);
  double alpha = f * 32.0;
  if (alpha < 1.0) alpha = 1.0;
  // Smaller than the canvas, the smallest circle still has a radius of 1
  // (at its size or larger, 1.6 rounds to 2 at least).
  return {std::max(round_to_int(radius), 1), round_to_int(alpha)};
}

void paint_spirals(Session& s, const PainterArgs& a) {
  Host& host = s.host;
  Drawing& d = s.draw;
  const ScaledDrawing& sd = s.scaled;
  host.set_progress_range(0, 100);
  host.set_progress(0);
  begin_canvas(s);
  for (std::int64_t n = 1; n <= a.count; ++n) {
    if (host.stop_ticked()) {
      end_canvas(s);
      return;
    }
    // Only the third phase blends; elsewhere the circles are opaque.
    d.set_draw_mode(s.state.phase == 3 ? kModeAlphaBlend : 0);
    const Point p = full_area_position(s, a);
    const double length = spiral_trail_length(n, a.count, a.size_y);
    const double theta = s.random.random_upto(6283) / 1000.0;
    const double delta = s.random.random_upto(6283) / 100000.0 + kMinTurn;
    double phi = 0.0;
    const Colour c0 = cell_at(s.source_grid, p);
    const double r0 = red_of(c0), g0 = green_of(c0), b0 = blue_of(c0);
    const int steps = round_to_int(length);
    // The trail keeps its reference steps, each one reference pixel long.
    for (int i = 1; i <= steps; ++i) {
      phi += delta;
      const double along = sd.lenf(i);
      const int px = round_to_int(p.x + along * std::cos(theta + phi));
      const int py = round_to_int(p.y + along * std::sin(theta + phi));
      // Points off the area are skipped but still advance the trail.
      if (px < 0 || px > a.width || py < 0 || py > a.height) continue;
      const TrailCircle circle = spiral_circle(i, length, a.size_x, sd.scale());
      const Colour c1 = s.source_grid.at(px, py);
      const int r = round_to_int(0.7 * r0 + 0.3 * red_of(c1));
      const int g = round_to_int(0.7 * g0 + 0.3 * green_of(c1));
      const int b = round_to_int(0.7 * b0 + 0.3 * blue_of(c1));
      d.fill_circle(px, py, circle.radius, pack_rgba(r, g, b, circle.alpha));
    }
    stroke_laid(s);
    // A cancel leaves the context closed and the flag lowered.
    if (progress_tick(s, a.refresh, a.count) == 0) return;
  }
  end_canvas(s);
}

unsigned snowflake_bands(Colour t, std::int32_t opacity) {
  const std::int32_t v = as_signed(t);
  auto P = [&](std::int32_t k) { return as_signed(pack_rgba(k, k, k, opacity)); };
  unsigned bands = 0;
  if (v < P(50)) bands |= 1u;
  if (P(49) < v && v < P(100)) bands |= 2u;
  if (P(99) < v && v < P(150)) bands |= 4u;
  if (P(149) < v && v < P(200)) bands |= 8u;
  if (P(199) < v && v < P(255)) bands |= 16u;
  return bands;
}

bool snowflake_spoke_end(Point p, int band, int i, std::int32_t size_x, std::int32_t size_y, Point& end,
                         const Scale& scale) {
  static constexpr int kFactor[5] = {2, 2, 4, 8, 10};
  const std::int32_t divisor = band == 4 ? size_x : size_y;
  if (size_x == 0 || divisor == 0) return false;
  const double F = kFactor[band];
  const double len = scale.lenf(static_cast<double>(size_x));
  end.x = round_to_int(p.x + len * std::sin(2.0 * kPi * i / static_cast<double>(size_x) * F));
  end.y = round_to_int(p.y + len * std::cos(2.0 * kPi * i / static_cast<double>(divisor) * F));
  return true;
}

void paint_snowflakes(Session& s, const PainterArgs& a) {
  Drawing& d = s.draw;
  run_strokes(
      s, a, [&] { d.set_draw_mode(kModeAlphaBlend); },
      [&](int) {
        const Point p = full_area_position(s, a);
        const Colour t = sample(s.working_grid, p, a.opacity);
        const unsigned bands = snowflake_bands(t, a.opacity);
        for (int band = 0; band < 5; ++band) {
          if (!(bands & (1u << band))) continue;
          d.set_draw_mode(kModeAlphaBlend);
          for (int i = 1; i <= kSnowflakeSpokes[band]; ++i) {
            Point end;
            if (!snowflake_spoke_end(p, band, i, a.size_x, a.size_y, end, s.scaled.scale())) break;
            d.draw_line(p.x, p.y, end.x, end.y, t);
          }
        }
      });
}

int pencil_angle(Random& random, int previous) {
  const int u = random.random_range(1, 3);
  if (u == 1) return random.random_range(60, 90);
  if (u == 2) return random.random_range(0, 30);
  return previous;
}

void paint_pencil(Session& s, const PainterArgs& a) {
  Drawing& d = s.draw;
  const ScaledDrawing& sd = s.scaled;
  const std::int64_t reach = s.overscan();
  int h = 0;  // degrees; carried from stroke to stroke within the run
  run_strokes(
      s, a, [] {},
      [&](int) {
        const Point p = margin_position(s, a);
        d.set_draw_mode(kModeAlphaBlend);
        h = pencil_angle(s.random, h);
        const double rad = h * kPi / 180.0;
        const double ch = std::cos(rad), sh = std::sin(rad);
        // A negative size makes the rectangle empty, size 0 its centre alone.
        // Its points keep their reference count, one reference pixel apart.
        for (std::int64_t i = -std::int64_t{a.size_y}; i <= a.size_y; ++i) {
          const double dy = sd.lenf(static_cast<double>(i));
          for (std::int64_t j = -std::int64_t{a.size_x}; j <= a.size_x; ++j) {
            const double dx = sd.lenf(static_cast<double>(j));
            std::int64_t px = round_to_int(p.x + dx * ch + dy * sh);
            std::int64_t py = round_to_int(p.y - dx * sh + dy * ch);
            if (px < 1 - reach) px = 1 - reach;
            if (py < 1 - reach) py = 1 - reach;
            if (px > a.width) px = wrap_sub(a.width, 1);
            if (py > a.height) py = wrap_sub(a.height, 1);
            const int qx = clamp_to_int(px), qy = clamp_to_int(py);
            d.draw_line(qx, qy, p.x, p.y, sample(s.source_grid, {qx, qy}, a.opacity));
          }
        }
      });
}

}  // namespace tl
