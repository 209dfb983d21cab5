// Ellipse and box painters: cross, hollow cross, impressionist, vermicelli,
// pop-art and watercolour. Each is its set-up and its stroke on the shared frame.
// Their drawing modes are part of their look: a mode set once before the loop
// is lost at the first refresh (the new context starts in mode 0), and the
// impressionist's outline mode sticks until the next refresh.
#include <cstdint>

#include "painters/painters.h"

namespace tl {

namespace {

constexpr std::int32_t kBlend = kModeAlphaBlend;
constexpr std::int32_t kBlendOutlined = kModeAlphaBlend | kModeOutlined;

// Ellipse chain length of a vermicelli stroke by phase number and direction.
int vermicelli_steps(int phase, bool right) {
  if (phase <= 0) return 0;
  if (phase == 5) return right ? 40 : 10;
  if (phase == 6) return right ? 10 : 40;
  return 20;
}

}  // namespace

void paint_cross(Session& s, const PainterArgs& a) {
  Drawing& d = s.draw;
  ScaledDrawing& sd = s.scaled;
  run_strokes(
      s, a, [&] { d.set_draw_mode(kBlend); },
      [&](int) {
        const Point p = full_area_position(s, a);
        const Colour c = sample(s.working_grid, p, a.opacity);
        const int u = s.random.random_range(1, 3);
        sd.fill_ellipse(p.x, p.y, wrap_mul(4, a.size_x), a.size_y, c);
        if (u >= 2) sd.fill_ellipse(p.x, p.y, a.size_x, wrap_mul(4, a.size_y), c);
      });
}

void paint_hollow_cross(Session& s, const PainterArgs& a) {
  Drawing& d = s.draw;
  ScaledDrawing& sd = s.scaled;
  run_strokes(
      s, a, [] {},
      [&](int) {
        const Point p = full_area_position(s, a);
        const Colour c = sample(s.working_grid, p, a.opacity);
        const int u = s.random.random_range(1, 2);
        d.set_draw_mode(kBlendOutlined);
        sd.fill_ellipse(p.x, p.y, wrap_mul(4, a.size_x), a.size_y, c);
        if (u == 2) {
          d.set_draw_mode(kBlendOutlined);
          sd.fill_ellipse(p.x, p.y, a.size_x, wrap_mul(4, a.size_y), c);
        }
      });
}

void paint_impressionist(Session& s, const PainterArgs& a) {
  Drawing& d = s.draw;
  ScaledDrawing& sd = s.scaled;
  run_strokes(
      s, a, [&] { d.set_draw_mode(kBlend); },
      [&](int) {
        const Point p = full_area_position(s, a);
        const Colour c = sample(s.working_grid, p, a.opacity);
        const int u = s.random.random_upto(10);
        const std::int32_t r = a.size_x, r4 = wrap_mul(4, a.size_x);
        // Phase 6 keeps every stroke filled; elsewhere the outline mode, once
        // set, also outlines the boxes and circles that follow it.
        auto outline = [&] {
          if (s.state.phase != 6) d.set_draw_mode(kBlendOutlined);
        };
        switch (u) {
          case 0:
            break;
          case 1:
            sd.fill_box(p.x, p.y, r, a.size_y, c);
            break;
          case 2:
          case 3:
            sd.fill_circle(p.x, p.y, r, c);
            break;
          case 4:
          case 5:
            outline();
            sd.fill_circle(p.x, p.y, r, c);
            break;
          case 6:
          case 7:
            outline();
            sd.fill_ellipse(p.x, p.y, r4, r, c);
            break;
          default:
            outline();
            sd.fill_ellipse(p.x, p.y, r, r4, c);
            break;
        }
      });
}

void paint_vermicelli(Session& s, const PainterArgs& a) {
  Drawing& d = s.draw;
  ScaledDrawing& sd = s.scaled;
  run_strokes(
      s, a, [] {},
      [&](int) {
        Point p = full_area_position(s, a);
        const Colour c = sample(s.working_grid, p, a.opacity);
        d.set_draw_mode(kBlend);
        const bool right = s.random.random_range(1, 2) == 1;
        const int n = vermicelli_steps(s.state.phase, right);
        // The walk is not clamped: the drawing layer clips what leaves the surface.
        for (int i = 0; i < n; ++i) {
          const std::int32_t step = sd.random_upto(s.random, a.size_x);
          p.x = right ? wrap_add(p.x, step) : wrap_sub(p.x, step);
          p.y = wrap_add(p.y, sd.random_upto(s.random, a.size_y));
          sd.fill_ellipse(p.x, p.y, a.size_x, a.size_y, c);
        }
      });
}

void paint_pop_art(Session& s, const PainterArgs& a) {
  Drawing& d = s.draw;
  ScaledDrawing& sd = s.scaled;
  run_strokes(
      s, a, [] {},
      [&](int) {
        const Point p = full_area_position(s, a);
        // The raw cell, alpha byte included, compared as a signed number: the
        // bands order colours by blue, then green, then red.
        std::int32_t m = as_signed(cell_at(s.working_grid, p));
        d.set_draw_mode(kBlend);
        auto lay = [&](Colour c) { sd.fill_ellipse(p.x, p.y, a.size_x, a.size_y, c); };
        auto lay_m = [&] {
          const Colour u = static_cast<Colour>(m);
          lay(pack_rgba(red_of(u), green_of(u), blue_of(u), a.opacity));
        };
        auto keep = [&](Colour mask) { m = as_signed(static_cast<Colour>(m) & mask); };
        if (m < packed_grey(50)) {
          const int o = s.random.random_range(1, 3);
          keep(o == 1 ? 0x0000FFu : o == 2 ? 0x00FF00u : 0xFF0000u);
          lay_m();
        }
        if (m < packed_grey(26)) {
          for (int i = 0; i < 6; ++i) lay(pack_rgba(0, 0, 0, a.opacity));
          m = 0;
        }
        if (packed_grey(25) < m && m < packed_grey(50)) {
          // The level itself, not a grey: the ellipse comes out in red only.
          const Colour u = static_cast<Colour>(m);
          m = (red_of(u) + green_of(u) + blue_of(u)) / 3;
          lay_m();
        }
        if (packed_grey(49) < m && m < packed_grey(100)) {
          keep(0xFF0000u);
          lay_m();
        }
        if (packed_grey(99) < m && m < packed_grey(150)) {
          keep(0x00FF00u);
          lay_m();
        }
        if (packed_grey(149) < m && m < packed_grey(200)) {
          keep(0x0000FFu);
          lay_m();
        }
        if (packed_grey(199) < m && m < packed_grey(255)) {
          const Colour u = static_cast<Colour>(m);
          lay(pack_rgba(red_of(u), green_of(u), 0, a.opacity));
        }
      });
}

void paint_watercolour(Session& s, const PainterArgs& a, const RecipeCall& pointillism_recipe) {
  Drawing& d = s.draw;
  ScaledDrawing& sd = s.scaled;
  Host& host = s.host;
  host.set_progress_range(0, a.count);
  if (automatic_run(s) && pointillism_recipe) pointillism_recipe(s, a.width, a.height);
  host.set_progress_range(0, a.count);
  begin_canvas(s);
  host.set_status("Aquarellisation !");
  std::int32_t opacity = a.opacity;
  stroke_loop(
      s, a,
      [&](int) {
        const Point p = full_area_position(s, a);
        d.set_draw_mode(kBlend);
        const std::int32_t margin = sd.len(5);
        if (!(margin < p.x && p.x < wrap_sub(a.width, margin) && margin < p.y && p.y < wrap_sub(a.height, margin)))
          return;
        // A canvas made smaller than the area since the picture was loaded:
        // positions off its surface lay nothing rather than read outside it.
        if (!d.covers(p.x, p.y)) return;
        const Colour c = d.read_pixel(p.x, p.y);
        auto lighter = [](std::int32_t v) { return v + 10 > 255 ? 255 : v + 10; };
        if (automatic_run(s) && opacity > 50) opacity = 50;
        const int k = sd.len(s.random.random_upto(6) - 3);
        sd.fill_ellipse(p.x + k, p.y + k, a.size_x, a.size_y,
                       pack_rgba(lighter(red_of(c)), lighter(green_of(c)), lighter(blue_of(c)), opacity));
      },
      [&] { d.set_draw_mode(kBlend); });
}

}  // namespace tl
