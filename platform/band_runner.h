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

// Parts a run is cut into for each thread: taken as they come, so a thread
// that the machine holds back or that drew the heavy rows leaves the rest to
// the others instead of making every one wait for it.
inline constexpr int kPartsPerThread = 4;

// Parts for n indices on a runner (1 without one or with one thread).
inline int parts_for(const BandRunner* runner, int n) {
  if (!runner || runner->threads() <= 1) return 1;
  return std::max(1, std::min(runner->threads() * kPartsPerThread, n));
}

// part(first, last) over [0, n) cut into `parts` runs of indices (all of them
// at once without a runner or with one part); each index in exactly one part.
inline void in_parts(BandRunner* runner, int n, int parts, const std::function<void(int, int)>& part) {
  if (n <= 0) return;
  parts = runner ? std::clamp(parts, 1, n) : 1;
  if (parts == 1) {
    part(0, n);
    return;
  }
  runner->run(parts, [&](int k) {
    part(static_cast<int>(static_cast<long long>(n) * k / parts), static_cast<int>(static_cast<long long>(n) * (k + 1) / parts));
  });
}

// The same cut into parts_for(runner, n) runs.
inline void in_parts(BandRunner* runner, int n, const std::function<void(int, int)>& part) {
  in_parts(runner, n, parts_for(runner, n), part);
}

}  // namespace tl
