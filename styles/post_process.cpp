/*
 * Runs the whole-canvas filter chosen by its place in the post-process list, and looks up that
 * entry's label and status text. One bounds-checked lookup serves the public functions, so an
 * index outside the list gives empty text or a run without a filter. A run takes its undo snapshot
 * before the filter changes the canvas.
 */
#include "styles/post_process.h"

#include "styles/catalogue.h"
#include "surface/text_to_int.h"

namespace tl {

namespace {

const PostProcessEntry* entry_of(int entry) {
  if (entry < 0 || entry >= kPostProcessCount) return nullptr;
  return &kPostProcessEntries[entry];
}

// A wash is painted on paper: its grain, not a weave, lies under it.
bool on_paper(const Session& s) {
  const StyleEntry* style = style_entry(s.state.current_style);
  // A style with no flow look, or with edge_darkening at 0, does not count as paper.
  return style && style->flow_look && style->flow_look->edge_darkening > 0;
}

}  // namespace

std::string_view post_process_label(int entry) {
  const PostProcessEntry* e = entry_of(entry);
  return e ? e->label : std::string_view{};
}

std::string_view post_process_status(int entry) {
  const PostProcessEntry* e = entry_of(entry);
  return e ? e->status : std::string_view{};
}

void run_post_process_entry(Session& s, int entry, const RecipeOps& ops, const std::function<void()>& select_off) {
  ops.snapshot(s);
  s.state.pen_down = false;
  s.host.set_stop(false);
  const PostProcessEntry* e = entry_of(entry);
  if (e && e->run != PostRun::Nothing) {
    s.host.set_status(e->status);
    // The field is read only when a filter runs, so entry 0 leaves current_opacity as it was.
    s.state.current_opacity = text_to_int32(s.host.field_text(kOpacityField));
    if (e->run == PostRun::Edge) {
      ops.edge_entry(s, s.state.paint_width, s.state.paint_height);
    } else if (e->run == PostRun::Relief) {
      ops.relief(s, s.state.current_opacity);
    } else if (e->run == PostRun::Toile) {
      ops.toile(s, s.state.current_opacity, on_paper(s));
    } else {
      ops.colour_filter(s, e->mode, s.state.paint_width, s.state.paint_height, s.state.current_opacity);
    }
  }
  if (select_off) select_off();
  s.host.tone(kEndBeepHz, kEndBeepMs);
}

}  // namespace tl
