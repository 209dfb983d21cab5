// The passes that read the paint's thickness: a light over it, and a canvas
// weave (or a paper's grain) under the thin paint. Everything is measured in
// reference pixels, so that a painting lit at any size shows what its preview
// shows; each pixel is worked out alone, so the bytes do not depend on the
// threads.
#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/filters.h"
#include "paint/stroke_loop.h"
#include "surface/hash.h"
#include "platform/zeroed.h"

namespace tl {

namespace {

// One light from the upper left, about 45 degrees up, and the half-way vector
// of its highlight towards a viewer straight above.
struct Light {
  float x, y, z, hx, hy, hz;
};
Light upper_left() {
  const float lx = -1, ly = -1, lz = 1.4f;
  const float n = std::sqrt(lx * lx + ly * ly + lz * lz);
  Light l{lx / n, ly / n, lz / n, 0, 0, 0};
  const float hn = std::sqrt(l.x * l.x + l.y * l.y + (l.z + 1) * (l.z + 1));
  l.hx = l.x / hn, l.hy = l.y / hn, l.hz = (l.z + 1) / hn;
  return l;
}

// A value a pixel. Its zeros come from the kernel, and the passes below write
// every row in parts on the workers: nothing fills a painting's worth of
// memory on one thread.
using Plane = ZeroedVector<float>;

// The thickness, reference pixels, smoothed over a few tenths of a reference
// pixel: a painting's pixels finer than that do not change how its light falls.
Plane smoothed_height(const HeightPlane& plane, double scale, BandRunner* runner) {
  const int w = plane.width, h = plane.height;
  const std::size_t W = static_cast<std::size_t>(w);
  Plane in(plane.v.size()), tmp(plane.v.size()), out(plane.v.size());
  in_parts(runner, h, [&](int y0, int y1) {
    for (std::size_t i = static_cast<std::size_t>(y0) * W; i < static_cast<std::size_t>(y1) * W; ++i)
      in[i] = static_cast<float>(plane.v[i]) / kHeightPerRefPixel;
  });
  const double sigma = std::max(0.5, 0.6 * scale);
  const int r = static_cast<int>(std::ceil(2.5 * sigma));
  std::vector<float> k(static_cast<std::size_t>(2 * r + 1));
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += std::exp(-0.5 * i * i / (sigma * sigma));
  for (int i = -r; i <= r; ++i) k[static_cast<std::size_t>(i + r)] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)) / sum);
  in_parts(runner, h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const float* row = in.data() + static_cast<std::size_t>(y) * W;
      float* o = tmp.data() + static_cast<std::size_t>(y) * W;
      for (int x = 0; x < w; ++x) {
        float v = 0;
        for (int j = -r; j <= r; ++j) v += k[static_cast<std::size_t>(j + r)] * row[std::clamp(x + j, 0, w - 1)];
        o[x] = v;
      }
    }
  });
  // Given back before `out` is written: its pages are taken only then.
  in = Plane();
  in_parts(runner, h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      float* o = out.data() + static_cast<std::size_t>(y) * W;
      std::fill(o, o + w, 0.0f);
      for (int j = -r; j <= r; ++j) {
        const float kj = k[static_cast<std::size_t>(j + r)];
        const float* row = tmp.data() + static_cast<std::size_t>(std::clamp(y + j, 0, h - 1)) * W;
        for (int x = 0; x < w; ++x) o[x] += kj * row[x];
      }
    }
  });
  return out;
}

// The mean of each place's box of 2r + 1, twice over (a tent), edges
// repeated: what the eye takes in at a glance.
Plane local_mean(const Plane& in, int w, int h, int r, BandRunner* runner) {
  const std::size_t W = static_cast<std::size_t>(w);
  Plane a(in.size()), b(in.size());
  in_parts(runner, h, [&](int y0, int y1) {
    std::copy(in.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y0) * W),
              in.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y1) * W),
              a.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y0) * W));
  });
  const double inv = 1.0 / (2 * r + 1);
  for (int pass = 0; pass < 2; ++pass) {
    in_parts(runner, h, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        const float* row = a.data() + static_cast<std::size_t>(y) * W;
        float* o = b.data() + static_cast<std::size_t>(y) * W;
        double sum = 0;
        for (int i = -r; i <= r; ++i) sum += row[std::clamp(i, 0, w - 1)];
        for (int x = 0; x < w; ++x) {
          o[x] = static_cast<float>(sum * inv);
          sum += static_cast<double>(row[std::min(x + r + 1, w - 1)]) - row[std::max(x - r, 0)];
        }
      }
    });
    in_parts(runner, w, [&](int x0, int x1) {
      std::vector<double> sum(static_cast<std::size_t>(x1 - x0), 0.0);
      auto row = [&](int y) { return b.data() + static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * W; };
      for (int i = -r; i <= r; ++i)
        for (int x = x0; x < x1; ++x) sum[static_cast<std::size_t>(x - x0)] += row(i)[x];
      for (int y = 0; y < h; ++y) {
        float* o = a.data() + static_cast<std::size_t>(y) * W;
        const float* add = row(y + r + 1);
        const float* drop = row(y - r);
        for (int x = x0; x < x1; ++x) {
          double& v = sum[static_cast<std::size_t>(x - x0)];
          o[x] = static_cast<float>(v * inv);
          v += static_cast<double>(add[x]) - drop[x];
        }
      }
    });
  }
  return a;
}

std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }


// A plain weave of threads kWeaveThread reference pixels wide, each passing
// over one and under the next: 0 in the hollows, about 1 on a thread's crown.
constexpr float kWeaveThread = 2.5f;
constexpr float kPi = 3.14159265f;
float weave_at(float X, float Y) {
  const float u = X / kWeaveThread, v = Y / kWeaveThread;
  const float fu = std::floor(u), fv = std::floor(v);
  const auto i = static_cast<std::int32_t>(fu), j = static_cast<std::int32_t>(fv);
  // Threads are not all alike: a little thicker or thinner, each its own.
  const float warp = 0.8f + 0.4f * unit24(lattice_hash(0x7E1Au, i, 0));
  const float weft = 0.8f + 0.4f * unit24(lattice_hash(0x7E1Bu, 0, j));
  const float across_warp = std::sin(kPi * (u - fu)), across_weft = std::sin(kPi * (v - fv));
  // Where the warp passes over, it rises to the middle of the crossing.
  if (((i + j) & 1) == 0) return warp * across_warp * (0.55f + 0.45f * across_weft);
  return weft * across_weft * (0.55f + 0.45f * across_warp);
}

// A paper's grain: value noise on a lattice two reference pixels apart.
float grain_at(float X, float Y) {
  const float u = X / 2, v = Y / 2;
  const float fu = std::floor(u), fv = std::floor(v);
  const auto i = static_cast<std::int32_t>(fu), j = static_cast<std::int32_t>(fv);
  float tx = u - fu, ty = v - fv;
  tx = tx * tx * (3 - 2 * tx), ty = ty * ty * (3 - 2 * ty);
  auto at = [](std::int32_t a, std::int32_t b) { return unit24(lattice_hash(0x9A9Eu, a, b)); };
  const float top = at(i, j) + (at(i + 1, j) - at(i, j)) * tx;
  const float bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * tx;
  return top + (bottom - top) * ty;
}

// The canvas, and its thickness, whole; nothing when the plane is not the canvas's.
bool body_ready(Session& s) {
  begin_canvas(s);
  Image* surface = s.draw.surface();
  if (!surface || surface->bytes_per_pixel != 3 || surface->empty()) {
    end_canvas(s);
    return false;
  }
  if (!s.height.fits(surface->width, surface->height)) s.height.reset(surface->width, surface->height);
  return true;
}

}  // namespace

void apply_relief(Session& s, int opacity) {
  if (!body_ready(s)) return;
  Image& canvas = *s.draw.surface();
  const float strength = static_cast<float>(std::clamp(opacity, 0, 255)) / 255.0f;
  const double scale = s.scale.factor();
  Plane h = smoothed_height(s.height, scale, s.band_runner());
  const int w = canvas.width, rows = canvas.height;
  const std::size_t W = static_cast<std::size_t>(w);
  const Light l = upper_left();
  constexpr float kDiffuse = 0.55f, kShine = 0.35f, kShininess = 24;
  const float flat_shine = std::pow(l.hz, kShininess);
  // Slopes from differences two pixels apart, in reference lengths.
  const float per_ref = static_cast<float>(scale) / 2;
  // Each place's light (1 on flat paint) and highlight.
  Plane shade(h.size()), glint(h.size());
  in_parts(s.band_runner(), rows, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const std::uint16_t* raw = s.height.row(y);
      const float* up = h.data() + static_cast<std::size_t>(std::max(y - 1, 0)) * W;
      const float* here = h.data() + static_cast<std::size_t>(y) * W;
      const float* down = h.data() + static_cast<std::size_t>(std::min(y + 1, rows - 1)) * W;
      float* sh = shade.data() + static_cast<std::size_t>(y) * W;
      float* gl = glint.data() + static_cast<std::size_t>(y) * W;
      std::fill(sh, sh + w, 1.0f);
      for (int x = 0; x < w; ++x) {
        if (raw[x] == 0) continue;
        const float gx = (here[std::min(x + 1, w - 1)] - here[std::max(x - 1, 0)]) * per_ref;
        const float gy = (down[x] - up[x]) * per_ref;
        if (gx == 0 && gy == 0) continue;
        const float inv = 1 / std::sqrt(gx * gx + gy * gy + 1);
        const float nx = -gx * inv, ny = -gy * inv, nz = inv;
        // Against the light a flat coat has.
        const float diffuse = (nx * l.x + ny * l.y + nz * l.z) / l.z - 1;
        const float facing = nx * l.hx + ny * l.hy + nz * l.hz;
        sh[x] = std::max(0.05f, 1 + strength * kDiffuse * diffuse);
        gl[x] = std::min(1.0f, strength * kShine * std::max(0.0f, std::pow(std::max(facing, 0.0f), kShininess) - flat_shine));
      }
    }
  });
  h = Plane();  // read no more: the means below take their own
  // Light and shade alternate about the paint's own colour: a glance at the
  // painting sees the colours it had, at any size.
  const int r = std::max(1, static_cast<int>(std::lround(6 * scale)));
  const Plane mean_shade = local_mean(shade, w, rows, r, s.band_runner());
  const Plane mean_glint = local_mean(glint, w, rows, r, s.band_runner());
  in_parts(s.band_runner(), rows, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const std::uint16_t* raw = s.height.row(y);
      std::uint8_t* p = canvas.at(0, y);
      const std::size_t row = static_cast<std::size_t>(y) * W;
      for (int x = 0; x < w; ++x, p += 3) {
        // Bare ground takes no light of its own.
        if (raw[x] == 0) continue;
        const std::size_t i = row + static_cast<std::size_t>(x);
        if (shade[i] == mean_shade[i] && glint[i] == mean_glint[i]) continue;
        const float lit = shade[i] / mean_shade[i], shine = glint[i] - mean_glint[i];
        for (int c = 0; c < 3; ++c) {
          const float v = static_cast<float>(p[c]) * lit;
          p[c] = to_byte(v + shine * (255 - std::clamp(v, 0.0f, 255.0f)));
        }
      }
    }
  });
  stroke_laid(s);
  end_canvas(s);
}

void apply_toile(Session& s, int opacity, bool paper) {
  if (!body_ready(s)) return;
  Image& canvas = *s.draw.surface();
  const float strength = static_cast<float>(std::clamp(opacity, 0, 255)) / 255.0f;
  const float ref = static_cast<float>(1 / std::max(s.scale.factor(), 1e-6));
  // How far the texture stands, reference pixels, and how much it shades the
  // thin paint's colour: lighter on the threads, darker between, as much of each.
  const float rise = (paper ? 0.3f : 0.45f) * strength, tone = (paper ? 0.12f : 0.16f) * strength;
  // Paint this thick (reference pixels) hides the texture.
  constexpr float kHides = 0.6f;
  const int w = canvas.width;
  in_parts(s.band_runner(), canvas.height, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      std::uint16_t* hp = s.height.row(y);
      std::uint8_t* p = canvas.at(0, y);
      const float Y = (static_cast<float>(y) + 0.5f) * ref;
      for (int x = 0; x < w; ++x, p += 3) {
        const float X = (static_cast<float>(x) + 0.5f) * ref;
        const float t = paper ? grain_at(X, Y) : weave_at(X, Y);
        const float body = static_cast<float>(hp[x]) / kHeightPerRefPixel;
        const float thin = 1 - std::min(1.0f, body / kHides);
        if (thin <= 0) continue;
        const float shade = 1 + tone * thin * (t - 0.5f);
        for (int c = 0; c < 3; ++c) p[c] = to_byte(static_cast<float>(p[c]) * shade);
        const float raised = (body + rise * thin * t) * kHeightPerRefPixel;
        hp[x] = static_cast<std::uint16_t>(std::min(65535.0f, std::round(raised)));
      }
    }
  });
  stroke_laid(s);
  end_canvas(s);
}

}  // namespace tl
