// The edge pass: one dot per grid position, column by column, coloured by the
// Sobel measure of the source grid there (above the canvas's size, of the
// picture at the reference size, read between its pixels). The pass keeps the
// grey level of every cell it can reach in a byte grid (built once, rebuilt if
// a refresh finds the canvas or the grids resized), takes the root and the blends from compile-time
// tables, lays radius-1 dots on the canvas bytes directly, skips dots of alpha 0
// (a blend by 0 gives every byte back) and advances progress_tick's counter
// itself between the calls that can refresh.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "filters/edge_tables.h"
#include "filters/filters.h"
#include "paint/canvas_ops.h"
#include "paint/stroke_loop.h"

namespace tl {

namespace {

// Round to nearest, halves to even: adding 1.5 * 2^52 leaves no fraction bits, so
// the default rounding mode does the work. Valid for |v| < 2^51.
inline double round_even(double v) {
  constexpr double kShift = 6755399441055744.0;
  return (v + kShift) - kShift;
}

std::int64_t clamp_to(std::int64_t v, std::int64_t hi) { return v > hi ? hi : (v < 0 ? 0 : v); }

// pack_rgba(q, q, q, e / 8): q is 24 for a saturated edge, else 0.
Colour colour_of_edge(std::int32_t e) {
  const std::int32_t q = e == 255 ? 24 : 0;
  return pack_rgba(q, q, q, e / 8);
}

// |Gx| + |Gy| for variant 1, else the rounded root of Gx^2 + Gy^2; at most 255.
std::int32_t edge_strength(std::int32_t gx, std::int32_t gy, int variant) {
  if (variant == 1) return std::min(std::abs(gx) + std::abs(gy), 255);
  const std::int32_t squares = gx * gx + gy * gy;
  return squares >= edge_tables::kSaturatedSquares ? 255 : edge_tables::kRoundedRoot[static_cast<std::size_t>(squares)];
}

// Grey levels of the source grid over columns 0..cw and rows 0..ch, column-major;
// cells outside the grid read as 0.
struct GreyGrid {
  std::int64_t cw = -1, ch = -1;
  int grid_cols = -1, grid_rows = -1;
  std::vector<std::uint8_t> grey;

  bool stale(const Session& s) const {
    return cw != std::max(s.canvas_width(), 0) || ch != std::max(s.canvas_height(), 0) ||
           grid_cols != s.source_grid.cols() || grid_rows != s.source_grid.rows();
  }
  // Without `levels`, only the sizes it was made for, to tell when it is stale.
  void build(const Session& s, bool levels = true) {
    cw = std::max(s.canvas_width(), 0);
    ch = std::max(s.canvas_height(), 0);
    grid_cols = s.source_grid.cols();
    grid_rows = s.source_grid.rows();
    grey.clear();
    if (!levels) return;
    const std::size_t rows = static_cast<std::size_t>(ch + 1);
    grey.assign(static_cast<std::size_t>(cw + 1) * rows, 0);
    const std::int64_t cols_in = std::min<std::int64_t>(cw + 1, grid_cols);
    const std::int64_t rows_in = std::min<std::int64_t>(ch + 1, grid_rows);
    for (std::int64_t x = 0; x < cols_in; ++x) {
      const Colour* src = s.source_grid.column(static_cast<int>(x));
      std::uint8_t* out = grey.data() + static_cast<std::size_t>(x) * rows;
      for (std::int64_t y = 0; y < rows_in; ++y) out[y] = static_cast<std::uint8_t>(luma(src[y]));
    }
  }
  const std::uint8_t* column(std::int64_t x) const {
    return grey.data() + static_cast<std::size_t>(clamp_to(x, cw)) * static_cast<std::size_t>(ch + 1);
  }
  // The edge strength at (x, y) from the three clamped columns around x.
  std::int32_t strength(const std::uint8_t* l, const std::uint8_t* c, const std::uint8_t* r, std::int64_t y,
                        int variant) const {
    const std::size_t u = static_cast<std::size_t>(clamp_to(y - 1, ch));
    const std::size_t m = static_cast<std::size_t>(clamp_to(y, ch));
    const std::size_t d = static_cast<std::size_t>(clamp_to(y + 1, ch));
    const std::int32_t gx = (r[u] + 2 * r[m] + r[d]) - (l[u] + 2 * l[m] + l[d]);
    const std::int32_t gy = (l[u] + 2 * c[u] + r[u]) - (l[d] + 2 * c[d] + r[d]);
    return edge_strength(gx, gy, variant);
  }
};

// A radius-1 dot blended (mode 16) on a 3-byte surface through its blend table:
// the centre and its four neighbours, clipped to the surface and to the rows
// [y0, y1).
inline void blend_dot(Image& surf, std::int64_t x, std::int64_t y, const std::array<std::uint8_t, 256>& t,
                      std::int64_t y0, std::int64_t y1) {
  auto put = [&t](std::uint8_t* p) {
    p[0] = t[p[0]];
    p[1] = t[p[1]];
    p[2] = t[p[2]];
  };
  if (x >= 1 && y - 1 >= y0 && x + 1 < surf.width && y + 1 < y1) {
    std::uint8_t* p = surf.at(static_cast<int>(x), static_cast<int>(y));
    const std::size_t row = static_cast<std::size_t>(surf.stride());
    put(p - row);
    put(p - 3);
    put(p);
    put(p + 3);
    put(p + row);
    return;
  }
  auto clipped = [&](std::int64_t px, std::int64_t py) {
    if (px >= 0 && py >= y0 && px < surf.width && py < y1) put(surf.at(static_cast<int>(px), static_cast<int>(py)));
  };
  clipped(x, y - 1);
  clipped(x - 1, y);
  clipped(x, y);
  clipped(x + 1, y);
  clipped(x, y + 1);
}

// How many of the next progress_tick calls only count: none of them reaches a
// multiple of `every` or wraps at `total`. 0 when that is not plain to see.
std::int64_t quiet_ticks(std::int64_t counter, int every, int total) {
  if (every <= 0 || total <= 0 || counter < 0 || counter >= total) return 0;
  const std::int64_t next_multiple = (counter / every + 1) * every;
  return std::min<std::int64_t>(next_multiple, total) - counter - 1;
}

// Whether the next progress_tick call refreshes: the only one that shows the
// canvas, takes events or can cancel.
bool tick_refreshes(std::int64_t counter, int every, int total) {
  const std::int64_t next = counter + 1 >= total ? 0 : counter + 1;
  return every != 0 && next % every == 0;
}

// The edge strengths of a painting larger than the canvas: taken as on the
// canvas over the picture at the reference size (the reference painting's
// own grid when the source grid keeps it, else the source grid averaged over
// each reference pixel's block), and read between them for every pixel, so
// that each pixel takes the darkness of its place in the preview. A Sobel
// over the larger picture, its neighbours a whole number of pixels apart, is
// off wherever the scale is not whole: over a grainy photo an eighth darker
// at 1.45 times the canvas's scale, a third lighter at 1.52.
struct ReferenceEdges {
  std::int64_t cols = 0, rows = 0;  // the reference positions, 0..cols by 0..rows
  std::vector<std::uint8_t> strength;  // column-major, (cols + 1) x (rows + 1)
  // Per pixel column and row: the reference cell before it and the weight in
  // 256ths of the one after.
  std::vector<std::int32_t> x_cell, y_cell, x_weight, y_weight;

  // `column_at` and `row_at`: where each reference column and row starts.
  void build(const Session& s, const GreyGrid& grey, const std::vector<std::int64_t>& column_at,
             const std::vector<std::int64_t>& row_at, double f, std::int64_t width, std::int64_t height, int variant) {
    cols = static_cast<std::int64_t>(column_at.size()) - 2;
    rows = static_cast<std::int64_t>(row_at.size()) - 2;
    const std::size_t per_column = static_cast<std::size_t>(rows + 1);
    std::vector<std::uint8_t> g(static_cast<std::size_t>(cols + 1) * per_column, 0);
    auto place = [](const std::vector<std::int64_t>& at, std::int64_t i) { return at[static_cast<std::size_t>(i)]; };
    const ColourGrid* ref = s.source_grid.reference();
    if (ref) {
      for (std::int64_t i = 0; i <= cols; ++i)
        for (std::int64_t j = 0; j <= rows; ++j)
          g[static_cast<std::size_t>(i) * per_column + static_cast<std::size_t>(j)] =
              static_cast<std::uint8_t>(luma(ref->at(static_cast<int>(i), static_cast<int>(j))));
    } else {
      for (std::int64_t i = 0; i <= cols; ++i) {
        const std::int64_t x0 = place(column_at, i), x1 = std::max(x0 + 1, place(column_at, i + 1));
        for (std::int64_t j = 0; j <= rows; ++j) {
          const std::int64_t y0 = place(row_at, j), y1 = std::max(y0 + 1, place(row_at, j + 1));
          std::int64_t sum = 0;
          for (std::int64_t x = x0; x < x1; ++x) {
            const std::uint8_t* c = grey.column(x);
            for (std::int64_t y = y0; y < y1; ++y) sum += c[clamp_to(y, grey.ch)];
          }
          const std::int64_t n = (x1 - x0) * (y1 - y0);
          g[static_cast<std::size_t>(i) * per_column + static_cast<std::size_t>(j)] =
              static_cast<std::uint8_t>((2 * sum + n) / (2 * n));
        }
      }
    }
    strength.assign(g.size(), 0);
    auto at = [&](std::int64_t i, std::int64_t j) {
      return static_cast<std::int32_t>(
          g[static_cast<std::size_t>(clamp_to(i, cols)) * per_column + static_cast<std::size_t>(clamp_to(j, rows))]);
    };
    for (std::int64_t i = 0; i <= cols; ++i)
      for (std::int64_t j = 0; j <= rows; ++j) {
        const std::int32_t gx = (at(i + 1, j - 1) + 2 * at(i + 1, j) + at(i + 1, j + 1)) -
                                (at(i - 1, j - 1) + 2 * at(i - 1, j) + at(i - 1, j + 1));
        const std::int32_t gy = (at(i - 1, j - 1) + 2 * at(i, j - 1) + at(i + 1, j - 1)) -
                                (at(i - 1, j + 1) + 2 * at(i, j + 1) + at(i + 1, j + 1));
        strength[static_cast<std::size_t>(i) * per_column + static_cast<std::size_t>(j)] =
            static_cast<std::uint8_t>(edge_strength(gx, gy, variant));
      }
    // A pixel's centre lies (x + 1/2) / f reference pixels along, between the
    // centres of the reference pixels on either side.
    auto axis = [f](std::int64_t n, std::int64_t last, std::vector<std::int32_t>& cell,
                    std::vector<std::int32_t>& weight) {
      cell.assign(static_cast<std::size_t>(n), 0);
      weight.assign(static_cast<std::size_t>(n), 0);
      for (std::int64_t x = 0; x < n; ++x) {
        const double u = std::clamp((static_cast<double>(x) + 0.5) / f - 0.5, 0.0, static_cast<double>(last));
        const std::int64_t c =
            std::min<std::int64_t>(static_cast<std::int64_t>(u), std::max<std::int64_t>(last - 1, 0));
        cell[static_cast<std::size_t>(x)] = static_cast<std::int32_t>(c);
        weight[static_cast<std::size_t>(x)] =
            last == 0 ? 0 : static_cast<std::int32_t>(std::lround((u - static_cast<double>(c)) * 256.0));
      }
    };
    axis(width, cols, x_cell, x_weight);
    axis(height, rows, y_cell, y_weight);
  }

  // The strength at pixel (x, y), 0 <= x < width and 0 <= y < height.
  std::int32_t at(std::int64_t x, std::int64_t y) const {
    const std::size_t per_column = static_cast<std::size_t>(rows + 1);
    const std::int32_t wx = x_weight[static_cast<std::size_t>(x)], wy = y_weight[static_cast<std::size_t>(y)];
    const std::size_t i = static_cast<std::size_t>(x_cell[static_cast<std::size_t>(x)]);
    const std::size_t j = static_cast<std::size_t>(y_cell[static_cast<std::size_t>(y)]);
    const std::uint8_t* a = strength.data() + i * per_column + j;
    const std::uint8_t* b = i < static_cast<std::size_t>(cols) ? a + per_column : a;
    const std::size_t down = j < static_cast<std::size_t>(rows) ? 1 : 0;
    const std::int32_t top = a[0] * (256 - wx) + b[0] * wx, bottom = a[down] * (256 - wx) + b[down] * wx;
    return (top * (256 - wy) + bottom * wy + 32768) >> 16;
  }
};

}  // namespace

// 0.3 r + 0.59 g + 0.11 b in double precision, halves to even.
int luma(Colour c) {
  return static_cast<int>(round_even(0.3 * red_of(c) + 0.59 * green_of(c) + 0.11 * blue_of(c)));
}

Colour edge_value(const Session& s, int x, int y, int variant) {
  const std::int64_t cw = s.canvas_width(), ch = s.canvas_height();
  auto G = [&](int dx, int dy) {
    const std::int64_t gx = clamp_to(static_cast<std::int64_t>(x) + dx, cw);
    const std::int64_t gy = clamp_to(static_cast<std::int64_t>(y) + dy, ch);
    return luma(s.source_grid.at(static_cast<int>(gx), static_cast<int>(gy)));
  };
  const std::int32_t gx = (G(1, -1) + 2 * G(1, 0) + G(1, 1)) - (G(-1, -1) + 2 * G(-1, 0) + G(-1, 1));
  const std::int32_t gy = (G(-1, -1) + 2 * G(0, -1) + G(1, -1)) - (G(-1, 1) + 2 * G(0, 1) + G(1, 1));
  std::int32_t e;
  if (variant == 1) {
    e = std::min(std::abs(gx) + std::abs(gy), 255);
  } else {
    const double root = std::sqrt(static_cast<double>(gx * gx + gy * gy));
    e = std::min(static_cast<std::int32_t>(round_even(root)), 255);
  }
  return colour_of_edge(e);
}

// The pass walks positions of the reference canvas in its order, for the
// progress ticks and the stops: one per pixel on the canvas and below its size,
// above it one per block of pixels, each pixel with its own dot and the
// strength read between the reference's (see ReferenceEdges), so that every
// pixel takes as many blends as on the canvas and the edges keep their weight
// with no lattice of dots.
// Radius-1 dots on the canvas bytes wait, as a run of positions, for the next
// refresh, stop or end, and are then laid in bands of rows on the session's
// workers, each band walking the run in order: a pixel takes its blends in the
// order of one thread.
void apply_edge_filter(Session& s, int width, int height, int dot_radius, int variant, int refresh) {
  Host& host = s.host;
  host.set_progress_range(0, 100);
  host.set_progress(0);
  begin_canvas(s);

  const Scale& sc = s.scale;
  const bool larger = sc.factor() > 1.0;
  const std::int64_t cols = larger ? sc.ref(width) : width, rows = larger ? sc.ref(height) : height;
  // The 32-bit product, wrapping.
  const int total = static_cast<int>(static_cast<std::uint32_t>(cols) * static_cast<std::uint32_t>(rows));
  const double f = larger ? sc.factor() : 1.0;
  // Where reference column i and row j start, i and j up to one past the last.
  auto places = [f](std::int64_t n) {
    std::vector<std::int64_t> at(static_cast<std::size_t>(std::max<std::int64_t>(n, 0) + 2));
    for (std::size_t i = 0; i < at.size(); ++i) at[i] = std::llround(static_cast<double>(i) * f);
    return at;
  };
  const std::vector<std::int64_t> column_at = places(cols), row_at = places(rows);
  auto column_place = [&](std::int64_t i) { return column_at[static_cast<std::size_t>(i)]; };
  auto row_place = [&](std::int64_t j) { return row_at[static_cast<std::size_t>(j)]; };
  GreyGrid grey;
  ReferenceEdges edges;
  // Every pixel the walk reaches: the blocks of positions 0..cols and 0..rows.
  const std::int64_t reach_x = std::max(column_place(cols + 1), cols + 1), reach_y = std::max(row_place(rows + 1), rows + 1);
  // Above the canvas's size the grey levels are needed only to average the
  // picture when the source grid keeps no reference.
  auto build = [&] {
    grey.build(s, !larger || !s.source_grid.reference());
    if (larger) edges.build(s, grey, column_at, row_at, f, reach_x, reach_y, variant);
  };
  build();
  auto strength = [&](std::int64_t x, std::int64_t y) {
    return larger ? edges.at(x, y) : grey.strength(grey.column(x - 1), grey.column(x), grey.column(x + 1), y, variant);
  };
  // Positions [from, to), counted column by column, whose dots are not laid yet.
  const std::int64_t per_column = rows + 1;
  std::int64_t from = 0, to = 0;
  // The dots of [from, to) go to the drawing's queue, laid in bands with the
  // shapes around them whenever the canvas is laid.
  auto lay = [&] {
    if (from == to) return;
    s.draw.lay_rows([&, from = from, to = to](Image& surf, int band_y0, int band_y1) {
      const std::int64_t y0 = band_y0, y1 = band_y1;
      for (std::int64_t k = from; k < to;) {
        const std::int64_t i = k / per_column, j0 = k % per_column, j1 = std::min(per_column, j0 + (to - k));
        k += j1 - j0;
        const std::int64_t x0 = column_place(i), x1 = std::max(x0 + 1, column_place(i + 1));
        // The rows' places only grow: the dots that can reach the band are
        // found by halving, so that a band does not walk every other band's.
        const auto first = row_at.begin() + j0, last = row_at.begin() + j1;
        const auto lo = std::partition_point(first, last, [&](const std::int64_t& top) {
          const std::int64_t next = *(&top + 1);
          return std::max(top + 1, next) < y0;
        });
        const auto hi = std::partition_point(lo, last, [&](const std::int64_t& top) { return top <= y1; });
        for (std::int64_t j = lo - row_at.begin(); j < hi - row_at.begin(); ++j) {
          const std::int64_t top = row_place(j), bottom = std::max(top + 1, row_place(j + 1));
          // Only dots that reach the band's rows.
          const std::int64_t ya = std::max(top, y0 - 1), yb = std::min(bottom, y1 + 1);
          if (ya >= yb) continue;
          for (std::int64_t x = x0; x < x1; ++x) {
            for (std::int64_t y = ya; y < yb; ++y) {
              const std::int32_t e = strength(x, y);
              if (e < 8) continue;  // alpha 0 gives every byte back
              blend_dot(surf, x, y, edge_tables::kDotBlend[e == 255 ? edge_tables::kDarkGreyRow : static_cast<std::size_t>(e / 8)],
                        y0, y1);
            }
          }
        }
      }
    }, (to - from) * 5);
    from = to;
  };

  // The queued dots read this frame's tables: they are laid before it ends,
  // however it ends.
  struct LaidOnExit {
    Drawing& d;
    ~LaidOnExit() { d.flush(); }
  } laid_on_exit{s.draw};
  std::int64_t quiet = quiet_ticks(s.tick_counter, refresh, total);
  Image* surf = s.draw.surface();
  bool raw = dot_radius == 1 && surf && surf->bytes_per_pixel == 3;
  for (std::int64_t i = 0; i <= cols; ++i) {
    const std::int64_t x0 = column_place(i), x1 = std::max(x0 + 1, column_place(i + 1));
    for (std::int64_t j = 0; j <= rows; ++j) {
      if (host.stop_ticked()) {
        lay();
        end_canvas(s);
        return;
      }
      s.draw.set_draw_mode(kModeAlphaBlend);
      if (raw) {
        to = i * per_column + j + 1;
      } else {
        const std::int64_t y0 = row_place(j), y1 = std::max(y0 + 1, row_place(j + 1));
        for (std::int64_t x = x0; x < x1; ++x)
          for (std::int64_t y = y0; y < y1; ++y) {
            const std::int32_t e = strength(x, y);
            // Alpha 0 gives every byte back.
            if (e >= 8) s.draw.fill_circle(static_cast<int>(x), static_cast<int>(y), dot_radius, colour_of_edge(e));
          }
      }
      if (quiet > 0) {
        --quiet;
        ++s.tick_counter;
        continue;
      }
      const bool refreshes = tick_refreshes(s.tick_counter, refresh, total);
      if (refreshes) lay();
      if (!progress_tick(s, refresh, total)) return;
      quiet = quiet_ticks(s.tick_counter, refresh, total);
      if (!refreshes) continue;
      // The refresh opened a new context and took events: look again.
      raw = dot_radius == 1 && s.draw.surface_bytes_per_pixel() == 3;
      from = to = i * per_column + j + 1;
      if (grey.stale(s)) {
        // The queued dots read the levels as they were.
        s.draw.flush();
        build();
      }
    }
  }
  lay();
  stroke_laid(s);
  end_canvas(s);
}

void run_edge_entry(Session& s, int width, int height) {
  constexpr int kRadius = 1, kVariant = 0, kRefresh = 2000;
  if (s.host.semi_auto_checked()) {
    take_undo_snapshot(s);
    apply_edge_filter(s, width, height, kRadius, kVariant, kRefresh);
    s.host.set_status("Terminé !");
    return;
  }
  take_undo_snapshot(s);
  s.state.phase = 1;
  s.host.set_status("Phase Edge ORVALIS");
  apply_edge_filter(s, width, height, kRadius, kVariant, kRefresh);
  s.host.tone(440, 50);
}

}  // namespace tl
