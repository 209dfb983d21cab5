// Packed colours and the pixel arithmetic every drawing operation goes through.
// Packing wraps around like the 32-bit sums it stands for; everything is unsigned
// so the wrap is defined behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tl {

using Colour = std::uint32_t;

// r + g*256 + b*65536, no masking or clamping: out-of-range parts carry over.
constexpr Colour pack_rgb(std::int32_t r, std::int32_t g, std::int32_t b) {
  return static_cast<std::uint32_t>(r) + static_cast<std::uint32_t>(g) * 256u +
         static_cast<std::uint32_t>(b) * 65536u;
}
// pack_rgb + a*16777216, wrapping.
constexpr Colour pack_rgba(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
  return pack_rgb(r, g, b) + static_cast<std::uint32_t>(a) * 16777216u;
}
// Bytes 0..3 of the packed colour: c & 255, (c >> 8) & 255, (c >> 16) & 255, c >> 24.
constexpr std::int32_t red_of(Colour c) { return static_cast<std::int32_t>(c & 255u); }
constexpr std::int32_t green_of(Colour c) { return static_cast<std::int32_t>((c >> 8) & 255u); }
constexpr std::int32_t blue_of(Colour c) { return static_cast<std::int32_t>((c >> 16) & 255u); }
constexpr std::int32_t alpha_of(Colour c) { return static_cast<std::int32_t>((c >> 24) & 255u); }

// The packed colour as a signed 32-bit number (two's complement), for the painters
// that compare colours against grey levels as whole numbers.
constexpr std::int32_t as_signed(Colour c) { return static_cast<std::int32_t>(c); }
// pack_rgb(k, k, k) = 65793 * k as a signed number: the grey level those painters compare with.
constexpr std::int32_t packed_grey(std::int32_t k) { return as_signed(pack_rgb(k, k, k)); }

// Drawing-mode bits.
enum DrawMode : std::int32_t {
  kModeTransparentText = 1,
  kModeOutlined = 4,
  kModeAlphaChannel = 8,
  kModeAlphaBlend = 16,
  kModeGradient = 64,
};

// The blend of value V at weight A (0..255) over byte v: (V*A + v*(255-A)) / 255.
constexpr std::uint8_t blend_byte(std::uint32_t v, std::uint32_t V, std::uint32_t A) {
  return static_cast<std::uint8_t>((V * A + v * (255u - A)) / 255u);
}
// blend_byte rounded at threshold d (0..254) instead of down: with d spread
// evenly over the pixels, many faint blends add up on average to their sum.
constexpr std::uint8_t blend_byte_dithered(std::uint32_t v, std::uint32_t V, std::uint32_t A, std::uint32_t d) {
  return static_cast<std::uint8_t>((V * A + v * (255u - A) + d) / 255u);
}
// blend_byte on each colour byte of `under` with the matching byte of `over`; alpha byte 0.
constexpr Colour blend_colour(Colour under, Colour over, std::uint32_t A) {
  return pack_rgb(blend_byte(red_of(under), red_of(over), A), blend_byte(green_of(under), green_of(over), A),
                  blend_byte(blue_of(under), blue_of(over), A));
}
// p[0..2] = the colour bytes of c.
inline void put_rgb(std::uint8_t* p, Colour c) {
  p[0] = static_cast<std::uint8_t>(c);
  p[1] = static_cast<std::uint8_t>(c >> 8);
  p[2] = static_cast<std::uint8_t>(c >> 16);
}
// p[i] = blend_byte(p[i], byte i of c, A) for the three colour bytes.
inline void blend_rgb(std::uint8_t* p, Colour c, std::uint32_t A) {
  p[0] = blend_byte(p[0], red_of(c), A);
  p[1] = blend_byte(p[1], green_of(c), A);
  p[2] = blend_byte(p[2], blue_of(c), A);
}

// blend_rgb over n pixels in a row. Each byte's sum V*A + v*(255 - A) stays
// below 65535, where (x + 1 + (x >> 8)) >> 8 is x / 255 exactly: the sums fit
// 16 bits and a run of eight pixels is worked out several bytes at a time.
inline void blend_rgb_span(std::uint8_t* p, int n, Colour c, std::uint32_t A) {
  const auto inv = static_cast<std::uint16_t>(255u - A);
  std::uint16_t va[24];
  for (int i = 0; i < 24; i += 3) {
    va[i] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(red_of(c)) * A);
    va[i + 1] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(green_of(c)) * A);
    va[i + 2] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(blue_of(c)) * A);
  }
  auto run = [&](std::uint8_t* b) {
    for (int j = 0; j < 24; ++j) {
      const auto x = static_cast<std::uint16_t>(va[j] + b[j] * inv);
      b[j] = static_cast<std::uint8_t>((x + 1u + (x >> 8)) >> 8);
    }
  };
  const int bytes = 3 * n;
  int i = 0;
  for (; i + 24 <= bytes; i += 24) run(p + i);
  if (i == bytes) return;
  std::uint8_t rest[24] = {};
  const auto left = static_cast<std::size_t>(bytes - i);
  std::memcpy(rest, p + i, left);
  run(rest);
  std::memcpy(p + i, rest, left);
}

// Write rule for an already gradient-resolved colour on a 3-byte pixel.
inline void write_pixel3(std::uint8_t* p, Colour c, std::int32_t mode) {
  if (mode & kModeAlphaChannel) return;
  if (mode & kModeAlphaBlend)
    blend_rgb(p, c, alpha_of(c));
  else
    put_rgb(p, c);
}

// Write rule on a 4-byte pixel (r, g, b, d):
//   alpha channel: d = A;
//   alpha blend:   A = 0 nothing; d = 0 copy; else v' = (v*(255-A)*d + V*A*255) / ((255-A)*d + A*255);
//                  then d' = (A*255 + (255-A)*d) / 255;
//   otherwise:     colour bytes = R, G, B, d kept.
inline void write_pixel4(std::uint8_t* p, Colour c, std::int32_t mode) {
  const std::uint32_t A = alpha_of(c);
  if (mode & kModeAlphaChannel) {
    p[3] = static_cast<std::uint8_t>(A);
    return;
  }
  if (mode & kModeAlphaBlend) {
    if (A == 0) return;
    const std::uint32_t d = p[3];
    if (d == 0) {
      put_rgb(p, c);
    } else {
      const std::uint32_t wd = (255u - A) * d;
      const std::uint32_t ws = A * 255u;
      const std::uint32_t den = wd + ws;
      p[0] = static_cast<std::uint8_t>((p[0] * wd + red_of(c) * ws) / den);
      p[1] = static_cast<std::uint8_t>((p[1] * wd + green_of(c) * ws) / den);
      p[2] = static_cast<std::uint8_t>((p[2] * wd + blue_of(c) * ws) / den);
    }
    p[3] = static_cast<std::uint8_t>((A * 255u + (255u - A) * d) / 255u);
    return;
  }
  put_rgb(p, c);
}

// Read rule: red, green, blue; the alpha byte only on a 4-byte surface while
// the mode has the alpha-channel or alpha-blend bit.
inline Colour read_pixel_bytes(const std::uint8_t* p, int bytes_per_pixel, std::int32_t mode) {
  Colour c = pack_rgb(p[0], p[1], p[2]);
  if (bytes_per_pixel == 4 && (mode & (kModeAlphaChannel | kModeAlphaBlend)))
    c |= static_cast<Colour>(p[3]) << 24;
  return c;
}

}  // namespace tl
