// Codecs and smooth resizes at the sizes the program meets: a 750 × 610 canvas
// picture, a large photograph shrunk to it, and a 128 × 128 stamp scaled per stroke.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/image_codec.h"
#include "platform/resize.h"
#include "tests/support/jpeg_file.h"

namespace {

// Smooth shading with a little grain: compresses like a photograph, not like noise.
tl::Image photo(int w, int h, int bpp) {
  tl::Image img(w, h, bpp);
  // The fixed seed gives the same grain on every run, so file sizes and timings can be compared
  // between runs. The generator is drawn on three times per pixel, in channel order; changing that
  // order changes the picture.
  std::mt19937 rng(5);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.at(x, y);
      const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
      // The grain adds 0 to 8, so this channel stays within 20 to 228 and the clamp is only a
      // guard.
      p[0] = static_cast<std::uint8_t>(std::clamp(120 + 100 * std::sin(u * 7 + v * 3) + static_cast<int>(rng() % 9), 0.0, 255.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(110 + 90 * std::cos(v * 9 - u * 2) + static_cast<int>(rng() % 9), 0.0, 255.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(100 + 80 * std::sin((u + v) * 5) + static_cast<int>(rng() % 9), 0.0, 255.0));
      // The opaque part is a disc in relative coordinates, with a radius of about 51 pixels on a
      // 128 x 128 stamp. Its hard edge gives the resize an abrupt alpha step to filter.
      if (bpp == 4) p[3] = static_cast<std::uint8_t>(std::hypot(u - 0.5, v - 0.5) < 0.4 ? 255 : 0);
    }
  return img;
}

// No channel count is passed on, so callers hand in pictures made with three bytes per pixel.
std::vector<std::uint8_t> jpeg_of(const tl::Image& img) {
  tl::test::JpegOptions opts;
  opts.quality = 90;
  return tl::test::write_jpeg(img.pixels.data(), img.width, img.height, opts);
}

// The callers encode the picture before this loop starts, so only decoding is timed. The size
// counter lets the formats be compared by bytes read as well as by time.
void decode_bytes(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  tl::Image out;
  for (auto _ : state) {
    if (!tl::decode_image_memory(bytes.data(), bytes.size(), out)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.pixels.data());
  }
  state.counters["file_kB"] = static_cast<double>(bytes.size()) / 1024.0;
}

void BM_DecodePng750x610(benchmark::State& state) {
  std::vector<std::uint8_t> bytes;
  tl::encode_png_memory(photo(750, 610, 3), bytes);
  decode_bytes(state, bytes);
}
BENCHMARK(BM_DecodePng750x610)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg750x610(benchmark::State& state) { decode_bytes(state, jpeg_of(photo(750, 610, 3))); }
BENCHMARK(BM_DecodeJpeg750x610)->Unit(benchmark::kMillisecond);

void BM_DecodeBmp750x610(benchmark::State& state) {
  std::vector<std::uint8_t> bytes;
  tl::encode_bmp_memory(photo(750, 610, 3), bytes);
  decode_bytes(state, bytes);
}
BENCHMARK(BM_DecodeBmp750x610)->Unit(benchmark::kMillisecond);

void BM_EncodePng750x610(benchmark::State& state) {
  const tl::Image img = photo(750, 610, 3);
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    tl::encode_png_memory(img, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  // Read after the loop, so it reports what the last encode left in the buffer.
  state.counters["file_kB"] = static_cast<double>(bytes.size()) / 1024.0;
}
BENCHMARK(BM_EncodePng750x610)->Unit(benchmark::kMillisecond);

void BM_EncodeBmp750x610(benchmark::State& state) {
  const tl::Image img = photo(750, 610, 3);
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    tl::encode_bmp_memory(img, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_EncodeBmp750x610)->Unit(benchmark::kMillisecond);

void BM_BoxResize(benchmark::State& state) {
  const tl::Image src = photo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 3);
  // The returned image lives until the end of the statement, so the pointer is valid when used,
  // and the time includes allocating and freeing the result.
  for (auto _ : state) benchmark::DoNotOptimize(tl::resize_box_average(src, 750, 610).pixels.data());
}
// The first source shrinks by 4 across and about 3.3 down, the second by about 1.4 and 1.3, and
// the last is enlarged by about 2.3 and 2.5.
BENCHMARK(BM_BoxResize)->Args({3000, 2000})->Args({1024, 768})->Args({320, 240})->Unit(benchmark::kMillisecond);

void BM_MitchellStamp(benchmark::State& state) {
  const tl::Image stamp = photo(128, 128, 4);
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(tl::resize_mitchell(stamp, w, h).pixels.data());
}
// From 128 x 128 these cover whole ratios (8 and 2), uneven sides (4 across, 2 down), a fractional
// ratio (3.2) and an enlargement (about 2.3).
BENCHMARK(BM_MitchellStamp)->Args({16, 16})->Args({64, 64})->Args({32, 64})->Args({40, 40})->Args({300, 300})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
