// The logo image of the window (slot 101) and the credits the mascot shows.
#pragma once

namespace tl {

class Session;

// Slot 101 becomes a 150 x 100 32-bit black image with "Tachelune" at (1, 15)
// and the version text at (1, 50), drawn in a fresh context's colours and font.
void draw_logo(Session& session);

// The credits in green, one line every 30 pixels from (10, 20), on the canvas.
void draw_credits(Session& session);

}  // namespace tl
