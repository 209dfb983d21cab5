// Loading a picture file into the session and saving the canvas as PNG: the
// parts of the Load and Save commands below their dialogs, shared by the window
// and the headless renderer. Both return whether they worked, with a reason.
#pragma once

#include <string>

#include "paint/session.h"

namespace tl {

inline constexpr int kThumbnailWidth = 200, kThumbnailHeight = 100;

// Decodes `path` into slot 102 (a file that cannot be opened leaves the slot as
// it was, one that does not decode empties it), records the decoded size,
// stretches the picture to the canvas control's size, makes the 200 x 100
// thumbnail (state.picture_thumbnail) and rebuilds both colour grids. The steps
// after the decode run even when it failed, as the window has always done.
bool load_picture_file(Session& s, const std::string& path, std::string* reason = nullptr);

// Grabs the canvas control's rectangle into slot 103, writes it as PNG, reads it
// back and rewrites it at the decoded picture size (unless keep_canvas_size or no
// picture was ever loaded), then frees slot 103. No ".png" is added to the name.
bool save_painting_file(Session& s, const std::string& path, bool keep_canvas_size, std::string* reason = nullptr);

}  // namespace tl
