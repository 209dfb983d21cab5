// A plain pixel buffer: the canvas surface and every image slot are one of these.
// Bytes are stored red, green, blue (, alpha) per pixel, rows top to bottom, no padding.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/zeroed.h"

namespace tl {

struct Image {
  int width = 0;
  int height = 0;
  int bytes_per_pixel = 3;  // 3 (24 bits) or 4 (32 bits, with alpha)
  ZeroedVector<std::uint8_t> pixels;  // all 0 when made

  Image() = default;
  Image(int w, int h, int bpp) : width(w), height(h), bytes_per_pixel(bpp),
      pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(bpp)) {}

  int stride() const { return width * bytes_per_pixel; }
  bool empty() const { return width <= 0 || height <= 0; }
  std::uint8_t* at(int x, int y) {
    return pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                               static_cast<std::size_t>(bytes_per_pixel);
  }
  const std::uint8_t* at(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                               static_cast<std::size_t>(bytes_per_pixel);
  }
};

}  // namespace tl
