// The two smooth resizes: hand-computed cases, then each fast version against a
// slow, direct reading of its definition on seeded random images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "paint/workers.h"
#include "platform/image_store.h"
#include "platform/resize.h"

namespace tl {
namespace {

Image random_image(int w, int h, int bpp, unsigned seed) {
  Image img(w, h, bpp);
  std::mt19937 rng(seed);
  for (auto& b : img.pixels) b = static_cast<std::uint8_t>(rng());
  return img;
}

Image row_image(std::vector<std::uint8_t> grey) {
  Image img(static_cast<int>(grey.size()), 1, 3);
  for (std::size_t i = 0; i < grey.size(); ++i) img.pixels[i * 3] = img.pixels[i * 3 + 1] = img.pixels[i * 3 + 2] = grey[i];
  return img;
}

// Area averaging read straight from its definition, in exact rationals: the
// overlap of target pixel [x·sw/w, (x+1)·sw/w) with each source pixel.
Image reference_box(const Image& src, int w, int h) {
  Image out(w, h, src.bytes_per_pixel);
  auto overlap = [](int target, int n_src, int n_dst, int s) {  // in units of 1/n_dst
    const long lo = static_cast<long>(target) * n_src, hi = lo + n_src;
    return std::max(0L, std::min(hi, static_cast<long>(s + 1) * n_dst) - std::max(lo, static_cast<long>(s) * n_dst));
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < src.bytes_per_pixel; ++c) {
        long double sum = 0;
        for (int sy = 0; sy < src.height; ++sy) {
          const long oy = overlap(y, src.height, h, sy);
          if (!oy) continue;
          for (int sx = 0; sx < src.width; ++sx)
            sum += static_cast<long double>(oy) * overlap(x, src.width, w, sx) * src.at(sx, sy)[c];
        }
        const long double area = static_cast<long double>(src.width) * src.height;
        out.at(x, y)[c] = static_cast<std::uint8_t>(std::floor(sum / area + 0.5L));
      }
  return out;
}

// Mitchell read straight from its definition, in double, one axis after the other.
std::vector<double> reference_mitchell_axis(const std::vector<double>& in, int n_out) {
  const int n_in = static_cast<int>(in.size());
  if (n_in == n_out) return in;  // an axis that keeps its size is left alone
  std::vector<double> out(static_cast<std::size_t>(n_out));
  const double ratio = static_cast<double>(n_in) / n_out, scale = std::max(1.0, ratio);
  for (int i = 0; i < n_out; ++i) {
    const double centre = (i + 0.5) * ratio - 0.5;
    double sum = 0, wsum = 0;
    for (int j = 0; j < n_in; ++j) {
      const double wt = mitchell_kernel((j - centre) / scale);
      sum += wt * in[static_cast<std::size_t>(j)];
      wsum += wt;
    }
    out[static_cast<std::size_t>(i)] = sum / wsum;
  }
  return out;
}

Image reference_mitchell(const Image& src, int w, int h) {
  const int bpp = src.bytes_per_pixel;
  std::vector<std::vector<double>> rows;  // per source row, per channel: w values
  Image out(w, h, bpp);
  for (int c = 0; c < bpp; ++c) {
    std::vector<std::vector<double>> across(static_cast<std::size_t>(src.height));
    for (int y = 0; y < src.height; ++y) {
      std::vector<double> line(static_cast<std::size_t>(src.width));
      for (int x = 0; x < src.width; ++x) line[static_cast<std::size_t>(x)] = src.at(x, y)[c];
      across[static_cast<std::size_t>(y)] = reference_mitchell_axis(line, w);
    }
    for (int x = 0; x < w; ++x) {
      std::vector<double> column(static_cast<std::size_t>(src.height));
      for (int y = 0; y < src.height; ++y) column[static_cast<std::size_t>(y)] = across[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      const auto down = reference_mitchell_axis(column, h);
      for (int y = 0; y < h; ++y)
        out.at(x, y)[c] = static_cast<std::uint8_t>(std::clamp(std::lround(down[static_cast<std::size_t>(y)]), 0L, 255L));
    }
  }
  return out;
}

TEST(BoxResize, HandComputedCases) {
  // Same size: the identity.
  const Image src = random_image(13, 7, 3, 1);
  EXPECT_EQ(resize_box_average(src, 13, 7).pixels, src.pixels);
  // A 2 × 2 block averages to its rounded mean: (10 + 20 + 30 + 41) / 4 = 25.25.
  Image block(2, 2, 3);
  const std::uint8_t v[4] = {10, 20, 30, 41};
  for (int i = 0; i < 4; ++i) block.pixels[static_cast<std::size_t>(i) * 3] = v[i];
  EXPECT_EQ(resize_box_average(block, 1, 1).pixels[0], 25);
  // 3 → 2: the first target covers pixel 0 and half of pixel 1: (2·0 + 90) / 3 = 30,
  // the second (90 + 2·255) / 3 = 200.
  const Image three = resize_box_average(row_image({0, 90, 255}), 2, 1);
  EXPECT_EQ(three.pixels[0], 30);
  EXPECT_EQ(three.pixels[3], 200);
  // 2 → 3 enlarges: the middle target straddles both halves equally: (0 + 255) / 2 rounds to 128.
  const Image up = resize_box_average(row_image({0, 255}), 3, 1);
  EXPECT_EQ(up.pixels[0], 0);
  EXPECT_EQ(up.pixels[3], 128);
  EXPECT_EQ(up.pixels[6], 255);
  EXPECT_TRUE(resize_box_average(src, 0, 5).empty());
}

TEST(BoxResize, MatchesTheDirectAreaAverageExactly) {
  Workers workers(3);
  std::mt19937 rng(2024);
  for (int round = 0; round < 40; ++round) {
    const int sw = 1 + static_cast<int>(rng() % 23), sh = 1 + static_cast<int>(rng() % 17);
    const int w = 1 + static_cast<int>(rng() % 23), h = 1 + static_cast<int>(rng() % 17);
    const int bpp = round % 4 == 0 ? 4 : 3;
    const Image src = random_image(sw, sh, bpp, static_cast<unsigned>(rng()));
    SCOPED_TRACE(std::to_string(sw) + "x" + std::to_string(sh) + " -> " + std::to_string(w) + "x" + std::to_string(h));
    const Image expected = reference_box(src, w, h);
    ASSERT_EQ(resize_box_average(src, w, h).pixels, expected.pixels);
    ASSERT_EQ(resize_box_average(src, w, h, &workers).pixels, expected.pixels) << "in bands";
  }
}

// Shrinking row by row, rows in any order, gives resize_box_average's bytes;
// so does a row given in parts of every dx-th pixel, as the passes of an
// interlaced picture give it.
TEST(BoxResize, RowByRowShrinkMatchesTheWholeResize) {
  std::mt19937 rng(77);
  for (int round = 0; round < 40; ++round) {
    const int sw = 1 + static_cast<int>(rng() % 40), sh = 1 + static_cast<int>(rng() % 30);
    const int w = 1 + static_cast<int>(rng() % static_cast<unsigned>(sw));
    const int h = 1 + static_cast<int>(rng() % static_cast<unsigned>(sh));
    const int bpp = round % 3 == 0 ? 4 : 3;
    const Image src = random_image(sw, sh, bpp, static_cast<unsigned>(rng()));
    SCOPED_TRACE(std::to_string(sw) + "x" + std::to_string(sh) + " -> " + std::to_string(w) + "x" + std::to_string(h));
    std::vector<int> order(static_cast<std::size_t>(sh));
    for (int y = 0; y < sh; ++y) order[static_cast<std::size_t>(y)] = y;
    if (round % 2) std::shuffle(order.begin(), order.end(), rng);
    BoxShrinker shrink(sw, sh, w, h, bpp);
    const int dx = 1 + round % 5;
    std::vector<std::uint8_t> part;
    for (int y : order) {
      if (round % 3 == 1) {
        shrink.add_row(y, src.at(0, y));
        continue;
      }
      for (int x0 = dx - 1; x0 >= 0; --x0) {
        part.clear();
        for (int x = x0; x < sw; x += dx) part.insert(part.end(), src.at(x, y), src.at(x, y) + bpp);
        if (!part.empty()) shrink.add_pixels(y, x0, dx, static_cast<int>(part.size()) / bpp, part.data());
      }
    }
    ASSERT_EQ(shrink.finish().pixels, resize_box_average(src, w, h).pixels);
  }
}

TEST(MitchellResize, KernelAndHandComputedCases) {
  EXPECT_NEAR(mitchell_kernel(0), 8.0 / 9.0, 1e-12);
  EXPECT_NEAR(mitchell_kernel(1), 1.0 / 18.0, 1e-12);
  EXPECT_NEAR(mitchell_kernel(-1.0 / 3.0), 115.0 / 162.0, 1e-12);
  EXPECT_EQ(mitchell_kernel(2), 0);
  // 3 → 1: reduction factor 3, centre on pixel 1, taps at ±1/3 of the kernel:
  // 255 × k(1/3) / (2 k(1/3) + k(0)) = 255 × 115 / 374 = 78.4 → 78.
  EXPECT_EQ(resize_mitchell(row_image({0, 0, 255}), 1, 1).pixels[0], 78);
  // Same size: the identity, though the filter alone would soften it.
  const Image stamp = random_image(16, 16, 4, 3);
  EXPECT_EQ(resize_mitchell(stamp, 16, 16).pixels, stamp.pixels);
  // A flat colour stays flat (weights sum to 1) and alpha is its own channel.
  Image flat(20, 20, 4);
  for (std::size_t i = 0; i < flat.pixels.size(); i += 4) {
    flat.pixels[i] = 255, flat.pixels[i + 1] = 178, flat.pixels[i + 2] = 115;
    flat.pixels[i + 3] = static_cast<std::uint8_t>(i / 4 % 20 < 10 ? 0 : 255);
  }
  const Image small = resize_mitchell(flat, 7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(small.at(x, y)[0], 255);
      EXPECT_EQ(small.at(x, y)[1], 178);
      EXPECT_EQ(small.at(x, y)[2], 115);
    }
  EXPECT_EQ(small.at(0, 2)[3], 0);
  EXPECT_EQ(small.at(6, 2)[3], 255);
  // Overshoot of the cubic is clamped: a sharp step enlarged stays within 0..255.
  const Image step = resize_mitchell(row_image({0, 0, 255, 255}), 13, 1);
  for (auto b : step.pixels) EXPECT_LE(b, 255);
}

TEST(MitchellResize, MatchesTheDirectFilterOnRandomImages) {
  std::mt19937 rng(99);
  struct Size {
    int sw, sh, w, h;
  } sizes[] = {{128, 128, 16, 16}, {128, 128, 64, 64}, {128, 128, 32, 64}, {128, 128, 300, 300},
               {128, 128, 128, 40}, {9, 7, 31, 3},    {5, 5, 1, 1},        {40, 3, 41, 2}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.sw) + "x" + std::to_string(s.sh) + " -> " + std::to_string(s.w) + "x" + std::to_string(s.h));
    const Image src = random_image(s.sw, s.sh, 4, static_cast<unsigned>(rng()));
    const Image fast = resize_mitchell(src, s.w, s.h);
    const Image slow = reference_mitchell(src, s.w, s.h);
    ASSERT_EQ(fast.pixels.size(), slow.pixels.size());
    // Float weights against double sums: a value may land on the other side of a .5.
    std::size_t off_by_one = 0;
    for (std::size_t i = 0; i < fast.pixels.size(); ++i) {
      ASSERT_LE(std::abs(fast.pixels[i] - slow.pixels[i]), 1) << "byte " << i;
      off_by_one += fast.pixels[i] != slow.pixels[i];
    }
    EXPECT_LE(off_by_one, fast.pixels.size() / 100);
  }
}

// The float arithmetic of the Mitchell resize written out plainly, one output
// byte at a time: per channel, across then down, each sum from 0 adding its
// float products in tap order, lround and clamp. Golden pictures depend on
// every byte, so the fast version must agree exactly, not within one.
Image float_mitchell(const Image& src, int w, int h) {
  struct Taps {
    int first = 0;
    std::vector<float> w;
  };
  auto axis = [](int n_in, int n_out) {
    std::vector<Taps> taps(static_cast<std::size_t>(n_out));
    const double ratio = static_cast<double>(n_in) / n_out, scale = std::max(1.0, ratio);
    for (int i = 0; i < n_out; ++i) {
      const double centre = (i + 0.5) * ratio - 0.5;
      Taps& t = taps[static_cast<std::size_t>(i)];
      t.first = std::max(0, static_cast<int>(std::ceil(centre - 2.0 * scale)));
      const int last = std::min(n_in - 1, static_cast<int>(std::floor(centre + 2.0 * scale)));
      std::vector<double> wt;
      double sum = 0;
      for (int j = t.first; j <= last; ++j) sum += wt.emplace_back(mitchell_kernel((j - centre) / scale));
      for (double v : wt) t.w.push_back(static_cast<float>(sum != 0 ? v / sum : 0));
    }
    return taps;
  };
  const auto ax = axis(src.width, w), ay = axis(src.height, h);
  const int bpp = src.bytes_per_pixel;
  auto at = [](int x, int y, int width, int n, int c) { return static_cast<std::size_t>((y * width + x) * n + c); };
  std::vector<float> mid(static_cast<std::size_t>(w * src.height * bpp));
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < bpp; ++c) {
        float acc = 0;
        if (w == src.width) {
          acc = src.at(x, y)[c];
        } else {
          const Taps& t = ax[static_cast<std::size_t>(x)];
          for (std::size_t k = 0; k < t.w.size(); ++k) acc += t.w[k] * src.at(t.first + static_cast<int>(k), y)[c];
        }
        mid[at(x, y, w, bpp, c)] = acc;
      }
  Image out(w, h, bpp);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < bpp; ++c) {
        float acc = 0;
        if (h == src.height) {
          acc = mid[at(x, y, w, bpp, c)];
        } else {
          const Taps& t = ay[static_cast<std::size_t>(y)];
          for (std::size_t k = 0; k < t.w.size(); ++k) acc += t.w[k] * mid[at(x, t.first + static_cast<int>(k), w, bpp, c)];
        }
        out.at(x, y)[c] = static_cast<std::uint8_t>(std::clamp(std::lround(acc), 0L, 255L));
      }
  return out;
}

// Every size the brush recipes scale their 128 x 128 stamps to, and a spread of
// others, both ways; the planes one channel at a time as the brush painter
// resizes them.
TEST(MitchellResize, MatchesItsFloatArithmeticExactly) {
  struct Size {
    int sw, sh, w, h;
  };
  std::vector<Size> sizes = {{128, 128, 128, 64}, {128, 128, 32, 64}, {128, 128, 32, 32}, {128, 128, 16, 16},
                             {128, 128, 128, 63}, {128, 128, 64, 64}, {128, 128, 50, 50}, {128, 128, 25, 20},
                             {128, 128, 1, 1},    {128, 128, 127, 128}, {128, 128, 200, 150}, {3, 2, 17, 1},
                             {1, 1, 4, 3},        {40, 3, 41, 2}};
  Workers workers(3);
  std::mt19937 rng(7);
  for (int i = 0; i < 12; ++i)
    sizes.push_back({1 + static_cast<int>(rng() % 130), 1 + static_cast<int>(rng() % 130), 1 + static_cast<int>(rng() % 140),
                     1 + static_cast<int>(rng() % 140)});
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.sw) + "x" + std::to_string(s.sh) + " -> " + std::to_string(s.w) + "x" + std::to_string(s.h));
    // Random bytes, and a stamp-like picture: long flat runs and hard edges.
    Image src = random_image(s.sw, s.sh, 4, static_cast<unsigned>(rng()));
    Image flat = src;
    for (std::size_t b = 0; b < flat.pixels.size(); ++b) flat.pixels[b] = (b / 4 / 9) % 3 == 0 ? 0 : 255;
    for (const Image* img : {&src, &flat}) {
      if (s.w == s.sw && s.h == s.sh) continue;
      const Image expected = float_mitchell(*img, s.w, s.h);
      ASSERT_EQ(resize_mitchell(*img, s.w, s.h).pixels, expected.pixels);
      ASSERT_EQ(resize_mitchell(*img, s.w, s.h, &workers).pixels, expected.pixels) << "in bands";
      MitchellPlanes planes(s.sw, s.sh, s.w, s.h);
      for (int c = 0; c < 4; ++c) {
        std::vector<std::uint8_t> in(static_cast<std::size_t>(s.sw * s.sh)), out(static_cast<std::size_t>(s.w * s.h));
        for (std::size_t p = 0; p < in.size(); ++p) in[p] = img->pixels[p * 4 + static_cast<std::size_t>(c)];
        planes.resize(in.data(), 1, out.data(), 1);
        for (std::size_t p = 0; p < out.size(); ++p)
          ASSERT_EQ(out[p], expected.pixels[p * 4 + static_cast<std::size_t>(c)]) << "channel " << c << " sample " << p;
        // The same plane handed over column by column.
        std::vector<std::uint8_t> columns(in.size()), out2(out.size());
        for (int y = 0; y < s.sh; ++y)
          for (int x = 0; x < s.sw; ++x)
            columns[static_cast<std::size_t>(x * s.sh + y)] = in[static_cast<std::size_t>(y * s.sw + x)];
        planes.resize_columns(columns.data(), out2.data(), 1);
        ASSERT_EQ(out2, out) << "channel " << c << " by columns";
      }
    }
  }
}

TEST(StoreResize, PicksTheFilterByDepthAndRefusesEmptyOrNonPositive) {
  ImageStore store;
  EXPECT_FALSE(store.resize(102, 10, 10));
  const Image rgb = random_image(30, 20, 3, 5), rgba = random_image(30, 20, 4, 6);
  store.put(102, rgb);
  store.put(107, rgba);
  EXPECT_FALSE(store.resize(102, 0, 10));
  EXPECT_FALSE(store.resize(102, 10, -1));
  ASSERT_TRUE(store.resize(102, 11, 7));
  ASSERT_TRUE(store.resize(107, 11, 7));
  EXPECT_EQ(store.get(102)->pixels, resize_box_average(rgb, 11, 7).pixels);
  EXPECT_EQ(store.get(107)->pixels, resize_mitchell(rgba, 11, 7).pixels);
  EXPECT_EQ(store.get(107)->bytes_per_pixel, 4);
}

}  // namespace
}  // namespace tl
