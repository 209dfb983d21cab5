// What drawing needs from the screen it draws for. The window's Host is one;
// keeping it this small lets the drawing layer sit below the session.
#pragma once

namespace tl {

class Screen {
 public:
  virtual ~Screen() = default;
  // The canvas surface changed (a canvas drawing context ended): show it.
  virtual void canvas_changed() = 0;
  // Screen resolution for point sizes of fonts.
  virtual int dots_per_inch() { return 96; }
};

}  // namespace tl
