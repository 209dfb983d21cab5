/*
 * Holds the post-process list as one constant table and runs a chosen entry on the session. An
 * entry's index picks its texts and its filter alike, so the order of the rows is part of the
 * behaviour. A run snapshots first, then passes the paint size to the edge or colour call of the
 * given RecipeOps; the callback and end beep follow for any entry.
 */
#include "styles/post_process.h"

#include <array>

#include "surface/text_to_int.h"

namespace tl {

namespace {

struct PostProcessEntry {
  std::string_view label;
  std::string_view status;
};

// Entries 2..19 run the colour adjustment mode entry - 1.
constexpr std::array<PostProcessEntry, kPostProcessCount> kEntries{{
    {" OFF ", ""},
    {" EDGE Orvalis ", "Process Edge Orvalis"},
    {" Light ++ ", "Process Light ++"},
    {" Light -- ", "Process Light --"},
    {" Contrast ++ ", "Process Contrast ++"},
    {" Contrast -- ", "Process Contrast --"},
    {" Grey level ", "Process Grey Level"},
    {" only black ", "Process only black"},
    {" only color ", "Process only color"},
    {" Rouge ++ ", "Process rouge ++"},
    {" vert ++ ", "Process Vert ++"},
    {" bleu ++ ", "Process bleu ++"},
    {" jaune ++ ", "Process jaune ++"},
    {" Rouge -- ", "Process rouge --"},
    {" vert -- ", "Process Vert --"},
    {" bleu -- ", "Process bleu --"},
    {" jaune -- ", "Process jaune --"},
    {" to Sepia ", "To Sepia "},
    {" Back Black ", "Back Black"},
    {" Negatif ", "Negatif"},
}};

// Larger entries go to the colour filter: " to Sepia " is entry 17, which gives mode 16, kToSepia.
constexpr int kEdgeEntry = 1;

}  // namespace

std::string_view post_process_label(int entry) {
  if (entry < 0 || entry >= kPostProcessCount) return {};
  return kEntries[static_cast<std::size_t>(entry)].label;
}

std::string_view post_process_status(int entry) {
  // Tested before the cast, which would turn -1 into a huge index.
  if (entry < 0 || entry >= kPostProcessCount) return {};
  return kEntries[static_cast<std::size_t>(entry)].status;
}

void run_post_process_entry(Session& s, int entry, const RecipeOps& ops, const std::function<void()>& select_off) {
  ops.snapshot(s);
  s.state.pen_down = false;
  s.host.set_stop(false);
  if (entry >= kEdgeEntry && entry < kPostProcessCount) {
    s.host.set_status(post_process_status(entry));
    // Stays in the session after the run; the edge call is not passed it.
    s.state.current_opacity = text_to_int32(s.host.field_text(kOpacityField));
    if (entry == kEdgeEntry) {
      ops.edge_entry(s, s.state.paint_width, s.state.paint_height);
    } else {
      ops.colour_filter(s, entry - 1, s.state.paint_width, s.state.paint_height, s.state.current_opacity);
    }
  }
  // The default argument is an empty std::function, which would throw if called.
  if (select_off) select_off();
  s.host.tone(kEndBeepHz, kEndBeepMs);
}

}  // namespace tl
