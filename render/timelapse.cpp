/*
 * Writes film frames as reported strokes reach their due counts, then fills the remaining frames
 * from the final canvas and closes the film.
 */
#include "render/timelapse.h"

#include <algorithm>
#include <cmath>

#include "paint/session.h"

namespace tl {

int hold_frames(int fps) { return static_cast<int>(std::lround(1.5 * fps)); }

Timelapse::Timelapse(FilmWriter& film, int frames, int fps, std::int64_t strokes)
    : film_(film), frames_(std::max(frames, 2)), strokes_(std::max<std::int64_t>(strokes, 0)) {
  // The first frame is always the blank canvas, however short the film.
  building_ = frames_ - std::clamp(hold_frames(fps), 1, frames_ - 1);
}

// Rounds down: with 100 strokes over 40 building frames, frame 3 is due at stroke 7, and frame 0
// at once.
std::int64_t Timelapse::due(int k) const {
  // Fits in 64 bits for films under 2^20 frames and runs under 2^42 strokes.
  return k * strokes_ / building_;
}

void Timelapse::take(const Session& s, bool again) {
  if (!failed_ && !(again ? film_.add_same_frame(s.canvas, &reason_) : film_.add_frame(s.canvas, &reason_))) failed_ = true;
  // Advances even after a failure, or the loop in take_due would never end when finishing.
  ++taken_;
}

void Timelapse::take_due(const Session& s, bool all) {
  for (bool again = false; taken_ < (all ? frames_ : building_) && (all || due(taken_) <= laid_); again = true)
    take(s, again);
}

void Timelapse::start(const Session& s) { take_due(s, false); }

void Timelapse::stroke_laid(const Session& s) {
  ++laid_;
  take_due(s, false);
}

bool Timelapse::finish(const Session& s, std::string* reason) {
  // building_ stays below frames_, so at least one frame is left for the finished canvas.
  take_due(s, true);
  if (!failed_ && !film_.finish(&reason_)) failed_ = true;
  if (failed_ && reason) *reason = reason_;
  return !failed_;
}

}  // namespace tl
