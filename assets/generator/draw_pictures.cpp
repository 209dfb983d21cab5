// Writes the 36 pictures the program carries as PNG files picture_01.png ..
// picture_36.png into OUTPUT_FOLDER. The mascot and the stamps are drawn here;
// the style thumbnails are painted by the styles themselves, so they are
// rendered beforehand (assets/thumbnails/render_thumbnails.cpp) and copied from
// THUMBNAIL_FOLDER after a check of their size and format. Deterministic: every
// drawing has its own fixed seed, so a build always embeds the same bytes.
//
//   1        mascot, 128 × 128 RGB
//   2..13    style thumbnails, 64 × 48 RGB (picture 3: 64 × 49)
//   14, 15   style thumbnails, 64 × 64 RGBA
//   16, 17   style thumbnails, 64 × 64 RGB
//   18..36   brush stamps 1..19, 128 × 128 RGBA, colour (255, 178, 115),
//            the mark in the alpha channel with antialiased edges
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A xorshift generator with a multiplied output. A state of 0 would give zeros for ever; the + 1
// keeps seed 0 from starting there. Drawings depend on the exact sequence of calls, so one draw
// added or removed changes everything drawn after it in that picture.
struct Rng {
  std::uint64_t s;
  explicit Rng(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1DULL;
  }
  // The top 53 bits fill a double's precision exactly; scaled by 2^-53 they give a fraction from 0
  // up to but not including 1.
  double uniform(double a, double b) { return a + (b - a) * static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  // Gives 0 to n - 1; n must be positive, as 0 would divide by zero.
  int upto(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

struct P {
  double x, y;
};

// A coverage mask: 0 where nothing is drawn, 1 where the mark is solid.
struct Mask {
  int w, h;
  std::vector<float> a;
  Mask(int w_, int h_) : w(w_), h(h_), a(static_cast<std::size_t>(w_ * h_), 0.0f) {}
  // Keeps the larger coverage instead of adding. Overlapping pieces of one stroke therefore join
  // without a visible seam, and the order of drawing within a mask does not matter. Points outside
  // the mask are dropped, so callers need not clip.
  void merge(int x, int y, double c) {
    if (x < 0 || y < 0 || x >= w || y >= h || c <= 0) return;
    float& v = a[static_cast<std::size_t>(y * w + x)];
    v = std::max(v, static_cast<float>(std::min(c, 1.0)));
  }

  // A segment with round ends whose radius goes from ra to rb; the edge is a
  // one-pixel ramp, which is what makes it antialiased.
  void capsule(P p, P q, double ra, double rb) {
    // The extra pixel leaves room for the soft edge, which reaches half a pixel beyond the radius.
    const double rmax = std::max(ra, rb) + 1;
    const int x0 = static_cast<int>(std::floor(std::min(p.x, q.x) - rmax));
    const int x1 = static_cast<int>(std::ceil(std::max(p.x, q.x) + rmax));
    const int y0 = static_cast<int>(std::floor(std::min(p.y, q.y) - rmax));
    const int y1 = static_cast<int>(std::ceil(std::max(p.y, q.y) + rmax));
    const double dx = q.x - p.x, dy = q.y - p.y, len2 = dx * dx + dy * dy;
    for (int y = std::max(0, y0); y <= std::min(h - 1, y1); ++y) {
      for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x) {
        // Pixels are measured at their centres: pixel 0 covers 0 to 1 and is sampled at 0.5.
        const double px = x + 0.5 - p.x, py = y + 0.5 - p.y;
        // t is the nearest place on the segment, 0 at p and 1 at q; clamping it makes the round
        // ends. A segment of no length, as disc passes, takes t = 0 and avoids a division by zero.
        const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
        const double ex = px - t * dx, ey = py - t * dy;
        const double r = ra + (rb - ra) * t;
        // With r = 3, a pixel centre 2.5 away gets coverage 1, one at 3 gets 0.5 and one at 3.5
        // gets 0.
        merge(x, y, r - std::sqrt(ex * ex + ey * ey) + 0.5);
      }
    }
  }
  void disc(P c, double r) { capsule(c, c, r, r); }

  // A brush stroke along a path: full width in the middle, thinner at both ends,
  // the tail thinner than the head.
  void stroke(const std::vector<P>& pts, double width, double head = 0.5, double tail = 0.25) {
    if (pts.size() < 2) return;
    // s[i] is the length of the path up to point i, so the taper follows distance and not the
    // number of points.
    std::vector<double> s(pts.size(), 0.0);
    for (std::size_t i = 1; i < pts.size(); ++i)
      s[i] = s[i - 1] + std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    // The floor avoids 0 / 0 when all points coincide.
    const double total = std::max(s.back(), 1e-9);
    // Half the width at a distance along the path. It rises over the first 15 % and falls over the
    // last 30 %. With width 4, head 0.5 and tail 0.25 the radius is 1 at the start, 2 from 15 % to
    // 70 %, 1.25 at 85 % and 0.5 at the end.
    auto radius = [&](double at) {
      const double u = at / total;
      const double rise = std::min(1.0, u / 0.15), fall = std::min(1.0, (1 - u) / 0.3);
      return width / 2 * std::min(head + (1 - head) * rise, tail + (1 - tail) * fall);
    };
    // Neighbouring capsules share the radius at their common point, so the outline has no steps.
    for (std::size_t i = 1; i < pts.size(); ++i) capsule(pts[i - 1], pts[i], radius(s[i - 1]), radius(s[i]));
  }
  // An even-width line along a path.
  void line(const std::vector<P>& pts, double width) {
    for (std::size_t i = 1; i < pts.size(); ++i) capsule(pts[i - 1], pts[i], width / 2, width / 2);
  }
};

// Quadratic curve from a to b; the control point c is the middle argument. Returns n + 1 points,
// both ends included.
std::vector<P> bezier(P a, P c, P b, int n = 24) {
  std::vector<P> out;
  for (int i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    out.push_back({u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y});
  }
  return out;
}

// Angles are in radians. As y grows downwards in the picture, a rising angle runs clockwise.
// Returns n + 1 points, both ends included.
std::vector<P> arc(P c, double r, double a0, double a1, int n = 32) {
  std::vector<P> out;
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + (a1 - a0) * i / n;
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

// Tests the path's points only, not the width of the stroke, so the margin has to cover half the
// width and the soft edge.
bool inside(const std::vector<P>& pts, double margin, int size = 128) {
  for (const P& p : pts)
    if (p.x < margin || p.y < margin || p.x > size - margin || p.y > size - margin) return false;
  return true;
}

const P kCentre{64, 64};

// ---- the nineteen brush stamps ------------------------------------------------

void stamp_crossing_sticks(Mask& m, Rng& rng) {
  for (int i = 0; i < 16; ++i) {
    // A stick that sticks out is drawn afresh, up to 100 times, and then left out; the break stops
    // after the first that fits.
    for (int tries = 0; tries < 100; ++tries) {
      const double a = rng.uniform(0, kPi), len = rng.uniform(45, 90);
      const P c{64 + rng.uniform(-26, 26), 64 + rng.uniform(-26, 26)};
      const P d{std::cos(a) * len / 2, std::sin(a) * len / 2};
      const double bend = rng.uniform(-7, 7);
      const P p{c.x - d.x, c.y - d.y}, q{c.x + d.x, c.y + d.y};
      // Moves the control point sideways by bend along the unit normal. The curve itself gives way
      // by half of that, so a bend of 7 bows the stick by 3.5 pixels.
      const P ctrl{c.x - d.y / (len / 2) * bend, c.y + d.x / (len / 2) * bend};
      auto pts = bezier(p, ctrl, q, 16);
      if (!inside(pts, 7)) continue;
      m.stroke(pts, rng.uniform(3.0, 5.5), 0.6, 0.35);
      break;
    }
  }
}

void stamp_whirling_commas(Mask& m, Rng& rng) {
  for (int ring = 0; ring < 2; ++ring) {
    // Five commas on the inner ring and nine on the outer, whose start angles are turned by a
    // further 0.3 radians.
    const int n = ring == 0 ? 5 : 9;
    const double r = ring == 0 ? 22 : 44;
    for (int i = 0; i < n; ++i) {
      const double a0 = 2 * kPi * i / n + rng.uniform(-0.15, 0.15) + ring * 0.3;
      std::vector<P> pts;
      for (int k = 0; k <= 20; ++k) {  // round the centre, curling inwards at the tail
        const double t = k / 20.0;
        const double a = a0 + t * (ring == 0 ? 0.9 : 0.6);
        // The radius shrinks with the square of t: on the outer ring from 44 at the head to about
        // 33 at the tail.
        const double rr = r * (1 - 0.25 * t * t) + rng.uniform(-0.3, 0.3);
        pts.push_back({64 + rr * std::cos(a), 64 + rr * std::sin(a)});
      }
      m.stroke(pts, ring == 0 ? 10 : 12, 0.9, 0.1);
      // The disc rounds off the head where the stroke begins; the stroke alone starts at 90 % of
      // its width.
      m.disc(pts.front(), ring == 0 ? 4.5 : 5.5);
    }
  }
}

void stamp_spiral_dashes(Mask& m, Rng& rng) {
  // Archimedean spiral walked by arc length; dashes and gaps of loose lengths.
  std::vector<P> path;
  // Three turns, with the radius growing from 5 to about 50.6, which puts neighbouring turns 15.2
  // pixels apart. The fine step lets dash lengths be measured by adding up short chords.
  for (double t = 0; t < 6 * kPi; t += 0.01) {
    const double r = 5 + 8 * t / kPi * 0.95;
    path.push_back({64 + r * std::cos(t), 64 + r * std::sin(t)});
  }
  std::size_t i = 0;
  while (i < path.size()) {
    const double dash = rng.uniform(8, 15), gap = rng.uniform(4, 8);
    // One offset for the whole dash, applied along the radius, so the dash moves in or out without
    // becoming rough.
    const double jitter = rng.uniform(-2, 2);
    std::vector<P> pts;
    double run = 0;
    // i carries on through dash and gap, so a gap begins where its dash ended. The test on i + 1
    // protects the look-ahead to the next point.
    for (; i + 1 < path.size() && run < dash; ++i) {
      run += std::hypot(path[i + 1].x - path[i].x, path[i + 1].y - path[i].y);
      const double dx = path[i].x - 64, dy = path[i].y - 64, r = std::max(std::hypot(dx, dy), 1.0);
      pts.push_back({path[i].x + dx / r * jitter, path[i].y + dy / r * jitter});
    }
    if (pts.size() >= 2 && inside(pts, 5)) m.stroke(pts, 4.5, 0.7, 0.4);
    for (run = 0; i + 1 < path.size() && run < gap; ++i)
      run += std::hypot(path[i + 1].x - path[i].x, path[i + 1].y - path[i].y);
    // Needed to finish: both inner loops stop at the last point without passing it, so the outer
    // condition would stay true for ever.
    if (i + 1 >= path.size()) break;
  }
}

// Walks in steps of 4 pixels with a wandering angle, starts thinner side roots on the way and
// strokes its own path at the end. depth falls by one for each level and stops the recursion at 0.
void root(Mask& m, Rng& rng, P p, double angle, double length, double width, int depth) {
  std::vector<P> pts{p};
  // A length of 50 gives 12 steps; very short side roots still get 2.
  const int steps = std::max(2, static_cast<int>(length / 4));
  for (int i = 0; i < steps; ++i) {
    angle += rng.uniform(-0.28, 0.28);
    const P q{pts.back().x + 4 * std::cos(angle), pts.back().y + 4 * std::sin(angle)};
    // Ends the root at the border instead of bending it back, so a root can be shorter than its
    // length asks.
    if (q.x < 6 || q.y < 6 || q.x > 122 || q.y > 122) break;
    pts.push_back(q);
    // The first three steps never branch, which keeps side roots away from the start; after that
    // each step has a 12 % chance.
    if (depth > 0 && i > 2 && rng.uniform(0, 1) < 0.12) {
      root(m, rng, q, angle + (rng.upto(2) ? 0.6 : -0.6) + rng.uniform(-0.2, 0.2), length * 0.55,
           width * 0.6, depth - 1);
    }
  }
  // A root whose first step already left the area has one point and draws nothing.
  if (pts.size() >= 2) m.stroke(pts, width, 1.0, 0.15);
}

void stamp_roots(Mask& m, Rng& rng) {
  const int n = 6;
  for (int i = 0; i < n; ++i)
    root(m, rng, {64 + rng.uniform(-3, 3), 64 + rng.uniform(-3, 3)}, 2 * kPi * i / n + rng.uniform(-0.3, 0.3),
         rng.uniform(44, 56), 6.5, 3);
  // Covers the starts of the roots, which lie at most about 4.3 pixels from the centre.
  m.disc(kCentre, 6);
}

void stamp_thin_spiral_strokes(Mask& m, Rng& rng) {
  for (int i = 0; i < 34; ++i) {
    const double a0 = rng.uniform(0, 2 * kPi), r0 = rng.uniform(6, 40);
    const double sweep = rng.uniform(0.9, 1.6);
    std::vector<P> pts;
    for (int k = 0; k <= 24; ++k) {
      const double t = sweep * k / 24;
      const double r = r0 * std::exp(0.22 * t);  // a logarithmic spiral: every stroke opens outwards
      pts.push_back({64 + r * std::cos(a0 + t), 64 + r * std::sin(a0 + t)});
    }
    // With these ranges the radius stays below 40 * exp(0.22 * 1.6), about 57, inside the 58 that
    // the margin allows, so the test passes. It starts to drop strokes if the ranges are widened.
    if (inside(pts, 6)) m.stroke(pts, rng.uniform(1.6, 2.4), 0.6, 0.3);
  }
}

void stamp_mesh(Mask& m, Rng& rng) {
  std::vector<P> pts;
  // Draws points until 15 lie within 52 pixels of the centre and at least 16 apart. There is no
  // limit on tries, so count, radius and distance must leave enough room for all the points.
  while (pts.size() < 15) {
    const P p{rng.uniform(14, 114), rng.uniform(14, 114)};
    if (std::hypot(p.x - 64, p.y - 64) > 52) continue;
    bool near = false;
    for (const P& q : pts) near = near || std::hypot(p.x - q.x, p.y - q.y) < 16;
    if (!near) pts.push_back(p);
  }
  for (std::size_t i = 0; i < pts.size(); ++i) {  // each point to its three nearest: triangles
    std::vector<std::pair<double, std::size_t>> by_distance;
    for (std::size_t j = 0; j < pts.size(); ++j)
      if (j != i) by_distance.push_back({std::hypot(pts[i].x - pts[j].x, pts[i].y - pts[j].y), j});
    // Pairs sort by distance first and by index on a tie, which keeps the choice of neighbours
    // deterministic.
    std::sort(by_distance.begin(), by_distance.end());
    // Two points that choose each other draw the same line twice, which merge makes harmless.
    // Taking three neighbours needs at least four points.
    for (int k = 0; k < 3; ++k) m.line({pts[i], pts[by_distance[static_cast<std::size_t>(k)].second]}, 1.6);
  }
  for (int s = 0; s < 4; ++s) {  // stars on a few of the points
    // Takes points 0, 3, 6 and 9, so the list must hold at least 10.
    const P c = pts[static_cast<std::size_t>(s * 3)];
    const int spokes = 5 + rng.upto(3);
    for (int k = 0; k < spokes; ++k) {
      const double a = 2 * kPi * k / spokes + rng.uniform(-0.2, 0.2), len = rng.uniform(10, 17);
      // Clamping shortens or tilts a spoke near the border but keeps its end in the picture.
      const P q{std::clamp(c.x + len * std::cos(a), 6.0, 122.0), std::clamp(c.y + len * std::sin(a), 6.0, 122.0)};
      m.line({c, q}, 1.4);
    }
  }
}

void stamp_diagonal_hatching(Mask& m, Rng& rng) {
  // Lines along (1, -1), five pixels apart, cut by a ragged circle.
  for (double off = -80; off <= 80; off += 5) {
    // The max keeps the root's argument from going negative: at off = 80 it would be 2704 - 2909,
    // so half is 0 and the line is skipped. At off = 75 half is about 12.
    const double half = std::sqrt(std::max(0.0, 52.0 * 52.0 - off * off / 2.2));
    if (half < 6) continue;
    // Each end is cut back by its own 0 to 7 pixels, which makes the outline ragged.
    const double a = -half + rng.uniform(0, 7), b = half - rng.uniform(0, 7);
    const P dir{std::sqrt(0.5), -std::sqrt(0.5)}, nrm{std::sqrt(0.5), std::sqrt(0.5)};
    const P c{64 + nrm.x * off / 2, 64 + nrm.y * off / 2};
    m.stroke({{c.x + dir.x * a, c.y + dir.y * a}, {c.x + dir.x * b, c.y + dir.y * b}}, 2.6, 0.7, 0.4);
  }
}

// Points placed alternately on either side of the line from one end to the other. The ends must
// differ, as the direction is divided by the length. The last point falls on the last whole step:
// a length of 92 with step 8 gives 12 points, up to 88.
std::vector<P> zigzag(P from, P to, double amplitude, double step, Rng& rng) {
  const double len = std::hypot(to.x - from.x, to.y - from.y);
  const P d{(to.x - from.x) / len, (to.y - from.y) / len}, n{-d.y, d.x};
  std::vector<P> pts;
  int side = 1;
  for (double s = 0; s <= len; s += step, side = -side) {
    const double amp = amplitude * rng.uniform(0.75, 1.15) * side;
    pts.push_back({from.x + d.x * s + n.x * amp, from.y + d.y * s + n.y * amp});
  }
  return pts;
}

void stamp_zigzag_strokes(Mask& m, Rng& rng) {
  for (int k = -3; k <= 3; ++k) {
    // The strokes get shorter away from the middle, from a half length of 46 down to 31, so the
    // group fills a rounded shape.
    const double off = k * 14.0, half = 46 - std::abs(k) * 5.0;
    const P n{std::sqrt(0.5), -std::sqrt(0.5)}, d{std::sqrt(0.5), std::sqrt(0.5)};
    const P c{64 + n.x * off, 64 + n.y * off};
    m.stroke(zigzag({c.x - d.x * half, c.y - d.y * half}, {c.x + d.x * half, c.y + d.y * half}, 5, 8, rng), 3.2, 0.7,
             0.4);
  }
}

void stamp_thick_zigzags(Mask& m, Rng& rng) {
  for (int k = -1; k <= 1; ++k) {
    // A half length of 40 with step 17 gives the middle stroke five corners; the outer two, at 32,
    // have four.
    const double off = k * 30.0, half = 40 - std::abs(k) * 8.0;
    const P n{std::sqrt(0.5), -std::sqrt(0.5)}, d{std::sqrt(0.5), std::sqrt(0.5)};
    const P c{64 + n.x * off, 64 + n.y * off};
    m.stroke(zigzag({c.x - d.x * half, c.y - d.y * half}, {c.x + d.x * half, c.y + d.y * half}, 10, 17, rng), 11,
             0.7, 0.45);
  }
}

void stamp_chevrons(Mask& m, Rng& rng) {
  std::vector<P> placed;
  // The limit on tries ends the search when the area is full, so there may be fewer than 24
  // chevrons.
  for (int tries = 0; tries < 2000 && placed.size() < 24; ++tries) {
    const P c{rng.uniform(14, 114), rng.uniform(14, 114)};
    if (std::hypot(c.x - 64, c.y - 64) > 54) continue;
    bool near = false;
    for (const P& q : placed) near = near || std::hypot(c.x - q.x, c.y - q.y) < 17;
    if (near) continue;
    placed.push_back(c);
    // The arms point 2.3 radians (about 132 degrees) away from the tip. With s below 7.5 the
    // centre lines of two chevrons cannot meet, as 7.5 + 7.5 is less than the 17 between their
    // centres.
    const double a = rng.uniform(0, 2 * kPi), s = rng.uniform(5, 7.5);
    const P tip{c.x + s * std::cos(a), c.y + s * std::sin(a)};
    const P l{c.x + s * std::cos(a + 2.3), c.y + s * std::sin(a + 2.3)};
    const P r{c.x + s * std::cos(a - 2.3), c.y + s * std::sin(a - 2.3)};
    m.line({l, tip, r}, 3.0);
  }
}

void stamp_wiggly_strands(Mask& m, Rng& rng) {
  for (int k = 0; k < 4; ++k) {
    const double base = 28 + k * 24 + rng.uniform(-3, 3);
    const double ph = rng.uniform(0, 2 * kPi), ph2 = rng.uniform(0, 2 * kPi), f = rng.uniform(0.10, 0.15);
    std::vector<P> pts;
    // The right-hand limit is drawn again at every test, so a strand ends at the first x beyond
    // its latest draw, somewhere after 108. Each test also advances the generator.
    for (double x = 12 + rng.uniform(0, 8); x <= 116 - rng.uniform(0, 8); x += 1.5)
      pts.push_back({x, base + 7 * std::sin(x * f + ph) + 3 * std::sin(x * 0.33 + ph2)});
    m.stroke(pts, 4, 0.6, 0.3);
  }
}

void stamp_scribble_band(Mask& m, Rng& rng) {
  // Back and forth across a band running from bottom left to top right.
  const P d{std::sqrt(0.5), -std::sqrt(0.5)}, n{std::sqrt(0.5), std::sqrt(0.5)};
  std::vector<P> pts;
  int side = 1;
  for (double s = -52; s <= 52; s += 6.5, side = -side) {
    // The sign flips with every point, so the stroke crosses the whole band from one corner to the
    // next.
    const double w = 20 * rng.uniform(0.8, 1.1) * side;
    pts.push_back({64 + d.x * s + n.x * w, 64 + d.y * s + n.y * w});
  }
  m.stroke(pts, 4.5, 0.8, 0.5);
}

void stamp_horizontal_scribble(Mask& m, Rng& rng) {
  std::vector<P> pts;
  int side = 1;
  // Fifteen corners from x = 14 to 112, alternately below and above the middle line.
  for (double x = 14; x <= 114; x += 7, side = -side) pts.push_back({x + rng.uniform(-1.5, 1.5), 64 + side * rng.uniform(18, 26)});
  m.stroke(pts, 4.5, 0.8, 0.5);
}

void stamp_grid_hatching(Mask& m, Rng& rng) {
  // Fifteen positions, 18 to 109, each giving one vertical and one horizontal stroke.
  for (double v = 18; v <= 110; v += 6.5) {
    m.stroke({{v + rng.uniform(-1, 1), 16 + rng.uniform(0, 6)}, {v + rng.uniform(-1, 1), 112 - rng.uniform(0, 6)}}, 2.2,
             0.7, 0.4);
    m.stroke({{16 + rng.uniform(0, 6), v + rng.uniform(-1, 1)}, {112 - rng.uniform(0, 6), v + rng.uniform(-1, 1)}}, 2.2,
             0.7, 0.4);
  }
}

void stamp_maze(Mask& m, Rng& rng) {
  // Walkers on a 12-pixel grid turning only at right angles.
  const int cells = 9;
  // Grid cells 0 to 8 lie at 16 to 112, which leaves the same border on both sides.
  auto at = [](int i) { return 16.0 + 12.0 * i; };
  for (int walker = 0; walker < 11; ++walker) {
    int x = rng.upto(cells), y = rng.upto(cells), dir = rng.upto(4);
    std::vector<P> pts{{at(x), at(y)}};
    for (int step = 0; step < 6; ++step) {
      const int len = 1 + rng.upto(2);
      // Directions 0 to 3 are right, down, left and up.
      const int dx = dir == 0 ? 1 : dir == 2 ? -1 : 0, dy = dir == 1 ? 1 : dir == 3 ? -1 : 0;
      const int nx = std::clamp(x + dx * len, 0, cells - 1), ny = std::clamp(y + dy * len, 0, cells - 1);
      // A walker held at the border has not moved; skipping the point avoids a repeated one.
      if (nx != x || ny != y) pts.push_back({at(nx), at(ny)});
      x = nx;
      y = ny;
      // Adding 1 or 3 modulo 4 is a quarter turn one way or the other, never straight on or back.
      dir = (dir + (rng.upto(2) ? 1 : 3)) % 4;
      if (pts.size() >= 4 && rng.upto(3) == 0) {  // short pieces: start a new one here
        m.line(pts, 3.0);
        // The new piece starts at the walker's present place, so the walk itself is not
        // interrupted.
        pts = {{at(x), at(y)}};
      }
    }
    // Draws what is left; a piece of a single point draws nothing.
    m.line(pts, 3.0);
  }
}

// Uses no random numbers, but takes the generator to fit the StampFn table. Turns lie 11 pixels
// apart with a stroke of 7.5, which leaves 3.5 clear between them, and the radius ends at about
// 52.4 after 4.4 turns.
void stamp_thick_spiral(Mask& m, Rng&) {
  std::vector<P> pts;
  for (double t = 0; t <= 2 * kPi * 4.4; t += 0.02) {
    const double r = 4 + 11 * t / (2 * kPi);
    pts.push_back({64 + r * std::cos(t), 64 + r * std::sin(t)});
  }
  m.stroke(pts, 7.5, 0.9, 0.5);
}

void stamp_two_loops(Mask& m, Rng& rng) {
  for (int k = 0; k < 2; ++k) {
    const double off = k == 0 ? -11 : 11;
    const P n{std::sqrt(0.5), std::sqrt(0.5)}, d{std::sqrt(0.5), -std::sqrt(0.5)};
    const P c{64 + n.x * off, 64 + n.y * off};
    std::vector<P> pts;
    const double start = rng.uniform(0, kPi);
    for (double t = 0; t <= 2 * kPi * 1.08; t += 0.02) {  // a little more than once round
      // The short axis grows with t, by about 27 % at the end, so the part that overlaps runs
      // beside the start instead of on top of it.
      const double a = 54 * std::cos(start + t), b = 15 * std::sin(start + t) * (1 + 0.04 * t);
      pts.push_back({c.x + d.x * a + n.x * b, c.y + d.y * a + n.y * b});
    }
    m.stroke(pts, 5.5, 0.8, 0.4);
  }
}

// The round ends add their radius: the bar covers x 8 to 120 and y 48 to 80.
void stamp_bar(Mask& m, Rng&) { m.capsule({24, 64}, {104, 64}, 16, 16); }

void stamp_dashed_rings(Mask& m, Rng& rng) {
  m.disc(kCentre, 14);
  for (double r = 25; r <= 55; r += 10) {
    // A whole number of dashes closes the ring evenly with about 15 pixels for dash and gap: 10 at
    // radius 25, 23 at radius 55.
    const int dashes = static_cast<int>(std::lround(2 * kPi * r / 15));
    const double phase = rng.uniform(0, 2 * kPi);
    for (int i = 0; i < dashes; ++i) {
      const double a0 = phase + 2 * kPi * i / dashes;
      // A dash takes 60 % of its share of the circle; the round ends of the line eat a little into
      // the gap.
      m.line(arc(kCentre, r, a0, a0 + 2 * kPi / dashes * 0.6, 8), 4.5);
    }
  }
}

// ---- RGB(A) pictures -----------------------------------------------------------

struct Picture {
  int w, h, bpp;
  // Kept as doubles so that several layers of paint round only once, in bytes().
  std::vector<double> px;  // bpp doubles per pixel in 0..255
  Picture(int w_, int h_, int bpp_) : w(w_), h(h_), bpp(bpp_), px(static_cast<std::size_t>(w_ * h_ * bpp_), 0.0) {}
  double* at(int x, int y) { return &px[static_cast<std::size_t>((y * w + x) * bpp)]; }
  // Lays colour (r, g, b) through the mask with an opacity.
  void paint(const Mask& m, double r, double g, double b, double opacity = 1.0) {
    // The mask is indexed with the picture's width, so both must have the same size.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double k = m.a[static_cast<std::size_t>(y * w + x)] * opacity;
        if (k <= 0) continue;
        double* p = at(x, y);
        const double col[3] = {r, g, b};
        // Mixes by coverage: 29 painted over with 240 at k = 0.5 becomes 134.5.
        for (int c = 0; c < 3; ++c) p[c] = p[c] * (1 - k) + col[c] * k;
        if (bpp == 4) p[3] = p[3] * (1 - k) + 255 * k;
      }
  }
  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out(px.size());
    // Rounds to the nearest value before clamping. The bounds are long because std::lround returns
    // long and std::clamp needs one type.
    for (std::size_t i = 0; i < px.size(); ++i) out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(px[i]), 0L, 255L));
    return out;
  }
};

Picture mascot() {
  // Our moon with a paint stain, and the brush that made it, on the window's green.
  Picture pic(128, 128, 3);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      double* p = pic.at(x, y);
      p[0] = 29, p[1] = 52, p[2] = 26;
    }
  // A mask holds coverage without colour, so parts of different colours need masks of their own.
  // The order of the paint calls decides what lies on top.
  Mask moon(128, 128), shadow(128, 128), stain(128, 128), handle(128, 128), tip(128, 128), eye(128, 128);
  moon.disc({60, 62}, 44);
  shadow.disc({78, 52}, 38);
  pic.paint(moon, 240, 232, 196);
  pic.paint(shadow, 29, 52, 26, 0.85);  // the dark part that makes it a crescent
  Rng rng(7);
  stain.disc({40, 78}, 11);
  for (int i = 0; i < 9; ++i) {
    const double a = rng.uniform(0, 2 * kPi), r = rng.uniform(10, 18);
    // The drops lie 10 to 18 pixels from the centre of a stain of radius 11, so some merge with it
    // and others stand alone.
    stain.disc({40 + r * std::cos(a), 78 + r * std::sin(a)}, rng.uniform(2, 4.5));
  }
  pic.paint(stain, 255, 178, 115);
  eye.disc({36, 52}, 3.5);
  pic.paint(eye, 40, 40, 48);
  handle.capsule({118, 10}, {80, 70}, 3.5, 4.5);
  pic.paint(handle, 150, 92, 48);
  // Starts where the handle ends and at the same radius: 10 / 2 * 0.9 = 4.5. Painted later, it
  // covers the handle's round end.
  tip.stroke({{80, 70}, {72, 82}, {66, 90}}, 10, 0.9, 0.2);
  pic.paint(tip, 255, 178, 115);
  return pic;
}

// Uses libpng's simplified API, which reports failure through its return value and leaves the
// reason in img.message.
bool write_png(const std::string& path, const Picture& pic) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(pic.w);
  img.height = static_cast<png_uint_32>(pic.h);
  img.format = pic.bpp == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const auto bytes = pic.bytes();
  // The first 0 turns off conversion to 8 bits, as the data has 8 already; the second lets libpng
  // work out the row length from width and format.
  if (!png_image_write_to_file(&img, path.c_str(), 0, bytes.data(), 0, nullptr)) {
    std::fprintf(stderr, "draw_pictures: %s: %s\n", path.c_str(), img.message);
    return false;
  }
  return true;
}

// Pads to two digits and begins with a slash, so folders are given without one at the end: 3 gives
// "/picture_03.png".
std::string picture_name(int n) { return std::string("/picture_") + (n < 10 ? "0" : "") + std::to_string(n) + ".png"; }

// Copies thumbnail n byte for byte once its header shows the size and format
// the program expects of it.
bool copy_thumbnail(const std::string& from_folder, const std::string& to_folder, int n) {
  const int want_h = n == 3 ? 49 : n <= 13 ? 48 : 64;
  const bool want_alpha = n == 14 || n == 15;
  const std::string from = from_folder + picture_name(n);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, from.c_str())) {
    std::fprintf(stderr, "draw_pictures: %s: %s (scripts/render-thumbnails makes it)\n", from.c_str(), img.message);
    return false;
  }
  const bool alpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0, colour = (img.format & PNG_FORMAT_FLAG_COLOR) != 0;
  // Only the header has been read, so libpng's reader must be released by hand; the size stays
  // readable in img.
  png_image_free(&img);
  if (img.width != 64 || img.height != static_cast<png_uint_32>(want_h) || alpha != want_alpha || !colour) {
    std::fprintf(stderr, "draw_pictures: %s is %ux%u%s, not 64x%d %s\n", from.c_str(), img.width, img.height,
                 alpha ? " RGBA" : "", want_h, want_alpha ? "RGBA" : "RGB");
    return false;
  }
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to_folder + picture_name(n), std::ios::binary);
  out << in.rdbuf();
  // The stream also reports failure when no byte could be copied.
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: draw_pictures OUTPUT_FOLDER THUMBNAIL_FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1], thumbnails = argv[2];
  // Thumbnails come first, so a missing or unsuitable one stops the run before any drawing.
  for (int n = 2; n <= 17; ++n)
    if (!copy_thumbnail(thumbnails, folder, n)) return 1;
  std::vector<Picture> pics;  // pictures 1 and 18..36
  pics.push_back(mascot());
  using StampFn = void (*)(Mask&, Rng&);
  // The position in this table fixes both the picture number and the seed: entry k becomes picture
  // 18 + k, drawn with seed 1000 + k. Moving an entry changes its drawing as well as its number.
  const StampFn stamps[19] = {stamp_crossing_sticks,  stamp_whirling_commas,    stamp_spiral_dashes, stamp_roots,
                              stamp_thin_spiral_strokes, stamp_mesh,            stamp_diagonal_hatching,
                              stamp_zigzag_strokes,   stamp_thick_zigzags,      stamp_chevrons,      stamp_wiggly_strands,
                              stamp_scribble_band,    stamp_horizontal_scribble, stamp_grid_hatching, stamp_maze,
                              stamp_thick_spiral,     stamp_two_loops,          stamp_bar,           stamp_dashed_rings};
  for (int k = 0; k < 19; ++k) {
    Mask m(128, 128);
    Rng rng(1000 + static_cast<std::uint64_t>(k));
    stamps[k](m, rng);
    Picture pic(128, 128, 4);
    for (int i = 0; i < 128 * 128; ++i) {
      double* p = &pic.px[static_cast<std::size_t>(i * 4)];
      // Every pixel carries the stamp colour, so filtering never pulls in a dark fringe.
      p[0] = 255, p[1] = 178, p[2] = 115;
      // The mark lives in alpha alone: coverage 0.5 gives 127.5, written as 128.
      p[3] = 255.0 * m.a[static_cast<std::size_t>(i)];
    }
    pics.push_back(pic);
  }
  for (std::size_t i = 0; i < pics.size(); ++i) {
    // Skips the thumbnails' numbers: index 0 is picture 1, index 1 is 18 and index 19 is 36.
    const int n = i == 0 ? 1 : 17 + static_cast<int>(i);
    if (!write_png(folder + picture_name(n), pics[i])) return 1;
  }
  return 0;
}
