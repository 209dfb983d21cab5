#include "journal/replay.h"

#include <unistd.h>

#include <utility>

#include "assets/embedded.h"
#include "paint/canvas_ops.h"
#include "paint/font_list.h"
#include "surface/font_table.h"
#include "paint/logo.h"
#include "paint/picture.h"
#include "hand/dab.h"
#include "styles/draw.h"
#include "render/job.h"
#include "styles/post_process.h"

namespace tl {

bool ReplayHost::pump_events(bool watch_cancel) {
  ++pumps_;
  bool cancel = false;
  while (during_ && next_change_ < during_->size() && (*during_)[next_change_].pump <= pumps_) {
    const JournalStep& c = (*during_)[next_change_++];
    if (c.kind == StepKind::Annule)
      cancel = cancel || watch_cancel;
    else
      apply(c);
  }
  return cancel;
}

std::string ReplayHost::field_text(int control) {
  const auto it = fields_.find(control);
  return it == fields_.end() ? std::string() : it->second;
}

void ReplayHost::apply(const JournalStep& c) {
  switch (c.kind) {
    case StepKind::Field: fields_[c.number] = c.text; break;
    case StepKind::Stop: stop_ = c.number != 0; break;
    case StepKind::Semi: semi_ = c.number != 0; break;
    case StepKind::Resize:
      width_ = c.x;
      height_ = c.y;
      if (session_) canvas_control_resized(*session_, decoded);
      break;
    case StepKind::PenUp:
      if (session_) session_->state.pen_down = false;
      break;
    default: break;
  }
}

void ReplayHost::begin_command(const std::vector<JournalStep>& during) {
  during_ = &during;
  next_change_ = 0;
  pumps_ = 0;
}

void ReplayHost::end_command() {
  if (during_) {
    for (; next_change_ < during_->size(); ++next_change_) apply((*during_)[next_change_]);
  }
  during_ = nullptr;
}

JournalReplay::JournalReplay(Journal journal, const std::atomic<int>* interrupted)
    : journal_(std::move(journal)), host_(journal_.canvas_width, journal_.canvas_height, interrupted) {
  // The window makes its session before it has a screen to ask for the resolution.
  session_ = std::make_unique<Session>(host_, journal_.seed);
  host_.set_dots_per_inch(journal_.dots_per_inch);
  host_.attach(*session_);
  Session& s = *session_;
  load_embedded_pictures(s.images);
  s.images.resize(kMascotSlot, 64, 64);
  draw_logo(s);
  start_canvas(s);
  s.working_grid.dimension(s.canvas_width() + 1, s.canvas_height() + 1);
  s.source_grid.dimension(s.canvas_width() + 1, s.canvas_height() + 1);
}

void JournalReplay::step() {
  if (at_end()) return;
  const JournalStep& st = journal_.steps[next_++];
  Session& s = *session_;
  if (!st.is_command()) {
    host_.apply(st);
    apply_pending_resize(s, host_.decoded);
    return;
  }
  host_.begin_command(st.during);
  switch (st.kind) {
    case StepKind::Annule: restore_undo_snapshot(s); break;
    case StepKind::Draw: draw_style(s, st.number); break;
    case StepKind::Clean: clear_canvas(s); break;
    case StepKind::Load:
      s.state.picture_path = st.text;
      // A file that could not be read when it was loaded is not read now either.
      load_picture_file(s, st.file_known ? st.text : std::string(), nullptr, &host_.decoded);
      break;
    case StepKind::Post: run_post_process_entry(s, st.number); break;
    case StepKind::Style:
      s.state.pen_down = false;
      s.state.current_style = st.number;
      break;
    case StepKind::Font: reload_font_table(s, st.text); break;
    case StepKind::Credits: draw_credits(s); break;
    case StepKind::Mouse: canvas_mouse(s, static_cast<CanvasMouse>(st.number), st.x, st.y, st.buttons); break;
    default: break;
  }
  host_.end_command();
  apply_pending_resize(s, host_.decoded);
}

void JournalReplay::run_to_end() {
  while (!at_end()) step();
}

std::string check_journal_pictures(const Journal& journal) {
  for (const JournalStep& st : journal.steps) {
    if (st.kind != StepKind::Load || !st.file_known) continue;
    std::string why;
    const auto stamp = stamp_file(st.text, &why);
    if (!stamp) {
      // Said as it is: "is missing", "is a folder", "is a FIFO, not a regular file"...
      if (why == "cannot open file") why = ::access(st.text.c_str(), F_OK) == 0 ? "cannot be opened" : "is missing";
      else if (why.rfind("is ", 0) != 0) why = "cannot be read: " + why;
      return "line " + std::to_string(st.line) + ": the picture " + st.text + " " + why;
    }
    if (stamp->size != st.size || stamp->hash != st.hash)
      return "line " + std::to_string(st.line) + ": the picture " + st.text + " has changed since it was loaded";
  }
  return {};
}

}  // namespace tl
