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

// The canvas control has taken the host's new size: the painting and the undo
// snapshot refitted to the new surface as the picture as decoded (`decoded`) is
// stretched to it again with its grids (empty grids at the decoded size when
// there is none); paint size = canvas size. A resize stops the command that is
// `running` (stop ticked); between commands it leaves the stop checkbox alone,
// so that hand painting goes on. While a drawing is open (a painter may hold
// the surface and the grids between two pumps) the surface, picture and grids
// wait for apply_pending_resize.
void canvas_control_resized(Session& s, const Image& decoded, bool running);
// At the end of a command: the surface, the snapshot and the grids follow the
// resize that came during it, and the stop it ticked is cleared, so that hand
// painting goes on. Returns whether anything changed.
bool apply_pending_resize(Session& s, const Image& decoded);

}  // namespace tl
