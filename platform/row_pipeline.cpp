#include "platform/row_pipeline.h"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace tl {

bool run_pipeline(BandRunner* runner, const RowPipeline& pipeline,
                  const std::function<bool(const std::function<void(int)>& made)>& make) {
  const int rows = pipeline.rows;
  if (!runner || runner->threads() <= 1 || rows <= 0) {
    const bool ok = make([](int) {});
    if (ok && pipeline.finish && rows > 0) pipeline.finish(0, rows);
    return ok;
  }
  const int strips = parts_for(runner, rows);
  auto first_row = [&](int k) { return static_cast<int>(static_cast<long long>(rows) * k / strips); };
  std::mutex mutex;
  std::condition_variable moved;
  int made_rows = 0;  // rows [0, made_rows) are made; under `mutex`
  bool over = false, ok = false;
  // The end of the first strip still waited for: the rows in between pass
  // without a lock.
  int next_end = first_row(1), next_strip = 1;
  auto made = [&](int y) {
    if (y < next_end) return;
    while (next_strip < strips && first_row(next_strip + 1) <= y) ++next_strip;
    next_end = next_strip < strips ? first_row(next_strip + 1) : rows + 1;
    {
      std::lock_guard lock(mutex);
      made_rows = y;
    }
    moved.notify_all();
  };
  auto end_make = [&](bool result) {
    {
      std::lock_guard lock(mutex);
      over = true;
      ok = result;
      if (ok) made_rows = rows;
    }
    moved.notify_all();
  };
  const int ahead_jobs = pipeline.ahead ? strips : 0, finish_jobs = pipeline.finish ? strips : 0;
  runner->run(1 + ahead_jobs + finish_jobs, [&](int job) {
    if (job == 0) {
      bool result = false;
      try {
        result = make(made);
      } catch (...) {
        end_make(false);
        throw;
      }
      end_make(result);
      return;
    }
    // The strips ahead first, all of them: none waits, and the sooner they
    // run the more of them are ready when the rows come.
    if (job <= ahead_jobs) {
      pipeline.ahead(first_row(job - 1), first_row(job));
      return;
    }
    const int k = job - 1 - ahead_jobs, y0 = first_row(k), y1 = first_row(k + 1);
    {
      std::unique_lock lock(mutex);
      moved.wait(lock, [&] { return over || made_rows >= y1; });
      if (made_rows < y1 && !ok) return;
    }
    pipeline.finish(y0, y1);
  });
  std::lock_guard lock(mutex);
  return ok;
}

}  // namespace tl
