// One step of a session, run the same way by the window when it dispatches a
// command and by a replay reading the journal: the window builds the step,
// records it and runs it here, so that what is recorded is what ran.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hand/pressure.h"
#include "journal/journal.h"
#include "paint/session.h"
#include "platform/image.h"

namespace tl {

class History;

// What a session's steps carry besides the session itself.
struct StepContext {
  Image decoded;  // the loaded picture as decoded: refitted when the canvas is resized
  std::vector<std::string> warnings;  // what is wrong with the last picture loaded, if it decoded in part
  PressureMode pressure_mode = PressureMode::SizeAndOpacity;
  // After a post-process filter, before its end beep: the window chooses " OFF " again.
  std::function<void()> select_off;
  // Where undo and redo go; none: they do nothing (a rebuilt state's own steps).
  History* history = nullptr;
  // Why the last load step left no picture as asked; empty when it loaded.
  std::string load_failure;
};

// The start-up before the window has a canvas: the embedded pictures, the
// mascot at its button's size, the logo.
void start_session(Session& s);
// Once the canvas control has its size: the start-up canvas and empty grids.
void start_session_canvas(Session& s);

// Runs a command, or a change the session keeps itself (the pen lifted, the
// pressure mode). Changes that reach the window's controls (fields, checkboxes,
// a resize) are the host's.
void run_step(Session& s, const JournalStep& step, StepContext& context);

// After a step has run, `seconds` long: a command with the changes that reached
// it during its run, or a change at top level. The history keeps it.
void step_done(Session& s, const JournalStep& step, StepContext& context, double seconds);

}  // namespace tl
