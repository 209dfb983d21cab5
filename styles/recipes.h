// Recipes are data: each style's automatic run is a table of rows as the style
// sheets print them (text, phase number, style index, snapshot, pass, what
// follows), run by one interpreter. The rows are in catalogue.cpp. Painters and filters are reached through
// RecipeOps, so tests can swap in recorders and check a recipe without painting.
#pragma once

#include <climits>
#include <functional>
#include <span>
#include <string_view>

#include "painters/painters.h"
#include "paint/session.h"

namespace tl {

// What a recipe calls besides the host's status text and tones.
struct RecipeOps {
  std::function<void(Session&, const PaintCall&)> paint;
  std::function<void(Session&, int mode, int w, int h, int opacity)> colour_filter;
  std::function<void(Session&, int w, int h, int dot_radius, int variant, int refresh)> edge_filter;
  std::function<void(Session&)> snapshot;
  // The post-process list's edge entry.
  std::function<void(Session&, int w, int h)> edge_entry;
  // The entries that read the paint's thickness.
  std::function<void(Session&, int opacity)> relief;
  std::function<void(Session&, int opacity, bool paper)> toile;
};
// Bound to the real painters, filters and take_undo_snapshot.
const RecipeOps& default_recipe_ops();

inline constexpr int kPhaseBeepHz = 440, kPhaseBeepMs = 50;
inline constexpr int kEndBeepHz = 880, kEndBeepMs = 100;
inline constexpr std::string_view kDoneText = "Terminé !";

// Colour adjustment modes the recipes use, by their list labels.
enum FilterMode : int {
  kLightPlus = 1,
  kContrastPlus = 3,
  kOnlyBlack = 6,
  kToSepia = 16,
  kBackBlack = 17,
};

struct Recipe;

enum class PassKind {
  None,
  Paint,
  ColourFilter,
  Edge,            // dot radius 1, variant 0, refresh 2000 in every recipe
  CopyPicture,     // "No Work": slot 102 drawn on the canvas at (0, 0)
  Nested,          // another recipe's automatic run
  SpirelleSquares, // " Spirelle " step 8: two passes of random square size
  Relief,          // the paint's thickness lit, at the pass's opacity
  Toile,           // a canvas weave (a paper's grain when `mode` is 1) under the thin paint
};

struct Pass {
  PassKind kind = PassKind::None;
  Painter painter = Painter::Cross;
  int count = 0, size_x = 0, size_y = 0, refresh = 0, opacity = 0;
  int dark_only = 0;
  Colour reference = 0;
  int area_divisor = 0;  // when non-zero the count is W * H / area_divisor
  int mode = 0;          // colour filter
  const Recipe* nested = nullptr;  // Nested; for Paint, the watercolour's underpainting
  FlowLayer flow;                  // the flow painter's layer
};

// What a row plays (or takes) after its pass.
enum class After { Nothing, PhaseBeep, EndBeep, ShortHighBeep, LongPhaseBeep, Snapshot };

inline constexpr int kKeep = INT_MIN;

struct Row {
  const char* text = nullptr;  // nullptr: the text set before stays up
  int phase = kKeep;
  Pass pass;
  After then = After::Nothing;
  int style = kKeep;            // current style index set with the phase
  const char* tint = nullptr;   // tint mode set with the phase
  bool snapshot = false;        // take_undo_snapshot once text, phase, style and tint are set
  int times = 1;                // the same row run again, text included

  constexpr Row with_style(int s) const { Row r = *this; r.style = s; return r; }
  constexpr Row with_tint(const char* t) const { Row r = *this; r.tint = t; return r; }
  constexpr Row with_snapshot() const { Row r = *this; r.snapshot = true; return r; }
  constexpr Row repeated(int n) const { Row r = *this; r.times = n; return r; }
};

struct Recipe {
  std::span<const Row> rows;
  bool snapshot_first = false;    // take_undo_snapshot before the first row
  bool blank_before_end = false;  // the status text emptied before the end beep
};

// The single-pass run (semi-automatic mode): one pass of the style's painter.
enum class SingleSetting {
  None,
  RandomPhase,     // phase = random_upto(9)
  OneSpiral,       // count = 1, phase = random_range(2, 3)
  PhaseZero,
  PhaseZeroEndBeep,// and the end beep with "Terminé !" once more after the pass
  Spirelle,        // phase 0, style index 28
  SizeXOne,
};

// Runs a recipe's rows with the frame: the leading snapshot, the rows, the end
// beep and "Terminé !".
void run_recipe(Session& s, const Recipe& r, int w, int h, const RecipeOps& ops);

// A recipe as a call the painters can make (the watercolour's underpainting);
// empty for nullptr.
RecipeCall bind_recipe(const Recipe* r, const RecipeOps& ops);

// The copy of "No Work": the loaded picture on the canvas at (0, 0), no stop check.
void copy_picture_to_canvas(Session& s);

}  // namespace tl
