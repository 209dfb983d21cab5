// The Host that painters, filters and recipes talk to, over the Qt controls.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <time.h>
#include <algorithm>
#include <cmath>

#include "app/shell.h"

namespace tl {

namespace {

// Pumping costs a pass through Qt's queue; every few ms is enough for the stop
// checkbox to be seen at the stroke after its click.
constexpr auto kPumpInterval = std::chrono::milliseconds(10);
// The canvas is repainted at screen rate, not at every end of drawing.
constexpr auto kPaintInterval = std::chrono::milliseconds(16);
// A run is timed once it has gone on a second, and its time left shown when
// it is to last about two seconds or more.
constexpr double kTimedAfter = 1.0, kLongRun = 2.0;

// "12 s", "2 min 05".
std::string duration_text(double seconds) {
  const int s = static_cast<int>(std::ceil(seconds));
  if (s < 60) return std::to_string(s) + " s";
  const int rest = s % 60;
  return std::to_string(s / 60) + " min " + (rest < 10 ? "0" : "") + std::to_string(rest);
}

}  // namespace

std::string time_left_text(double elapsed, double done) {
  if (elapsed < kTimedAfter || !(done > 0 && done < 1) || elapsed / done < kLongRun) return {};
  return "reste " + duration_text(elapsed / done - elapsed);
}

CoarseClock::time_point CoarseClock::now() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

void Shell::flush_view(bool force) {
  // QProgressBar repaints at once when its value moves: keep it to the canvas's rate.
  const auto now = CoarseClock::now();
  if (!force && now - last_paint_ < kPaintInterval) return;
  if (progress_dirty_) {
    auto* bar = control_as<QProgressBar>(kProgressBar);
    // An empty range (a run of no strokes) would make Qt's bar show "busy": show
    // it as an empty bar instead, whatever position an earlier run left.
    const bool empty = progress_max_ <= progress_min_;
    bar->setRange(progress_min_, empty ? progress_min_ + 1 : progress_max_);
    bar->setValue(empty ? progress_min_ : std::clamp(progress_, progress_min_, progress_max_));
    progress_dirty_ = false;
  }
  if (canvas_dirty_ && canvas_) {
    canvas_->update();
    canvas_dirty_ = false;
  }
  last_paint_ = now;
  if (run_clock_.on) {
    const RunClock& c = run_clock_;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.start).count();
    double done = 0;
    if (c.by_progress) {
      if (progress_max_ > progress_min_)
        done = static_cast<double>(progress_ - progress_min_) / (progress_max_ - progress_min_);
    } else if (c.total > 0) {
      done = static_cast<double>(c.laid) / static_cast<double>(c.total);
    }
    const std::string left = time_left_text(elapsed, done);
    if (left != time_left_) {
      time_left_ = left;
      show_status();
    }
  }
}

void Shell::show_status() {
  if (!run_clock_.on) time_left_.clear();
  // Beside what the program said: the time left of a run, else what the view
  // shows, else the hint a Draw leaves.
  const std::string& beside = !view_note_.empty() ? view_note_ : hint_;
  const std::string text = !time_left_.empty() ? status_ + " · " + time_left_
                           : beside.empty()    ? status_
                           : status_.empty()   ? beside
                                               : status_ + " · " + beside;
  control_as<QLabel>(kStatusText)->setText(QString::fromStdString(text));
}

void Shell::set_progress_range(int minimum, int maximum) {
  progress_min_ = minimum;
  progress_max_ = maximum;
  progress_dirty_ = true;
}

void Shell::set_progress(int position) {
  progress_ = position;
  progress_dirty_ = true;
}

bool Shell::stop_ticked() { return control_as<QCheckBox>(kStopCheck)->isChecked(); }

void Shell::set_stop(bool ticked) { control_as<QCheckBox>(kStopCheck)->setChecked(ticked); }

void Shell::set_status(std::string_view text) {
  status_ = std::string(text);
  hint_.clear();  // it went with what the Draw said
  show_status();
  control(kStatusText)->setToolTip({});
}

bool Shell::pump_events(bool watch_cancel) {
  // Every call counts, pumped or not: the journal pins a change to the call it came in.
  journal_.pump_begin();
  bool cancelled = false;
  const auto now = CoarseClock::now();
  if (watch_cancel || now - last_pump_ >= kPumpInterval) {
    last_pump_ = now;
    // What a command has drawn so far, laid when the screen is due to show
    // it: its refreshes leave it queued.
    if (session_ && session_->draw.is_open() && session_->draw.on_canvas() && now - last_paint_ >= kPaintInterval) {
      session_->draw.flush();
      canvas_dirty_ = true;
    }
    flush_view(false);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const auto cancel = std::find_if(queue_.begin(), queue_.end(), [](const Event& e) {
      return e.kind == EventKind::Control && e.item == kUndoButton;
    });
    if (watch_cancel && cancel != queue_.end()) {
      queue_.erase(queue_.begin(), cancel + 1);
      note_change(journal_step(StepKind::Annule));
      cancelled = true;
    } else {
      queue_.clear();
    }
  }
  journal_.pump_end();
  return cancelled;
}

void Shell::canvas_changed() { canvas_dirty_ = true; }

int Shell::canvas_width() { return canvas_ ? canvas_->width() : 0; }

int Shell::canvas_height() { return canvas_ ? canvas_->height() : 0; }

std::string Shell::field_text(int number) {
  auto* field = qobject_cast<QLineEdit*>(control(number));
  return field ? field->text().toStdString() : std::string{};
}

bool Shell::semi_auto_checked() { return control_as<QCheckBox>(kSemiAutoCheck)->isChecked(); }

void Shell::tone(int hz, int ms) {
  if (tone_output) tone_output(hz, ms);
}

int Shell::dots_per_inch() { return window_ ? window_->logicalDpiY() : 96; }

}  // namespace tl
