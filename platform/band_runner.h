// Whoever runs work in bands on several threads: the session's workers. The
// layers below them (the drawing, the resizes) only hand them jobs.
#pragma once

#include <algorithm>
#include <functional>

namespace tl {

class BandRunner {
 public:
  virtual ~BandRunner() = default;
  virtual int threads() const = 0;
  // job(0) .. job(n - 1), each once; returns when every one has returned.
  virtual void run(int n, const std::function<void(int)>& job) = 0;
};

// part(first, last) over [0, n) cut into one run of indices per thread of the
// runner (all of them at once without one); each index in exactly one part.
inline void in_parts(BandRunner* runner, int n, const std::function<void(int, int)>& part) {
  if (n <= 0) return;
  const int parts = runner ? std::max(1, std::min(runner->threads(), n)) : 1;
  if (parts == 1) {
    part(0, n);
    return;
  }
  runner->run(parts, [&](int k) {
    part(static_cast<int>(static_cast<long long>(n) * k / parts), static_cast<int>(static_cast<long long>(n) * (k + 1) / parts));
  });
}

}  // namespace tl
