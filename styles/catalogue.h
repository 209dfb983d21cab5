// The 36 styles of the style list: label (blanks included), thumbnail slot and
// the kind of recipe that paints them. The recipes themselves are in recipes.h.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tl {

inline constexpr int kStyleCount = 36;
inline constexpr int kFirstBrushStyle = 12;   // "Brosse 1 " lays stamp 1
inline constexpr int kLastBrushStyle = 30;    // " Brosse 19 "
inline constexpr int kSpirelleStyle = 31;
inline constexpr int kLettreStyle = 32;
inline constexpr int kCrayonStyle = 33;
inline constexpr int kNoWorkStyle = 35;

struct StyleEntry {
  int index;
  std::string_view label;
  int thumbnail_slot;
};

std::span<const StyleEntry> style_catalogue();
// The entry of index 0..35, or nullptr.
const StyleEntry* style_entry(int index);
// The style whose label matches exactly, or, failing that, ignoring case and
// surrounding blanks (for typed names such as "brosse 19").
std::optional<int> find_style(std::string_view label);

constexpr bool is_brush_style(int index) { return index >= kFirstBrushStyle && index <= kLastBrushStyle; }

}  // namespace tl
