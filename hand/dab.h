// Painting by hand: one short painter pass at the pointer for each canvas event
// with the left button held.
#pragma once

#include "paint/session.h"
#include "hand/pressure.h"
#include "styles/recipes.h"

namespace tl {

// A mouse move or left-button-down on the canvas at (x, y) in surface
// coordinates, with the buttons held (bit 0 left, bit 1 right, bit 2 middle).
// A pen hands in its pressure; a mouse presses fully.
void paint_dab(Session& s, int x, int y, int buttons, DabPressure pen = {});
// The same through the given painters (tests hand in recorders).
void paint_dab(Session& s, int x, int y, int buttons, const RecipeOps& ops, DabPressure pen = {});

// What the canvas reports of the mouse.
enum class CanvasMouse { Move, LeftDown, LeftUp, Other };

// A mouse event on the canvas: the first one with only the left button held
// takes the stroke's undo snapshot, a left-button release ends the stroke (pen
// up), moves and left presses paint a dab.
void canvas_mouse(Session& s, CanvasMouse kind, int x, int y, int buttons, DabPressure pen = {});

}  // namespace tl
