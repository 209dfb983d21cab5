/*
 * Shares numbered jobs between the calling thread and helpers started once. run() publishes a
 * round under the mutex and wakes the helpers; all take indices until none remain, and run()
 * returns once each helper has reported back.
 */
#include "paint/workers.h"

#include <algorithm>

namespace tl {

Workers::Workers(int threads) {
  for (int i = 1; i < std::max(1, threads); ++i) helpers_.emplace_back([this] { help(); });
}

Workers::~Workers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

int Workers::take() {
  std::lock_guard lock(mutex_);
  return next_ < jobs_ ? next_++ : -1;
}

void Workers::run(int n, const std::function<void(int)>& job) {
  if (n <= 0) return;
  if (helpers_.empty() || n == 1) {
    for (int i = 0; i < n; ++i) job(i);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    job_ = &job;
    jobs_ = n;
    next_ = 0;
    // Counts helpers, not jobs: even one that got no job must report, so none still uses job_ when
    // it is cleared.
    working_ = static_cast<int>(helpers_.size());
    ++round_;
  }
  wake_.notify_all();
  for (int i = take(); i >= 0; i = take()) job(i);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return working_ == 0; });
  job_ = nullptr;
}

void Workers::help() {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(int)>* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      // Comparing rounds stops a helper from serving one twice or missing one published before it
      // waits.
      wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      job = job_;
    }
    for (int i = take(); i >= 0; i = take()) (*job)(i);
    std::lock_guard lock(mutex_);
    if (--working_ == 0) done_.notify_one();
  }
}

}  // namespace tl
