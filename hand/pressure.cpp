/*
 * Turns a pen's pressure into factors for a dab's sizes and opacity, and applies such a factor to
 * a field value. The mode picks which of the two the curve reaches; the other keeps 1.0, which
 * changes nothing. One table serves both directions between modes and their words.
 */
#include "hand/pressure.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tl {

namespace {

struct PressureWord {
  PressureMode mode;
  std::string_view word;
};
constexpr PressureWord kPressureWords[] = {
    {PressureMode::SizeAndOpacity, "size+opacity"},
    {PressureMode::SizeOnly, "size"},
    {PressureMode::OpacityOnly, "opacity"},
    {PressureMode::Off, "none"},
};

}  // namespace

std::string_view pressure_mode_word(PressureMode mode) {
  for (const PressureWord& w : kPressureWords)
    if (w.mode == mode) return w.word;
  // A mode outside the table gets the first word, "size+opacity".
  return kPressureWords[0].word;
}

std::optional<PressureMode> pressure_mode_named(std::string_view word) {
  for (const PressureWord& w : kPressureWords) {
    // Equal lengths keep the index below within both words, and "size" from matching
    // "size+opacity". Only the input is lowered, so table words must be lower case.
    if (w.word.size() != word.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < word.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(word[i])) == w.word[i];
    if (same) return w.mode;
  }
  return std::nullopt;
}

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
