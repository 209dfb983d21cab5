// The threads that lay a session's strokes: started once, when the session
// first paints on more than one thread, and kept until it ends, so that a flush
// of the bands (one a stroke while a film watches) starts no thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/band_runner.h"

namespace tl {

class Workers final : public BandRunner {
 public:
  // `threads` in all: the caller of run() and threads - 1 helpers.
  explicit Workers(int threads);
  ~Workers() override;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  int threads() const override { return static_cast<int>(helpers_.size()) + 1; }
  // job(0) .. job(n - 1), each once, on the caller and the helpers; returns
  // when every one has returned.
  void run(int n, const std::function<void(int)>& job) override;

 private:
  void help();
  // Takes the next job of the current run, or -1.
  int take();

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int jobs_ = 0, next_ = 0, working_ = 0;
  std::uint64_t round_ = 0;
  bool stopping_ = false;
};

}  // namespace tl
