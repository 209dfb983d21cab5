// Pieces of the dot, blob and letter painters that tests look at alone.
#pragma once

#include <cstdint>

#include "paint/surface/colour.h"
#include "paint/surface/image.h"

namespace tl {

// How many of the dot painter's five bands the raw cell value lies in (0 to 2):
// the cell compares as a signed number, stored alpha byte included, against
// the greys P(k) = pack_rgb(k, k, k).
int dot_band_count(Colour cell);

// fill_circle(px, py, 1, c) in alpha-blend mode on a 3-byte surface: the point
// and its four neighbours, each blended once, clipped to the surface.
void blend_plus(Image& surface, int px, int py, Colour c);

}  // namespace tl
