// The drawings of the nineteen brush stamps, and the coverage mask they are
// drawn on. The program carries them drawn at 128 pixels (assets/generator
// draws them at build time from this file); a painting larger than the canvas
// draws them again at the size it lays them, from the same shapes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tl::stamps {

inline constexpr int kStampSize = 128;
inline constexpr int kStampCount = 19;
// Every pixel of a stamp carries this colour; the mark lies in the alpha channel.
inline constexpr std::uint8_t kStampColour[3] = {255, 178, 115};

// The drawings' own generator, with a fixed seed per drawing.
struct Rng {
  std::uint64_t s;
  explicit Rng(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1DULL;
  }
  double uniform(double a, double b) { return a + (b - a) * static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  int upto(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

struct P {
  double x, y;
};

// A coverage mask: 0 where nothing is drawn, 1 where the mark is solid.
// Shapes are given in the coordinates of a 128-pixel stamp; `k` scales them to
// the mask (1 for 128 pixels), and the antialiased edge stays one pixel wide.
struct Mask {
  int w, h;
  double k;
  std::vector<float> a;
  Mask(int w_, int h_, double k_ = 1.0)
      : w(w_), h(h_), k(k_), a(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_), 0.0f) {}
  void merge(int x, int y, double c) {
    if (x < 0 || y < 0 || x >= w || y >= h || c <= 0) return;
    float& v = a[static_cast<std::size_t>(y * w + x)];
    v = std::max(v, static_cast<float>(std::min(c, 1.0)));
  }

  // A segment with round ends whose radius goes from ra to rb; the edge is a
  // one-pixel ramp, which is what makes it antialiased.
  void capsule(P p, P q, double ra, double rb) {
    p = {p.x * k, p.y * k};
    q = {q.x * k, q.y * k};
    ra *= k;
    rb *= k;
    const double rmax = std::max(ra, rb) + 1;
    const int x0 = static_cast<int>(std::floor(std::min(p.x, q.x) - rmax));
    const int x1 = static_cast<int>(std::ceil(std::max(p.x, q.x) + rmax));
    const int y0 = static_cast<int>(std::floor(std::min(p.y, q.y) - rmax));
    const int y1 = static_cast<int>(std::ceil(std::max(p.y, q.y) + rmax));
    const double dx = q.x - p.x, dy = q.y - p.y, len2 = dx * dx + dy * dy;
    for (int y = std::max(0, y0); y <= std::min(h - 1, y1); ++y) {
      for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x) {
        const double px = x + 0.5 - p.x, py = y + 0.5 - p.y;
        const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
        const double ex = px - t * dx, ey = py - t * dy;
        const double r = ra + (rb - ra) * t;
        merge(x, y, r - std::sqrt(ex * ex + ey * ey) + 0.5);
      }
    }
  }
  void disc(P c, double r) { capsule(c, c, r, r); }

  // A brush stroke along a path: full width in the middle, thinner at both ends,
  // the tail thinner than the head.
  void stroke(const std::vector<P>& pts, double width, double head = 0.5, double tail = 0.25) {
    if (pts.size() < 2) return;
    std::vector<double> s(pts.size(), 0.0);
    for (std::size_t i = 1; i < pts.size(); ++i)
      s[i] = s[i - 1] + std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    const double total = std::max(s.back(), 1e-9);
    auto radius = [&](double at) {
      const double u = at / total;
      const double rise = std::min(1.0, u / 0.15), fall = std::min(1.0, (1 - u) / 0.3);
      return width / 2 * std::min(head + (1 - head) * rise, tail + (1 - tail) * fall);
    };
    for (std::size_t i = 1; i < pts.size(); ++i) capsule(pts[i - 1], pts[i], radius(s[i - 1]), radius(s[i]));
  }
  // An even-width line along a path.
  void line(const std::vector<P>& pts, double width) {
    for (std::size_t i = 1; i < pts.size(); ++i) capsule(pts[i - 1], pts[i], width / 2, width / 2);
  }
};

// Stamp m (1..19) on an n x n mask: the 128-pixel drawing scaled by n / 128.
Mask draw_stamp(int m, int n);

}  // namespace tl::stamps
