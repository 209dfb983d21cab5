// Smooth resampling. Both filters leave an axis whose size does not change
// untouched, so resizing an image to its own size returns it unaltered.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/band_runner.h"
#include "platform/image.h"

namespace tl {

// Area averaging: each target pixel is the mean of the source area it covers,
// every source pixel weighted by the part of it inside that area (exact integer
// sums, one rounding to nearest at the end). Used for 3-byte images. With a
// runner, the rows are cut among its threads: the same bytes.
Image resize_box_average(const Image& src, int w, int h, BandRunner* runner = nullptr);

// Separable Mitchell–Netravali cubic (B = C = 1/3), support 2 source pixels,
// widened by the reduction factor when shrinking; the weights of each target
// pixel are normalised to sum 1 (taps outside the image are dropped); each
// channel, alpha included, is filtered on its own, not premultiplied; one
// rounding and clamp to 0..255 at the end. Used for 4-byte images.
Image resize_mitchell(const Image& src, int w, int h, BandRunner* runner = nullptr);

// The Mitchell resize of single-channel planes between one pair of sizes, for
// callers that resize many planes alike: the weights are computed once, and
// each plane comes out exactly as that channel of resize_mitchell would.
class MitchellPlanes {
 public:
  // With a runner, each pass is cut into runs of rows or columns on its threads.
  MitchellPlanes(int src_w, int src_h, int w, int h, BandRunner* runner = nullptr);
  // `in`: src_w x src_h samples, `in_step` bytes apart, rows one after the other;
  // `out`: w x h samples, `out_step` bytes apart.
  void resize(const std::uint8_t* in, int in_step, std::uint8_t* out, int out_step);
  // The same from a plane stored column by column (column j at in[j * src_h]),
  // which spares the turn when the width changes.
  void resize_columns(const std::uint8_t* in, std::uint8_t* out, int out_step);
  bool scales_across() const { return w_ != src_w_; }

  struct Axis {
    std::vector<int> start, count, offset;
    std::vector<float> weights;
  };

 private:
  void across(int x0, int x1, float* acc);
  void down(std::uint8_t* out, int out_step, int y0, int y1, float* acc);
  void across_all();
  void down_all(std::uint8_t* out, int out_step);

  int src_w_, src_h_, w_, h_;
  BandRunner* runner_;
  Axis ax_, ay_;
  std::vector<float> columns_, mid_;  // scratch kept between planes
};

// The rows of resize_box_average(src, w, h) one at a time, for a writer that
// never holds the target whole (an enlarged save). Rows may be asked from
// several threads at once, each with its own scratch; `src` must outlive it.
class BoxRows {
 public:
  BoxRows(const Image& src, int w, int h);
  ~BoxRows();
  BoxRows(const BoxRows&) = delete;
  BoxRows& operator=(const BoxRows&) = delete;
  int width() const { return w_; }
  int height() const { return h_; }
  int bytes_per_pixel() const { return src_.bytes_per_pixel; }
  // Whether target row y (> 0) covers the same source rows with the same
  // weights as row y - 1, and so is the same bytes: most rows of an enlargement.
  bool repeats(int y) const;
  // Target row y into `out` (width() pixels).
  void row(int y, std::uint8_t* out, std::vector<std::uint32_t>& scratch) const;

 private:
  struct Axes;
  const Image& src_;
  int w_, h_;
  std::unique_ptr<Axes> axes_;
};

// resize_box_average fed one source row (or part of one) at a time, in any
// order, each pixel once: the same bytes, without the source picture ever
// held whole. For decoders that shrink a picture as they read it. Sums are
// kept for every target pixel (8 bytes a sample), so the target should be the
// small one.
class BoxShrinker {
 public:
  BoxShrinker(int src_w, int src_h, int w, int h, int bpp);
  ~BoxShrinker();
  BoxShrinker(const BoxShrinker&) = delete;
  BoxShrinker& operator=(const BoxShrinker&) = delete;
  // Row y of the source: src_w pixels of bpp bytes.
  void add_row(int y, const std::uint8_t* row);
  // Part of row y: n pixels of bpp bytes, at x0, x0 + dx, ... (a pass of an
  // interlaced picture). Every source pixel is to come once, in a row or a part.
  void add_pixels(int y, int x0, int dx, int n, const std::uint8_t* pixels);
  // The target, once every row is in.
  Image finish();

 private:
  void add_across(int y);  // across_ into the sums its source row feeds

  struct Axes;
  int src_w_, src_h_, w_, h_, bpp_;
  std::unique_ptr<Axes> axes_;
  std::vector<std::uint64_t> sums_;  // w x h x bpp
  std::vector<std::uint64_t> across_;  // one source row, shrunk across
};

// The store's smooth resize: area averaging for 3 bytes per pixel, Mitchell for 4.
Image resize_smooth(const Image& src, int w, int h, BandRunner* runner = nullptr);

// The Mitchell–Netravali kernel with B = C = 1/3.
double mitchell_kernel(double x);

}  // namespace tl
