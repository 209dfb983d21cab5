// The view of the painting at the picture's own size, the photo shown in its
// place, the photo's shape, and the repaint that feeds the view.
#include <QCursor>
#include <QLabel>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>

#include "app/full_size.h"
#include "app/shell.h"
#include "hand/dab.h"

namespace tl {

namespace {

// Steps after which the painting at the picture's size is another.
bool changes_painting(const JournalStep& step) {
  switch (step.kind) {
    case StepKind::Draw:
    case StepKind::Post:
    case StepKind::Clean:
    case StepKind::Load:
    case StepKind::Annule:
    case StepKind::Credits:
    case StepKind::Mouse:
    case StepKind::Undo:
    case StepKind::Redo: return true;
    default: return false;
  }
}

}  // namespace

void Shell::view_actual_size() {
  const auto [w, h] = last_loaded_size_;
  if (w <= 0 || h <= 0) {
    set_status("Aucune image chargée");
    return;
  }
  // Ctrl+1 again gives the canvas back.
  if (in_view() && std::abs(canvas_->zoom() - 1) < 1e-9) {
    leave_view();
    return;
  }
  canvas_->view_actual_size(w, h, canvas_->mapFromGlobal(QCursor::pos()));
  if (!view_ready_ && !view_job_) start_view_repaint();
  canvas_->set_painting(full_size_painting());
  update_view_note();
}

void Shell::view_whole() {
  const auto [w, h] = last_loaded_size_;
  if (w <= 0 || h <= 0) {
    set_status("Aucune image chargée");
    return;
  }
  canvas_->view_whole(w, h);
  if (!view_ready_ && !view_job_) start_view_repaint();
  canvas_->set_painting(full_size_painting());
  update_view_note();
}

void Shell::leave_view() {
  if (!in_view()) return;
  canvas_->leave_view();
  update_view_note();
}

void Shell::show_before(bool shown) {
  canvas_->show_before(shown);
  update_view_note();
}

void Shell::set_keep_shape(bool kept) {
  keep_shape_ = kept;
  update_canvas_shape();
  show_preview();
}

void Shell::update_canvas_shape() {
  const SharedState& st = session_->state;
  const bool picture = session_->images.has(kPictureSlot) && st.decoded_width > 0 && st.decoded_height > 0;
  if (keep_shape_ && picture)
    canvas_->set_shape(st.decoded_width, st.decoded_height);
  else
    canvas_->set_shape(0, 0);
}

// Before a step runs: the painting it changes is no longer the one the view
// holds, and the repaint of it would only take cores from the step.
void Shell::painting_step_starting(const JournalStep& step) {
  if (!changes_painting(step)) return;
  cancel_view_repaint();
  if (view_ready_ || view_painting_) {
    view_ready_ = false;
    view_painting_.reset();
    view_meta_.reset();
    canvas_->set_painting(nullptr);
  }
}

void Shell::painting_step_done(const JournalStep& step) {
  if (step.kind == StepKind::Load && steps_.load_failure.empty() && session_->images.has(kPictureSlot))
    last_loaded_size_ = {session_->state.decoded_width, session_->state.decoded_height};
  update_canvas_shape();
  if (!changes_painting(step)) return;
  ++painting_version_;
  if (step.kind == StepKind::Draw && session_->images.has(kPictureSlot)) {
    hint_ = "Ctrl+Maj+S : sauver en taille réelle";
    show_status();
  }
  if (in_view()) {
    const auto [w, h] = last_loaded_size_;
    if (step.kind == StepKind::Load) canvas_->view_whole(w, h);
    // A stroke is repainted once it is whole.
    const bool stroke_under_way =
        step.kind == StepKind::Mouse && step.number != static_cast<int>(CanvasMouse::LeftUp);
    if (!stroke_under_way) start_view_repaint();
  }
  update_view_note();
}

void Shell::cancel_view_repaint() {
  if (!view_job_) return;
  view_job_->progress.cancelled = 1;
  view_stopping_.push_back(std::move(view_job_));
}

void Shell::start_view_repaint() {
  cancel_view_repaint();
  view_failure_.clear();
  // One repaint at the picture's size at a time: a save or a film under way
  // goes first, and the view's starts once it is over.
  if (full_size_ || last_loaded_size_.first <= 0) {
    update_view_note();
    return;
  }
  auto job = std::make_unique<ViewRepaint>();
  job->version = painting_version_;
  ViewRepaint* j = job.get();
  ++full_size_replays_;
  j->worker = std::thread([j, text = journal_.text()] {
    // Below the window's own commands: the threads of the replay take this
    // thread's niceness, and a Draw started meanwhile has the cores first.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    j->status = repaint_journal_text(text, j->progress, j->painting, j->meta, j->result);
    j->finished = true;
  });
  view_job_ = std::move(job);
  if (!view_timer_.isActive()) {
    view_timer_.setInterval(100);
    view_timer_.disconnect();
    QObject::connect(&view_timer_, &QTimer::timeout, [this] { watch_view_repaint(); });
    view_timer_.start();
  }
  update_view_note();
}

void Shell::watch_view_repaint() {
  for (auto it = view_stopping_.begin(); it != view_stopping_.end();) {
    if ((*it)->finished) {
      (*it)->worker.join();
      it = view_stopping_.erase(it);
    } else {
      ++it;
    }
  }
  if (view_job_ && view_job_->finished) {
    view_job_->worker.join();
    if (view_job_->status == TL_OK && view_job_->version == painting_version_) {
      view_painting_ = std::make_shared<const Image>(std::move(view_job_->painting));
      view_meta_ = std::move(view_job_->meta);
      view_ready_ = true;
      if (in_view()) canvas_->set_painting(view_painting_.get());
    } else if (view_job_->status != TL_OK && view_job_->status != TL_CANCELLED) {
      view_failure_ = view_job_->result;
    }
    view_job_.reset();
  }
  if (!view_job_ && view_stopping_.empty()) view_timer_.stop();
  update_view_note();
}

void Shell::update_view_note() {
  std::string note;
  if (in_view()) {
    if (canvas_->showing_before()) {
      note = "avant";
    } else if (view_ready_) {
      // A no-break space before the per cent sign: the status text wraps at blanks.
      const int percent = static_cast<int>(std::lround(canvas_->zoom() * 100));
      note = percent == 100 ? "taille réelle, 100\u00a0%" : "peinture à " + std::to_string(percent) + "\u00a0%";
    } else if (view_job_) {
      const int percent = static_cast<int>(view_job_->progress.done.load() * 100);
      note = "toile agrandie, taille réelle " + std::to_string(percent) + "\u00a0%";
    } else {
      note = view_failure_.empty() ? "toile agrandie" : "toile agrandie : taille réelle impossible";
    }
  }
  canvas_->set_note(QString::fromStdString(note));
  if (note != view_note_) {
    view_note_ = note;
    show_status();
  }
}

}  // namespace tl
