// The weights of one axis are computed once per resize, then every row or
// column reuses them; the only buffers are one intermediate image and one row.
#include "platform/resize.h"

#include <algorithm>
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
  std::vector<float> weights;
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

AxisWeights mitchell_axis(int src, int dst) {
  AxisWeights a;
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

Image resize_box_average(const Image& src, int w, int h) {
  if (src.empty() || w <= 0 || h <= 0) return Image();
  if (w == src.width && h == src.height) return src;
  const int bpp = src.bytes_per_pixel;
  const AxisWeights ax = box_axis(src.width, w);
  const AxisWeights ay = box_axis(src.height, h);
  // Rows first: the weighted sum of the covered source rows (at most height × 255
  // per byte, which fits 32 bits), then across the row; divided once by the area.
  const std::uint64_t area = std::uint64_t(src.width) * std::uint64_t(src.height);
  Image out(w, h, bpp);
  std::vector<std::uint32_t> column_sums(sz(src.width) * sz(bpp));
  for (int y = 0; y < h; ++y) {
    std::fill(column_sums.begin(), column_sums.end(), 0U);
    const int first = ay.start[sz(y)], n = ay.count[sz(y)];
    const std::uint32_t* wy = &ay.int_weights[sz(ay.offset[sz(y)])];
    for (int k = 0; k < n; ++k) {
      const std::uint8_t* row = src.at(0, first + k);
      const std::uint32_t weight = wy[k];
      for (std::size_t b = 0; b < column_sums.size(); ++b) column_sums[b] += weight * row[b];
    }
    std::uint8_t* o = out.at(0, y);
    for (int x = 0; x < w; ++x, o += bpp) {
      const int fx = ax.start[sz(x)], nx = ax.count[sz(x)];
      const std::uint32_t* wx = &ax.int_weights[sz(ax.offset[sz(x)])];
      for (int c = 0; c < bpp; ++c) {
        std::uint64_t total = 0;
        for (int k = 0; k < nx; ++k) total += std::uint64_t{wx[k]} * column_sums[sz(fx + k) * sz(bpp) + sz(c)];
        o[c] = static_cast<std::uint8_t>((total + area / 2) / area);
      }
    }
  }
  return out;
}

Image resize_mitchell(const Image& src, int w, int h) {
  if (src.empty() || w <= 0 || h <= 0) return Image();
  if (w == src.width && h == src.height) return src;
  const int bpp = src.bytes_per_pixel;
  const bool along_x = w != src.width, along_y = h != src.height;
  // Across the rows first, unrounded, into floats; then down the columns.
  std::vector<float> mid(sz(w) * sz(src.height) * sz(bpp));
  if (along_x) {
    const AxisWeights ax = mitchell_axis(src.width, w);
    for (int y = 0; y < src.height; ++y) {
      const std::uint8_t* row = src.at(0, y);
      float* m = &mid[sz(y) * sz(w) * sz(bpp)];
      for (int x = 0; x < w; ++x) {
        const int first = ax.start[sz(x)], n = ax.count[sz(x)];
        const float* wx = &ax.weights[sz(ax.offset[sz(x)])];
        for (int c = 0; c < bpp; ++c) {
          float acc = 0;
          for (int k = 0; k < n; ++k) acc += wx[k] * row[sz(first + k) * sz(bpp) + sz(c)];
          m[sz(x) * sz(bpp) + sz(c)] = acc;
        }
      }
    }
  } else {
    std::copy(src.pixels.begin(), src.pixels.end(), mid.begin());
  }
  Image out(w, h, bpp);
  auto store = [](float v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  const std::size_t row_len = sz(w) * sz(bpp);
  if (!along_y) {
    for (std::size_t i = 0; i < mid.size(); ++i) out.pixels[i] = store(mid[i]);
    return out;
  }
  const AxisWeights ay = mitchell_axis(src.height, h);
  std::vector<float> acc(row_len);
  for (int y = 0; y < h; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const int first = ay.start[sz(y)], n = ay.count[sz(y)];
    const float* wy = &ay.weights[sz(ay.offset[sz(y)])];
    for (int k = 0; k < n; ++k) {
      const float* m = &mid[sz(first + k) * row_len];
      const float weight = wy[k];
      for (std::size_t b = 0; b < row_len; ++b) acc[b] += weight * m[b];
    }
    std::uint8_t* o = out.at(0, y);
    for (std::size_t b = 0; b < row_len; ++b) o[b] = store(acc[b]);
  }
  return out;
}

Image resize_smooth(const Image& src, int w, int h) {
  return src.bytes_per_pixel == 4 ? resize_mitchell(src, w, h) : resize_box_average(src, w, h);
}

}  // namespace tl
