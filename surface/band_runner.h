// Whoever runs the bands of rows a drawing lays on several threads: the
// session's workers. The drawing layer only needs to hand them jobs.
#pragma once

#include <functional>

namespace tl {

class BandRunner {
 public:
  virtual ~BandRunner() = default;
  virtual int threads() const = 0;
  // job(0) .. job(n - 1), each once; returns when every one has returned.
  virtual void run(int n, const std::function<void(int)>& job) = 0;
};

}  // namespace tl
