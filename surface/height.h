// The paint's thickness, one value a pixel beside the canvas: the painters
// deposit into it as they lay paint, and only the lighting entries read it,
// so the canvas's bytes never depend on it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/band_runner.h"
#include "platform/zeroed.h"

namespace tl {

// Heights are kept in reference pixels, so that a stroke is as thick (and its
// slopes as steep once measured in reference lengths) at every size.
inline constexpr float kHeightPerRefPixel = 256.0f;
// The coat every shape of the classic painters leaves: thin and even.
inline constexpr std::uint16_t kThinCoat = 64;
// A stamp is as thick as its alpha, this at full alpha.
inline constexpr std::uint32_t kStampBody = 256;

struct HeightPlane {
  int width = 0, height = 0;
  ZeroedVector<std::uint16_t> v;

  // w x h of bare ground: a new block, whose zeros cost nothing until the
  // painters touch its rows, on their threads.
  void reset(int w, int h) {
    width = std::max(w, 0), height = std::max(h, 0);
    v = ZeroedVector<std::uint16_t>();
    v = ZeroedVector<std::uint16_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  }
  // A copy of `o`, its rows in parts on `runner` when given.
  void copy_of(const HeightPlane& o, BandRunner* runner) {
    if (&o == this) return;
    width = o.width, height = o.height;
    if (v.size() != o.v.size()) {
      v = ZeroedVector<std::uint16_t>();
      v = ZeroedVector<std::uint16_t>(o.v.size());
    }
    if (v.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
      v = o.v;
      return;
    }
    const std::size_t row_bytes = static_cast<std::size_t>(width) * sizeof(std::uint16_t);
    in_parts(runner, height, [&](int y0, int y1) {
      std::memcpy(row(y0), o.row(y0), static_cast<std::size_t>(y1 - y0) * row_bytes);
    });
  }
  bool fits(int w, int h) const { return width == w && height == h && !v.empty(); }
  std::uint16_t* row(int y) { return v.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
  const std::uint16_t* row(int y) const {
    return v.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
  bool operator==(const HeightPlane&) const = default;
};

// Paint of weight k (0..255, as the colour's blend) covering what lay before:
// at full weight the new thickness replaces the old.
inline void cover_height(std::uint16_t& h, std::uint32_t target, std::uint32_t k) {
  if (k >= 255u) {
    h = static_cast<std::uint16_t>(target);
    return;
  }
  h = static_cast<std::uint16_t>((h * (255u - k) + target * k + 127u) / 255u);
}

// One pixel of a stamp of this alpha laid at this opacity (both 0..255),
// weighed as its colour is.
inline void deposit_alpha(std::uint16_t& h, std::uint32_t alpha, std::uint32_t opacity) {
  const std::uint32_t k = opacity * alpha / 255u;
  if (k != 0u) cover_height(h, kStampBody * alpha / 255u, k);
}

}  // namespace tl
