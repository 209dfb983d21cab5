// Whole-canvas commands shared by the window, the recipes and the filters.
#pragma once

#include "paint/session.h"

namespace tl {

// Grabs the whole canvas control rectangle into the undo slot (104).
void take_undo_snapshot(Session& s);
// Draws the undo slot back at (0, 0); nothing while no snapshot exists.
void restore_undo_snapshot(Session& s);
// Black from (1, 1) on: row 0 and column 0 keep their colour.
void clear_canvas(Session& s);
// Both grids (W + 1) x (H + 1), filled from the loaded picture (slot 102) when there is one.
void build_colour_grids(Session& s, int w, int h);

}  // namespace tl
