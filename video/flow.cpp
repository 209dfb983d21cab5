/*
 * Finds the motion between two RGB frames of one size and answers for it at any point.
 * FlowEstimator::between turns both frames to grey at a common grid size, runs DIS on them and
 * hands the displacements to a FlowField. The field keeps them in grid pixels; FlowField::at
 * interpolates and scales them back to frame pixels on each query. The DIS object is reused from
 * call to call.
 */
#include "video/flow.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace tl {

namespace {

// DIS cuts its frame into one stripe a thread and propagates within each: one
// stripe keeps the flow, and so the painting, the same on any machine (and
// asks OpenCV's pool for no more threads than the process may have). It runs
// beside the painting, on a thread of its own.
constexpr int kFlowStripes = 1;

cv::Mat grey_at_flow_size(const Image& img, int gw, int gh) {
  // Wraps the image's own pixels without a copy, so rows must be tightly packed; cvtColor only
  // reads them, which is what makes the const_cast harmless.
  cv::Mat rgb(img.height, img.width, CV_8UC3, const_cast<std::uint8_t*>(img.pixels.data()));
  cv::Mat grey, small;
  cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
  if (gw == img.width && gh == img.height) return grey;
  cv::resize(grey, small, cv::Size(gw, gh), 0, 0, cv::INTER_AREA);
  return small;
}

}  // namespace

// sx_ and sy_ are grid pixels per frame pixel, kept apart because each side of the grid is rounded
// on its own. The vectors hold gw * gh values, row by row.
FlowField::FlowField(int w, int h, int gw, int gh, std::vector<float> dx, std::vector<float> dy)
    : w_(w), h_(h), gw_(gw), gh_(gh), sx_(static_cast<double>(gw) / w), sy_(static_cast<double>(gh) / h),
      dx_(std::move(dx)), dy_(std::move(dy)) {}

void FlowField::at(double x, double y, double& dx, double& dy) const {
  dx = dy = 0;
  if (gw_ == 0) return;
  // Grid centres lie at .5 too: with sx_ 0.5, x = 3 gives 1.0, exactly grid column 1, which covers
  // frame pixels 2 to 4.
  const double gx = std::clamp(x * sx_ - 0.5, 0.0, gw_ - 1.0), gy = std::clamp(y * sy_ - 0.5, 0.0, gh_ - 1.0);
  const int x0 = std::min(static_cast<int>(gx), gw_ - 1), y0 = std::min(static_cast<int>(gy), gh_ - 1);
  const int x1 = std::min(x0 + 1, gw_ - 1), y1 = std::min(y0 + 1, gh_ - 1);
  const double tx = gx - x0, ty = gy - y0;
  auto mix = [&](const std::vector<float>& v) {
    auto f = [&](int xx, int yy) { return static_cast<double>(v[static_cast<std::size_t>(yy) * gw_ + xx]); };
    const double top = f(x0, y0) + (f(x1, y0) - f(x0, y0)) * tx;
    const double bottom = f(x0, y1) + (f(x1, y1) - f(x0, y1)) * tx;
    return top + (bottom - top) * ty;
  };
  // From grid to frame pixels: a shift of 2 at sx_ 0.5 is 4 in the frame.
  dx = mix(dx_) / sx_;
  dy = mix(dy_) / sy_;
}

struct FlowEstimator::Impl {
  cv::Ptr<cv::DISOpticalFlow> dis = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM);
};

FlowEstimator::FlowEstimator() : impl_(std::make_unique<Impl>()) {}
FlowEstimator::~FlowEstimator() = default;

FlowField FlowEstimator::between(const Image& from, const Image& to) {
  const int w = from.width, h = from.height;
  if (w < 1 || h < 1 || to.width != w || to.height != h || from.bytes_per_pixel != 3 || to.bytes_per_pixel != 3)
    return {};
  const double shrink = std::min(1.0, static_cast<double>(kFlowSide) / std::max(w, h));
  // 1920 x 1080 shrinks by a third to 640 x 360; a very thin frame still keeps one row or column.
  const int gw = std::max(1, static_cast<int>(std::lround(w * shrink))), gh = std::max(1, static_cast<int>(std::lround(h * shrink)));
  const cv::Mat a = grey_at_flow_size(from, gw, gh), b = grey_at_flow_size(to, gw, gh);
  cv::Mat flow;
  // On a smaller grid DIS is not run: flow stays empty and the field, though not empty(), holds
  // zero motion.
  if (gw >= 16 && gh >= 16) {
    const int threads = cv::getNumThreads();
    cv::setNumThreads(kFlowStripes);
    impl_->dis->calc(a, b, flow);
    cv::setNumThreads(threads);
  }
  std::vector<float> dx(static_cast<std::size_t>(gw) * gh, 0.0f), dy(dx.size(), 0.0f);
  if (!flow.empty())
    for (int y = 0; y < gh; ++y) {
      const cv::Vec2f* row = flow.ptr<cv::Vec2f>(y);
      for (int x = 0; x < gw; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * gw + x;
        // A non-finite value would spread to every point interpolated from it, so it becomes no
        // motion.
        dx[i] = std::isfinite(row[x][0]) ? row[x][0] : 0.0f;
        dy[i] = std::isfinite(row[x][1]) ? row[x][1] : 0.0f;
      }
    }
  return FlowField(w, h, gw, gh, std::move(dx), std::move(dy));
}

}  // namespace tl
