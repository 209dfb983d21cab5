// The sixteen painters. Each lays `count` strokes on the canvas through the
// shared frame of stroke_loop.h; sizes, opacity and refresh as PainterArgs says.
#pragma once

#include <functional>
#include <string_view>

#include "paint/stroke_loop.h"

namespace tl {

// Brush stamps (styles 12..31 and within " Crayon "): stamp by the current style index.
void paint_brush_stamps(Session& s, const PainterArgs& a, int dark_only, Colour reference);
void tint_stamp(Session& s, int slot, Colour v);
int colour_distance(Colour a, Colour b);

// Ellipse and box painters.
void paint_cross(Session& s, const PainterArgs& a);
void paint_hollow_cross(Session& s, const PainterArgs& a);
void paint_impressionist(Session& s, const PainterArgs& a);
void paint_vermicelli(Session& s, const PainterArgs& a);
void paint_pop_art(Session& s, const PainterArgs& a);
// The watercolour painter runs the "pointillisme" recipe as its underpainting;
// the recipes hand it in (the painters know nothing of recipes).
using RecipeCall = std::function<void(Session&, int w, int h)>;
void paint_watercolour(Session& s, const PainterArgs& a, const RecipeCall& pointillism_recipe);

// Line and trail painters.
void paint_spirals(Session& s, const PainterArgs& a);
void paint_snowflakes(Session& s, const PainterArgs& a);
void paint_pencil(Session& s, const PainterArgs& a);

// Dot, blob and letter painters.
void paint_dots(Session& s, const PainterArgs& a);
void paint_blurred_dots(Session& s, const PainterArgs& a);
void paint_blurred_brush(Session& s, const PainterArgs& a);
void paint_realistic(Session& s, const PainterArgs& a);
void paint_old_photo(Session& s, const PainterArgs& a);
void paint_letters(Session& s, const PainterArgs& a);

enum class Painter {
  BrushStamp,
  Cross,
  HollowCross,
  Impressionist,
  Vermicelli,
  PopArt,
  Watercolour,
  Spiral,
  Snowflake,
  Pencil,
  Dot,
  BlurredDot,
  BlurredBrush,
  Realistic,
  OldPhoto,
  Letter,
};

// One painter pass as the recipe hands it over.
struct PaintCall {
  Painter painter = Painter::Cross;
  PainterArgs args;
  int dark_only = 0;     // brush-stamp only
  Colour reference = 0;  // brush-stamp only
  // The underpainting of a painter that lays one (the "pointillisme" recipe); empty otherwise.
  RecipeCall underpainting;
};

// Each painter once: its name in listings, how a pass calls it, and whether it
// lays an underpainting before its own strokes.
struct PainterEntry {
  Painter id;
  std::string_view name;
  void (*paint)(Session&, const PaintCall&);
  bool lays_underpainting;
};
const PainterEntry& painter_entry(Painter p);
inline std::string_view painter_name(Painter p) { return painter_entry(p).name; }
// The automatic run: not a hand dab, not semi-automatic mode. An underpainting
// is laid only then.
inline bool automatic_run(Session& s) { return !s.state.pen_down && !s.host.semi_auto_checked(); }

}  // namespace tl
