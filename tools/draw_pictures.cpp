// Writes the pictures the program carries as PNG files picture_01.png ..
// picture_NN.png into OUTPUT_FOLDER. The mascot and the stamps are drawn here;
// the style thumbnails are painted by the styles themselves, so they are
// rendered beforehand (assets/thumbnails/render_thumbnails.cpp) and copied from
// THUMBNAIL_FOLDER after a check of their size and format. Deterministic: every
// drawing has its own fixed seed, so a build always embeds the same bytes.
//
//   1        mascot, 128 × 128 RGB
//   2..13    style thumbnails, 64 × 48 RGB (picture 3: 64 × 49)
//   14, 15   style thumbnails, 64 × 64 RGBA
//   16, 17   style thumbnails, 64 × 64 RGB
//   18..36   brush stamps 1..19, 128 × 128 RGBA, colour (255, 178, 115),
//            the mark in the alpha channel with antialiased edges
//   37..     thumbnails of the styles from the first flow style on (36), 64 × 48 RGB
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "painters/stamp_shapes.h"

namespace {

using tl::stamps::Mask;
using tl::stamps::P;
using tl::stamps::Rng;

constexpr double kPi = 3.14159265358979323846;


// ---- RGB(A) pictures -----------------------------------------------------------

struct Picture {
  int w, h, bpp;
  std::vector<double> px;  // bpp doubles per pixel in 0..255
  Picture(int w_, int h_, int bpp_) : w(w_), h(h_), bpp(bpp_), px(static_cast<std::size_t>(w_ * h_ * bpp_), 0.0) {}
  double* at(int x, int y) { return &px[static_cast<std::size_t>((y * w + x) * bpp)]; }
  // Lays colour (r, g, b) through the mask with an opacity.
  void paint(const Mask& m, double r, double g, double b, double opacity = 1.0) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double k = m.a[static_cast<std::size_t>(y * w + x)] * opacity;
        if (k <= 0) continue;
        double* p = at(x, y);
        const double col[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) p[c] = p[c] * (1 - k) + col[c] * k;
        if (bpp == 4) p[3] = p[3] * (1 - k) + 255 * k;
      }
  }
  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out(px.size());
    for (std::size_t i = 0; i < px.size(); ++i) out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(px[i]), 0L, 255L));
    return out;
  }
};

Picture mascot() {
  // Our moon with a paint stain, and the brush that made it, on the window's green.
  Picture pic(128, 128, 3);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      double* p = pic.at(x, y);
      p[0] = 29, p[1] = 52, p[2] = 26;
    }
  Mask moon(128, 128), shadow(128, 128), stain(128, 128), handle(128, 128), tip(128, 128), eye(128, 128);
  moon.disc({60, 62}, 44);
  shadow.disc({78, 52}, 38);
  pic.paint(moon, 240, 232, 196);
  pic.paint(shadow, 29, 52, 26, 0.85);  // the dark part that makes it a crescent
  Rng rng(7);
  stain.disc({40, 78}, 11);
  for (int i = 0; i < 9; ++i) {
    const double a = rng.uniform(0, 2 * kPi), r = rng.uniform(10, 18);
    stain.disc({40 + r * std::cos(a), 78 + r * std::sin(a)}, rng.uniform(2, 4.5));
  }
  pic.paint(stain, 255, 178, 115);
  eye.disc({36, 52}, 3.5);
  pic.paint(eye, 40, 40, 48);
  handle.capsule({118, 10}, {80, 70}, 3.5, 4.5);
  pic.paint(handle, 150, 92, 48);
  tip.stroke({{80, 70}, {72, 82}, {66, 90}}, 10, 0.9, 0.2);
  pic.paint(tip, 255, 178, 115);
  return pic;
}

bool write_png(const std::string& path, const Picture& pic) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(pic.w);
  img.height = static_cast<png_uint_32>(pic.h);
  img.format = pic.bpp == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const auto bytes = pic.bytes();
  if (!png_image_write_to_file(&img, path.c_str(), 0, bytes.data(), 0, nullptr)) {
    std::fprintf(stderr, "draw_pictures: %s: %s\n", path.c_str(), img.message);
    return false;
  }
  return true;
}

std::string picture_name(int n) { return std::string("/picture_") + (n < 10 ? "0" : "") + std::to_string(n) + ".png"; }

// Copies thumbnail n byte for byte once its header shows the size and format
// the program expects of it.
bool copy_thumbnail(const std::string& from_folder, const std::string& to_folder, int n) {
  const int want_h = n == 3 ? 49 : n <= 13 || n >= 37 ? 48 : 64;
  const bool want_alpha = n == 14 || n == 15;
  const std::string from = from_folder + picture_name(n);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, from.c_str())) {
    std::fprintf(stderr, "draw_pictures: %s: %s (scripts/render-thumbnails makes it)\n", from.c_str(), img.message);
    return false;
  }
  const bool alpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0, colour = (img.format & PNG_FORMAT_FLAG_COLOR) != 0;
  png_image_free(&img);
  if (img.width != 64 || img.height != static_cast<png_uint_32>(want_h) || alpha != want_alpha || !colour) {
    std::fprintf(stderr, "draw_pictures: %s is %ux%u%s, not 64x%d %s\n", from.c_str(), img.width, img.height,
                 alpha ? " RGBA" : "", want_h, want_alpha ? "RGBA" : "RGB");
    return false;
  }
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to_folder + picture_name(n), std::ios::binary);
  out << in.rdbuf();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: draw_pictures OUTPUT_FOLDER THUMBNAIL_FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1], thumbnails = argv[2];
  for (int n = 2; n <= 17; ++n)
    if (!copy_thumbnail(thumbnails, folder, n)) return 1;
  // One thumbnail for each style from the first flow style on, as many as there are.
  for (int n = 37; std::filesystem::exists(thumbnails + picture_name(n)); ++n)
    if (!copy_thumbnail(thumbnails, folder, n)) return 1;
  std::vector<Picture> pics;  // pictures 1 and 18..36
  pics.push_back(mascot());
  for (int k = 0; k < tl::stamps::kStampCount; ++k) {
    const Mask m = tl::stamps::draw_stamp(k + 1, tl::stamps::kStampSize);
    Picture pic(128, 128, 4);
    for (int i = 0; i < 128 * 128; ++i) {
      double* p = &pic.px[static_cast<std::size_t>(i * 4)];
      // Every pixel carries the stamp colour, so filtering never pulls in a dark fringe.
      p[0] = tl::stamps::kStampColour[0], p[1] = tl::stamps::kStampColour[1], p[2] = tl::stamps::kStampColour[2];
      p[3] = 255.0 * m.a[static_cast<std::size_t>(i)];
    }
    pics.push_back(pic);
  }
  for (std::size_t i = 0; i < pics.size(); ++i) {
    const int n = i == 0 ? 1 : 17 + static_cast<int>(i);
    if (!write_png(folder + picture_name(n), pics[i])) return 1;
  }
  return 0;
}
