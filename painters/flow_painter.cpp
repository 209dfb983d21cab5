// The flow painter: strokes along the picture's forms, coarse to fine where the
// canvas still differs from the picture.
//
// Everything is decided at the reference size (the picture shrunk or grown to
// the reference area): the direction field, the cells that need paint, the
// strokes' centre lines and colours. Only the laying happens at the surface's
// size, so a painting has the same composition at every size. A layer draws
// one number from the session's generator and derives every other choice from
// it by hashing the cell it concerns: a cell judged otherwise at another size
// changes that stroke alone, never the draws of the ones after it. Strokes are
// laid in bands (paint/bands.h), so the bytes do not depend on the threads.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "surface/hash.h"
#include "paint/bands.h"
#include "painters/flow_painter.h"
#include "platform/resize.h"

namespace tl::flow {

namespace {


float smoothstep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  const float r = a[0] - b[0], g = a[1] - b[1], bl = a[2] - b[2];
  return std::sqrt(r * r + g * g + bl * bl);
}

// The rules for a pixel (a blur's kernel, a stroke's paint) are written once
// for a float and for four: each operation of four lanes is the one a float
// does (std::min, std::max and std::clamp included), so four pixels at a time
// come out as one at a time would.
inline float min_of(float a, float b) { return std::min(a, b); }
inline float clamp_of(float v, float lo, float hi) { return std::clamp(v, lo, hi); }
inline float pick(bool m, float a, float b) { return m ? a : b; }
inline bool any(bool m) { return m; }
inline float abs_of(float v) { return std::abs(v); }
inline float sqrt_of(float v) { return std::sqrt(v); }
template <class F>
float each_lane(float a, F&& f) { return f(a, 0); }
template <class F>
float each_lane(float a, float b, F&& f) { return f(a, b, 0); }
template <class V>
V load_lanes(const float* p);
template <>
inline float load_lanes<float>(const float* p) {
  return *p;
}

#if defined(__SSE2__)
struct F4 {
  __m128 v;
  F4(float f) : v(_mm_set1_ps(f)) {}  // NOLINT: a float stands for four alike
  explicit F4(__m128 m) : v(m) {}
};
struct M4 {
  __m128 m;
};
inline F4 operator+(F4 a, F4 b) { return F4(_mm_add_ps(a.v, b.v)); }
inline F4 operator-(F4 a, F4 b) { return F4(_mm_sub_ps(a.v, b.v)); }
inline F4 operator*(F4 a, F4 b) { return F4(_mm_mul_ps(a.v, b.v)); }
inline F4 operator/(F4 a, F4 b) { return F4(_mm_div_ps(a.v, b.v)); }
inline F4& operator*=(F4& a, F4 b) { return a = a * b; }
inline F4& operator+=(F4& a, F4 b) { return a = a + b; }
inline M4 operator<(F4 a, F4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline M4 operator>(F4 a, F4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
// _mm_min_ps(a, b) is a < b ? a : b, _mm_max_ps(a, b) a > b ? a : b.
inline F4 min_of(F4 a, F4 b) { return F4(_mm_min_ps(b.v, a.v)); }
inline F4 clamp_of(F4 v, F4 lo, F4 hi) { return F4(_mm_min_ps(hi.v, _mm_max_ps(lo.v, v.v))); }
inline F4 pick(M4 m, F4 a, F4 b) { return F4(_mm_or_ps(_mm_and_ps(m.m, a.v), _mm_andnot_ps(m.m, b.v))); }
inline bool any(M4 m) { return _mm_movemask_ps(m.m) != 0; }
inline F4 abs_of(F4 v) { return F4(_mm_andnot_ps(_mm_set1_ps(-0.0f), v.v)); }
inline F4 sqrt_of(F4 v) { return F4(_mm_sqrt_ps(v.v)); }
// A lookup a lane at a time: f(value, lane).
template <class F>
F4 each_lane(F4 a, F&& f) {
  alignas(16) float in[4], out[4];
  _mm_store_ps(in, a.v);
  for (int k = 0; k < 4; ++k) out[k] = f(in[k], k);
  return F4(_mm_load_ps(out));
}
template <class F>
F4 each_lane(F4 a, F4 b, F&& f) {
  alignas(16) float in_a[4], in_b[4], out[4];
  _mm_store_ps(in_a, a.v);
  _mm_store_ps(in_b, b.v);
  for (int k = 0; k < 4; ++k) out[k] = f(in_a[k], in_b[k], k);
  return F4(_mm_load_ps(out));
}
template <>
inline F4 load_lanes<F4>(const float* p) {
  return F4(_mm_loadu_ps(p));
}
inline void store_lanes(float* p, F4 a) { _mm_storeu_ps(p, a.v); }
using Lanes = F4;
#else
using Lanes = float;
#endif
inline void store_lanes(float* p, float a) { *p = a; }
constexpr int kLanes = sizeof(Lanes) / sizeof(float);

// One pass of a box of 2r + 1 along a row, edges repeated.
void box_row(const float* in, float* out, int n, int r) {
  auto at = [&](int i) { return static_cast<double>(in[std::clamp(i, 0, n - 1)]); };
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += at(i);
  const double inv = 1.0 / (2 * r + 1);
  for (int i = 0; i < n; ++i) {
    out[i] = static_cast<float>(sum * inv);
    sum += at(i + r + 1) - at(i - r);
  }
}

// box_row on `count` rows of n, four at a time: each row's sum waits on its
// own additions only.
void box_rows(const float* in, float* out, int n, int count, int r) {
  const std::size_t N = static_cast<std::size_t>(n);
  const double inv = 1.0 / (2 * r + 1);
  int row = 0;
  for (; row + 4 <= count; row += 4) {
    const float* p = in + static_cast<std::size_t>(row) * N;
    float* o = out + static_cast<std::size_t>(row) * N;
    double sum[4] = {0, 0, 0, 0};
    for (int i = -r; i <= r; ++i) {
      const std::size_t c = static_cast<std::size_t>(std::clamp(i, 0, n - 1));
      for (std::size_t q = 0; q < 4; ++q) sum[q] += static_cast<double>(p[q * N + c]);
    }
    for (int i = 0; i < n; ++i) {
      const std::size_t add = static_cast<std::size_t>(std::min(i + r + 1, n - 1)), drop = static_cast<std::size_t>(std::max(i - r, 0));
      for (std::size_t q = 0; q < 4; ++q) {
        o[q * N + static_cast<std::size_t>(i)] = static_cast<float>(sum[q] * inv);
        sum[q] += static_cast<double>(p[q * N + add]) - static_cast<double>(p[q * N + drop]);
      }
    }
  }
  for (; row < count; ++row) box_row(in + static_cast<std::size_t>(row) * N, out + static_cast<std::size_t>(row) * N, n, r);
}

// The same down the columns [x0, x1), all of them at once, row after row.
void box_columns(const float* in, float* out, int w, int h, int r, int x0, int x1) {
  const std::size_t W = static_cast<std::size_t>(w), a = static_cast<std::size_t>(x0), b = static_cast<std::size_t>(x1);
  auto row = [&](int y) { return in + static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * W; };
  std::vector<double> sum(W, 0.0);
  for (int y = -r; y <= r; ++y) {
    const float* p = row(y);
    for (std::size_t x = a; x < b; ++x) sum[x] += p[x];
  }
  const double inv = 1.0 / (2 * r + 1);
  for (int y = 0; y < h; ++y) {
    float* o = out + static_cast<std::size_t>(y) * W;
    const float* add = row(y + r + 1);
    const float* drop = row(y - r);
    for (std::size_t x = a; x < b; ++x) {
      o[x] = static_cast<float>(sum[x] * inv);
      sum[x] += static_cast<double>(add[x]) - drop[x];
    }
  }
}

void kernel_row(const float* in, float* out, int n, const std::vector<float>& k) {
  const int r = static_cast<int>(k.size() / 2);
  for (int i = 0; i < n; ++i) {
    float sum = 0;
    if (i >= r && i + r + kLanes <= n && kLanes > 1) {
      // Four outputs at a time, each summed in the kernel's order.
      Lanes lanes = 0.0f;
      const float* p = in + i - r;
      for (std::size_t j = 0; j < k.size(); ++j) lanes = lanes + k[j] * load_lanes<Lanes>(p + j);
      store_lanes(out + i, lanes);
      i += kLanes - 1;
      continue;
    }
    if (i >= r && i + r < n) {
      const float* p = in + i - r;
      for (std::size_t j = 0; j < k.size(); ++j) sum += k[j] * p[j];
    } else {
      for (int j = -r; j <= r; ++j) sum += k[static_cast<std::size_t>(j + r)] * in[std::clamp(i + j, 0, n - 1)];
    }
    out[i] = sum;
  }
}

void kernel_columns(const float* in, float* out, int w, int h, const std::vector<float>& k, int x0, int x1) {
  const int r = static_cast<int>(k.size() / 2);
  const std::size_t W = static_cast<std::size_t>(w), a = static_cast<std::size_t>(x0), b = static_cast<std::size_t>(x1);
  for (int y = 0; y < h; ++y) {
    float* o = out + static_cast<std::size_t>(y) * W;
    std::fill(o + a, o + b, 0.0f);
    for (int j = -r; j <= r; ++j) {
      const float kj = k[static_cast<std::size_t>(j + r)];
      const float* p = in + static_cast<std::size_t>(std::clamp(y + j, 0, h - 1)) * W;
      for (std::size_t x = a; x < b; ++x) o[x] += kj * p[x];
    }
  }
}

// Box radii of three passes whose sum approximates a Gaussian of sigma.
std::array<int, 3> box_radii(double sigma) {
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
  const int n_lower = static_cast<int>(std::lround(m));
  std::array<int, 3> r{};
  for (int i = 0; i < 3; ++i) r[static_cast<std::size_t>(i)] = ((i < n_lower ? lower : upper) - 1) / 2;
  return r;
}

}  // namespace

Planes::Planes(int width, int height) : w(std::max(width, 0)), h(std::max(height, 0)) {
  for (auto& p : c) p.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.0f);
}

std::array<float, 3> Planes::sample(double x, double y) const {
  const double fx = std::clamp(x - 0.5, 0.0, w - 1.0), fy = std::clamp(y - 0.5, 0.0, h - 1.0);
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  const float tx = static_cast<float>(fx - x0), ty = static_cast<float>(fy - y0);
  std::array<float, 3> out{};
  for (std::size_t k = 0; k < 3; ++k) {
    const std::vector<float>& p = c[k];
    const float top = p[index(x0, y0)] + (p[index(x1, y0)] - p[index(x0, y0)]) * tx;
    const float bottom = p[index(x0, y1)] + (p[index(x1, y1)] - p[index(x0, y1)]) * tx;
    out[k] = top + (bottom - top) * ty;
  }
  return out;
}

namespace {

// f(i) for i in [0, n), on the workers when there are any.
template <class F>
void each(Workers* workers, int n, F&& f) {
  if (!workers) {
    for (int i = 0; i < n; ++i) f(i);
    return;
  }
  workers->run(n, [&f](int i) { f(i); });
}

// Strips of rows or columns a plane is cut into for the workers: every pixel
// is computed alike whatever the cut, so the bytes do not depend on it.
// Several a thread, so that a slow one does not hold up the rest.
int strips_of(const Workers* workers) { return std::max(8, workers ? workers->threads() * kPartsPerThread : 1); }

// Each plane blurred in place: rows then columns, each pass cut into strips.
void blur_planes(const std::vector<std::vector<float>*>& planes, int w, int h, double sigma, Workers* workers) {
  const int strips = strips_of(workers);
  if (sigma < 0.3 || w <= 0 || h <= 0) return;
  const std::size_t W = static_cast<std::size_t>(w);
  std::vector<std::vector<float>> tmp(planes.size(), std::vector<float>(W * static_cast<std::size_t>(h)));
  const int n = static_cast<int>(planes.size()) * strips;
  auto rows = [&](auto&& row) {
    each(workers, n, [&](int i) {
      const std::size_t k = static_cast<std::size_t>(i / strips);
      const int strip = i % strips, y0 = h * strip / strips, y1 = h * (strip + 1) / strips;
      row(planes[k]->data() + y0 * W, tmp[k].data() + y0 * W, y1 - y0);
    });
  };
  auto columns = [&](auto&& cols) {
    each(workers, n, [&](int i) {
      const std::size_t k = static_cast<std::size_t>(i / strips);
      const int strip = i % strips;
      cols(tmp[k].data(), planes[k]->data(), w * strip / strips, w * (strip + 1) / strips);
    });
  };
  if (sigma <= 3) {
    const int r = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> k(static_cast<std::size_t>(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += std::exp(-0.5 * i * i / (sigma * sigma));
    for (int i = -r; i <= r; ++i) k[static_cast<std::size_t>(i + r)] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)) / sum);
    rows([&](const float* in, float* out, int count) {
      for (int y = 0; y < count; ++y) kernel_row(in + y * W, out + y * W, w, k);
    });
    columns([&](const float* in, float* out, int x0, int x1) { kernel_columns(in, out, w, h, k, x0, x1); });
    return;
  }
  for (int r : box_radii(sigma)) {
    rows([&](const float* in, float* out, int count) { box_rows(in, out, w, count, r); });
    columns([&](const float* in, float* out, int x0, int x1) { box_columns(in, out, w, h, r, x0, x1); });
  }
}

}  // namespace

void blur(std::vector<float>& plane, int w, int h, double sigma) { blur_planes({&plane}, w, h, sigma, nullptr); }

Planes blurred(const Planes& p, double sigma, Workers* workers) {
  Planes out = p;
  blur_planes({&out.c[0], &out.c[1], &out.c[2]}, out.w, out.h, sigma, workers);
  return out;
}

// A gradient of a fifth of a level per pixel has half a vote: a clear sky's
// still shows its direction, the flat noise of a wall hardly any.
constexpr float kFaint = 0.1f;

Field::Tensor Field::tensor_of(const Planes& p, Workers* workers, Votes votes) {
  const int strips = strips_of(workers);
  const int w = p.w, h = p.h;
  Tensor t;
  for (std::vector<float>& plane : t) plane.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.0f);
  each(workers, strips, [&](int strip) {
    for (int y = h * strip / strips; y < h * (strip + 1) / strips; ++y) {
      const int ya = std::max(y - 1, 0), yb = std::min(y + 1, h - 1);
      for (int x = 0; x < w; ++x) {
        const int xa = std::max(x - 1, 0), xb = std::min(x + 1, w - 1);
        float xx = 0, xy = 0, yy = 0;
        for (const std::vector<float>& c : p.c) {
          // Sobel, divided by 8: levels per pixel.
          auto v = [&](int i, int j) { return c[p.index(i, j)]; };
          const float gx = (v(xb, ya) + 2 * v(xb, y) + v(xb, yb) - v(xa, ya) - 2 * v(xa, y) - v(xa, yb)) / 8;
          const float gy = (v(xa, yb) + 2 * v(x, yb) + v(xb, yb) - v(xa, ya) - 2 * v(x, ya) - v(xb, ya)) / 8;
          xx += gx * gx;
          xy += gx * gy;
          yy += gy * gy;
        }
        // Every place votes for its direction alike, however strong its edge, so
        // that a strong edge does not turn the faint forms around it.
        const float vote = votes == Votes::Alike ? 1 / (xx + yy + kFaint) : 1.0f;
        const std::size_t i = p.index(x, y);
        t[0][i] = xx * vote, t[1][i] = xy * vote, t[2][i] = yy * vote;
      }
    }
  });
  return t;
}

// Smoothing this wide is done on a grid coarser by a third of it: the
// directions are as smooth, the work a fraction.
constexpr double kCoarseFrom = 6;

Field::Field(Tensor tensor, int w, int h, double sigma, Workers* workers)
    : step_(sigma >= kCoarseFrom ? static_cast<int>(sigma / 3) : 1) {
  const int strips = strips_of(workers);
  if (step_ == 1) {
    w_ = w, h_ = h, t_ = std::move(tensor);
  } else {
    // Each cell the mean of the step x step pixels it covers.
    w_ = (w + step_ - 1) / step_, h_ = (h + step_ - 1) / step_;
    for (std::vector<float>& plane : t_) plane.assign(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_), 0.0f);
    each(workers, strips, [&](int strip) {
      for (int j = h_ * strip / strips; j < h_ * (strip + 1) / strips; ++j)
        for (int i = 0; i < w_; ++i) {
          const int x0 = i * step_, y0 = j * step_, x1 = std::min(x0 + step_, w), y1 = std::min(y0 + step_, h);
          const float inv = 1.0f / static_cast<float>((x1 - x0) * (y1 - y0));
          for (std::size_t k = 0; k < 3; ++k) {
            float sum = 0;
            for (int y = y0; y < y1; ++y)
              for (int x = x0; x < x1; ++x)
                sum += tensor[k][static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
            t_[k][static_cast<std::size_t>(j) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(i)] = sum * inv;
          }
        }
    });
    // The cells' averaging smooths a little already.
    sigma = std::sqrt(std::max(sigma * sigma - (step_ * step_ - 1) / 12.0, 0.0)) / step_;
  }
  blur_planes({&t_[0], &t_[1], &t_[2]}, w_, h_, sigma, workers);
}

Field::Direction Field::at(double x, double y) const {
  Direction d;
  if (w_ <= 0 || h_ <= 0) return d;
  const std::array<double, 3> t = tensor_at(x, y);
  const double a = t[0], b = t[1], c = t[2];
  d.coherence = coherence_of(t);
  // The gradient lies at half the tensor's angle; the forms run across it.
  const double theta = 0.5 * std::atan2(2 * b, a - c);
  d.x = -std::sin(theta);
  d.y = std::cos(theta);
  return d;
}

double Field::coherence(double x, double y) const { return w_ <= 0 || h_ <= 0 ? 0 : coherence_of(tensor_at(x, y)); }

std::array<double, 3> Field::tensor_at(double x, double y) const {
  x /= step_, y /= step_;
  const double fx = std::clamp(x - 0.5, 0.0, w_ - 1.0), fy = std::clamp(y - 0.5, 0.0, h_ - 1.0);
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const int x1 = std::min(x0 + 1, w_ - 1), y1 = std::min(y0 + 1, h_ - 1);
  const double tx = fx - x0, ty = fy - y0;
  auto lerp = [&](const std::vector<float>& p) {
    auto v = [&](int i, int j) { return static_cast<double>(p[static_cast<std::size_t>(j) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(i)]); };
    const double top = v(x0, y0) + (v(x1, y0) - v(x0, y0)) * tx;
    const double bottom = v(x0, y1) + (v(x1, y1) - v(x0, y1)) * tx;
    return top + (bottom - top) * ty;
  };
  return {lerp(t_[0]), lerp(t_[1]), lerp(t_[2])};
}

double Field::coherence_of(const std::array<double, 3>& t) {
  const double a = t[0], b = t[1], c = t[2];
  const double root = std::sqrt((a - c) * (a - c) + 4 * b * b);
  return root / (a + c + 1e-6);
}

namespace {

// The stroke with the points dropped that lie within a quarter pixel (and a
// few levels) of the straight line between their neighbours kept: fewer,
// longer segments to lay, the same curve.
Stroke simplified(Stroke st) {
  const std::size_t n = st.x.size();
  if (n < 3) return st;
  const float tolerance = std::max(0.25f, 0.03f * st.radius);
  auto fits = [&](std::size_t a, std::size_t b) {
    const float dx = st.x[b] - st.x[a], dy = st.y[b] - st.y[a];
    const float len = std::hypot(dx, dy);
    const float du = st.u[b] - st.u[a];
    for (std::size_t k = a + 1; k < b; ++k) {
      const float off = len > 0 ? std::abs((st.x[k] - st.x[a]) * dy - (st.y[k] - st.y[a]) * dx) / len
                                : std::hypot(st.x[k] - st.x[a], st.y[k] - st.y[a]);
      if (off > tolerance) return false;
      const float f = du > 0 ? (st.u[k] - st.u[a]) / du : 0.0f;
      for (std::size_t c = 0; c < 3; ++c)
        if (std::abs(st.colour[a][c] + f * (st.colour[b][c] - st.colour[a][c]) - st.colour[k][c]) > 3) return false;
    }
    return true;
  };
  std::vector<std::size_t> keep{0};
  std::size_t anchor = 0;
  for (std::size_t k = 2; k < n; ++k)
    if (!fits(anchor, k)) keep.push_back(anchor = k - 1);
  keep.push_back(n - 1);
  Stroke out;
  out.radius = st.radius;
  out.seed = st.seed;
  for (std::size_t k : keep) {
    out.x.push_back(st.x[k]);
    out.y.push_back(st.y[k]);
    out.u.push_back(st.u[k]);
    out.colour.push_back(st.colour[k]);
  }
  return out;
}

}  // namespace

Stroke trace_stroke(const Planes& picture, const Directions& directions, const FlowLook& look, double x, double y,
                    double radius, double length, std::uint64_t seed, const Mapping& m) {
  const Field& field = directions.local;
  const double step = std::max(0.5, 0.5 * radius);
  const Field::Direction start = field.at(x, y);
  const bool along = start.coherence >= look.coherence;
  double dx = start.x, dy = start.y;
  if (!along) {
    const Field::Direction broad = directions.broad.at(x, y);
    dx = broad.x, dy = broad.y;
    const bool lines = broad.coherence >= look.coherence / 2;
    if (!lines) {
      // No lines at all: near horizontal, as a painter fills a flat ground.
      const double angle = (unit(hash(seed, 1)) - 0.5) * 0.4;
      dx = std::cos(angle), dy = std::sin(angle);
    }
    if (look.cross > 0) {
      // A flat ground is laid in a few crossing directions, not in rings
      // along the nearest far edge; closer to the broad lines where there are some.
      const double spread = lines ? 0.35 * look.cross : look.cross;
      const double turn = (hash(seed, 8) & 1 ? 1 : -1) * spread + (unit(hash(seed, 9)) - 0.5) * 0.3 * spread;
      const double c = std::cos(turn), sn = std::sin(turn);
      const double tx = dx * c - dy * sn;
      dy = dx * sn + dy * c, dx = tx;
    }
  }
  const double budget = along ? length : std::min(length, std::max(look.dab * radius, look.flat_length * length));
  const double shortest = std::min(budget, 2 * radius) / 2;
  const double cos_turn = std::cos(look.turn);
  const std::array<float, 3> first = picture.sample(x, y);

  struct At {
    double x, y;
  };
  auto walk = [&](double sdx, double sdy, double limit, std::vector<At>& out) {
    double px = x, py = y, pdx = sdx, pdy = sdy, walked = 0;
    while (walked + step <= limit + 1e-9) {
      double ndx = pdx, ndy = pdy;
      if (along) {
        // The midpoint's direction (second-order steps follow curves closely).
        const Field::Direction mid = field.at(px + 0.5 * step * pdx, py + 0.5 * step * pdy);
        ndx = mid.x, ndy = mid.y;
        if (ndx * pdx + ndy * pdy < 0) ndx = -ndx, ndy = -ndy;
        if (walked >= shortest && (mid.coherence < look.coherence || ndx * pdx + ndy * pdy < cos_turn)) break;
      }
      const double nx = px + step * ndx, ny = py + step * ndy;
      if (nx < 0 || ny < 0 || nx > picture.w || ny > picture.h) break;
      if (walked >= shortest && distance(picture.sample(nx, ny), first) > look.colour_stop) break;
      px = nx, py = ny, pdx = ndx, pdy = ndy;
      walked += step;
      out.push_back({px, py});
    }
    return walked;
  };
  std::vector<At> ahead, behind;
  const double went = walk(dx, dy, budget / 2, ahead);
  walk(-dx, -dy, budget - went, behind);

  std::vector<At> line(behind.rbegin(), behind.rend());
  line.push_back({x, y});
  line.insert(line.end(), ahead.begin(), ahead.end());

  Stroke st;
  st.seed = seed;
  const double jitter = 1 + look.width_jitter * (2 * unit(hash(seed, 2)) - 1);
  st.radius = static_cast<float>(radius * m.s * jitter * (along ? 1.0 : look.flat_width));
  for (const At& at : line) {
    st.x.push_back(static_cast<float>(at.x * m.fx));
    st.y.push_back(static_cast<float>(at.y * m.fy));
  }
  colour_along(st, picture, look, m);
  return simplified(std::move(st));
}

void colour_along(Stroke& st, const Planes& picture, const FlowLook& look, const Mapping& m) {
  st.u.clear();
  st.colour.clear();
  std::array<float, 3> brush{};
  float u = 0;
  for (std::size_t i = 0; i < st.x.size(); ++i) {
    const std::array<float, 3> c = picture.sample(st.x[i] / m.fx, st.y[i] / m.fy);
    if (i == 0) {
      brush = c;
    } else {
      for (std::size_t k = 0; k < 3; ++k) brush[k] += static_cast<float>(look.pickup) * (c[k] - brush[k]);
      u += std::hypot(st.x[i] - st.x[i - 1], st.y[i] - st.y[i - 1]);
    }
    st.u.push_back(u);
    st.colour.push_back(brush);
  }
}

namespace {

// Marks the reference pixels within `reach` of a stroke's centre line.
void mark(std::vector<std::uint8_t>& covered, int w, int h, const Stroke& st, const Mapping& m, double reach) {
  const std::size_t n = st.x.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = std::min(i + 1, n - 1);
    const double ax = st.x[i] / m.fx, ay = st.y[i] / m.fy, dx = st.x[j] / m.fx - ax, dy = st.y[j] / m.fy - ay;
    const double len2 = dx * dx + dy * dy;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(ax, ax + dx) - reach)));
    const int x1 = std::min(w - 1, static_cast<int>(std::ceil(std::max(ax, ax + dx) + reach)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(ay, ay + dy) - reach)));
    const int y1 = std::min(h - 1, static_cast<int>(std::ceil(std::max(ay, ay + dy) + reach)));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const double px = x + 0.5 - ax, py = y + 0.5 - ay;
        const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
        const double qx = px - t * dx, qy = py - t * dy;
        if (qx * qx + qy * qy <= reach * reach) covered[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = 1;
      }
  }
}

// Stably by their 64-bit `key`: a finish of a one-pixel brush sorts a cell
// for every pixel, where comparisons of random keys cost more than its
// strokes; four passes of 16 bits then.
template <class T>
void sort_by_key(std::vector<T>& v) {
  if (v.size() < (1u << 16)) {
    std::stable_sort(v.begin(), v.end(), [](const T& a, const T& b) { return a.key < b.key; });
    return;
  }
  std::vector<T> other(v.size());
  std::vector<std::size_t> start(1u << 16);
  for (int shift = 0; shift < 64; shift += 16) {
    std::fill(start.begin(), start.end(), 0);
    for (const T& e : v) ++start[(e.key >> shift) & 0xFFFF];
    std::size_t sum = 0;
    for (std::size_t& s : start) sum += std::exchange(s, sum);
    for (const T& e : v) other[start[(e.key >> shift) & 0xFFFF]++] = e;
    v.swap(other);
  }
}

}  // namespace

// On a clip's frame, a cell this many times its threshold from the picture has
// changed under the strokes carried there.
constexpr double kChanged = 2;

std::vector<Stroke> plan_layer(const Planes& picture, Planes& record, const FlowLook& look, const LayerPlan& layer,
                               std::uint64_t seed, const Mapping& m) {
  const int strips = strips_of(layer.workers);
  const double radius = std::max(0.5, layer.width / 2);
  const double sigma = look.blur * radius;
  const Planes shown = blurred(picture, sigma, layer.workers);
  const int w = picture.w, h = picture.h;
  auto directions = [&]() -> Directions {
    if (!layer.finish) return Directions(shown, std::max(1.0, look.flow_scale * radius), layer.workers);
    const double fine = std::max(1.0, kFineForms * std::min(w, h));
    // A finish lays no stroke where the fine forms have no direction: it
    // needs no broader lines.
    Field f(Field::tensor_of(shown, layer.workers, Field::Votes::ByStrength), w, h, fine, layer.workers);
    return Directions(f, f);
  };
  const Directions field = directions();
  // A finish that smears takes its colour partly from the paint it drags.
  Planes smeared;
  if (layer.finish && look.smear > 0) {
    smeared = shown;
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t i = 0; i < smeared.c[c].size(); ++i)
        smeared.c[c][i] += static_cast<float>(look.smear) * (record.c[c][i] - smeared.c[c][i]);
  }
  const Planes& colours = smeared.w > 0 ? smeared : shown;
  std::vector<Stroke> carried_strokes;
  const int cell = std::max(1, static_cast<int>(std::lround(radius)));
  struct Chosen {
    std::uint64_t key;
    int cx, cy;
    double x, y;
    double error = 0;  // how far the cell is from the picture (0 where every cell is painted)
    int carried = -1;  // on a clip's frame, the stroke carried from the frame before
  };
  std::vector<Stroke> strokes;
  // The first layer covers every cell, then goes over those still too far
  // from the picture (a wash takes a few glazes); the others only the latter,
  // as many times as the look glazes.
  const int sweeps = layer.finish ? 1 : layer.first ? 1 + kFirstLayerSweeps : std::max(look.glazes, 1);
  const int cols = (w + cell - 1) / cell;
  // Each cell's mean error at the last sweep that judged it: where the brush
  // did not bring it down, the detail is finer than the brush and left to the
  // next layers; where it did (a glaze over a flat area), it goes on.
  std::vector<float> before(static_cast<std::size_t>(cols) * static_cast<std::size_t>((h + cell - 1) / cell),
                            std::numeric_limits<float>::infinity());
  // The first layer leaves no gap: where too little of its paint covers the
  // ground, a place counts by its worst pixel, however narrow (the ground's
  // distance from the picture times the share of it still showing); where the
  // paint lies but differs in forms finer than the brush, by the cell's mean,
  // as in the other layers: those forms are the finer brushes' work.
  std::vector<float> bare, ground_gap;
  if (layer.first) {
    bare.assign(shown.c[0].size(), 1.0f);
    ground_gap.resize(shown.c[0].size());
    for (std::size_t i = 0; i < ground_gap.size(); ++i)
      ground_gap[i] = distance({record.c[0][i], record.c[1][i], record.c[2][i]}, {shown.c[0][i], shown.c[1][i], shown.c[2][i]});
  }
  for (int sweep = 0; sweep < sweeps; ++sweep) {
    const bool everywhere = (layer.first && sweep == 0) || layer.finish;
    // The error at every pixel, then each cell judged: strips of rows on the
    // workers, each cell alike whatever the cut.
    std::vector<float> error;
    if (!everywhere) {
      // The first layer's sweeps compare its paint unblurred, to see its gaps.
      Planes blurred_record;
      if (!layer.first) blurred_record = blurred(record, sigma, layer.workers);
      const Planes& laid = layer.first ? record : blurred_record;
      error.resize(shown.c[0].size());
      each(layer.workers, strips, [&](int strip) {
        const std::size_t a = error.size() * static_cast<std::size_t>(strip) / strips;
        const std::size_t b = error.size() * static_cast<std::size_t>(strip + 1) / strips;
        for (std::size_t i = a; i < b; ++i) {
          const float r = laid.c[0][i] - shown.c[0][i], g = laid.c[1][i] - shown.c[1][i], bl = laid.c[2][i] - shown.c[2][i];
          error[i] = std::sqrt(r * r + g * g + bl * bl);
        }
      });
    }
    const int rows = (h + cell - 1) / cell;
    std::vector<std::vector<Chosen>> found(static_cast<std::size_t>(strips));
    each(layer.workers, strips, [&](int strip) {
      std::vector<Chosen>& chosen = found[static_cast<std::size_t>(strip)];
      for (int cy = rows * strip / strips; cy < rows * (strip + 1) / strips; ++cy)
        for (int cx = 0; cx * cell < w; ++cx) {
          const int x0 = cx * cell, y0 = cy * cell, x1 = std::min(x0 + cell, w), y1 = std::min(y0 + cell, h);
          const std::uint64_t key = hash(seed, static_cast<std::uint64_t>(cx), static_cast<std::uint64_t>(cy),
                                         static_cast<std::uint64_t>(sweep));
          if (everywhere) {
            const double jx = unit(hash(key, 1)) - 0.5, jy = unit(hash(key, 2)) - 0.5;
            const double x = (x0 + x1) / 2.0 + jx * (x1 - x0), y = (y0 + y1) / 2.0 + jy * (y1 - y0);
            // A finish leaves the places without a direction as they are.
            if (layer.finish && field.local.coherence(x, y) < look.coherence) continue;
            chosen.push_back({key, cx, cy, x, y});
            continue;
          }
          // A stroke starts at the worst pixel, of the gap if there is one.
          double sum = 0;
          float most = -1, gap = -1;
          int mx = x0, my = y0, gx = x0, gy = y0;
          for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
              const std::size_t i = picture.index(x, y);
              const float e = error[i];
              sum += e;
              if (e > most) most = e, mx = x, my = y;
              if (layer.first && bare[i] * ground_gap[i] > gap) gap = bare[i] * ground_gap[i], gx = x, gy = y;
            }
          const double mean = sum / ((x1 - x0) * (y1 - y0));
          float& last = before[static_cast<std::size_t>(cy) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(cx)];
          const bool helped = mean < kProgress * last;
          last = helped ? static_cast<float>(mean) : 0.0f;
          if (!helped) continue;
          if (gap > static_cast<float>(layer.threshold)) chosen.push_back({key, cx, cy, gx + 0.5, gy + 0.5, gap});
          else if (mean > layer.threshold) chosen.push_back({key, cx, cy, mx + 0.5, my + 0.5, mean});
        }
    });
    std::vector<Chosen> chosen;
    for (const std::vector<Chosen>& part : found) chosen.insert(chosen.end(), part.begin(), part.end());
    // By key, cells of one key in the order found: row by row.
    sort_by_key(chosen);
    if (layer.placer) {
      // The strokes carried from the frame before go first, so that a new
      // one comes only where none of them lies; nor where its own cell's
      // stroke still starts, which a thin stroke's cover may miss.
      std::vector<Chosen> carried;
      std::unordered_map<std::uint64_t, std::pair<double, double>> starts;
      carried_strokes.clear();
      for (const PlannedSeed& from : layer.placer->carried_seeds(layer.index, sweep)) {
        const double x = from.x, y = from.y;
        if (x < 0 || y < 0 || x >= w || y >= h || from.line_x.empty()) continue;
        Stroke st;
        st.x = from.line_x;
        st.y = from.line_y;
        st.radius = from.radius;
        st.seed = from.stroke_seed;
        colour_along(st, colours, look, m);
        carried.push_back({from.key, static_cast<int>(x) / cell, static_cast<int>(y) / cell, x, y, 0,
                           static_cast<int>(carried_strokes.size())});
        carried_strokes.push_back(std::move(st));
        starts[from.key] = {x, y};
      }
      // A new stroke goes where the frame before showed nothing of what is
      // there now, or where the paint carried is far off the picture (it
      // changed); elsewhere the cells' grid, fixed to the frame, would lay
      // strokes between the carried ones that the frame before had not.
      std::erase_if(chosen, [&](const Chosen& c) {
        auto it = starts.find(c.key);
        if (it != starts.end() && std::abs(it->second.first - c.x) < 1 && std::abs(it->second.second - c.y) < 1)
          return true;
        if (c.error > kChanged * layer.threshold) return false;
        // Anywhere in its cell: ground uncovered a strip a frame is wholly
        // new only in the cells it crosses, and is no longer so the frame after.
        const double x0 = c.cx * cell, y0 = c.cy * cell, x1 = std::min<double>(x0 + cell, w), y1 = std::min<double>(y0 + cell, h);
        for (const auto& [px, py] : {std::pair{c.x, c.y}, std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}})
          if (layer.placer->new_ground(px * m.fx, py * m.fy)) return false;
        return true;
      });
      chosen.insert(chosen.begin(), carried.begin(), carried.end());
    }
    if (chosen.empty()) break;
    // A cell that a stroke of this sweep already crosses needs no stroke of
    // its own: without this, long strokes started at every cell pile up ten deep.
    std::vector<std::uint8_t> covered(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    // A stroke carried from the frame before goes only where the ones before
    // it crowd it: its place, moved by the flow, falls a little to either
    // side of the others' edges from frame to frame, and it must not come and go.
    std::vector<std::uint8_t> crowded(layer.placer ? covered.size() : 0, 0);
    auto is_covered = [&](const Chosen& c) {
      const std::size_t i = picture.index(std::min(static_cast<int>(c.x), w - 1), std::min(static_cast<int>(c.y), h - 1));
      return (c.carried >= 0 ? crowded[i] : covered[i]) != 0;
    };
    const std::size_t first_new = strokes.size();
    std::vector<PlannedSeed> laid;
    // Strokes are traced a batch at a time on the workers, those not yet
    // covered when the batch starts; then taken in order, each unless an
    // earlier one of the batch covers it. A trace depends on nothing laid, so
    // the strokes are the ones a single thread would trace.
    const std::size_t batch = 64 * static_cast<std::size_t>(layer.workers ? layer.workers->threads() : 1);
    std::vector<std::optional<Stroke>> traced;
    for (std::size_t from = 0; from < chosen.size(); from += batch) {
      const std::size_t n = std::min(batch, chosen.size() - from);
      traced.assign(n, std::nullopt);
      each(layer.workers, strips, [&](int strip) {
        for (std::size_t k = n * static_cast<std::size_t>(strip) / strips; k < n * static_cast<std::size_t>(strip + 1) / strips; ++k) {
          const Chosen& c = chosen[from + k];
          if (is_covered(c)) continue;
          if (c.carried >= 0) {
            traced[k] = carried_strokes[static_cast<std::size_t>(c.carried)];
            continue;
          }
          const double len = layer.length * (0.6 + 0.8 * unit(hash(c.key, 3)));
          traced[k] = trace_stroke(colours, field, look, c.x, c.y, radius, len, hash(c.key, 4), m);
          // On a clip, coloured as it will be when carried.
          if (layer.placer) colour_along(*traced[k], colours, look, m);
        }
      });
      for (std::size_t k = 0; k < n; ++k) {
        if (is_covered(chosen[from + k])) continue;
        if (layer.placer) {
          const Stroke& st = *traced[k];
          laid.push_back({chosen[from + k].x, chosen[from + k].y, m.fx, m.fy, chosen[from + k].key, st.x, st.y, st.radius,
                          st.seed});
        }
        strokes.push_back(std::move(*traced[k]));
        // The first layer's later sweeps fill the gaps between its strokes: a
        // place just beside a stroke still gets one of its own.
        const double reach = everywhere || !layer.first ? look.cover * radius : 0.5 * radius;
        mark(covered, w, h, strokes.back(), m, reach);
        if (layer.placer) mark(crowded, w, h, strokes.back(), m, reach / 2);
      }
    }
    if (layer.placer) layer.placer->laid_seeds(layer.index, sweep, std::move(laid));
    // A finish is the last layer: nothing reads the record after it.
    if (layer.finish) break;
    // The record is read only when the next sweep starts: the sweep's strokes
    // go on it in order, in strips of rows on the workers.
    each(layer.workers, strips, [&](int strip) {
      const int y0 = h * strip / strips, y1 = h * (strip + 1) / strips;
      for (std::size_t i = first_new; i < strokes.size(); ++i)
        record_stroke(record, strokes[i], look, layer.opacity, m, y0, y1, bare.empty() ? nullptr : bare.data());
    });
  }
  return strokes;
}

namespace {

// A wash leaves this share of its pigment inside, and gathers more towards its
// edge from kRingFrom to kRingTo of its half width.
constexpr float kWashInside = 0.6f, kRingFrom = 0.7f, kRingTo = 0.97f;
// The edge's share of the pigment across a stroke, on average.
constexpr float kRingMean = 1 - (kRingFrom + kRingTo) / 2;
// The narrowest stroke laid, radius in surface pixels.
constexpr float kThinnest = 0.5f;

// A glaze's colours, lighter than the picture's as a transparent pigment is:
// laid twice, filtering itself, it comes back to about the picture's.
std::vector<std::array<float, 3>> glaze_colours(const Stroke& st, const FlowLook& look) {
  const float power = 1 / (1 + static_cast<float>(std::clamp(look.glaze, 0.0, 1.0)));
  std::vector<std::array<float, 3>> out(st.colour.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    for (std::size_t c = 0; c < 3; ++c) out[i][c] = 255.0f * std::pow(std::clamp(st.colour[i][c], 0.0f, 255.0f) / 255.0f, power);
  return out;
}

float lattice(std::uint32_t seed, std::int32_t i, std::int32_t j) { return unit24(lattice_hash(seed, i, j)); }

// Value noise over a table of lattice values, cols x rows, smooth between them.
struct NoiseTable {
  int cols = 0, rows = 0;
  std::vector<float> v;
  NoiseTable(std::uint32_t seed, int c, int r) : cols(std::max(c, 1)), rows(std::max(r, 1)) {
    v.resize(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < cols; ++i) v[static_cast<std::size_t>(j * cols + i)] = lattice(seed, i, j);
  }
  float at(float x, float y) const {
    x = std::clamp(x, 0.0f, static_cast<float>(cols - 1) - 1e-3f);
    y = std::clamp(y, 0.0f, static_cast<float>(rows - 1) - 1e-3f);
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const int jx = std::min(ix + 1, cols - 1), jy = std::min(iy + 1, rows - 1);
    float tx = x - static_cast<float>(ix), ty = y - static_cast<float>(iy);
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float* r0 = &v[static_cast<std::size_t>(iy * cols)];
    const float* r1 = &v[static_cast<std::size_t>(jy * cols)];
    const float top = r0[ix] + (r0[jx] - r0[ix]) * tx, bottom = r1[ix] + (r1[jx] - r1[ix]) * tx;
    return top + (bottom - top) * ty;
  }
  // at(x, 0) of a table one row high.
  float at(float x) const {
    x = std::clamp(x, 0.0f, static_cast<float>(cols - 1) - 1e-3f);
    const int ix = static_cast<int>(x), jx = std::min(ix + 1, cols - 1);
    float tx = x - static_cast<float>(ix);
    tx = tx * tx * (3 - 2 * tx);
    return v[static_cast<std::size_t>(ix)] + (v[static_cast<std::size_t>(jx)] - v[static_cast<std::size_t>(ix)]) * tx;
  }
};


template <class V>
V smooth(V e0, V e1, V x) {
  const V t = clamp_of((x - e0) / (e1 - e0), V(0.0f), V(1.0f));
  return t * t * (3.0f - 2.0f * t);
}

// A stroke's centre line, and for each pixel of a row the nearest point of it
// within `reach`: its squared distance (reach squared where none is), place on
// its segment, side (+1 or -1), segment and place along the stroke, plane by
// plane, so that the search runs on whole vectors of pixels.
class Centreline {
 public:
  // n points (x, y) at u along the line, for rows of columns [xa, xb].
  Centreline(const float* x, const float* y, const float* u, std::size_t n, float reach, int xa, int xb)
      : u_(u), n_(n), reach_(reach), xa_(xa), xb_(xb) {
    const std::size_t cols = static_cast<std::size_t>(std::max(xb - xa + 1, 0));
    near_d2.resize(cols), near_t.resize(cols), near_side.resize(cols), near_u.resize(cols), near_seg.resize(cols);
    const std::size_t segments = n > 1 ? n - 1 : 1;
    segs_.resize(segments);
    for (std::size_t i = 0; i < segments; ++i) {
      const std::size_t j = std::min(i + 1, n - 1);
      Segment& g = segs_[i];
      g.ax = x[i], g.ay = y[i], g.dx = x[j] - g.ax, g.dy = y[j] - g.ay;
      const float len2 = g.dx * g.dx + g.dy * g.dy, len = std::sqrt(len2);
      g.inv = len2 > 0 ? 1 / len2 : 0;
      g.top = std::min(g.ay, g.ay + g.dy) - reach, g.bottom = std::max(g.ay, g.ay + g.dy) + reach;
      g.left = std::min(g.ax, g.ax + g.dx) - reach, g.right = std::max(g.ax, g.ax + g.dx) + reach;
      // Within `reach` of the segment's line: a band around where it crosses a row.
      g.slope = std::abs(g.dy) > 1e-3f ? g.dx / g.dy : 0;
      g.half = std::abs(g.dy) > 1e-3f ? reach * len / std::abs(g.dy) : 0;
      // The segment's normal (towards growing v) against the light from the upper left.
      g.lit = len > 0 ? (g.dy * 0.6f - g.dx * 0.8f) / len : 0.0f;
    }
  }
  // Row y; returns the columns [lo, hi] looked at (none when lo > hi).
  std::pair<int, int> search(int y) {
    const int xa = xa_, xb = xb_;
    const float reach = reach_;
    const std::size_t n = n_;
    const float* const pu = u_;
    const float py = static_cast<float>(y) + 0.5f;
    std::fill(near_d2.begin(), near_d2.end(), reach * reach);
    int lo = xb + 1, hi = xa - 1;
    for (std::size_t i = 0; i < segs_.size(); ++i) {
      const Segment& g = segs_[i];
      if (py < g.top || py > g.bottom) continue;
      float left = g.left, right = g.right;
      if (g.half > 0) {
        const float cross = g.ax + (py - g.ay) * g.slope;
        left = std::max(left, cross - g.half), right = std::min(right, cross + g.half);
      }
      const int from = std::max(xa, static_cast<int>(std::floor(left)));
      const int to = std::min(xb, static_cast<int>(std::ceil(right)));
      if (from > to) continue;
      lo = std::min(lo, from), hi = std::max(hi, to);
      const float ax = g.ax, dx = g.dx, dy = g.dy, inv = g.inv, ry = py - g.ay;
      const float u0 = pu[i], du = pu[std::min(i + 1, n - 1)] - pu[i];
      const auto seg = static_cast<std::uint32_t>(i);
      float* __restrict bd2 = near_d2.data() - xa;
      float* __restrict bt = near_t.data() - xa;
      float* __restrict bside = near_side.data() - xa;
      float* __restrict bu = near_u.data() - xa;
      std::uint32_t* __restrict bseg = near_seg.data() - xa;
      int x = from;
#if defined(__SSE2__)
      // Four pixels at a time, each by the same operations as one at a time below.
      {
        const __m128 vax = _mm_set1_ps(ax), vdx = _mm_set1_ps(dx), vdy = _mm_set1_ps(dy), vinv = _mm_set1_ps(inv);
        const __m128 vry = _mm_set1_ps(ry), vrydy = _mm_set1_ps(ry * dy), half = _mm_set1_ps(0.5f);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), minus_one = _mm_set1_ps(-1.0f);
        const __m128 vseg = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(seg)));
        const __m128 vu0 = _mm_set1_ps(u0), vdu = _mm_set1_ps(du);
        auto pick = [](__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); };
        __m128i xs = _mm_setr_epi32(x, x + 1, x + 2, x + 3);
        for (; x + 3 <= to; x += 4, xs = _mm_add_epi32(xs, _mm_set1_epi32(4))) {
          const __m128 rx = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(xs), half), vax);
          // max(0, v) is v < 0 ? 0 : v and min(1, v) is 1 < v ? 1 : v: std::clamp.
          const __m128 t = _mm_min_ps(one, _mm_max_ps(zero, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(rx, vdx), vrydy), vinv)));
          const __m128 qx = _mm_sub_ps(rx, _mm_mul_ps(t, vdx)), qy = _mm_sub_ps(vry, _mm_mul_ps(t, vdy));
          const __m128 d2 = _mm_add_ps(_mm_mul_ps(qx, qx), _mm_mul_ps(qy, qy));
          const __m128 side = pick(_mm_cmpge_ps(_mm_sub_ps(_mm_mul_ps(vdx, qy), _mm_mul_ps(vdy, qx)), zero), one, minus_one);
          const __m128 best = _mm_loadu_ps(bd2 + x);
          const __m128 nearer = _mm_cmplt_ps(d2, best);
          _mm_storeu_ps(bd2 + x, pick(nearer, d2, best));
          _mm_storeu_ps(bt + x, pick(nearer, t, _mm_loadu_ps(bt + x)));
          _mm_storeu_ps(bside + x, pick(nearer, side, _mm_loadu_ps(bside + x)));
          _mm_storeu_ps(bu + x, pick(nearer, _mm_add_ps(vu0, _mm_mul_ps(t, vdu)), _mm_loadu_ps(bu + x)));
          __m128i* segs_at = reinterpret_cast<__m128i*>(bseg + x);
          _mm_storeu_si128(segs_at, _mm_castps_si128(pick(nearer, vseg, _mm_castsi128_ps(_mm_loadu_si128(segs_at)))));
        }
      }
#endif
      for (; x <= to; ++x) {
        const float rx = static_cast<float>(x) + 0.5f - ax;
        const float t = std::clamp((rx * dx + ry * dy) * inv, 0.0f, 1.0f);
        const float qx = rx - t * dx, qy = ry - t * dy;
        const float d2 = qx * qx + qy * qy;
        if (d2 >= bd2[x]) continue;
        bd2[x] = d2, bt[x] = t, bside[x] = dx * qy - dy * qx >= 0 ? 1.0f : -1.0f, bu[x] = u0 + t * du, bseg[x] = seg;
      }
    }
    return {lo, hi};
  }
  float lit(std::size_t i) const { return segs_[i].lit; }

  std::vector<float> near_d2, near_t, near_side, near_u;
  std::vector<std::uint32_t> near_seg;

 private:
  struct Segment {
    float ax, ay, dx, dy, inv, top, bottom, left, right, slope, half, lit;
  };
  std::vector<Segment> segs_;
  const float* u_;
  std::size_t n_;
  float reach_;
  int xa_, xb_;
};

// What every pixel of one stroke shares.
struct Brush {
  const FlowLook* look;
  float r, soft, length, ref, bristles, grain, wobble_step, alpha, most_pigment, detail, gap, sharp_edge, gathered,
      mean_pigment, ridge;
  bool bristled;
  const NoiseTable* streaks;
  const NoiseTable* edges;
  const Paper* paper;
  HeightPlane* height;
};

template <class V>
struct PixelPaint {
  V a, shade, edge, cover;  // the pixel takes paint where edge and cover are above 0
  V body;                   // the thickness it leaves, reference pixels
};

// body_at for one pixel or four.
template <class V>
V body_of(const FlowLook& look, float radius_ref, V v, V un, V bristle) {
  const float peak = static_cast<float>(look.body) * std::clamp(radius_ref, 1.0f, 4.0f);
  if (peak <= 0) return V(0.0f);
  // Loaded at the first touch, a third as thick where it runs dry.
  const float falloff = std::clamp(0.4f + static_cast<float>(look.dry), 0.0f, 0.67f);
  // Rounded by a brush, flat under a knife, with the paint it pushes aside
  // standing along both edges.
  const V across = 1.0f - 0.6f * static_cast<float>(look.crown) * v * v +
                   static_cast<float>(look.squeeze) * smooth(V(0.7f), V(0.95f), abs_of(v));
  V along = 1.0f - falloff * un * sqrt_of(un);
  if (look.feather > 0) {
    // Laid down and lifted off gently: no wall of paint across the ends,
    // which the light would pick out across the stroke.
    const V f(static_cast<float>(look.feather));
    along *= (0.25f + 0.75f * smooth(V(0.0f), f, un)) * (0.25f + 0.75f * smooth(V(0.0f), f, 1.0f - un));
  }
  const V combed = 1.0f + static_cast<float>(look.furrows) * (2.0f * bristle - 1.0f);
  return clamp_of(peak * across * along * combed, V(0.0f), V(200.0f));
}

// The paint at distance sqrt(d2) from the centre line, on `side` (+1 or -1)
// of it, u along the stroke, in columns x.. and row y; `lit` is the light on
// its segment's slope.
template <class V>
PixelPaint<V> paint_at(const Brush& b, V u, V d2, V side, V lit, int x, int y) {
  const FlowLook& look = *b.look;
  const V un = b.length > 0 ? u / b.length : V(0.5f);
  V here = b.r * (1.0f - static_cast<float>(look.taper) * smooth(V(0.55f), V(1.0f), un));
  if (look.wobble > 0)
    here *= 1.0f + static_cast<float>(look.wobble) *
                       (2.0f * each_lane(u * b.ref / b.wobble_step, [&](float w, int) { return b.edges->at(w); }) - 1.0f);
  const V d = sqrt_of(d2);
  const V edge = clamp_of((here - d) / b.soft + 0.5f, V(0.0f), V(1.0f));
  if (!any(edge > V(0.0f))) return {V(0.0f), V(0.0f), edge, V(0.0f), V(0.0f)};
  const V v = clamp_of(side * d / here, V(-1.0f), V(1.0f));
  const V across = (v + 1.0f) * 0.5f * b.bristles;
  const V down = u * b.ref / b.grain;
  const V bristle = b.bristled ? each_lane(across, down, [&](float c, float e, int) { return b.streaks->at(c, e); }) : V(0.5f);
  // The brush runs dry along the stroke: the thin bristles give out first.
  const V dry = static_cast<float>(look.broken) + static_cast<float>(look.dry) * un * sqrt_of(un);
  // Gaps under two pixels apart would alias to speckle: their edges soften in step (b.gap).
  const V cover = pick(dry > V(0.0f), smooth(dry - b.gap, dry + b.gap, bristle), V(1.0f));
  V shade = 1.0f + static_cast<float>(look.streak) * b.detail * (bristle - 0.5f);
  V pigment = 1.0f;
  if (look.relief > 0) {
    // The bristles' furrows, and a narrow ridge of paint pushed to each side
    // (narrow strokes leave none worth lighting), lit from the upper left.
    // Light and shade alternate, so that at the brush's scale the colour stays
    // the picture's.
    const V furrow =
        (each_lane(across + 0.25f, down, [&](float c, float e, int) { return b.streaks->at(c, e); }) - bristle) * 4.0f *
        0.15f * b.detail;
    const V rim = abs_of(v) - 0.88f;
    const V ridge = pick(abs_of(rim) < V(0.1f),
                         pick(rim < V(0.0f), V(1.0f), V(-1.0f)) * pick(v > V(0.0f), V(1.0f), V(-1.0f)) * 0.5f * b.ridge,
                         V(0.0f));
    const V slope = furrow + 0.5f * ridge;
    shade += static_cast<float>(look.relief) * slope * lit;
  }
  if (b.gathered > 0) {
    V ring = smooth(V(kRingFrom), V(kRingTo), abs_of(v));
    if (look.open_ends > 0)
      ring *= 1.0f - static_cast<float>(look.open_ends) * (1.0f - smooth(V(0.0f), here, min_of(u, b.length - u)));
    // More pigment where the wash dried last, a little darker there.
    pigment = b.mean_pigment + (min_of(kWashInside + b.gathered * ring, V(b.most_pigment)) - b.mean_pigment) * b.sharp_edge;
    shade *= 1.0f - 0.08f * b.gathered * (kRingMean + (ring - kRingMean) * b.sharp_edge);
  }
  if (look.granulation > 0)
    shade *= 1.0f - static_cast<float>(look.granulation) *
                        (each_lane(V(0.0f), [&](float, int k) { return b.paper->at(x + k, y); }) - 0.5f);
  V body = 0.0f;
  if (b.height) body = body_of(look, b.r * b.ref, v, un, bristle);
  return {clamp_of(b.alpha * edge * cover * pigment, V(0.0f), V(1.0f)), shade, edge, cover, body};
}

}  // namespace

constexpr std::uint32_t kPaper = 0x51ED270Bu;

Paper::Paper(int w, int h, double scale) {
  const float ref = static_cast<float>(1 / std::max(scale, 1e-6));
  const int cols = static_cast<int>(std::floor(static_cast<float>(std::max(w - 1, 0)) * ref / 3)) + 2;
  const int rows = static_cast<int>(std::floor(static_cast<float>(std::max(h - 1, 0)) * ref / 3)) + 2;
  cols_ = static_cast<std::size_t>(cols);
  v_.resize(cols_ * static_cast<std::size_t>(rows));
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) v_[static_cast<std::size_t>(j) * cols_ + static_cast<std::size_t>(i)] = lattice(kPaper, i, j);
  // The lattice three reference pixels apart, smooth between.
  auto places = [&](int n, int cells, std::size_t stride) {
    std::vector<Place> out(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
      const float p = static_cast<float>(i) * ref / 3, f = std::floor(p);
      const float t = p - f;
      out[static_cast<std::size_t>(i)] = {static_cast<std::size_t>(std::clamp(static_cast<int>(f), 0, cells - 2)) * stride,
                                          t * t * (3 - 2 * t)};
    }
    return out;
  };
  columns_ = places(w, cols, 1);
  rows_ = places(h, rows, cols_);
}

float body_at(const FlowLook& look, float radius_ref, float v, float un, float bristle) {
  return body_of(look, radius_ref, v, un, bristle);
}

namespace {

// A bloom: where wetter paint ran into a wash still damp, it pushed the
// pigment out of a rounded patch with a ragged rim, pale inside and darker
// where the pigment came to rest. Its place, size and rim follow from the
// stroke's seed and its centre line, so that it is the same at every size.
struct Bloom {
  bool on = false;
  float x = 0, y = 0, radius = 0;
  float phase[3] = {0, 0, 0};
  // At a place: how far the paint is lifted towards the paper inside, and
  // how much darker it is on the rim, both 0 outside.
  void at(float px, float py, float& lift, float& dark) const {
    lift = dark = 0;
    const float dx = px - x, dy = py - y, d2 = dx * dx + dy * dy;
    if (d2 >= 1.44f * radius * radius) return;
    const float a = std::atan2(dy, dx);
    const float rim = radius * (1 + 0.08f * std::sin(3 * a + phase[0]) + 0.05f * std::sin(7 * a + phase[1]) +
                                0.03f * std::sin(17 * a + phase[2]) + 0.02f * std::sin(29 * a + phase[0] + phase[1]));
    const float rho = std::sqrt(d2) / rim;
    constexpr float kPale = 0.4f, kRim = 0.18f;
    lift = kPale * (1 - smoothstep(0.2f, 0.95f, rho));
    dark = kRim * smoothstep(0.75f, 0.95f, rho) * (1 - smoothstep(0.95f, 1.12f, rho));
  }
};

// Blooms come where the wash is wide and wet: only in strokes of at least
// kBloomWidest reference pixels' radius.
constexpr float kBloomWidest = 8;

Bloom bloom_of(const Stroke& st, const FlowLook& look, float r, float ref) {
  Bloom b;
  if (look.bloom <= 0 || st.x.size() < 2 || r * ref < kBloomWidest || unit(hash(st.seed, 11)) >= look.bloom) return b;
  // Somewhere along the stroke, a little to one side.
  const float at = static_cast<float>(unit(hash(st.seed, 12))) * st.u.back();
  std::size_t i = 0;
  while (i + 2 < st.u.size() && st.u[i + 1] < at) ++i;
  const float t = std::clamp((at - st.u[i]) / std::max(st.u[i + 1] - st.u[i], 1e-6f), 0.0f, 1.0f);
  const float side = static_cast<float>(unit(hash(st.seed, 13)) - 0.5) * 0.6f * r;
  const float tx = st.x[i + 1] - st.x[i], ty = st.y[i + 1] - st.y[i], tn = std::max(std::hypot(tx, ty), 1e-6f);
  b.on = true;
  b.x = st.x[i] + t * tx - ty / tn * side;
  b.y = st.y[i] + t * ty + tx / tn * side;
  b.radius = r * static_cast<float>(0.6 + 0.5 * unit(hash(st.seed, 14)));
  for (int k = 0; k < 3; ++k) b.phase[k] = static_cast<float>(6.2831853 * unit(hash(st.seed, 15 + static_cast<std::uint64_t>(k))));
  return b;
}

}  // namespace

void lay_stroke(Image& surface, const Stroke& st, const FlowLook& look, int opacity, double scale, int y0, int y1,
                const Paper* paper, HeightPlane* height) {
  if (height && !height->fits(surface.width, surface.height)) height = nullptr;
  if (st.x.empty() || surface.bytes_per_pixel != 3 || opacity <= 0) return;
  // A stroke thinner than a pixel is laid a pixel wide, as much fainter: a
  // small painting holds as much of its paint as a large one.
  const float r = std::max(kThinnest, st.radius), thin = std::min(1.0f, st.radius / kThinnest);
  const float soft = std::max(0.8f, static_cast<float>(look.soft) * r);
  // No pixel further than half the soft edge beyond the widest the edge wanders
  // takes any paint; half a pixel more spares the rounding.
  const float reach = r * (1 + static_cast<float>(look.wobble)) + soft / 2 + 0.5f;
  float bx0 = st.x[0], bx1 = st.x[0], by0 = st.y[0], by1 = st.y[0];
  for (std::size_t i = 1; i < st.x.size(); ++i) {
    bx0 = std::min(bx0, st.x[i]), bx1 = std::max(bx1, st.x[i]);
    by0 = std::min(by0, st.y[i]), by1 = std::max(by1, st.y[i]);
  }
  const int xa = std::max(0, static_cast<int>(std::floor(bx0 - reach)));
  const int xb = std::min(surface.width - 1, static_cast<int>(std::ceil(bx1 + reach)));
  const int ya = std::max({0, y0, static_cast<int>(std::floor(by0 - reach))});
  const int yb = std::min({surface.height - 1, y1 - 1, static_cast<int>(std::ceil(by1 + reach))});
  if (xa > xb || ya > yb) return;
  std::optional<Paper> own_paper;
  if (look.granulation > 0 && !paper) paper = &own_paper.emplace(surface.width, surface.height, scale);

  const std::size_t n = st.x.size();
  const float length = st.u.back();
  // A glaze's share filtering what lies beneath: 1 - g + g p / 255 of its colour.
  const float filters = static_cast<float>(std::clamp(look.glaze, 0.0, 1.0)) / 255.0f;
  std::vector<std::array<float, 3>> glazed;
  if (filters > 0) glazed = glaze_colours(st, look);
  const std::vector<std::array<float, 3>>& colours = filters > 0 ? glazed : st.colour;
  // Paint mixed on a palette is never quite the picture's: each stroke a
  // little lighter or darker than the next. The plan does not see it, so
  // no later stroke goes to correct it.
  const float mixed = 1 + static_cast<float>(look.mix * (2 * unit(hash(st.seed, 16)) - 1));
  const float ref = static_cast<float>(1 / std::max(scale, 1e-6));
  // Bristles across the brush (at least three), their streaks along it.
  const float bristles = std::max(3.0f, 2 * r * ref / static_cast<float>(look.bristle));
  const float grain = static_cast<float>(std::max(look.grain, 0.1));
  // A brush without streaks, gaps or ridges leaves no trace of its bristles.
  const bool bristled = look.streak > 0 || look.dry > 0 || look.broken > 0 || look.relief > 0;
  const NoiseTable streaks(static_cast<std::uint32_t>(hash(st.seed, 5)), bristled ? static_cast<int>(bristles) + 3 : 1,
                           bristled ? static_cast<int>(length * ref / grain) + 3 : 1);
  const float wobble_step = 2 * r * ref + 1;
  const NoiseTable edges(static_cast<std::uint32_t>(hash(st.seed, 6)), static_cast<int>(length * ref / wobble_step) + 3, 1);
  const float alpha = thin * static_cast<float>(std::min(opacity, 255)) / 255.0f;
  const std::uint64_t dither = hash(st.seed, 7);
  const Bloom bloom = bloom_of(st, look, r, static_cast<float>(1 / std::max(scale, 1e-6)));
  const float paper_tone[3] = {static_cast<float>(red_of(look.ground)), static_cast<float>(green_of(look.ground)),
                               static_cast<float>(blue_of(look.ground))};
  // The rounding's thresholds are placed from the stroke's start, so that a
  // stroke carried along a clip's motion rounds as it did the frame before.
  const int ox = static_cast<int>(std::lround(st.x[0])), oy = static_cast<int>(std::lround(st.y[0]));
  // Bristles under two pixels apart alias: their contrast is softened in
  // step, so that a small painting shows on average what a large one does.
  const float detail = std::clamp(static_cast<float>(look.bristle * scale) / 2, 0.25f, 1.0f);
  // So would a wash's darkened edge narrower than a pixel: it fades in step
  // to its mean across the stroke. Its pigment goes no further than the
  // stroke's opacity lets it, so that the mean is what a large painting lays.
  const float sharp_edge = std::min(1.0f, (kRingTo - kRingFrom) * r);
  const float gathered = static_cast<float>(look.edge_darkening);
  auto pigment_at = [&](float ring) { return std::min(kWashInside + gathered * ring, 1 / alpha); };
  float mean_pigment = 0;
  if (gathered > 0) {
    constexpr int kSamples = 32;
    for (int k = 0; k < kSamples; ++k)
      mean_pigment += pigment_at(smoothstep(kRingFrom, kRingTo, (static_cast<float>(k) + 0.5f) / kSamples));
    mean_pigment /= kSamples;
  }
  const Brush brush{.look = &look, .r = r, .soft = soft, .length = length, .ref = ref, .bristles = bristles,
                    .grain = grain, .wobble_step = wobble_step, .alpha = alpha, .most_pigment = 1 / alpha,
                    .detail = detail, .gap = 0.12f / detail, .sharp_edge = sharp_edge, .gathered = gathered,
                    .mean_pigment = mean_pigment, .ridge = smoothstep(1.5f, 5.0f, r * ref), .bristled = bristled,
                    .streaks = &streaks, .edges = &edges, .paper = paper, .height = height};

  Centreline line(st.x.data(), st.y.data(), st.u.data(), n, reach, xa, xb);
  const std::vector<float>& near_d2 = line.near_d2;
  std::vector<float> near_lit(near_d2.size());
  for (int y = ya; y <= yb; ++y) {
    const auto [lo, hi] = line.search(y);
    std::uint8_t* row = surface.at(0, y);
    std::uint16_t* thick = height ? height->row(y) : nullptr;
    // The paint of the pixels from column x on, a lane each.
    auto lay = [&]<class V>(int x, V) {
      constexpr int lanes = sizeof(V) / sizeof(float);
      const std::size_t k = static_cast<std::size_t>(x - xa);
      if (!any(load_lanes<V>(&near_d2[k]) < V(reach * reach))) return;
      if (look.relief > 0)
        for (std::size_t l = 0; l < static_cast<std::size_t>(lanes); ++l) near_lit[k + l] = line.lit(line.near_seg[k + l]);
      const PixelPaint<V> paint = paint_at(brush, load_lanes<V>(&line.near_u[k]), load_lanes<V>(&near_d2[k]),
                                           load_lanes<V>(&line.near_side[k]), load_lanes<V>(&near_lit[k]), x, y);
      float a[lanes], shade[lanes], edge[lanes], cover[lanes], body[lanes];
      store_lanes(a, paint.a), store_lanes(shade, paint.shade), store_lanes(edge, paint.edge), store_lanes(cover, paint.cover);
      store_lanes(body, paint.body);
      for (int l = 0; l < lanes; ++l) {
        const std::size_t at = k + static_cast<std::size_t>(l);
        if (near_d2[at] >= reach * reach || edge[l] <= 0 || cover[l] <= 0) continue;
        const int px = x + l;
        const auto A = static_cast<std::uint32_t>(a[l] * 255 + 0.5f);
        if (A == 0) continue;
        float lift = 0, dark = 0;
        if (bloom.on) bloom.at(static_cast<float>(px), static_cast<float>(y), lift, dark);
        const std::size_t i = line.near_seg[at], j = std::min(i + 1, n - 1);
        const float t = line.near_t[at];
        const std::array<float, 3>& c0 = colours[i];
        const std::array<float, 3>& c1 = colours[j];
        std::uint8_t* p = row + static_cast<std::size_t>(px) * 3;
        // Rounded at a threshold of the pixel's own and the stroke's: a hundred
        // faint strokes over a pixel do not leave it a hundred half levels darker.
        const std::uint32_t round_at = static_cast<std::uint32_t>(mix(dither ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(y - oy)) << 32 | static_cast<std::uint32_t>(px - ox))) % 255);
        for (std::size_t ch = 0; ch < 3; ++ch) {
          float value = std::clamp((c0[ch] + t * (c1[ch] - c0[ch])) * shade[l] * mixed, 0.0f, 255.0f);
          if (filters > 0) value *= 1 + filters * (static_cast<float>(p[ch]) - 255.0f);
          if (bloom.on) value = (value + lift * (paper_tone[ch] - value)) * (1 - dark);
          p[ch] = blend_byte_dithered(p[ch], static_cast<std::uint32_t>(value + 0.5f), A, round_at);
        }
        if (thick) cover_height(thick[px], static_cast<std::uint32_t>(body[l] * kHeightPerRefPixel + 0.5f), A);
      }
    };
    int x = lo;
    for (; x + kLanes - 1 <= hi; x += kLanes) lay(x, Lanes(0.0f));
    for (; x <= hi; ++x) lay(x, 0.0f);
  }
}

void record_stroke(Planes& record, const Stroke& st, const FlowLook& look, int opacity, const Mapping& m, int from_row,
                   int to_row, float* bare) {
  if (st.x.empty() || record.w <= 0 || record.h <= 0) return;
  // The mean of what lay_stroke puts down across a stroke.
  float strength = static_cast<float>(std::clamp(opacity, 0, 255)) / 255;
  if (look.edge_darkening > 0)
    strength *= kWashInside + static_cast<float>(look.edge_darkening) * kRingMean;
  // The soft edge as lay_stroke lays it at the reference size, whatever the
  // painting's: the plan is the same at every size.
  const float r = static_cast<float>(st.radius / m.s);
  const float soft = std::max(0.8f, static_cast<float>(look.soft) * r), reach = r + soft / 2;
  const std::size_t n = st.x.size();
  std::vector<float> x(n), y(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(st.x[i] / m.fx), y[i] = static_cast<float>(st.y[i] / m.fy);
  const int x0 = std::max(0, static_cast<int>(std::floor(*std::min_element(x.begin(), x.end()) - reach)));
  const int x1 = std::min(record.w - 1, static_cast<int>(std::ceil(*std::max_element(x.begin(), x.end()) + reach)));
  const int y0 = std::max({0, from_row, static_cast<int>(std::floor(*std::min_element(y.begin(), y.end()) - reach))});
  const int y1 = std::min({record.h - 1, to_row - 1, static_cast<int>(std::ceil(*std::max_element(y.begin(), y.end()) + reach))});
  if (x0 > x1 || y0 > y1) return;
  Centreline line(x.data(), y.data(), st.u.data(), n, reach, x0, x1);
  const float filters = static_cast<float>(std::clamp(look.glaze, 0.0, 1.0)) / 255.0f;
  const std::vector<std::array<float, 3>> colours = filters > 0 ? glaze_colours(st, look) : st.colour;
  // The cover of a pixel no segment reaches: rounding may leave a trace of
  // paint even there, of the first point's colour.
  const float none = std::clamp((r - std::sqrt(reach * reach)) / soft + 0.5f, 0.0f, 1.0f);
  for (int py = y0; py <= y1; ++py) {
    auto [lo, hi] = line.search(py);
    if (none > 0) lo = x0, hi = x1;
    for (int px = lo; px <= hi; ++px) {
      const std::size_t at = static_cast<std::size_t>(px - x0);
      const float d2 = line.near_d2[at];
      const float cover = std::clamp((r - std::sqrt(d2)) / soft + 0.5f, 0.0f, 1.0f);
      if (cover <= 0) continue;
      const bool reached = d2 < reach * reach;
      const std::size_t i = reached ? line.near_seg[at] : 0, j = std::min(i + 1, n - 1), k = record.index(px, py);
      const float t = reached ? line.near_t[at] : 0.0f;
      if (bare) bare[k] *= 1 - strength * cover;
      for (std::size_t c = 0; c < 3; ++c) {
        float value = colours[i][c] + t * (colours[j][c] - colours[i][c]);
        if (filters > 0) value *= 1 + filters * (record.c[c][k] - 255.0f);
        record.c[c][k] += strength * cover * (value - record.c[c][k]);
      }
    }
  }
}

const FlowLook& default_look() {
  static constexpr FlowLook kOil{};
  return kOil;
}

Planes planes_of(const Image& img) {
  Planes p(img.width, img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (std::size_t k = 0; k < 3; ++k) p.c[k][p.index(x, y)] = img.at(x, y)[k];
  return p;
}

namespace {

// The grid's first w x h cells.
Planes planes_of(const ColourGrid& grid, int w, int h) {
  Planes p(w, h);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      const Colour c = grid.at(x, y);
      const std::size_t i = p.index(x, y);
      p.c[0][i] = static_cast<float>(red_of(c)), p.c[1][i] = static_cast<float>(green_of(c)),
      p.c[2][i] = static_cast<float>(blue_of(c));
    }
  return p;
}

// Area averaging along one axis, n source samples to m: for each target its
// first source and the weights of the sources it covers.
struct AreaWeights {
  std::vector<int> first;
  std::vector<std::vector<float>> weights;
  AreaWeights(int n, int m) : first(static_cast<std::size_t>(m)), weights(static_cast<std::size_t>(m)) {
    const double scale = static_cast<double>(n) / m;
    for (int o = 0; o < m; ++o) {
      const double a = o * scale, b = (o + 1) * scale;
      const int i0 = static_cast<int>(a), i1 = std::min(n, static_cast<int>(std::ceil(b)));
      first[static_cast<std::size_t>(o)] = i0;
      for (int i = i0; i < i1; ++i)
        weights[static_cast<std::size_t>(o)].push_back(static_cast<float>((std::min(b, i + 1.0) - std::max(a, 1.0 * i)) / scale));
    }
  }
};

// The picture at the reference size, from the source grid: as it is on the
// window's canvas, averaged over areas when the painting is larger, enlarged
// smoothly (its forms keep their directions rather than turning to steps)
// when it is smaller. Strips of columns, then of rows, on the workers.
Planes picture_at_reference(const Session& s, int w, int h, int rw, int rh, Workers* workers) {
  const int strips = strips_of(workers);
  const ColourGrid& grid = s.source_grid;
  if (rw == w && rh == h) return planes_of(grid, w, h);
  Planes p(rw, rh);
  if (rw > w || rh > h) {
    const Planes from = planes_of(grid, w, h);
    for (int y = 0; y < rh; ++y)
      for (int x = 0; x < rw; ++x) {
        const std::array<float, 3> c = from.sample((x + 0.5) * w / rw, (y + 0.5) * h / rh);
        for (std::size_t k = 0; k < 3; ++k) p.c[k][p.index(x, y)] = c[k];
      }
    return p;
  }
  // Down each grid column (its cells lie one after the other), then across.
  const AreaWeights down(h, rh), across(w, rw);
  Planes columns(w, rh);
  each(workers, strips, [&](int strip) {
    for (int x = w * strip / strips; x < w * (strip + 1) / strips; ++x) {
      const bool inside = x < grid.cols();
      for (int o = 0; o < rh; ++o) {
        float sum[3] = {0, 0, 0};
        const std::vector<float>& wt = down.weights[static_cast<std::size_t>(o)];
        const int y0 = down.first[static_cast<std::size_t>(o)];
        for (std::size_t k = 0; k < wt.size(); ++k) {
          const int y = y0 + static_cast<int>(k);
          const Colour c = inside && y < grid.rows() ? grid.column(x)[y] : 0;
          sum[0] += wt[k] * static_cast<float>(red_of(c));
          sum[1] += wt[k] * static_cast<float>(green_of(c));
          sum[2] += wt[k] * static_cast<float>(blue_of(c));
        }
        const std::size_t i = columns.index(x, o);
        for (std::size_t c = 0; c < 3; ++c) columns.c[c][i] = sum[c];
      }
    }
  });
  each(workers, strips, [&](int strip) {
    for (int y = rh * strip / strips; y < rh * (strip + 1) / strips; ++y)
      for (int o = 0; o < rw; ++o) {
        const std::vector<float>& wt = across.weights[static_cast<std::size_t>(o)];
        const int x0 = across.first[static_cast<std::size_t>(o)];
        for (std::size_t c = 0; c < 3; ++c) {
          float sum = 0;
          for (std::size_t k = 0; k < wt.size(); ++k) sum += wt[k] * columns.c[c][columns.index(x0 + static_cast<int>(k), y)];
          p.c[c][p.index(o, y)] = sum;
        }
      }
  });
  return p;
}

// The canvas at the reference size. On the window's canvas (the surface four
// pixels smaller than the area) its last row and column repeat.
Planes canvas_at_reference(const Image& canvas, int rw, int rh, bool same_size) {
  Planes p(rw, rh);
  if (canvas.empty()) return p;
  const Image small = same_size ? Image() : resize_box_average(canvas, rw, rh);
  const Image& from = same_size ? canvas : small;
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x) {
      const std::uint8_t* q = from.at(std::min(x, from.width - 1), std::min(y, from.height - 1));
      for (std::size_t k = 0; k < 3; ++k) p.c[k][p.index(x, y)] = q[k];
    }
  return p;
}

Planes flat_planes(int w, int h, Colour c) {
  Planes p(w, h);
  std::fill(p.c[0].begin(), p.c[0].end(), static_cast<float>(red_of(c)));
  std::fill(p.c[1].begin(), p.c[1].end(), static_cast<float>(green_of(c)));
  std::fill(p.c[2].begin(), p.c[2].end(), static_cast<float>(blue_of(c)));
  return p;
}

Image image_of(const Planes& p) {
  Image img(p.w, p.h, 3);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      for (std::size_t c = 0; c < 3; ++c)
        img.at(x, y)[c] = static_cast<std::uint8_t>(std::clamp(std::lround(p.c[c][p.index(x, y)]), 0L, 255L));
  return img;
}

// The ground (a flat tone, or the picture blurred) from its planes at the
// reference size, over rows [y0, y1).
void lay_ground(Image& surface, const Planes& ground, const Mapping& m, int y0, int y1) {
  for (int y = std::max(y0, 0); y < std::min(y1, surface.height); ++y)
    for (int x = 0; x < surface.width; ++x) {
      const std::array<float, 3> c = ground.sample((x + 0.5) / m.fx, (y + 0.5) / m.fy);
      std::uint8_t* p = surface.at(x, y);
      for (std::size_t k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::clamp(std::lround(c[k]), 0L, 255L));
    }
}

}  // namespace

}  // namespace tl::flow

namespace tl {


void paint_flow(Session& s, const PainterArgs& a, const FlowLayer& layer) {
  using namespace flow;
  const FlowLook& look = layer.look ? *layer.look : default_look();
  const int w = std::max(a.width, 1), h = std::max(a.height, 1);
  const int rw = std::max(1, s.scale.ref(w)), rh = std::max(1, s.scale.ref(h));
  const Mapping m{static_cast<double>(w) / rw, static_cast<double>(h) / rh, s.scale.factor()};
  const double width = std::max(1, a.size_x), length = std::max(1, a.size_y);
  const double radius = std::max(0.5, width / 2);
  const bool planned = layer.planned && !s.state.pen_down;
  const std::uint64_t seed = planned ? s.random.next() : 0;

  // Strokes stay where they are until the bands have laid them.
  std::deque<Stroke> strokes;
  Planes shown;
  std::optional<Directions> field;
  std::optional<Paper> paper;
  if (look.granulation > 0) paper.emplace(s.canvas.width, s.canvas.height, m.s);
  Bands bands(s.workers(), s.canvas.height);
  auto lay = [&](const Stroke& st) {
    Image* surface = &s.canvas;
    bands.add([surface, &st, &look, opacity = a.opacity, scale = m.s, grain = paper ? &*paper : nullptr,
               height = &s.height](int y0, int y1) { lay_stroke(*surface, st, look, opacity, scale, y0, y1, grain, height); });
  };
  auto setup = [&] {
    if (s.host.stop_ticked()) return;
    const Planes picture = picture_at_reference(s, w, h, rw, rh, &s.workers());
    if (!planned) {
      shown = blurred(picture, look.blur * radius, &s.workers());
      field.emplace(shown, std::max(1.0, look.flow_scale * radius), &s.workers());
      return;
    }
    Planes record;
    const Image* kept = s.images.get(kFlowRecordSlot);
    if (layer.first) {
      record = blurred(picture, 2 * radius, &s.workers());
      const Planes ground = flat_planes(rw, rh, look.ground);
      for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < record.c[c].size(); ++i)
          record.c[c][i] += static_cast<float>(look.ground_mix) * (ground.c[c][i] - record.c[c][i]);
      Image* surface = &s.canvas;
      bands.add([surface, &record, &m](int y0, int y1) { lay_ground(*surface, record, m, y0, y1); });
      bands.flush();
    } else if (kept && kept->width == rw && kept->height == rh && kept->bytes_per_pixel == 3) {
      record = planes_of(*kept);
    } else {
      // No record of this painting's layers: the canvas as it is, texture and all.
      record = canvas_at_reference(s.canvas, rw, rh, rw == w && rh == h);
    }
    const LayerPlan plan{.width = width, .length = length, .threshold = layer.threshold, .opacity = a.opacity,
                         .first = layer.first, .finish = layer.finish, .workers = &s.workers(), .placer = s.placer,
                         .index = s.placer ? s.placer->planned_layer() : -1};
    for (Stroke& st : plan_layer(picture, record, look, plan, seed, m)) strokes.push_back(std::move(st));
    if (!layer.finish) s.images.put(kFlowRecordSlot, image_of(record));
  };
  auto stroke = [&](std::int32_t n) {
    if (planned) {
      const auto total = static_cast<std::int64_t>(strokes.size());
      const std::int64_t from = total * (n - 1) / a.count, to = total * n / a.count;
      for (std::int64_t i = from; i < to; ++i) lay(strokes[static_cast<std::size_t>(i)]);
    } else if (field) {
      const Point p = full_area_position(s, a);
      strokes.push_back(trace_stroke(shown, *field, look, (p.x + 0.5) / m.fx, (p.y + 0.5) / m.fy, radius, length,
                                     s.random.next(), m));
      lay(strokes.back());
    }
    // What is on screen or filmed has been laid.
    if (canvas_due(s) || (s.host.shows_canvas() && a.refresh > 0 && (n + 1) % a.refresh == 0)) bands.flush();
  };
  run_strokes(s, a, setup, stroke);
  bands.flush();
}

}  // namespace tl
