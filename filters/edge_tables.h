// Tables behind the edge pass, built at compile time: the rounded root of the
// Sobel sum of squares, and the channel a dot of each alpha leaves behind.
#pragma once

#include <array>
#include <cstdint>

#include "surface/colour.h"

namespace tl::edge_tables {

// Sums of squares from here on give an edge of 255.
inline constexpr std::int32_t kSaturatedSquares = 255 * 255;

// round(sqrt(S)) for 0 <= S < 255^2. S is an integer, so no root is halfway:
// the result is the k with k^2 - k + 1 <= S <= k^2 + k.
inline constexpr auto kRoundedRoot = [] {
  std::array<std::uint8_t, kSaturatedSquares> t{};
  std::int32_t k = 0;
  for (std::int32_t s = 0; s < kSaturatedSquares; ++s) {
    while (s > k * k + k) ++k;
    t[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(k);
  }
  return t;
}();

// A dot's colour is black at alpha 0..31, or (24, 24, 24) at alpha 31 for a
// saturated edge: 33 blends, each a table over the channel value v.
// Row a < 32: (0 * a + v * (255 - a)) / 255; row 32: (24 * 31 + v * 224) / 255.
inline constexpr std::size_t kDarkGreyRow = 32;
inline constexpr auto kDotBlend = [] {
  std::array<std::array<std::uint8_t, 256>, 33> t{};
  for (std::uint32_t a = 0; a < 32; ++a)
    for (std::uint32_t v = 0; v < 256; ++v) t[a][v] = blend_byte(v, 0, a);
  for (std::uint32_t v = 0; v < 256; ++v) t[kDarkGreyRow][v] = blend_byte(v, 24, 31);
  return t;
}();

}  // namespace tl::edge_tables
