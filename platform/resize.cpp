// The weights of one axis are computed once per resize, then every row or
// column reuses them; the only buffers are one intermediate image and one row
// (Mitchell: per channel, plus the source turned on its side).
#include "platform/resize.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tl {
namespace {

// Which source pixels feed target pixel i, and how much: taps[first .. first + count).
struct AxisWeights {
  std::vector<int> start;   // first source index per target pixel
  std::vector<int> count;   // number of taps per target pixel
  std::vector<int> offset;  // where its weights begin in `weights`
  std::vector<std::uint32_t> int_weights;
};

// Area coverage in units of 1/dst source pixel: target i covers [i·src, (i+1)·src)
// and source j covers [j·dst, (j+1)·dst); their overlap is the weight, the sum is src.
AxisWeights box_axis(int src, int dst) {
  AxisWeights a;
  a.start.resize(static_cast<std::size_t>(dst));
  a.count.resize(static_cast<std::size_t>(dst));
  a.offset.resize(static_cast<std::size_t>(dst));
  for (int i = 0; i < dst; ++i) {
    const std::int64_t lo = std::int64_t{i} * src, hi = std::int64_t{i + 1} * src;
    const int first = static_cast<int>(lo / dst);
    const int last = static_cast<int>((hi - 1) / dst);
    a.start[static_cast<std::size_t>(i)] = first;
    a.count[static_cast<std::size_t>(i)] = last - first + 1;
    a.offset[static_cast<std::size_t>(i)] = static_cast<int>(a.int_weights.size());
    for (int j = first; j <= last; ++j) {
      const std::int64_t overlap = std::min(hi, std::int64_t{j + 1} * dst) - std::max(lo, std::int64_t{j} * dst);
      a.int_weights.push_back(static_cast<std::uint32_t>(overlap));
    }
  }
  return a;
}

MitchellPlanes::Axis mitchell_axis(int src, int dst) {
  MitchellPlanes::Axis a;
  a.start.resize(static_cast<std::size_t>(dst));
  a.count.resize(static_cast<std::size_t>(dst));
  a.offset.resize(static_cast<std::size_t>(dst));
  const double ratio = static_cast<double>(src) / dst;
  const double scale = std::max(1.0, ratio);
  const double support = 2.0 * scale;
  std::vector<double> w;
  for (int i = 0; i < dst; ++i) {
    const double centre = (i + 0.5) * ratio - 0.5;  // pixel centres line up
    const int first = std::max(0, static_cast<int>(std::ceil(centre - support)));
    const int last = std::min(src - 1, static_cast<int>(std::floor(centre + support)));
    a.offset[static_cast<std::size_t>(i)] = static_cast<int>(a.weights.size());
    double sum = 0;
    w.clear();
    for (int j = first; j <= last; ++j) {
      w.push_back(mitchell_kernel((j - centre) / scale));
      sum += w.back();
    }
    a.start[static_cast<std::size_t>(i)] = first;
    a.count[static_cast<std::size_t>(i)] = static_cast<int>(w.size());
    for (double v : w) a.weights.push_back(static_cast<float>(sum != 0 ? v / sum : 0));
  }
  return a;
}

// lround then clamp to 0..255, without the library call: a float plus 0.5 is
// exact in double, so its floor is the rounding half away from zero.
inline std::uint8_t round_to_byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(v) + 0.5));
}

template <typename T>
std::size_t sz(T v) { return static_cast<std::size_t>(v); }

}  // namespace

double mitchell_kernel(double x) {
  constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
  x = std::fabs(x);
  if (x < 1.0) return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
  if (x < 2.0)
    return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6;
  return 0;
}

namespace {

// Whether target pixel i covers the same source pixels with the same weights
// as pixel i - 1, and so has the same value: most pixels of an enlargement.
bool same_as_before(const AxisWeights& a, std::size_t i) {
  if (i == 0) return false;
  const int n = a.count[i];
  const std::uint32_t* w = &a.int_weights[sz(a.offset[i])];
  return a.start[i] == a.start[i - 1] && n == a.count[i - 1] && std::equal(w, w + n, &a.int_weights[sz(a.offset[i - 1])]);
}

}  // namespace

struct BoxRows::Axes {
  AxisWeights x, y;
  std::vector<std::uint8_t> x_repeats;  // same_as_before, for each target column
};

BoxRows::BoxRows(const Image& src, int w, int h) : src_(src), w_(w), h_(h), axes_(std::make_unique<Axes>()) {
  axes_->x = box_axis(src.width, w);
  axes_->y = box_axis(src.height, h);
  axes_->x_repeats.resize(sz(w));
  for (std::size_t x = 0; x < sz(w); ++x) axes_->x_repeats[x] = same_as_before(axes_->x, x);
}

BoxRows::~BoxRows() = default;

bool BoxRows::repeats(int y) const { return y > 0 && y < h_ && same_as_before(axes_->y, sz(y)); }

// Down the covered source rows first: their weighted sum (at most height × 255
// per byte, which fits 32 bits), then across the row; divided once by the area.
void BoxRows::row(int y, std::uint8_t* out, std::vector<std::uint32_t>& column_sums) const {
  const AxisWeights& ax = axes_->x;
  const AxisWeights& ay = axes_->y;
  const int bpp = src_.bytes_per_pixel;
  const std::uint64_t area = std::uint64_t(src_.width) * std::uint64_t(src_.height);
  const int first = ay.start[sz(y)], n = ay.count[sz(y)];
  const std::uint32_t* wy = &ay.int_weights[sz(ay.offset[sz(y)])];
  column_sums.assign(sz(src_.width) * sz(bpp), 0U);
  for (int k = 0; k < n; ++k) {
    const std::uint8_t* row = src_.at(0, first + k);
    const std::uint32_t weight = wy[k];
    for (std::size_t b = 0; b < column_sums.size(); ++b) column_sums[b] += weight * row[b];
  }
  std::uint8_t* o = out;
  for (int x = 0; x < w_; ++x, o += bpp) {
    if (axes_->x_repeats[sz(x)]) {
      std::copy_n(o - bpp, bpp, o);
      continue;
    }
    const int fx = ax.start[sz(x)], nx = ax.count[sz(x)];
    const std::uint32_t* wx = &ax.int_weights[sz(ax.offset[sz(x)])];
    for (int c = 0; c < bpp; ++c) {
      std::uint64_t total = 0;
      for (int k = 0; k < nx; ++k) total += std::uint64_t{wx[k]} * column_sums[sz(fx + k) * sz(bpp) + sz(c)];
      o[c] = static_cast<std::uint8_t>((total + area / 2) / area);
    }
  }
}

Image resize_box_average(const Image& src, int w, int h, BandRunner* runner) {
  if (src.empty() || w <= 0 || h <= 0) return Image();
  if (w == src.width && h == src.height) return src;
  const BoxRows rows(src, w, h);
  Image out(w, h, src.bytes_per_pixel);
  in_parts(runner, h, [&](int y0, int y1) {
    std::vector<std::uint32_t> scratch;
    for (int y = y0; y < y1; ++y) {
      if (y > y0 && rows.repeats(y))
        std::copy_n(out.at(0, y - 1), sz(out.stride()), out.at(0, y));
      else
        rows.row(y, out.at(0, y), scratch);
    }
  });
  return out;
}

namespace {

// The target pixels each source index adds to, with its weight: at most two
// when shrinking, one when the size is kept.
struct Feeds {
  std::vector<std::array<std::pair<int, std::uint32_t>, 2>> to;
  std::vector<std::uint8_t> count;
};

Feeds feeds_of(const AxisWeights& a, int src) {
  Feeds f;
  f.to.resize(sz(src));
  f.count.assign(sz(src), 0);
  for (std::size_t i = 0; i < a.start.size(); ++i)
    for (int k = 0; k < a.count[i]; ++k) {
      const int j = a.start[i] + k;
      auto& n = f.count[sz(j)];
      if (n < 2) f.to[sz(j)][n++] = {static_cast<int>(i), a.int_weights[sz(a.offset[i] + k)]};
    }
  return f;
}

}  // namespace

struct BoxShrinker::Axes {
  AxisWeights x, y;
  Feeds down, across;  // across: made when a pass of an interlaced picture first needs it
};

BoxShrinker::BoxShrinker(int src_w, int src_h, int w, int h, int bpp)
    : src_w_(src_w), src_h_(src_h), w_(w), h_(h), bpp_(bpp), axes_(std::make_unique<Axes>()) {
  axes_->x = box_axis(src_w, w);
  axes_->y = box_axis(src_h, h);
  axes_->down = feeds_of(axes_->y, src_h);
  sums_.assign(sz(w) * sz(h) * sz(bpp), 0);
  across_.resize(sz(w) * sz(bpp));
}

BoxShrinker::~BoxShrinker() = default;

void BoxShrinker::add_row(int y, const std::uint8_t* row) {
  if (y < 0 || y >= src_h_) return;
  const AxisWeights& ax = axes_->x;
  // The weights of a target pixel sum to the source width, so that its sum
  // across (at most 32767 x 255) fits 32 bits.
  auto across = [&](auto bpp) {
    for (std::size_t x = 0; x < sz(w_); ++x) {
      const std::size_t n = sz(ax.count[x]);
      const std::uint32_t* wx = &ax.int_weights[sz(ax.offset[x])];
      const std::uint8_t* p = row + sz(ax.start[x]) * bpp;
      std::array<std::uint32_t, 4> total{};
      for (std::size_t k = 0; k < n; ++k, p += bpp)
        for (std::size_t c = 0; c < bpp; ++c) total[c] += wx[k] * p[c];
      for (std::size_t c = 0; c < bpp; ++c) across_[x * bpp + c] = total[c];
    }
  };
  if (bpp_ == 3)
    across(std::integral_constant<std::size_t, 3>{});
  else
    across(sz(bpp_));
  add_across(y);
}

// The sums are exact integers, so that adding a row's pixels a few at a time,
// spread over several calls, gives the same totals as adding the row at once.
void BoxShrinker::add_pixels(int y, int x0, int dx, int n, const std::uint8_t* pixels) {
  if (y < 0 || y >= src_h_ || x0 < 0 || dx < 1 || n < 0 || x0 + std::int64_t{dx} * (n - 1) >= src_w_) return;
  if (dx == 1 && x0 == 0 && n == src_w_) return add_row(y, pixels);
  if (axes_->across.count.empty()) axes_->across = feeds_of(axes_->x, src_w_);
  const Feeds& feeds = axes_->across;
  const std::size_t bpp = sz(bpp_);
  std::fill(across_.begin(), across_.end(), 0);
  for (std::size_t i = 0, x = sz(x0); i < sz(n); ++i, x += sz(dx)) {
    const std::uint8_t* p = pixels + i * bpp;
    for (int f = 0; f < feeds.count[x]; ++f) {
      const auto [target, weight] = feeds.to[x][sz(f)];
      std::uint64_t* t = &across_[sz(target) * bpp];
      for (std::size_t c = 0; c < bpp; ++c) t[c] += std::uint64_t{weight} * p[c];
    }
  }
  add_across(y);
}

void BoxShrinker::add_across(int y) {
  const Feeds& feeds = axes_->down;
  for (int f = 0; f < feeds.count[sz(y)]; ++f) {
    const auto [target, weight] = feeds.to[sz(y)][sz(f)];
    std::uint64_t* sums = sums_.data() + sz(target) * across_.size();
    for (std::size_t i = 0; i < across_.size(); ++i) sums[i] += weight * across_[i];
  }
}

Image BoxShrinker::finish() {
  // As resize_box_average: the exact weighted sum, divided once by the area.
  const std::uint64_t area = std::uint64_t(src_w_) * std::uint64_t(src_h_);
  Image out(w_, h_, bpp_);
  for (std::size_t i = 0; i < sums_.size(); ++i) out.pixels[i] = static_cast<std::uint8_t>((sums_[i] + area / 2) / area);
  return out;
}

MitchellPlanes::MitchellPlanes(int src_w, int src_h, int w, int h, BandRunner* runner)
    : src_w_(src_w), src_h_(src_h), w_(w), h_(h), runner_(runner) {
  if (w != src_w) ax_ = mitchell_axis(src_w, w);
  if (h != src_h) ay_ = mitchell_axis(src_h, h);
  if (w != src_w) columns_.resize(sz(src_w) * sz(src_h));
  mid_.resize(sz(w) * sz(src_h));
}

// Both passes also come in AVX2 where the processor has it: the same float
// products and sums, eight lanes at a time; no FMA, which would round differently.
// Each pass works on a run of target columns or rows, with a sum row of its own.
__attribute__((target_clones("avx2", "default"))) void MitchellPlanes::across(int x0, int x1, float* acc) {
  const std::size_t sh = sz(src_h_), w = sz(w_);
  const float* cols = columns_.data();
  float* mid = mid_.data();
  for (std::size_t x = sz(x0); x < sz(x1); ++x) {
    std::fill(acc, acc + sh, 0.0f);
    const std::size_t first = sz(ax_.start[x]), n = sz(ax_.count[x]);
    const float* wx = &ax_.weights[sz(ax_.offset[x])];
    for (std::size_t k = 0; k < n; ++k) {
      const float weight = wx[k];
      const float* col = cols + (first + k) * sh;
      for (std::size_t y = 0; y < sh; ++y) acc[y] += weight * col[y];
    }
    for (std::size_t y = 0; y < sh; ++y) mid[y * w + x] = acc[y];
  }
}

__attribute__((target_clones("avx2", "default"))) void MitchellPlanes::down(std::uint8_t* out, int out_step, int y0, int y1,
                                                                            float* acc) {
  const std::size_t w = sz(w_), ostep = sz(out_step);
  const float* mid = mid_.data();
  if (h_ == src_h_) {
    for (std::size_t i = sz(y0) * w; i < sz(y1) * w; ++i) out[i * ostep] = round_to_byte(mid[i]);
    return;
  }
  for (std::size_t y = sz(y0); y < sz(y1); ++y) {
    std::fill(acc, acc + w, 0.0f);
    const std::size_t first = sz(ay_.start[y]), n = sz(ay_.count[y]);
    const float* wy = &ay_.weights[sz(ay_.offset[y])];
    for (std::size_t k = 0; k < n; ++k) {
      const float weight = wy[k];
      const float* m = mid + (first + k) * w;
      for (std::size_t x = 0; x < w; ++x) acc[x] += weight * m[x];
    }
    std::uint8_t* o = out + y * w * ostep;
    for (std::size_t x = 0; x < w; ++x) o[x * ostep] = round_to_byte(acc[x]);
  }
}

void MitchellPlanes::across_all() {
  in_parts(runner_, w_, [&](int x0, int x1) {
    std::vector<float> acc(sz(src_h_));
    across(x0, x1, acc.data());
  });
}

void MitchellPlanes::down_all(std::uint8_t* out, int out_step) {
  in_parts(runner_, h_, [&](int y0, int y1) {
    std::vector<float> acc(sz(w_));
    down(out, out_step, y0, y1, acc.data());
  });
}

// Across the rows first, unrounded, into floats; then down the columns. Every
// sum starts at 0 and adds its taps in order, one float product at a time; the
// loops run over rows (across) and over columns (down) so that many sums
// advance side by side. Across reads the source column by column.
void MitchellPlanes::resize(const std::uint8_t* in, int in_step, std::uint8_t* out, int out_step) {
  const std::size_t sw = sz(src_w_), sh = sz(src_h_), step = sz(in_step);
  if (scales_across()) {
    // Turned on its side in tiles, so that reads and writes both stay in cache.
    constexpr std::size_t kTile = 16;
    float* cols = columns_.data();
    const int tiles = static_cast<int>((sw + kTile - 1) / kTile);
    in_parts(runner_, tiles, [&](int t0, int t1) {
      for (std::size_t y0 = 0; y0 < sh; y0 += kTile)
        for (std::size_t j0 = sz(t0) * kTile; j0 < std::min(sw, sz(t1) * kTile); j0 += kTile)
          for (std::size_t j = j0; j < std::min(sw, j0 + kTile); ++j)
            for (std::size_t y = y0; y < std::min(sh, y0 + kTile); ++y) cols[j * sh + y] = in[(y * sw + j) * step];
    });
    across_all();
  } else if (step == 1) {
    for (std::size_t i = 0; i < sw * sh; ++i) mid_[i] = in[i];
  } else {
    for (std::size_t i = 0; i < sw * sh; ++i) mid_[i] = in[i * step];
  }
  down_all(out, out_step);
}

void MitchellPlanes::resize_columns(const std::uint8_t* in, std::uint8_t* out, int out_step) {
  const std::size_t sw = sz(src_w_), sh = sz(src_h_);
  if (scales_across()) {
    for (std::size_t i = 0; i < sw * sh; ++i) columns_[i] = in[i];
    across_all();
  } else {
    for (std::size_t x = 0; x < sw; ++x)
      for (std::size_t y = 0; y < sh; ++y) mid_[y * sw + x] = in[x * sh + y];
  }
  down_all(out, out_step);
}

Image resize_mitchell(const Image& src, int w, int h, BandRunner* runner) {
  if (src.empty() || w <= 0 || h <= 0) return Image();
  if (w == src.width && h == src.height) return src;
  const int bpp = src.bytes_per_pixel;
  Image out(w, h, bpp);
  MitchellPlanes planes(src.width, src.height, w, h, runner);
  for (int c = 0; c < bpp; ++c) planes.resize(src.pixels.data() + c, bpp, out.pixels.data() + c, bpp);
  return out;
}

Image resize_smooth(const Image& src, int w, int h, BandRunner* runner) {
  return src.bytes_per_pixel == 4 ? resize_mitchell(src, w, h, runner) : resize_box_average(src, w, h, runner);
}

}  // namespace tl
