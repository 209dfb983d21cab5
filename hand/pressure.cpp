#include "hand/pressure.h"

#include <algorithm>
#include <cmath>

namespace tl {

double pressure_factor(double pressure) {
  if (!(pressure < 1.0)) return 1.0;
  if (!(pressure > 0.0)) return 0.0;
  return std::pow(pressure, 0.7);
}

std::int32_t pressed_value(std::int32_t v, double f, std::int32_t least) {
  if (v <= 0 || !(f < 1.0)) return v;
  // f lies in [0, 1), so the product stays within v.
  const auto scaled = static_cast<std::int32_t>(std::llround(v * std::max(f, 0.0)));
  return std::max(scaled, least);
}

PressureFactors pressure_factors(const DabPressure& pen) {
  const double f = pressure_factor(pen.pressure);
  const bool sizes = pen.mode == PressureMode::SizeAndOpacity || pen.mode == PressureMode::SizeOnly;
  const bool opacity = pen.mode == PressureMode::SizeAndOpacity || pen.mode == PressureMode::OpacityOnly;
  return {sizes ? f : 1.0, opacity ? f : 1.0};
}

}  // namespace tl
