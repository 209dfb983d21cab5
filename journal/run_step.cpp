#include "journal/run_step.h"

#include "assets/embedded.h"
#include "hand/dab.h"
#include "journal/history.h"
#include "paint/canvas_ops.h"
#include "paint/font_list.h"
#include "paint/logo.h"
#include "paint/picture.h"
#include "render/job.h"
#include "styles/post_process.h"

namespace tl {

void start_session(Session& s) {
  load_embedded_pictures(s.images);
  s.images.resize(kMascotSlot, 64, 64);
  draw_logo(s);
}

void start_session_canvas(Session& s) {
  start_canvas(s);
  s.working_grid.dimension(s.canvas_width() + 1, s.canvas_height() + 1);
  s.source_grid.dimension(s.canvas_width() + 1, s.canvas_height() + 1);
}

void run_step(Session& s, const JournalStep& st, StepContext& context) {
  switch (st.kind) {
    case StepKind::Annule: restore_undo_snapshot(s); break;
    // The style the step names, even where a recipe left another index behind
    // (" Spirelle " ends on 30, " Crayon " on 23); after it, hand painting
    // paints the style the list shows, not the one the recipe ended on.
    case StepKind::Draw:
      draw_style(s, st.number);
      s.state.current_style = st.number;
      break;
    case StepKind::Clean: clear_canvas(s); break;
    case StepKind::Load:
      s.state.picture_path = st.text;
      context.load_failure.clear();
      // A file that could not be read when it was loaded is not read now either.
      context.warnings.clear();
      // At a painting's own size nothing is refitted, so the copy as decoded
      // (a second picture of that size) is not kept.
      if (s.at_full_size()) context.decoded = Image();
      load_picture_file(s, st.file_known ? st.text : std::string(), &context.load_failure,
                        s.at_full_size() ? nullptr : &context.decoded, &context.warnings);
      break;
    case StepKind::Post: run_post_process_entry(s, st.number, context.select_off); break;
    case StepKind::Style:
      s.state.pen_down = false;
      s.state.current_style = st.number;
      break;
    case StepKind::Font: reload_font_table(s, st.text); break;
    case StepKind::Credits: draw_credits(s); break;
    case StepKind::Mouse:
      canvas_mouse(s, static_cast<CanvasMouse>(st.number), st.x, st.y, st.buttons,
                   DabPressure{st.pressure, context.pressure_mode});
      break;
    case StepKind::PenUp: s.state.pen_down = false; break;
    case StepKind::Pressure: context.pressure_mode = static_cast<PressureMode>(st.number); break;
    case StepKind::Undo:
      if (context.history) context.history->undo(s, context);
      break;
    case StepKind::Redo:
      if (context.history) context.history->redo(s, context);
      break;
    case StepKind::Field:
    case StepKind::Stop:
    case StepKind::Semi:
    case StepKind::Resize: break;
  }
}

void step_done(Session& s, const JournalStep& step, StepContext& context, double seconds) {
  if (context.history) context.history->record(s, step, context, seconds);
}

}  // namespace tl
