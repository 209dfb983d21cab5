// What every decoder fuzz target checks: the input, behind a format's
// signature so that each run reaches that decoder, either decodes to a whole
// picture of a size we accept or fails with a reason; and so does a decode
// that shrinks the picture as it reads it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/image_codec.h"

inline int fuzz_decode(const std::vector<std::uint8_t>& bytes) {
  tl::Image img;
  std::string why;
  if (tl::decode_image_memory(bytes.data(), bytes.size(), img, &why)) {
    if (img.width <= 0 || img.height <= 0 || img.width > tl::kMaxImageSide || img.height > tl::kMaxImageSide ||
        img.pixels.size() != static_cast<std::size_t>(img.width) * img.height * img.bytes_per_pixel)
      __builtin_trap();
  } else if (why.empty()) {
    __builtin_trap();  // every failure says why
  }
  // Again, shrunk as it is read: to a third of its width and half its height.
  const tl::PictureFit third([](tl::PixelSize own) {
    return tl::PixelSize{own.width / 3 > 0 ? own.width / 3 : 1, own.height / 2 > 0 ? own.height / 2 : 1};
  });
  tl::Image small;
  const tl::DecodeResult r = tl::decode_image(bytes.data(), bytes.size(), small, tl::kMaxImagePixels, third);
  if (r && (small.width <= 0 || small.height <= 0 || small.width > r.width || small.height > r.height ||
            small.pixels.size() != static_cast<std::size_t>(small.width) * small.height * small.bytes_per_pixel))
    __builtin_trap();
  if (!r && r.reason.empty()) __builtin_trap();
  return 0;
}

inline int fuzz_decode_after(std::initializer_list<std::uint8_t> magic, const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(magic);
  bytes.insert(bytes.end(), data, data + size);
  return fuzz_decode(bytes);
}
