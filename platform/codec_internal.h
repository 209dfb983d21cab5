// Shared by the decoders: each one fills `out` or returns false with `reason` set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image.h"
#include "platform/image_codec.h"

namespace tl::codec {

bool decode_png(const std::uint8_t* data, std::size_t size, Image& out, std::string& reason);
bool decode_jpeg(const std::uint8_t* data, std::size_t size, Image& out, std::string& reason);
bool decode_bmp(const std::uint8_t* data, std::size_t size, Image& out, std::string& reason);

// The picture as a viewer shows it for an EXIF orientation 1..8 (1: as stored,
// 6: turned a quarter clockwise, 8: a quarter anticlockwise, 2/4/5/7 mirrored).
Image apply_orientation(const Image& img, int orientation);

// Null when a w × h picture may be allocated, otherwise the reason why not.
inline const char* size_problem(std::uint64_t w, std::uint64_t h) {
  if (w == 0 || h == 0) return "image has no pixels";
  if (w > static_cast<std::uint64_t>(kMaxImageSide) || h > static_cast<std::uint64_t>(kMaxImageSide) ||
      w * h > kMaxImagePixels)
    return "image too large";
  return nullptr;
}

}  // namespace tl::codec
