// What painters, filters and recipes need from the window. The Qt shell, the
// headless renderer, the replay and the tests' scripted fake each implement
// what they need of it; the rest is a window that shows nothing: a stop
// checkbox that keeps its state, empty fields, silent tones.
#pragma once

#include <limits>
#include <string>
#include <string_view>

#include "surface/screen.h"

namespace tl {

class Host : public Screen {
 public:
  // The outer size of the canvas control; the default is the window's.
  explicit Host(int canvas_w = 754, int canvas_h = 614) : canvas_w_(canvas_w), canvas_h_(canvas_h) {}

  // Progress bar (control 6).
  virtual void set_progress_range(int /*minimum*/, int /*maximum*/) {}
  virtual void set_progress(int /*position*/) {}

  // "stop Process" checkbox (control 23).
  virtual bool stop_ticked() { return stop_; }
  virtual void set_stop(bool ticked) { stop_ = ticked; }

  // Status text (control 4).
  virtual void set_status(std::string_view /*text*/) {}

  // Takes pending window events without waiting and discards them; the stop
  // checkbox's own state, the window's message hook and "Annule" still act.
  // With watch_cancel, stops at a press of "Annule" (control 24), takes it (so
  // it does not go on to restore the undo snapshot), leaves the events behind
  // it pending and returns true; otherwise "Annule" is discarded like the rest
  // and the result is false.
  virtual bool pump_events(bool /*watch_cancel*/) { return false; }
  // A pass that takes events once per `calls` steps of its work (a colour
  // filter's block of rows on several threads) counts them all, so that a
  // change pinned to a call by the journal lands at the same place on any
  // number of threads.
  bool pump_events_for(int calls) {
    if (calls > 1) skip_pumps(calls - 1);
    return pump_events(false);
  }
  virtual void skip_pumps(int /*calls*/) {}
  // How many calls of pump_events may pass before a change is due (a replay
  // knows; the window cannot): a block of work must not run past it.
  virtual int pumps_before_change() { return std::numeric_limits<int>::max(); }

  void canvas_changed() override {}
  // Whether anyone looks at the canvas while a command runs (the window does).
  // When nobody does, a refresh may leave queued strokes queued: the bytes
  // are the same, only laid later and in larger batches.
  virtual bool shows_canvas() { return true; }

  // Outer size of the canvas control; the surface is 4 pixels smaller.
  virtual int canvas_width() { return canvas_w_; }
  virtual int canvas_height() { return canvas_h_; }

  // Texts of the fields 14, 16, 20, 22 and the state of "Mode semi-auto" (13).
  virtual std::string field_text(int /*control*/) { return {}; }
  virtual bool semi_auto_checked() { return false; }

  // A tone of `hz` for `ms` milliseconds; returns when it has ended.
  virtual void tone(int /*hz*/, int /*ms*/) {}

 private:
  int canvas_w_, canvas_h_;
  bool stop_ = false;
};

}  // namespace tl
