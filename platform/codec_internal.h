// Shared by the decoders: each one fills `out`, or returns false through
// DecodeStatus::fail with an error code and the words for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image.h"
#include "platform/image_codec.h"

namespace tl {
class ProfileConversion;
}  // namespace tl

namespace tl::codec {

struct DecodeStatus : DecodeResult {
  std::uint64_t max_pixels = kMaxImagePixels;
  const PictureFit* wanted = nullptr;
  PixelSize fit;  // see decode_image; in the picture's stored orientation for JPEG
  // The threads a decoder may hand work to, and the conversion to sRGB its
  // rows need when known before the decode (a JPEG's profile): a decoder
  // that applies it says so in `converted`.
  BandRunner* runner = nullptr;
  const ProfileConversion* conversion = nullptr;
  bool converted = false;

  // The fit for a picture of w x h as shown; check_size sets it for a picture
  // shown as stored.
  void resolve_fit(int w, int h) { fit = wanted ? wanted->for_picture({w, h}) : PixelSize{}; }

  // Whether a w x h picture of bpp bytes a pixel is to be shrunk to `fit` as it is read.
  bool shrinks(std::uint64_t w, std::uint64_t h, int bpp) const {
    return !fit.empty() && bpp == 3 && w >= static_cast<std::uint64_t>(fit.width) &&
           h >= static_cast<std::uint64_t>(fit.height) && (w > static_cast<std::uint64_t>(fit.width) ||
                                                           h > static_cast<std::uint64_t>(fit.height));
  }

  bool fail(DecodeError e, std::string why) {
    error = e;
    reason = std::move(why);
    return false;
  }
  // False, with the reason, unless a w × h picture may be allocated.
  bool check_size(std::uint64_t w, std::uint64_t h) {
    if (w == 0 || h == 0) return fail(DecodeError::no_pixels, "image has no pixels");
    if (w > static_cast<std::uint64_t>(kMaxImageSide) || h > static_cast<std::uint64_t>(kMaxImageSide) ||
        w * h > max_pixels)
      return fail(DecodeError::too_large, "image too large");
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    resolve_fit(width, height);
    return true;
  }
  void warn(const std::string& words) {
    for (const std::string& w : warnings)
      if (w == words) return;
    warnings.push_back(words);
  }
};

// An image's rows for a writer, where they already lie; none (width 0) when its
// buffer does not hold width x height pixels.
inline PictureRows rows_of(const Image& img) {
  if (img.empty() || img.pixels.size() != static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) *
                                              static_cast<std::size_t>(img.bytes_per_pixel))
    return {};
  return {img.width, img.height, img.bytes_per_pixel, [&img](int y, std::uint8_t*) { return img.at(0, y); }, {}};
}

bool decode_png(const std::uint8_t* data, std::size_t size, Image& out, DecodeStatus& status);
bool decode_jpeg(const std::uint8_t* data, std::size_t size, Image& out, DecodeStatus& status);
bool decode_bmp(const std::uint8_t* data, std::size_t size, Image& out, DecodeStatus& status);
bool decode_tiff(const std::uint8_t* data, std::size_t size, Image& out, DecodeStatus& status);
bool decode_webp(const std::uint8_t* data, std::size_t size, Image& out, DecodeStatus& status);
bool decode_heif(const std::uint8_t* data, std::size_t size, Image& out, DecodeStatus& status);

// The picture as a viewer shows it for an EXIF orientation 1..8 (1: as stored,
// 6: turned a quarter clockwise, 8: a quarter anticlockwise, 2/4/5/7 mirrored).
Image apply_orientation(const Image& img, int orientation);

}  // namespace tl::codec
