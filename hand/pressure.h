// A pen's pressure on a hand-painted dab: the sizes and the opacity the dab
// reads from its fields are scaled by a factor of the pressure. Full pressure
// (a mouse, a pen that reports none) leaves every value as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tl {

// What the pressure changes, as the canvas's menu offers it.
enum class PressureMode { SizeAndOpacity, SizeOnly, OpacityOnly, Off };

// The mode's word in the preferences file and the journal ("size+opacity",
// "size", "opacity", "none"), and back, whatever the letter case.
std::string_view pressure_mode_word(PressureMode mode);
std::optional<PressureMode> pressure_mode_named(std::string_view word);

struct DabPressure {
  double pressure = 1.0;  // 0 (barely touching) to 1 (full)
  PressureMode mode = PressureMode::SizeAndOpacity;
};

// pressure^0.7 within [0, 1]: a gentle curve, so that a normal touch paints
// near full. Anything not below 1 (NaN included) is full.
double pressure_factor(double pressure);

// v × f to the nearest integer, at least `least`; a factor of 1 or more, and a
// v of 0 or below (an empty field), leave v as it is.
std::int32_t pressed_value(std::int32_t v, double f, std::int32_t least);

// The factors a dab applies to its sizes and to its opacity.
struct PressureFactors {
  double size = 1.0;
  double opacity = 1.0;
};
PressureFactors pressure_factors(const DabPressure& pen);

}  // namespace tl
