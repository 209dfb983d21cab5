// Where each control sits for a window of inner size ww x wh. Creation and the
// re-layout after a resize both read this one table, so the two never drift.
#pragma once

namespace tl {

struct ControlRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const ControlRect&) const = default;
};

inline constexpr int kLeft = 10;    // left column
inline constexpr int kTop = 140;    // top of the left column's commands
inline constexpr int kCanvasX = 170;
inline constexpr int kCanvasY = 120;

// Every control number 0..27 except 18, which does not exist.
ControlRect control_rect(int control, int ww, int wh);

}  // namespace tl
