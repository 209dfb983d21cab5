// The styles of the style list, one row each: label (blanks included),
// thumbnail slot, the recipe of Draw's automatic run, the painter and settings
// of the single-pass run, and the dab painted by hand. The recipes' rows are in
// catalogue.cpp beside the table; the interpreter that runs them is recipes.h.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "paint/ids.h"
#include "styles/recipes.h"

namespace tl {

// The 36 styles of the style sheets, then the styles that follow the picture's forms.
inline constexpr int kStyleCount = 40;
inline constexpr int kFirstFlowStyle = 36;
inline constexpr int kSpirelleStyle = 31;
inline constexpr int kLettreStyle = 32;
inline constexpr int kCrayonStyle = 33;
inline constexpr int kNoWorkStyle = 35;

// The sizes a dab takes from the size fields F20 and F22, with the row's factor k.
enum class DabSize {
  Fields,              // (k * F20, k * F22)
  FieldsUnlessTablet,  // the same, but the sizes stay as they are while the tablet is active
  Random,              // (random_range(1, k * F20), random_range(1, k * F22))
  RandomHalf,          // (random_range(1, max(F20 / 2, 1)), random_range(1, max(F22 / 2, 1)))
  OneByRandom,         // (1, random_range(1, k * F22))
};

// The phase number a dab paints with. Every dab first draws random_upto(9).
enum class DabPhase {
  Drawn,     // the random_upto(9) stays
  OneToSeven,// random_range(1, 7), drawn before the sizes
  Zero,
  One,
  Three,
};

enum class DabOpacity {
  Field,         // the opacity field
  TenthPlusOne,  // field / 10 + 1
};

// What one dab lays: the strokes, the sizes and the settings it paints with.
struct Dab {
  int count = 1;
  DabSize size = DabSize::Fields;
  int factor = 1;
  DabPhase phase = DabPhase::Drawn;
  int refresh = 20;         // kept in the state as the dab refresh interval
  int painter_refresh = 0;  // when non-zero the painter refreshes at this instead; the state keeps `refresh`
  DabOpacity opacity = DabOpacity::Field;
};

struct StyleEntry {
  int index;
  std::string_view label;
  int thumbnail_slot;
  const Recipe* automatic;            // Draw's automatic run
  Painter painter;                    // the single-pass run's and the dab's painter
  int single_refresh;                 // the single-pass run's refresh interval
  SingleSetting setting = SingleSetting::None;
  const char* preset_tint = nullptr;  // tint mode set before the semi-automatic mode is looked at
  const Recipe* underpainting = nullptr;  // run by the painter before its own strokes
  Dab dab;
  const FlowLook* flow_look = nullptr;    // the flow painter's paint
};

std::span<const StyleEntry> style_catalogue();
// The entry of index 0..kStyleCount - 1, or nullptr.
const StyleEntry* style_entry(int index);
// The style whose label matches exactly, or, failing that, ignoring case and
// surrounding blanks (for typed names such as "brosse 19"); see labels.h.
std::optional<int> find_style(std::string_view label);

}  // namespace tl
