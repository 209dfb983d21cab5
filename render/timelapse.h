// A time-lapse: frames of the canvas taken at evenly spaced stroke counts over a
// whole run, handed to a film as they are taken. Frames follow strokes, not the
// clock, so the same seed gives the same film. The first frame is the canvas
// before the run, the last hold_frames(fps) frames the finished painting.
#pragma once

#include <cstdint>
#include <string>

#include "paint/stroke_sink.h"
#include "platform/film.h"

namespace tl {

// The finished painting stays up for the last 1.5 s.
int hold_frames(int fps);

class Timelapse final : public StrokeSink {
 public:
  // `frames` in all (2 to 2^20); `strokes`, what the run will lay (count_strokes).
  Timelapse(FilmWriter& film, int frames, int fps, std::int64_t strokes);

  // Takes the first frame: the canvas before the run. Then watch the run:
  // s.stroke_sink = this.
  void start(const Session& s);
  void stroke_laid(const Session& s) override;
  bool looks_at_next() const override { return taken_ < building_ && due(taken_) <= laid_ + 1; }
  // Takes the frames still due from the canvas as it is now (all of them when
  // the run laid fewer strokes than foreseen) and finishes the film.
  bool finish(const Session& s, std::string* reason = nullptr);

 private:
  // Takes the frames due (all that are left with `all`): the first from the
  // canvas, the rest as the same frame.
  void take_due(const Session& s, bool all);
  void take(const Session& s, bool again);
  // The stroke count at which building-up frame k is taken.
  std::int64_t due(int k) const;

  FilmWriter& film_;
  int frames_, building_;  // building: the frames before the hold
  std::int64_t strokes_;
  std::int64_t laid_ = 0;
  int taken_ = 0;
  bool failed_ = false;
  std::string reason_;
};

}  // namespace tl
