// What the window reports to the program's own loop. Widgets' signals and the
// canvas's mouse handlers turn into these and wait in the shell's queue.
#pragma once

#include <string>

namespace tl {

// Drop: a file dropped on the window, to load as if chosen in the dialog.
enum class EventKind { Timeout, Shortcut, Control, Close, Drop };

// What happened to a control. Buttons and checkboxes report Click, lists and
// fields Change; the canvas reports the mouse kinds.
enum class ControlAction { Click, Change, MouseMove, LeftDown, LeftUp, OtherMouse };

// Mouse buttons held, as the canvas reports them.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;
inline constexpr int kMiddleButton = 4;

struct Event {
  EventKind kind = EventKind::Timeout;
  int item = 0;  // shortcut item (0 Up, 1 Down, 2 Left, 3 Right) or control number
  ControlAction action = ControlAction::Click;
  int x = 0, y = 0;  // canvas events: position on the surface
  int buttons = 0;   // canvas events: bit 0 left, bit 1 right, bit 2 middle
  double pressure = 1.0;  // canvas events: a pen's pressure (0 to 1); a mouse presses fully
  std::string path = {};  // Drop: the file
};

// Shortcut items: the four arrows, then the desktop's habits.
enum ShortcutItem : int {
  kShortcutUp = 0,
  kShortcutDown = 1,
  kShortcutLeft = 2,
  kShortcutRight = 3,
  kShortcutOpen,  // as "Load_image"
  kShortcutSave,  // as "Sauve"
  kShortcutQuit,  // as closing the window
  kShortcutUndo,
  kShortcutRedo,
  kShortcutSaveFullSize,  // the session repainted at the picture's size; again: cancel
  kShortcutFilm,          // the session filmed at the picture's size; again: cancel
  kShortcutActualSize,    // the view of the painting at 100 %; again: the canvas back
  kShortcutWholeView,     // the view of the whole painting, fitted
  kShortcutLeaveView,     // the canvas back
};

}  // namespace tl
