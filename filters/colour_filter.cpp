// The colour adjustment pass. Each mode is one small rule on the pixel read from
// the canvas; one driver walks rows 1..H-5 and columns 1..W-5, blends the new
// colour over the pixel by its own alpha byte and keeps the unblended colour in
// the working grid. The driver works on the canvas bytes directly: the canvas
// has no alpha byte, so reading gives (r, g, b, 0) and plotting under mode 16 is
// write_pixel3, exactly what read_pixel and plot would do one call at a time.
#include <algorithm>
#include <cstdint>

#include "filters/filters.h"
#include "paint/stroke_loop.h"

namespace tl {

namespace {

using u32 = std::uint32_t;

// A pixel taken apart: channels and m = (r + g + b) / 3.
struct Px {
  std::int32_t r, g, b, m;
  Colour p;    // as read: alpha byte 0
  Colour src;  // source grid cell (Back Black only)
};

// Each rule: the new colour n for opacity a (only its low 8 bits reach the alpha byte).
Colour light_up(const Px& q, std::int32_t a) {
  auto f = [](std::int32_t v) { return v > 215 ? 255 : v + 20; };
  return pack_rgba(f(q.r), f(q.g), f(q.b), a);
}
Colour light_down(const Px& q, std::int32_t a) {
  auto f = [](std::int32_t v) { return v < 41 ? 1 : v - 20; };
  return pack_rgba(f(q.r), f(q.g), f(q.b), a);
}
Colour contrast_up(const Px& q, std::int32_t a) {
  auto f = [](std::int32_t v) { return v >= 86 ? std::min(v + 20, 255) : v; };
  return pack_rgba(f(q.r), f(q.g), f(q.b), a);
}
Colour contrast_down(const Px& q, std::int32_t a) {
  auto f = [](std::int32_t v) { return v >= 166 ? v - 20 : v; };
  return pack_rgba(f(q.r), f(q.g), f(q.b), a);
}
Colour grey(const Px& q, std::int32_t a) { return pack_rgba(q.m, q.m, q.m, a); }
Colour only_black(const Px& q, std::int32_t a) {
  return q.m >= 100 ? pack_rgba(255, 255, 255, a) : pack_rgba(q.m, q.m, q.m, a);
}
// Dark pixels whose three channels all differ become white.
Colour only_colour(const Px& q, std::int32_t a) {
  const bool dark = q.r < 50 && q.g < 50 && q.b < 50;
  const bool distinct = q.r != q.g && q.g != q.b && q.r != q.b;
  return dark && distinct ? pack_rgba(255, 255, 255, a) : pack_rgba(q.r, q.g, q.b, a);
}
std::int32_t up20(std::int32_t v) { return v < 235 ? v + 20 : v; }
std::int32_t down20(std::int32_t v) { return v > 20 ? v - 20 : v; }
Colour red_up(const Px& q, std::int32_t a) { return pack_rgba(up20(q.r), q.g, q.b, a); }
Colour green_up(const Px& q, std::int32_t a) { return pack_rgba(q.r, up20(q.g), q.b, a); }
Colour blue_up(const Px& q, std::int32_t a) { return pack_rgba(q.r, q.g, up20(q.b), a); }
Colour yellow_up(const Px& q, std::int32_t a) {
  return q.r < 235 && q.g < 235 ? pack_rgba(q.r + 20, q.g + 20, q.b, a) : pack_rgba(q.r, q.g, q.b, a);
}
Colour red_down(const Px& q, std::int32_t a) { return pack_rgba(down20(q.r), q.g, q.b, a); }
Colour green_down(const Px& q, std::int32_t a) { return pack_rgba(q.r, down20(q.g), q.b, a); }
Colour blue_down(const Px& q, std::int32_t a) { return pack_rgba(q.r, q.g, down20(q.b), a); }
Colour yellow_down(const Px& q, std::int32_t a) {
  return q.r > 20 && q.g > 20 ? pack_rgba(q.r - 20, q.g - 20, q.b, a) : pack_rgba(q.r, q.g, q.b, a);
}
// t = max(m - 20, 1); (min(t + 60, 255), min(t + 40, 255), m).
Colour sepia(const Px& q, std::int32_t a) {
  const std::int32_t t = std::max(q.m - 20, 1);
  return pack_rgba(std::min(t + 60, 255), std::min(t + 40, 255), q.m, a);
}
// Dark parts of the source come back at the opacity; light parts give the cell
// as stored, whose alpha byte (0 after loading) makes the blend leave the canvas.
Colour back_black(const Px& q, std::int32_t a) {
  const std::int32_t ms = (red_of(q.src) + green_of(q.src) + blue_of(q.src)) / 3;
  return ms < 50 ? pack_rgba(red_of(q.src), green_of(q.src), blue_of(q.src), a) : q.src;
}
// The complement of the whole word: alpha 0 becomes 255, so any opacity inverts fully.
Colour negative(const Px& q, std::int32_t) { return ~q.p; }
// A mode outside 1..18 keeps the colour (the grid still gets it with the opacity).
Colour unchanged(const Px& q, std::int32_t a) { return pack_rgba(q.r, q.g, q.b, a); }

inline Px take_apart(Colour p) {
  const std::int32_t r = red_of(p), g = green_of(p), b = blue_of(p);
  return {r, g, b, (r + g + b) / 3, p, 0};
}

using Rule = Colour (*)(const Px&, std::int32_t);

// Row y of the pass over columns first..last_x, on the canvas bytes and in the
// working grid; false when `watch` is given and its stop box was ticked (looked
// at before every pixel). Without a 4-byte surface it touches nothing but its
// own row's bytes and cells, so rows can run on several threads at once.
template <Rule rule, bool kUsesSource>
bool adjust_row(Session& s, Image* surf, std::int32_t y, std::int32_t first, std::int64_t last_x,
                std::int32_t opacity, Host* watch) {
  const bool raw = surf && surf->bytes_per_pixel == 3 && y < surf->height;
  // Off a 3-byte surface (or with none) the read gives 0 and the plot does nothing.
  const bool direct = !surf || surf->bytes_per_pixel == 3;
  const std::int64_t on_surface = raw ? std::min<std::int64_t>(last_x, surf->width - 1) : -1;
  std::uint8_t* pixel = raw ? surf->at(0, y) : nullptr;
  ColourGrid& grid = s.working_grid;
  const std::int64_t in_grid = y < grid.rows() ? std::min<std::int64_t>(last_x, grid.cols() - 1) : -1;
  const std::size_t grid_step = static_cast<std::size_t>(grid.rows());
  Colour* cell = in_grid >= 0 ? grid.column(0) + y : nullptr;

  for (std::int32_t x = first; x <= last_x; ++x) {
    if (watch && watch->stop_ticked()) return false;
    Colour n;
    if (x <= on_surface) {
      std::uint8_t* q = pixel + 3 * static_cast<std::size_t>(x);
      Px px = take_apart(pack_rgb(q[0], q[1], q[2]));
      if constexpr (kUsesSource) px.src = s.source_grid.at(x, y);
      n = rule(px, opacity);
      write_pixel3(q, n, kModeAlphaBlend);
    } else {
      // Off the surface (a paint size larger than the canvas): the read gives 0
      // and the plot does nothing, but the grid is still rewritten.
      Px px = take_apart(direct ? 0 : s.draw.read_pixel(x, y));
      if constexpr (kUsesSource) px.src = s.source_grid.at(x, y);
      n = rule(px, opacity);
      if (!direct) s.draw.plot(x, y, n);
    }
    if (x <= in_grid)
      cell[static_cast<std::size_t>(x) * grid_step] = n;
    else
      grid.set(x, y, n);
  }
  return true;
}

// One instantiation per rule keeps the rule inlined in the pixel loop.
template <Rule rule, bool kUsesSource = false>
void run_pass(Session& s, int width, int height, std::int32_t opacity) {
  Host& host = s.host;
  host.set_progress_range(0, height);
  host.set_progress(0);
  begin_canvas(s);
  s.draw.set_draw_mode(kModeAlphaBlend);
  // Every cell is rewritten from the canvas: the reference painting's would be
  // its own canvas's, which is not at hand.
  s.working_grid.drop_reference();

  // The canvas keeps its first row and column and stops where its edge
  // begins; a full-size surface has no edge and is adjusted whole.
  const bool whole = s.at_full_size();
  const std::int32_t first = whole ? 0 : 1;
  const std::int64_t last_y = static_cast<std::int64_t>(height) - (whole ? 1 : 5);
  const std::int64_t last_x = static_cast<std::int64_t>(width) - (whole ? 1 : 5);
  BandRunner* runner = s.band_runner();
  const int threads = runner ? runner->threads() : 1;
  // On one thread the stop box is looked at every pixel and events are taken
  // every row; on several, rows go in blocks split into bands, and the box and
  // the events come between blocks, counted as one take per row, and a block
  // ends where a replay has a change due. Everything is looked up again per
  // block: the events taken may have resized the canvas and emptied the grids.
  for (std::int64_t y = first, end = first; y <= last_y; y = end) {
    const std::int64_t block = threads > 1 ? std::min(32 * threads, host.pumps_before_change()) : 1;
    end = std::min(last_y + 1, y + block);
    Image* surf = s.draw.surface();
    if (threads == 1 || (surf && surf->bytes_per_pixel != 3)) {
      for (std::int64_t r = y; r < end; ++r)
        if (!adjust_row<rule, kUsesSource>(s, surf, static_cast<std::int32_t>(r), first, last_x, opacity, &host)) {
          end_canvas(s);
          return;
        }
    } else {
      if (host.stop_ticked()) {
        end_canvas(s);
        return;
      }
      in_parts(runner, static_cast<int>(end - y), [&](int r0, int r1) {
        for (std::int64_t r = y + r0; r < y + r1; ++r)
          adjust_row<rule, kUsesSource>(s, surf, static_cast<std::int32_t>(r), first, last_x, opacity, nullptr);
      });
    }
    host.set_progress(static_cast<int>(end - 1));
    host.pump_events_for(static_cast<int>(end - y));
  }
  stroke_laid(s);
  host.set_progress(0);
  end_canvas(s);
}

}  // namespace

void apply_colour_filter(Session& s, int mode, int width, int height, int opacity) {
  using Pass = void (*)(Session&, int, int, std::int32_t);
  // Indexed by mode; entry 0 stands for any mode outside 1..18.
  static constexpr Pass kPasses[] = {
      run_pass<unchanged>,     run_pass<light_up>,    run_pass<light_down>, run_pass<contrast_up>,
      run_pass<contrast_down>, run_pass<grey>,        run_pass<only_black>, run_pass<only_colour>,
      run_pass<red_up>,        run_pass<green_up>,    run_pass<blue_up>,    run_pass<yellow_up>,
      run_pass<red_down>,      run_pass<green_down>,  run_pass<blue_down>,  run_pass<yellow_down>,
      run_pass<sepia>,         run_pass<back_black, true>, run_pass<negative>,
  };
  const bool known = mode >= 1 && mode <= 18;
  kPasses[known ? mode : 0](s, width, height, opacity);
}

}  // namespace tl
