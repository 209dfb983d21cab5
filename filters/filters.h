// Whole-canvas passes: the colour adjustment filter and the edge filter.
#pragma once

#include "paint/session.h"

namespace tl {

// Colour adjustment over the canvas and the working grid; modes 1..18.
void apply_colour_filter(Session& s, int mode, int width, int height, int opacity);

// Weighted brightness 0..255, halves rounded to even.
int luma(Colour c);
// Sobel edge colour at grid position (x, y) of the source grid.
Colour edge_value(const Session& s, int x, int y, int variant);
void apply_edge_filter(Session& s, int width, int height, int dot_radius, int variant, int refresh);
// What the post-process list's edge entry runs.
void run_edge_entry(Session& s, int width, int height);

// Lights the paint's thickness (the session's height plane) from the upper
// left, diffuse and a small highlight, `opacity` / 255 strong. Flat paint and
// bare ground keep their colours.
void apply_relief(Session& s, int opacity);
// A canvas weave, or with `paper` a paper's grain, under the paint: it shades
// the colour where the paint is thin and rises in the height plane there, for
// the light of apply_relief to catch.
void apply_toile(Session& s, int opacity, bool paper);

}  // namespace tl
