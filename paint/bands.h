// Strokes laid on every core with the same bytes as on one: a pass draws its
// strokes from the generator in order on one thread and queues them; a flush
// cuts the surface into bands of rows, several per thread, taken as they come,
// and each band applies every queued stroke in order, clipped to its rows. A
// pixel thus sees the strokes that touch it in the order they were drawn,
// whatever the number of threads.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "paint/workers.h"

namespace tl {

class Bands {
 public:
  // Lays one stroke on the rows [y0, y1) only.
  using Stroke = std::function<void(int y0, int y1)>;

  Bands(Workers& workers, int rows, std::size_t batch = 256);
  Bands(const Bands&) = delete;
  Bands& operator=(const Bands&) = delete;
  // Lays what is still queued.
  ~Bands() { flush(); }

  void add(Stroke stroke);
  void flush();

 private:
  Workers& workers_;
  int rows_;
  std::size_t batch_;
  std::vector<Stroke> queue_;
};

}  // namespace tl
