// Paints a picture with one style at the picture's own size (or a size given)
// through the core, and prints the seconds Draw took: for looking at paintings
// at 100 % and for the measures in scripts/, until the renderer paints at size.
//
//   tl_paint_at_size PICTURE OUT.png [--style N] [--seed N] [--threads N]
//                    [--long-side N | --size WxH]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "assets/embedded.h"
#include "paint/picture.h"
#include "paint/session.h"
#include "platform/image_codec.h"
#include "render/headless_host.h"
#include "render/job.h"

int main(int argc, char** argv) {
  std::string in, out;
  int style = 0, threads = 1, long_side = 0, width = 0, height = 0;
  unsigned long long seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == "--style" && more) style = std::atoi(argv[++i]);
    else if (arg == "--seed" && more) seed = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--threads" && more) threads = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--long-side" && more) long_side = std::atoi(argv[++i]);
    else if (arg == "--size" && more) std::sscanf(argv[++i], "%dx%d", &width, &height);
    else if (in.empty()) in = arg;
    else if (out.empty()) out = arg;
    else in.clear();
  }
  if (in.empty() || out.empty()) {
    std::fputs("usage: tl_paint_at_size PICTURE OUT.png [--style N] [--seed N] [--threads N] "
               "[--long-side N | --size WxH]\n",
               stderr);
    return 2;
  }
  tl::Image picture;
  std::string reason;
  if (!tl::decode_image_file(in, picture, &reason)) {
    std::fprintf(stderr, "tl_paint_at_size: %s: %s\n", in.c_str(), reason.c_str());
    return 1;
  }
  if (width <= 0 || height <= 0) {
    width = picture.width, height = picture.height;
    if (long_side > 0) {
      const double f = static_cast<double>(long_side) / std::max(picture.width, picture.height);
      width = std::max(1, static_cast<int>(std::lround(picture.width * f)));
      height = std::max(1, static_cast<int>(std::lround(picture.height * f)));
    }
  }
  tl::HeadlessHost host(754, 614, {}, false, false, false);
  tl::Session s(host, seed);
  s.threads = threads;
  tl::load_embedded_pictures(s.images);
  if (!tl::use_picture_at_size(s, std::move(picture), width, height)) return 1;
  s.resize_canvas(tl::pack_rgb(0, 0, 0));
  const auto start = std::chrono::steady_clock::now();
  tl::draw_style(s, style);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!tl::encode_png_file(s.canvas, out, &reason)) {
    std::fprintf(stderr, "tl_paint_at_size: %s: %s\n", out.c_str(), reason.c_str());
    return 1;
  }
  std::printf("%.3f\n", took.count());
  return 0;
}
