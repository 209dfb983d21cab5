// Paints a clip twice, each frame alone and with its strokes carried on, and
// measures both: the warping error (Lai et al. 2018: the mean squared
// difference, on 0..1 per channel, between each painted frame and the next one
// brought back along the input's optical flow, where the flow is not hidden),
// how far the carried frames are from the frames painted alone (mean CIE76 ΔE
// after a Gaussian blur of 1 % of the short side) and the time each took.
// The measuring flow is DIS at its medium preset over the full frame, not the
// fast one at reduced size the carrying uses. scripts/bench-video runs it.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "assets/embedded.h"
#include "paint/ids.h"
#include "paint/host.h"
#include "paint/session.h"
#include "platform/image_codec.h"
#include "platform/resize.h"
#include "video/clip.h"
#include "video/paint_video.h"

namespace {

// The cv::Mat constructor only wraps the image's pixels, so the clone is what gives the result its
// own memory and lets it outlive the image. The const_cast is there because the constructor takes
// a non-const pointer; the pixels are only read. Rows are taken as three bytes a pixel with no
// padding.
cv::Mat mat_of(const tl::Image& img) {
  return cv::Mat(img.height, img.width, CV_8UC3, const_cast<std::uint8_t*>(img.pixels.data())).clone();
}

struct Motion {
  cv::Mat map_x, map_y, visible;  // where frame t's pixel is in t + 1, and whether it is not hidden
};

// Takes the flow both ways between two RGB frames of one size. The forward flow gives the maps, as
// absolute positions, which is what cv::remap wants; the backward flow only decides visibility.
Motion motion_between(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat ga, gb, fw, bw;
  cv::cvtColor(a, ga, cv::COLOR_RGB2GRAY);
  cv::cvtColor(b, gb, cv::COLOR_RGB2GRAY);
  auto dis = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM);
  dis->calc(ga, gb, fw);
  dis->calc(gb, ga, bw);
  Motion m;
  m.map_x.create(a.size(), CV_32F);
  m.map_y.create(a.size(), CV_32F);
  m.visible.create(a.size(), CV_8U);
  for (int y = 0; y < a.rows; ++y)
    for (int x = 0; x < a.cols; ++x) {
      const cv::Vec2f f = fw.at<cv::Vec2f>(y, x);
      const float tx = static_cast<float>(x) + f[0], ty = static_cast<float>(y) + f[1];
      m.map_x.at<float>(y, x) = tx;
      m.map_y.at<float>(y, x) = ty;
      // This must come before the backward flow is read: a target within these bounds rounds to a
      // valid row and column, one outside would index past the matrix.
      bool ok = tx >= 0 && ty >= 0 && tx <= static_cast<float>(a.cols - 1) && ty <= static_cast<float>(a.rows - 1);
      if (ok) {
        const cv::Vec2f g = bw.at<cv::Vec2f>(static_cast<int>(std::lround(ty)), static_cast<int>(std::lround(tx)));
        const float ex = f[0] + g[0], ey = f[1] + g[1];
        // There and back should cancel out, within a tolerance that grows with the motion. With 10
        // pixels right and 9 back, the squared error 1 is under 0.01 * 181 + 0.5 = 2.31, so the
        // pixel is visible; with 8 back, 4 is over 2.14 and it counts as hidden.
        ok = ex * ex + ey * ey <= 0.01f * (f.dot(f) + g.dot(g)) + 0.5f;
      }
      m.visible.at<std::uint8_t>(y, x) = ok;
    }
  return m;
}

// Averages each pair's own mean, so a pair with much hidden weighs as much as any other. motion[t]
// leads from frame t to t + 1, so there must be a motion for each pair, at the painted frames'
// size. A single frame gives 0.
double warp_error(const std::vector<cv::Mat>& painted, const std::vector<Motion>& motion) {
  double sum = 0;
  for (std::size_t t = 0; t + 1 < painted.size(); ++t) {
    cv::Mat back;
    // Reads frame t + 1 where each pixel of frame t went, which lays it back over frame t. Targets
    // off the frame take the edge's colour, but those pixels are not visible and are skipped
    // below.
    cv::remap(painted[t + 1], back, motion[t].map_x, motion[t].map_y, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    double err = 0;
    std::int64_t n = 0;
    for (int y = 0; y < back.rows; ++y)
      for (int x = 0; x < back.cols; ++x) {
        if (!motion[t].visible.at<std::uint8_t>(y, x)) continue;
        const cv::Vec3b p = painted[t].at<cv::Vec3b>(y, x), q = back.at<cv::Vec3b>(y, x);
        for (int c = 0; c < 3; ++c) {
          const double d = (p[c] - q[c]) / 255.0;
          err += d * d;
        }
        ++n;
      }
    // Three channels were summed for each visible pixel, hence 3n. A pair with nothing visible
    // adds 0 instead of dividing by zero.
    sum += n ? err / (3.0 * static_cast<double>(n)) : 0;
  }
  return painted.size() > 1 ? sum / static_cast<double>(painted.size() - 1) : 0;
}

// The blur evens out single strokes, so what remains is the difference in local colour. For a
// short side of 600 sigma is 6 pixels, and the empty kernel size lets OpenCV derive one from it.
double blurred_delta_e(const cv::Mat& a, const cv::Mat& b) {
  const double sigma = 0.01 * std::min(a.cols, a.rows);
  cv::Mat fa, fb, la, lb;
  // The float conversion to Lab expects channels in 0..1; with 0..255 the result would not be in
  // ΔE units.
  a.convertTo(fa, CV_32F, 1 / 255.0);
  b.convertTo(fb, CV_32F, 1 / 255.0);
  cv::GaussianBlur(fa, fa, cv::Size(), sigma);
  cv::GaussianBlur(fb, fb, cv::Size(), sigma);
  cv::cvtColor(fa, la, cv::COLOR_RGB2Lab);
  cv::cvtColor(fb, lb, cv::COLOR_RGB2Lab);
  cv::Mat d = la - lb;
  // Squared here, summed and rooted below: differences of 3, 4 and 0 in L, a and b make a ΔE of 5.
  d = d.mul(d);
  cv::Mat channels[3];
  cv::split(d, channels);
  cv::Mat e;
  cv::sqrt(channels[0] + channels[1] + channels[2], e);
  return cv::mean(e)[0];
}

// The window's fields at their start-up values.
class FieldHost final : public tl::Host {
 public:
  FieldHost() : Host(750, 610) {}
  std::string field_text(int control) override {
    if (control == tl::kStrokeCountField) return "1000";
    if (control == tl::kOpacityField) return "255";
    if (control == tl::kSizeXField || control == tl::kSizeYField) return "10";
    return {};
  }
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Paints a clip alone and carried, and measures both"};
  std::string input, strip, error_map;
  tl::VideoJob job;
  int long_side = 0;
  app.add_option("input", input)->required();
  app.add_option("--style", job.style);
  app.add_option("--seed", job.seed);
  app.add_option("--threads", job.threads);
  app.add_option("--frames", job.max_frames);
  app.add_option("--long-side", long_side);
  app.add_option("--strip", strip, "a PNG of six carried frames side by side");
  bool baseline = false;
  app.add_flag("--baseline", baseline, "also the likeness of frames painted alone with the next seed, for scale");
  app.add_option("--error-map", error_map, "a PNG of the carried frames' squared differences between the middle two frames");
  CLI11_PARSE(app, argc, argv);
  job.input = input;
  if (long_side > 0) job.size = {tl::PaintingSize::Kind::LongSide, long_side, 0};

  job.prepare = [](tl::Session& s) { tl::load_embedded_pictures(s.images); s.state.current_size_x = s.state.current_size_y = 10; };
  FieldHost host;
  std::vector<cv::Mat> alone, carried;
  double seconds[2] = {0, 0};
  tl::VideoResult counted;
  for (int pass = 0; pass < 2; ++pass) {
    // Carrying is the one setting that differs between the passes; the seed and the rest of the
    // job stay the same.
    job.carry = pass == 1;
    std::vector<cv::Mat>& out = pass ? carried : alone;
    const auto start = std::chrono::steady_clock::now();
    // Each frame is copied as it arrives, so the copying is part of both passes' times.
    const tl::VideoResult r = tl::paint_frames(host, job, [&](const tl::Image& f, std::int64_t) { out.push_back(mat_of(f)); });
    seconds[pass] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (pass == 1) counted = r;
    if (!r.ok()) {
      std::fprintf(stderr, "%s\n", r.error.c_str());
      return 1;
    }
  }
  // The input's frames at the painting's size, as the painting read them.
  std::vector<cv::Mat> frames;
  {
    tl::ClipReader reader;
    if (!reader.open(input, 1)) return 1;
    tl::Image img;
    std::int64_t pts;
    const int w = alone[0].cols, h = alone[0].rows;
    // The count is tested first, so no frame is read beyond those painted. Sizes must match the
    // painting's, since the flow's maps are applied to painted pixels.
    while (frames.size() < alone.size() && reader.next(img, pts))
      frames.push_back(mat_of(img.width == w && img.height == h ? img : tl::resize_smooth(img, w, h)));
  }
  std::vector<Motion> motion;
  for (std::size_t t = 0; t + 1 < frames.size(); ++t) motion.push_back(motion_between(frames[t], frames[t + 1]));
  // All three use the input's motion, so they compare directly. The input's own error shows how
  // much comes from the flow and the clip rather than from the painting.
  const double e_alone = warp_error(alone, motion), e_carried = warp_error(carried, motion), e_input = warp_error(frames, motion);
  double de = 0, de_max = 0;
  for (std::size_t t = 0; t < carried.size(); ++t) {
    const double d = blurred_delta_e(carried[t], alone[t]);
    de += d;
    de_max = std::max(de_max, d);
  }
  de /= static_cast<double>(carried.size());
  const double n = static_cast<double>(alone.size());
  // A ratio below 1 means the carried frames change less along the motion than those painted
  // alone. The floor of 1e-12 keeps the division defined when the error alone is 0, as with a
  // single frame.
  std::printf("style %d  %dx%d  %zu frames  warp alone %.6f  carried %.6f  ratio %.3f  input %.6f  dE mean %.2f max %.2f  "
              "fps alone %.2f carried %.2f\n",
              job.style, alone[0].cols, alone[0].rows, alone.size(), e_alone, e_carried, e_carried / std::max(e_alone, 1e-12),
              e_input, de, de_max, n / seconds[0], n / seconds[1]);
  // Strokes are carried between frames, so 25 frames share their counts over 24 steps.
  const double per = static_cast<double>(std::max<std::size_t>(1, carried.size() - 1));
  std::printf("  strokes a frame: carried %.0f, gone hidden %.0f, out %.0f, crowded %.0f\n", static_cast<double>(counted.carried) / per,
              static_cast<double>(counted.hidden) / per, static_cast<double>(counted.out) / per,
              static_cast<double>(counted.crowded) / per);
  if (baseline) {
    // The job still has carry set from the second pass, so the copy must turn it off.
    tl::VideoJob other = job;
    other.carry = false;
    other.seed = job.seed + 1;
    std::vector<cv::Mat> reseeded;
    const tl::VideoResult r = tl::paint_frames(host, other, [&](const tl::Image& f, std::int64_t) { reseeded.push_back(mat_of(f)); });
    if (!r.ok()) return 1;
    double sum = 0;
    for (std::size_t t = 0; t < reseeded.size() && t < alone.size(); ++t) sum += blurred_delta_e(reseeded[t], alone[t]);
    std::printf("  alone with seed %llu against seed %llu: dE mean %.2f\n", static_cast<unsigned long long>(other.seed),
                static_cast<unsigned long long>(job.seed), sum / static_cast<double>(std::max<std::size_t>(1, reseeded.size())));
  }
  if (!error_map.empty() && carried.size() > 1) {
    // The first frame of the middle pair: 10 frames give 4, so frames 4 and 5 are compared. At
    // least two frames are needed, or the subtraction would wrap around.
    const std::size_t t = carried.size() / 2 - 1;
    cv::Mat back;
    cv::remap(carried[t + 1], back, motion[t].map_x, motion[t].map_y, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    tl::Image out(back.cols, back.rows, 3);
    for (int y = 0; y < back.rows; ++y)
      for (int x = 0; x < back.cols; ++x) {
        double e = 0;
        for (int c = 0; c < 3; ++c) e += std::abs(carried[t].at<cv::Vec3b>(y, x)[c] - back.at<cv::Vec3b>(y, x)[c]);
        const auto v = static_cast<std::uint8_t>(std::min(255.0, e * 2));
        std::uint8_t* p = out.at(x, y);
        p[0] = v;
        // Visible pixels come out grey; hidden ones get full green, so they stand apart from real
        // differences.
        p[1] = motion[t].visible.at<std::uint8_t>(y, x) ? v : 255;
        p[2] = v;
      }
    std::string reason;
    if (!tl::encode_png_file(out, error_map, &reason)) std::fprintf(stderr, "%s: %s\n", error_map.c_str(), reason.c_str());
  }
  if (!strip.empty()) {
    const int shots = static_cast<int>(std::min<std::size_t>(6, carried.size()));
    const int sw = carried[0].cols / 2, sh = carried[0].rows / 2;
    tl::Image out(sw * shots, sh * 2, 3);
    for (int i = 0; i < shots; ++i) {
      // Spreads the shots from the first frame to the last: 25 frames and 6 shots give 0, 4, 9,
      // 14, 19 and 24. The divisor is at least 1 for the case of a single shot.
      const std::size_t t = static_cast<std::size_t>(i) * (carried.size() - 1) / std::max(1, shots - 1);
      for (int row = 0; row < 2; ++row) {
        cv::Mat small;
        // The upper row shows the frames painted alone, the lower the carried ones at the same
        // moments, both at half size.
        cv::resize(row ? carried[t] : alone[t], small, cv::Size(sw, sh), 0, 0, cv::INTER_AREA);
        // Copied line by line, because a shot's rows lie apart in the wider sheet.
        for (int y = 0; y < sh; ++y) std::memcpy(out.at(i * sw, row * sh + y), small.ptr(y), static_cast<std::size_t>(sw) * 3);
      }
    }
    std::string reason;
    if (!tl::encode_png_file(out, strip, &reason)) std::fprintf(stderr, "%s: %s\n", strip.c_str(), reason.c_str());
  }
  return 0;
}
