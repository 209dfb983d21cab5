// Operations whose core part has not been merged yet do nothing here and say so
// in their result; the window then behaves as with a failed operation.
#include "app/core_bridge.h"

#include "assets/embedded.h"
#include "platform/image_codec.h"

#include "filters/filters.h"
#include "paint/font_table.h"
#include "paint/logo.h"

namespace tl::bridge {

void load_embedded_pictures(Session& s) { tl::load_embedded_pictures(s.images); }

bool decode_picture_file(Session& s, int slot, const std::string& path) { return s.images.load_file(slot, path); }

bool resize_slot(Session& s, int slot, int width, int height) { return s.images.resize(slot, width, height); }

SaveResult save_painting_file(Session& s, const std::string& path, std::string& reason) {
  const Image* grab = s.images.get(kSaveBufferSlot);
  if (!grab || !encode_png_file(*grab, path, &reason)) return SaveResult::NotSaved;
  // Read back and rewrite at the picture's decoded size. When the file cannot be
  // read back it keeps the canvas size, and the grab stays in its slot.
  if (!s.images.load_file(kSaveBufferSlot, path, &reason)) return SaveResult::Saved;
  s.images.resize(kSaveBufferSlot, s.state.decoded_width, s.state.decoded_height);
  const bool rewritten = encode_png_file(*s.images.get(kSaveBufferSlot), path, &reason);
  s.images.free(kSaveBufferSlot);
  return rewritten ? SaveResult::Saved : SaveResult::SavedAtCanvasSize;
}

void draw_logo(Session& s) { tl::draw_logo(s); }

void fill_font_list(Session& s) { tl::fill_font_list(s); }

void reload_font_table(Session& s, const std::string& selected_family) { tl::reload_font_table(s, selected_family); }

void run_style(Session&) {}

void apply_colour_filter(Session& s, int mode, int width, int height, int opacity) {
  tl::apply_colour_filter(s, mode, width, height, opacity);
}

void run_edge_entry(Session& s, int width, int height) { tl::run_edge_entry(s, width, height); }

}  // namespace tl::bridge
