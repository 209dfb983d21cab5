/*
 * Draws any of nineteen procedural brush marks into a coverage mask. draw_stamp sizes the mask,
 * seeds an Rng from the stamp number and calls one drawing function through a table. The drawing
 * functions build points in 128-unit coordinates and pass them to the mask, which scales them, so
 * the shapes do not depend on the requested size. Overlaps keep the larger coverage rather than
 * adding up, so strokes may cross without darkening. Random numbers come from one sequence per
 * stamp: adding, removing or reordering a draw changes everything drawn after it.
 */
#include "painters/stamp_shapes.h"

namespace tl::stamps {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Quadratic curve as n + 1 points including both ends; n must be positive. The control point is
// the middle argument. The curve only reaches halfway towards it: at t = 0.5 the weights are 0.25,
// 0.5 and 0.25.
std::vector<P> bezier(P a, P c, P b, int n = 24) {
  std::vector<P> out;
  for (int i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    out.push_back({u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y});
  }
  return out;
}

std::vector<P> arc(P c, double r, double a0, double a1, int n = 32) {
  std::vector<P> out;
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + (a1 - a0) * i / n;
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

// Tests path points only, not the width drawn around them, so margin has to cover half the stroke
// width as well. size is in drawing units, not mask pixels. An empty path passes.
bool inside(const std::vector<P>& pts, double margin, int size = 128) {
  for (const P& p : pts)
    if (p.x < margin || p.y < margin || p.x > size - margin || p.y > size - margin) return false;
  return true;
}

const P kCentre{64, 64};

// ---- the nineteen brush stamps ------------------------------------------------

void stamp_crossing_sticks(Mask& m, Rng& rng) {
  for (int i = 0; i < 16; ++i) {
    // A stick that leaves the margin is drawn afresh, up to 100 times, then left out. Rejected
    // tries still use up random numbers.
    for (int tries = 0; tries < 100; ++tries) {
      const double a = rng.uniform(0, kPi), len = rng.uniform(45, 90);
      const P c{64 + rng.uniform(-26, 26), 64 + rng.uniform(-26, 26)};
      const P d{std::cos(a) * len / 2, std::sin(a) * len / 2};
      const double bend = rng.uniform(-7, 7);
      const P p{c.x - d.x, c.y - d.y}, q{c.x + d.x, c.y + d.y};
      // d divided by len / 2 is a unit vector; turning it a quarter turn pushes the control point
      // sideways by bend. The middle of the stick moves half as far, 3.5 units at most.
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
    const int n = ring == 0 ? 5 : 9;
    const double r = ring == 0 ? 22 : 44;
    for (int i = 0; i < n; ++i) {
      // The second ring is turned by 0.3 radians so that its commas do not start at the same
      // angles as the first ring's.
      const double a0 = 2 * kPi * i / n + rng.uniform(-0.15, 0.15) + ring * 0.3;
      std::vector<P> pts;
      for (int k = 0; k <= 20; ++k) {  // round the centre, curling inwards at the tail
        const double t = k / 20.0;
        const double a = a0 + t * (ring == 0 ? 0.9 : 0.6);
        // The squared term keeps the head near the full radius and saves most of the curl for the
        // tail: on the outer ring 44 shrinks to about 33.
        const double rr = r * (1 - 0.25 * t * t) + rng.uniform(-0.3, 0.3);
        pts.push_back({64 + rr * std::cos(a), 64 + rr * std::sin(a)});
      }
      m.stroke(pts, ring == 0 ? 10 : 12, 0.9, 0.1);
      m.disc(pts.front(), ring == 0 ? 4.5 : 5.5);
    }
  }
}

void stamp_spiral_dashes(Mask& m, Rng& rng) {
  // Archimedean spiral walked by arc length; dashes and gaps of loose lengths.
  std::vector<P> path;
  // Three turns, with the radius growing from 5 to about 50.6, or 15.2 per turn. The fine step
  // lets dash lengths be measured by adding up short chords.
  for (double t = 0; t < 6 * kPi; t += 0.01) {
    const double r = 5 + 8 * t / kPi * 0.95;
    path.push_back({64 + r * std::cos(t), 64 + r * std::sin(t)});
  }
  std::size_t i = 0;
  while (i < path.size()) {
    const double dash = rng.uniform(8, 15), gap = rng.uniform(4, 8);
    // One offset for the whole dash, applied along the radius, so the dash shifts in or out
    // without becoming rough.
    const double jitter = rng.uniform(-2, 2);
    std::vector<P> pts;
    double run = 0;
    for (; i + 1 < path.size() && run < dash; ++i) {
      run += std::hypot(path[i + 1].x - path[i].x, path[i + 1].y - path[i].y);
      const double dx = path[i].x - 64, dy = path[i].y - 64, r = std::max(std::hypot(dx, dy), 1.0);
      pts.push_back({path[i].x + dx / r * jitter, path[i].y + dy / r * jitter});
    }
    if (pts.size() >= 2 && inside(pts, 5)) m.stroke(pts, 4.5, 0.7, 0.4);
    for (run = 0; i + 1 < path.size() && run < gap; ++i)
      run += std::hypot(path[i + 1].x - path[i].x, path[i + 1].y - path[i].y);
    // Both inner loops stop at the last point without stepping past it, so the outer condition
    // alone would stay true forever.
    if (i + 1 >= path.size()) break;
  }
}

// Grows a path in 4-unit steps whose heading drifts at random, and calls itself for side branches
// before stroking its own path. depth drops by one per branch level and ends the recursion.
// Starting from length 56 and width 6.5, the levels take 14, 7, 4 and 2 steps, with widths 6.5,
// 3.9, 2.34 and 1.4.
void root(Mask& m, Rng& rng, P p, double angle, double length, double width, int depth) {
  std::vector<P> pts{p};
  const int steps = std::max(2, static_cast<int>(length / 4));
  for (int i = 0; i < steps; ++i) {
    angle += rng.uniform(-0.28, 0.28);
    const P q{pts.back().x + 4 * std::cos(angle), pts.back().y + 4 * std::sin(angle)};
    if (q.x < 6 || q.y < 6 || q.x > 122 || q.y > 122) break;
    pts.push_back(q);
    // No branching in the first three steps. At depth 0 the test stops early and uses no random
    // number.
    if (depth > 0 && i > 2 && rng.uniform(0, 1) < 0.12) {
      root(m, rng, q, angle + (rng.upto(2) ? 0.6 : -0.6) + rng.uniform(-0.2, 0.2), length * 0.55,
           width * 0.6, depth - 1);
    }
  }
  if (pts.size() >= 2) m.stroke(pts, width, 1.0, 0.15);
}

void stamp_roots(Mask& m, Rng& rng) {
  const int n = 6;
  for (int i = 0; i < n; ++i)
    root(m, rng, {64 + rng.uniform(-3, 3), 64 + rng.uniform(-3, 3)}, 2 * kPi * i / n + rng.uniform(-0.3, 0.3),
         rng.uniform(44, 56), 6.5, 3);
  // Covers the six starting points, which are scattered up to 3 units from the centre on each
  // axis.
  m.disc(kCentre, 6);
}

void stamp_thin_spiral_strokes(Mask& m, Rng& rng) {
  for (int i = 0; i < 34; ++i) {
    const double a0 = rng.uniform(0, 2 * kPi), r0 = rng.uniform(6, 40);
    const double sweep = rng.uniform(0.9, 1.6);
    std::vector<P> pts;
    for (int k = 0; k <= 24; ++k) {
      const double t = sweep * k / 24;
      // The widest case, r0 = 40 with a sweep of 1.6, ends near radius 56.9, just within the 58
      // that the margin of 6 allows.
      const double r = r0 * std::exp(0.22 * t);  // a logarithmic spiral: every stroke opens outwards
      pts.push_back({64 + r * std::cos(a0 + t), 64 + r * std::sin(a0 + t)});
    }
    if (inside(pts, 6)) m.stroke(pts, rng.uniform(1.6, 2.4), 0.6, 0.3);
  }
}

void stamp_mesh(Mask& m, Rng& rng) {
  std::vector<P> pts;
  // There is no limit on tries: a higher count or wider spacing must still leave room in the
  // circle, or this never ends.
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
    // Pairs sort by distance, then by index, so ties have a fixed order. Taking three neighbours
    // needs at least four points. An edge chosen from both ends is drawn twice, which the mask's
    // maximum absorbs.
    std::sort(by_distance.begin(), by_distance.end());
    for (int k = 0; k < 3; ++k) m.line({pts[i], pts[by_distance[static_cast<std::size_t>(k)].second]}, 1.6);
  }
  for (int s = 0; s < 4; ++s) {  // stars on a few of the points
    // Uses points 0, 3, 6 and 9, so the mesh needs at least ten.
    const P c = pts[static_cast<std::size_t>(s * 3)];
    const int spokes = 5 + rng.upto(3);
    for (int k = 0; k < spokes; ++k) {
      const double a = 2 * kPi * k / spokes + rng.uniform(-0.2, 0.2), len = rng.uniform(10, 17);
      const P q{std::clamp(c.x + len * std::cos(a), 6.0, 122.0), std::clamp(c.y + len * std::sin(a), 6.0, 122.0)};
      m.line({c, q}, 1.4);
    }
  }
}

void stamp_diagonal_hatching(Mask& m, Rng& rng) {
  // Lines along (1, -1), five pixels apart, cut by a ragged circle.
  for (double off = -80; off <= 80; off += 5) {
    // At off = ±80 the difference is negative (2704 - 2909), so it is held at 0 before the root
    // and the next test drops the line. At ±75 half is about 12, which still leaves a forward line
    // after trimming up to 7 from each end.
    const double half = std::sqrt(std::max(0.0, 52.0 * 52.0 - off * off / 2.2));
    if (half < 6) continue;
    const double a = -half + rng.uniform(0, 7), b = half - rng.uniform(0, 7);
    const P dir{std::sqrt(0.5), -std::sqrt(0.5)}, nrm{std::sqrt(0.5), std::sqrt(0.5)};
    const P c{64 + nrm.x * off / 2, 64 + nrm.y * off / 2};
    m.stroke({{c.x + dir.x * a, c.y + dir.y * a}, {c.x + dir.x * b, c.y + dir.y * b}}, 2.6, 0.7, 0.4);
  }
}

// Points every step units along the line, pushed alternately to either side by 0.75 to 1.15 of
// amplitude. from and to must differ, since their distance is a divisor. The last point can fall
// short of to: a length of 92 with step 8 ends at 88.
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
    // Rows lie 14 apart and shorten away from the middle, from a half length of 46 to 31, which
    // rounds the outline.
    const double off = k * 14.0, half = 46 - std::abs(k) * 5.0;
    const P n{std::sqrt(0.5), -std::sqrt(0.5)}, d{std::sqrt(0.5), std::sqrt(0.5)};
    const P c{64 + n.x * off, 64 + n.y * off};
    m.stroke(zigzag({c.x - d.x * half, c.y - d.y * half}, {c.x + d.x * half, c.y + d.y * half}, 5, 8, rng), 3.2, 0.7,
             0.4);
  }
}

void stamp_thick_zigzags(Mask& m, Rng& rng) {
  for (int k = -1; k <= 1; ++k) {
    const double off = k * 30.0, half = 40 - std::abs(k) * 8.0;
    const P n{std::sqrt(0.5), -std::sqrt(0.5)}, d{std::sqrt(0.5), std::sqrt(0.5)};
    const P c{64 + n.x * off, 64 + n.y * off};
    m.stroke(zigzag({c.x - d.x * half, c.y - d.y * half}, {c.x + d.x * half, c.y + d.y * half}, 10, 17, rng), 11,
             0.7, 0.45);
  }
}

void stamp_chevrons(Mask& m, Rng& rng) {
  std::vector<P> placed;
  // The cap on tries means a crowded stamp may end with fewer than 24 chevrons.
  for (int tries = 0; tries < 2000 && placed.size() < 24; ++tries) {
    const P c{rng.uniform(14, 114), rng.uniform(14, 114)};
    if (std::hypot(c.x - 64, c.y - 64) > 54) continue;
    bool near = false;
    for (const P& q : placed) near = near || std::hypot(c.x - q.x, c.y - q.y) < 17;
    if (near) continue;
    placed.push_back(c);
    const double a = rng.uniform(0, 2 * kPi), s = rng.uniform(5, 7.5);
    const P tip{c.x + s * std::cos(a), c.y + s * std::sin(a)};
    // All three points lie at distance s from c. The arms sit 2.3 radians either side of the tip,
    // giving an angle of about 48 degrees there.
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
    // The right-hand limit is drawn again on every pass, so each point uses a random number and
    // the strand ends at the first x beyond its current limit. Moving the draw out of the
    // condition would change the drawing.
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
    const double w = 20 * rng.uniform(0.8, 1.1) * side;
    pts.push_back({64 + d.x * s + n.x * w, 64 + d.y * s + n.y * w});
  }
  m.stroke(pts, 4.5, 0.8, 0.5);
}

void stamp_horizontal_scribble(Mask& m, Rng& rng) {
  std::vector<P> pts;
  int side = 1;
  for (double x = 14; x <= 114; x += 7, side = -side) pts.push_back({x + rng.uniform(-1.5, 1.5), 64 + side * rng.uniform(18, 26)});
  m.stroke(pts, 4.5, 0.8, 0.5);
}

void stamp_grid_hatching(Mask& m, Rng& rng) {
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
  auto at = [](int i) { return 16.0 + 12.0 * i; };
  for (int walker = 0; walker < 11; ++walker) {
    int x = rng.upto(cells), y = rng.upto(cells), dir = rng.upto(4);
    std::vector<P> pts{{at(x), at(y)}};
    for (int step = 0; step < 6; ++step) {
      const int len = 1 + rng.upto(2);
      // Directions 0 to 3 are +x, +y, -x and -y.
      const int dx = dir == 0 ? 1 : dir == 2 ? -1 : 0, dy = dir == 1 ? 1 : dir == 3 ? -1 : 0;
      const int nx = std::clamp(x + dx * len, 0, cells - 1), ny = std::clamp(y + dy * len, 0, cells - 1);
      // A walker held at the border has not moved; skipping the point avoids a zero-length
      // segment.
      if (nx != x || ny != y) pts.push_back({at(nx), at(ny)});
      x = nx;
      y = ny;
      // Adding 1 or 3 modulo 4 is a quarter turn one way or the other, never straight on or back:
      // 0 becomes 1 or 3.
      dir = (dir + (rng.upto(2) ? 1 : 3)) % 4;
      if (pts.size() >= 4 && rng.upto(3) == 0) {  // short pieces: start a new one here
        m.line(pts, 3.0);
        // The new piece begins where the last one ended, so the two stay joined.
        pts = {{at(x), at(y)}};
      }
    }
    // Draws what is left over; a lone point draws nothing.
    m.line(pts, 3.0);
  }
}

void stamp_thick_spiral(Mask& m, Rng&) {
  std::vector<P> pts;
  for (double t = 0; t <= 2 * kPi * 4.4; t += 0.02) {
    // Each turn adds 11 to the radius while the stroke is 7.5 wide at most, leaving a gap of at
    // least 3.5 between turns. After 4.4 turns the radius is about 52.4.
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
      // The short axis grows by 4% per radian, about a quarter over a full turn, so the
      // overlapping end runs beside the start instead of retracing it.
      const double a = 54 * std::cos(start + t), b = 15 * std::sin(start + t) * (1 + 0.04 * t);
      pts.push_back({c.x + d.x * a + n.x * b, c.y + d.y * a + n.y * b});
    }
    m.stroke(pts, 5.5, 0.8, 0.4);
  }
}

void stamp_bar(Mask& m, Rng&) { m.capsule({24, 64}, {104, 64}, 16, 16); }

void stamp_dashed_rings(Mask& m, Rng& rng) {
  m.disc(kCentre, 14);
  for (double r = 25; r <= 55; r += 10) {
    // A whole number of dashes closes the ring evenly with a pitch near 15: radius 25 gets 10,
    // radius 55 gets 23. Each dash fills 60% of its pitch, before the round ends.
    const int dashes = static_cast<int>(std::lround(2 * kPi * r / 15));
    const double phase = rng.uniform(0, 2 * kPi);
    for (int i = 0; i < dashes; ++i) {
      const double a0 = phase + 2 * kPi * i / dashes;
      m.line(arc(kCentre, r, a0, a0 + 2 * kPi / dashes * 0.6, 8), 4.5);
    }
  }
}

}  // namespace

Mask draw_stamp(int m, int n) {
  using StampFn = void (*)(Mask&, Rng&);
  // Position in this table decides both the stamp number and its seed, so moving an entry changes
  // its drawing too. The length is fixed by kStampCount; raising that without adding a function
  // leaves a null pointer at the end.
  static constexpr StampFn kStamps[kStampCount] = {
      stamp_crossing_sticks,  stamp_whirling_commas,    stamp_spiral_dashes, stamp_roots,
      stamp_thin_spiral_strokes, stamp_mesh,            stamp_diagonal_hatching,
      stamp_zigzag_strokes,   stamp_thick_zigzags,      stamp_chevrons,      stamp_wiggly_strands,
      stamp_scribble_band,    stamp_horizontal_scribble, stamp_grid_hatching, stamp_maze,
      stamp_thick_spiral,     stamp_two_loops,          stamp_bar,           stamp_dashed_rings};
  Mask mask(n, n, static_cast<double>(n) / kStampSize);
  // Stamp numbers start at 1; one out of range gives a blank mask of the requested size.
  if (m < 1 || m > kStampCount) return mask;
  Rng rng(1000 + static_cast<std::uint64_t>(m - 1));
  kStamps[m - 1](mask, rng);
  return mask;
}

}  // namespace tl::stamps
