// The sixteen painters. Each lays `count` strokes on the canvas through the
// shared frame of stroke_loop.h; sizes, opacity and refresh as PainterArgs says.
#pragma once

#include <functional>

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

}  // namespace tl
