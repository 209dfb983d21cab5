// What painters, filters and recipes need from the window. The Qt shell, the
// headless renderer and the tests' scripted fake each implement it.
#pragma once

#include <string>
#include <string_view>

#include "surface/screen.h"

namespace tl {

class Host : public Screen {
 public:
  // Progress bar (control 6).
  virtual void set_progress_range(int minimum, int maximum) = 0;
  virtual void set_progress(int position) = 0;

  // "stop Process" checkbox (control 23).
  virtual bool stop_ticked() = 0;
  virtual void set_stop(bool ticked) = 0;

  // Status text (control 4).
  virtual void set_status(std::string_view text) = 0;

  // Takes pending window events without waiting and discards them; the stop
  // checkbox's own state, the window's message hook and "Annule" still act.
  // With watch_cancel, stops at a press of "Annule" (control 24), takes it (so
  // it does not go on to restore the undo snapshot), leaves the events behind
  // it pending and returns true; otherwise "Annule" is discarded like the rest
  // and the result is false.
  virtual bool pump_events(bool watch_cancel) = 0;

  // Outer size of the canvas control; the surface is 4 pixels smaller.
  virtual int canvas_width() = 0;
  virtual int canvas_height() = 0;

  // Texts of the fields 14, 16, 20, 22 and the state of "Mode semi-auto" (13).
  virtual std::string field_text(int control) = 0;
  virtual bool semi_auto_checked() = 0;

  // A tone of `hz` for `ms` milliseconds; returns when it has ended.
  virtual void tone(int hz, int ms) = 0;
};

}  // namespace tl
