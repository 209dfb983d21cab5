/*
 * Collects strokes until a batch is full, then replays the whole queue once per band on the
 * workers, emptying it after run returns.
 */
#include "paint/bands.h"

#include <algorithm>

namespace tl {

Bands::Bands(Workers& workers, int rows, std::size_t batch)
    : workers_(workers), rows_(std::max(0, rows)), batch_(std::max<std::size_t>(1, batch)) {
  queue_.reserve(batch_);
}

void Bands::add(Stroke stroke) {
  queue_.push_back(std::move(stroke));
  if (queue_.size() >= batch_) flush();
}

void Bands::flush() {
  if (queue_.empty()) return;
  const int bands = parts_for(&workers_, std::max(1, rows_));
  workers_.run(bands, [this, bands](int band) {
    // Multiplied in 64 bits; each band ends where the next starts: 10 rows in 4 bands split at 2,
    // 5 and 7.
    const int y0 = static_cast<int>(static_cast<long long>(rows_) * band / bands);
    const int y1 = static_cast<int>(static_cast<long long>(rows_) * (band + 1) / bands);
    for (const Stroke& stroke : queue_) stroke(y0, y1);
  });
  queue_.clear();
}

}  // namespace tl
