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
  // Whether the next stroke_laid looks at the canvas (a film takes a frame
  // there): only then must every stroke queued so far be laid on it. A sink
  // that only counts says no, and the strokes stay queued in their batches.
  virtual bool looks_at_next() const { return true; }
};

}  // namespace tl
