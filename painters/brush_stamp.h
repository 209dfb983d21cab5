// Inside the brush-stamp painter, open to its tests and benchmark: the tint
// arithmetic on a raw 32-bit buffer, and the painter with its resize handed in.
#pragma once

#include <cstdint>
#include <string_view>

#include "paint/stroke_loop.h"

namespace tl::brush {

// The colour a stamp pixel is tinted towards, by tint mode; `known` is false for
// a mode that leaves the stamp as it is.
struct Tint {
  bool known = false;
  std::uint8_t r = 0, g = 0, b = 0;
};
// "": v itself; "Spirelle": red x 0.4 rounded, green / 4, blue x 0.9 rounded;
// "Spirelle2": red and green x 0.9 rounded, blue / 4.
Tint tint_for(std::string_view mode, Colour v);

// The alpha-blend write of colour (t, alpha d) over every pixel of alpha d > 0:
// byte b -> (b(255 - d) + 255 t) / (510 - d), alpha d -> d(510 - d) / 255.
// Nothing happens to a 3-byte image (its alpha reads as 0) or for an unknown mode.
void tint_pixels(Image& image, Tint t);

// One byte of that write: b -> (b(255 - d) + 255 v) / (510 - d) when d > 0, b
// when d = 0 (written as 510 b / 510, so that loops over it have no branch). In
// single precision it is exact: numerator and denominator are exact, the
// quotient is at most 255, so its rounding error (under 2^-16) cannot carry a
// fraction of at least 1/510 across a whole number.
inline std::uint8_t tint_byte(std::uint32_t b, std::uint32_t d, std::uint32_t v) {
  // Every product and sum below is an integer under 2^17, so exact in a float;
  // integer selects and signed conversions keep loops over it branch-free.
  const std::int32_t bi = static_cast<std::int32_t>(b), di = static_cast<std::int32_t>(d);
  const std::int32_t keeps = di == 0;
  const float n = static_cast<float>(bi) * static_cast<float>(255 - di + 255 * keeps) +
                  static_cast<float>(255 * (1 - keeps)) * static_cast<float>(static_cast<std::int32_t>(v));
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(n / static_cast<float>(510 - di)));
}

// Resizes the image in a slot in place; the painter uses the store's smooth resize.
using SlotResize = bool (*)(ImageStore& store, int slot, int w, int h);

// paint_brush_stamps with its resize handed in; strokes built from cached
// planes (sizes other than the stamp's, up to 128 x 128 pixels) use the store's
// Mitchell resize plane by plane instead.
void paint_brush_stamps_with(Session& s, const PainterArgs& a, int dark_only, Colour reference,
                             SlotResize resize);

}  // namespace tl::brush
