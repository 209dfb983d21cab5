// The logo image of the window (slot 101).
#pragma once

namespace tl {

class Session;

// Slot 101 becomes a 150 x 100 32-bit black image with "Tachelune" at (1, 15)
// and the version text at (1, 50), drawn in a fresh context's colours and font.
void draw_logo(Session& session);

}  // namespace tl
