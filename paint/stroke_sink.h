// An observer of a painting as it is laid. The stroke loop tells it after every
// stroke; a whole-canvas pass (a colour or edge filter, the picture copied onto
// the canvas) tells it once at its end, as one stroke. It sees the session
// read-only, so the painting never depends on whether anyone watches. The
// time-lapse films through it.
#pragma once

namespace tl {

class Session;

class StrokeSink {
 public:
  virtual ~StrokeSink() = default;
  // One more stroke is on the canvas surface.
  virtual void stroke_laid(const Session& s) = 0;
};

}  // namespace tl
