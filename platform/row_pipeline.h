// A picture whose rows one thread makes in order (a decoder) while the other
// threads get the rows ready before it comes to them (their pages taken from
// the kernel) and finish them once it has passed (their colours converted):
// only the decoding itself stays on one thread.
#pragma once

#include <functional>

#include "platform/band_runner.h"

namespace tl {

struct RowPipeline {
  int rows = 0;
  // Before the rows [y0, y1) are made; may still run while they are. None: nothing.
  std::function<void(int y0, int y1)> ahead;
  // Once the rows [y0, y1) are made for good. None: nothing.
  std::function<void(int y0, int y1)> finish;
};

// Runs make(made) on the runner's first job (a runner takes its jobs in
// order, so it is always under way when the others wait for it); `make` calls
// made(y) once the rows [0, y) are made for good and returns whether the
// picture was. The other jobs run `ahead` and `finish` over strips of rows,
// several a thread. Without a runner, or with one thread, `make` runs alone,
// then `finish` over every row. `finish` runs on every row only when `make`
// returned true; whatever it throws, `make`'s exception first, comes back.
bool run_pipeline(BandRunner* runner, const RowPipeline& pipeline,
                  const std::function<bool(const std::function<void(int)>& made)>& make);

}  // namespace tl
