// The threads that lay a session's strokes: started once, when the session
// first paints on more than one thread, and kept until it ends, so that a flush
// of the bands (one a stroke while a film watches) starts no thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/band_runner.h"

namespace tl {

class Workers final : public BandRunner {
 public:
  // `threads` in all: the caller of run() and threads - 1 helpers, or as many
  // as the system lets the process start.
  explicit Workers(int threads);
  ~Workers() override;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  int threads() const override { return static_cast<int>(helpers_.size()) + 1; }
  // job(0) .. job(n - 1), each once, on the caller and whichever helpers are
  // free; returns when every one has returned, throwing the first exception
  // one of them threw (a helper's too). Only as many helpers are woken as
  // there are jobs beyond the caller's first.
  void run(int n, const std::function<void(int)>& job) override;

 private:
  void help();
  // Runs jobs of `round` until none is left to take; called and returns locked.
  void work(std::unique_lock<std::mutex>& lock, std::uint64_t round);

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int jobs_ = 0, next_ = 0, finished_ = 0;
  // Helpers still to wake for the current round.
  int invited_ = 0;
  std::exception_ptr error_;
  std::uint64_t round_ = 0;
  bool stopping_ = false;
  // round_ and whether its last job has returned, for a thread that looks
  // without the lock before it sleeps.
  std::atomic<std::uint64_t> published_{0};
  std::atomic<bool> round_done_{true};
};

}  // namespace tl
