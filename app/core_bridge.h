// The core operations the window calls that other parts of the program provide
// (pictures, fonts, styles, filters). The window reaches them only through here,
// so that each can be wired in one place as it arrives.
#pragma once

#include <string>
#include <vector>

#include "paint/session.h"

namespace tl::bridge {

// The 36 pictures the program carries, into their slots.
void load_embedded_pictures(Session& s);
// Decodes a picture file into `slot` (replacing it; an undecodable file empties it).
// False when the file could not be opened, which leaves the slot as it was.
bool decode_picture_file(Session& s, int slot, const std::string& path);
// Smooth resize of a slot; false when it is empty or the resize is unavailable.
bool resize_slot(Session& s, int slot, int width, int height);
// Writes slot 103 as PNG to `path`, reads it back and writes it again at the
// decoded picture size; each write whole or not at all, so an existing file
// survives a failure. With a reason whenever a write failed.
enum class SaveResult { Saved, SavedAtCanvasSize, NotSaved };
SaveResult save_painting_file(Session& s, const std::string& path, std::string& reason);
// Slot 101 with its two lines of text.
void draw_logo(Session& s);
// Appends the installed font families to the family list, sorted without regard to case.
void fill_font_list(Session& s);
// Records the chosen family ("@" dropped) and rebuilds entries 1..255 from it.
void reload_font_table(Session& s, const std::string& selected_family);
// Draw.
void run_style(Session& s);
void apply_colour_filter(Session& s, int mode, int width, int height, int opacity);
void run_edge_entry(Session& s, int width, int height);

}  // namespace tl::bridge
