// Operations whose core part has not been merged yet do nothing here and say so
// in their result; the window then behaves as with a failed operation.
#include "app/core_bridge.h"

#include "filters/filters.h"
#include "paint/font_table.h"
#include "paint/logo.h"

namespace tl::bridge {

void load_embedded_pictures(Session&) {}

bool decode_picture_file(Session&, int, const std::string&) { return false; }

bool resize_slot(Session&, int, int, int) { return false; }

bool save_painting_file(Session&, const std::string&, std::string& reason) {
  reason = "PNG encoder unavailable";
  return false;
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
