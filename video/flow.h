// The motion between two frames: OpenCV's dense inverse search on the frames'
// grey levels, at most kFlowSide pixels on the long side (the strokes it carries
// are larger than what finer motion would tell), read back at the frames' size.
#pragma once

#include <memory>
#include <vector>

#include "platform/image.h"

namespace tl {

inline constexpr int kFlowSide = 640;

// Where each place of one frame went in the next, in the frames' pixels.
class FlowField {
 public:
  FlowField() = default;
  // Displacements on a grid of gw x gh over frames of w x h.
  FlowField(int w, int h, int gw, int gh, std::vector<float> dx, std::vector<float> dy);
  bool empty() const { return gw_ == 0; }
  int width() const { return w_; }
  int height() const { return h_; }
  // The displacement at a frame's point (pixel centres at .5), bilinear
  // between the grid's, clamped at its edges.
  void at(double x, double y, double& dx, double& dy) const;

 private:
  int w_ = 0, h_ = 0, gw_ = 0, gh_ = 0;
  double sx_ = 1, sy_ = 1;
  std::vector<float> dx_, dy_;
};

class FlowEstimator {
 public:
  FlowEstimator();
  ~FlowEstimator();
  FlowEstimator(const FlowEstimator&) = delete;
  FlowEstimator& operator=(const FlowEstimator&) = delete;
  // The flow from `from` to `to`, both 3 bytes a pixel and of one size.
  FlowField between(const Image& from, const Image& to);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tl
