// The scale of a painting. Recipes and painters speak in lengths of the
// reference canvas (750 x 610); a painting of W x H pixels runs at
// s = sqrt(W H / (750 x 610)) and multiplies every length by s when it lays it.
// Random draws stay those of the reference painting (see Random::random_upto_as),
// so a painting looks the same at every size. At s = 1 every function below is
// the identity and the canvas path is untouched.
#pragma once

#include <cmath>
#include <cstdint>

namespace tl {

inline constexpr int kReferenceWidth = 750, kReferenceHeight = 610;

class Scale {
 public:
  Scale() = default;
  // The scale of a painting of w x h pixels.
  static Scale of_area(int w, int h) {
    Scale sc;
    if (w > 0 && h > 0)
      sc.s_ = std::sqrt(static_cast<double>(w) * h / (static_cast<double>(kReferenceWidth) * kReferenceHeight));
    return sc;
  }

  double factor() const { return s_; }

  // A reference length v at this scale, rounded; 1 or more stays at least 1
  // (and -1 or less at most -1).
  std::int32_t len(std::int32_t v) const {
    if (unit()) return v;
    const double r = std::round(static_cast<double>(v) * s_);
    const double clamped = std::fmin(std::fmax(r, -2147483647.0), 2147483647.0);
    std::int32_t out = static_cast<std::int32_t>(clamped);
    if (v >= 1 && out < 1) out = 1;
    if (v <= -1 && out > -1) out = -1;
    return out;
  }
  double lenf(double v) const { return v * s_; }
  // The half-size at this scale of a shape 2 v + 1 pixels across on the
  // reference canvas (a radius, the half-side of a block of dots): the h whose
  // 2 h + 1 pixels come nearest to (2 v + 1) s. len(v) would drop the centre
  // pixel's half on each side, a third of a radius-1 shape's width.
  std::int32_t half(std::int32_t v) const {
    if (unit()) return v;
    if (v < 0) return -half(v == INT32_MIN ? INT32_MAX : -v);
    const double r = std::round((static_cast<double>(v) + 0.5) * s_ - 0.5);
    return static_cast<std::int32_t>(std::fmin(r, 2147483647.0));
  }
  // The reference area of w x h pixels, w h / s^2: the canvas's whatever the size.
  std::int64_t ref_area(std::int32_t w, std::int32_t h) const {
    if (unit()) return static_cast<std::int64_t>(w) * h;
    return std::llround(static_cast<double>(w) * h / (s_ * s_));
  }
  // The reference length of an actual one (the picture's sides, mostly).
  std::int32_t ref(std::int32_t v) const {
    if (unit()) return v;
    return static_cast<std::int32_t>(std::lround(static_cast<double>(v) / s_));
  }

 private:
  bool unit() const { return s_ == 1.0; }
  double s_ = 1.0;
};

}  // namespace tl
