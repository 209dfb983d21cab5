#include "surface/hash.h"
#include "video/carry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "paint/session.h"

namespace tl {

namespace {


// About this many strokes of a pass to a cell in a still painting: enough that
// a cell's count says how crowded it is, few enough that a cell is small.
constexpr double kPerCell = 4;
// A cell may hold this many times what a still painting gives it before its
// oldest strokes go (and never less than the first frame gave it).
constexpr double kCrowd = 3;
// Candidates tried for a stroke laid anew; the one furthest from the others wins.
constexpr int kCandidates = 8;
// The lattice on which new ground is looked for.
constexpr int kGroundStep = 2;

// Whether there and back along the two flows comes home (Sundaram et al.),
// within a share of the motion and two pixels: over flat ground the flow errs
// by a pixel or two, and a stroke laid anew there shows more than one moved a
// little.
bool comes_home(double fx, double fy, double bx, double by) {
  const double ex = fx + bx, ey = fy + by;
  return ex * ex + ey * ey <= 0.05 * (fx * fx + fy * fy + bx * bx + by * by) + 4;
}

bool inside(const PlaceRange& r, double x, double y) {
  return x >= r.x0 - 0.5 && x <= r.x1 + 0.5 && y >= r.y0 - 0.5 && y <= r.y1 + 0.5;
}

}  // namespace

int StrokeCarrier::Group::cell_of(double x, double y) const {
  const int cx = std::clamp(static_cast<int>((x - range.x0) / cell_w), 0, cols - 1);
  const int cy = std::clamp(static_cast<int>((y - range.y0) / cell_h), 0, rows - 1);
  return cy * cols + cx;
}

int StrokeCarrier::group_of(const PlaceRange& range) {
  for (std::size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i].range == range) return static_cast<int>(i);
  Group g;
  g.range = range;
  groups_.push_back(std::move(g));
  return static_cast<int>(groups_.size() - 1);
}

void StrokeCarrier::build_cells(Group& g) {
  const double w = std::max(1, g.range.x1 - g.range.x0 + 1), h = std::max(1, g.range.y1 - g.range.y0 + 1);
  if (g.cells.empty()) {
    const double side = std::sqrt(w * h * kPerCell / std::max(1, g.members));
    g.cols = std::max(1, static_cast<int>(std::lround(w / side)));
    g.rows = std::max(1, static_cast<int>(std::lround(h / side)));
    g.cell_w = w / g.cols;
    g.cell_h = h / g.rows;
    g.expected = static_cast<double>(g.members) / (static_cast<double>(g.cols) * g.rows);
    g.cells.resize(static_cast<std::size_t>(g.cols) * static_cast<std::size_t>(g.rows));
  }
  for (std::vector<int>& c : g.cells) c.clear();
}

void StrokeCarrier::carry(const FlowField& forward, const FlowField& backward) {
  counts_ = {};
  ++frame_;
  for (Group& g : groups_) g.members = 0;
  for (const Stroke& st : strokes_) ++groups_[static_cast<std::size_t>(st.group)].members;
  for (Group& g : groups_) build_cells(g);
  // The most a cell may hold: what the first frame, painted as a still
  // painting is, gave it, or a few times its share.
  bool caps_made = false;
  for (std::size_t i = 0; i < strokes_.size(); ++i) {
    Group& g = groups_[static_cast<std::size_t>(strokes_[i].group)];
    if (!g.has_caps) g.cells[static_cast<std::size_t>(g.cell_of(strokes_[i].x, strokes_[i].y))].push_back(static_cast<int>(i));
  }
  for (Group& g : groups_) {
    if (g.has_caps) continue;
    const int most = static_cast<int>(std::ceil(kCrowd * g.expected));
    g.cap.resize(g.cells.size());
    for (std::size_t c = 0; c < g.cells.size(); ++c) g.cap[c] = std::max(most, static_cast<int>(g.cells[c].size()));
    g.has_caps = true;
    caps_made = true;
  }
  if (caps_made)
    for (Group& g : groups_) build_cells(g);
  for (std::size_t i = 0; i < strokes_.size(); ++i) {
    Stroke& st = strokes_[i];
    if (!st.alive) continue;
    double fx, fy, bx, by;
    forward.at(st.x + 0.5, st.y + 0.5, fx, fy);
    const double nx = st.x + fx, ny = st.y + fy;
    if (!inside(st.range, nx, ny)) {
      st.alive = false;
      ++counts_.out;
      continue;
    }
    // Past the frame's edge, in the strokes' reach, the flow is the edge's
    // and says nothing.
    backward.at(nx + 0.5, ny + 0.5, bx, by);
    const bool on_frame = nx >= 0 && ny >= 0 && nx <= forward.width() - 1 && ny <= forward.height() - 1;
    if (on_frame && !comes_home(fx, fy, bx, by)) {
      st.alive = false;
      ++counts_.hidden;
      continue;
    }
    st.x = static_cast<float>(nx);
    st.y = static_cast<float>(ny);
    Group& g = groups_[static_cast<std::size_t>(st.group)];
    g.cells[static_cast<std::size_t>(g.cell_of(st.x, st.y))].push_back(static_cast<int>(i));
  }
  for (Group& g : groups_) {
    for (std::size_t c = 0; c < g.cells.size(); ++c) {
      std::vector<int>& cell = g.cells[c];
      const int cap = g.cap[c];
      if (static_cast<int>(cell.size()) <= cap) continue;
      // The oldest go: they lie under the others, and their going shows least.
      const std::size_t extra = cell.size() - static_cast<std::size_t>(cap);
      for (std::size_t k = 0; k < extra; ++k) strokes_[static_cast<std::size_t>(cell[k])].alive = false;
      cell.erase(cell.begin(), cell.begin() + static_cast<std::ptrdiff_t>(extra));
      counts_.crowded += static_cast<std::int64_t>(extra);
    }
  }
  for (const Stroke& st : strokes_) counts_.carried += st.alive;
  // The planned strokes: whatever a sweep did not reach this frame is gone;
  // what another stroke covers goes when it is laid.
  carried_.clear();
  for (auto& [which, seeds] : laid_) {
    std::vector<PlannedSeed>& kept = carried_[which];
    for (const PlannedSeed& seed : seeds) {
      const double px = seed.x * seed.fx, py = seed.y * seed.fy;
      double fx, fy, bx, by;
      forward.at(px, py, fx, fy);
      const double nx = px + fx, ny = py + fy;
      if (nx < 0 || ny < 0 || nx >= forward.width() || ny >= forward.height()) {
        ++counts_.out;
        continue;
      }
      backward.at(nx, ny, bx, by);
      if (!comes_home(fx, fy, bx, by)) {
        ++counts_.hidden;
        continue;
      }
      // Still ground keeps its seeds exactly where they were: a planned
      // stroke starts where its seed says to the last bit.
      PlannedSeed moved = seed;
      if (std::abs(fx) >= 1e-3 || std::abs(fy) >= 1e-3) {
        moved.x = nx / seed.fx, moved.y = ny / seed.fy;
        for (std::size_t i = 0; i < moved.line_x.size(); ++i) {
          double dx, dy;
          forward.at(moved.line_x[i], moved.line_y[i], dx, dy);
          moved.line_x[i] += static_cast<float>(dx);
          moved.line_y[i] += static_cast<float>(dy);
        }
      }
      kept.push_back(std::move(moved));
      ++counts_.carried;
    }
  }
  laid_.clear();
  new_ground_.clear();
  const int w = backward.width(), h = backward.height();
  ground_cols_ = (w + kGroundStep - 1) / kGroundStep;
  ground_rows_ = (h + kGroundStep - 1) / kGroundStep;
  ground_map_.assign(static_cast<std::size_t>(ground_cols_) * static_cast<std::size_t>(ground_rows_), 0);
  for (int y = kGroundStep / 2; y < h; y += kGroundStep)
    for (int x = kGroundStep / 2; x < w; x += kGroundStep) {
      double bx, by, fx, fy;
      backward.at(x + 0.5, y + 0.5, bx, by);
      const double px = x + bx, py = y + by;
      bool fresh = px < 0 || py < 0 || px > w - 1 || py > h - 1;
      if (!fresh) {
        forward.at(px + 0.5, py + 0.5, fx, fy);
        fresh = !comes_home(bx, by, fx, fy);
      }
      if (!fresh) continue;
      new_ground_.emplace_back(static_cast<float>(x), static_cast<float>(y));
      ground_map_[static_cast<std::size_t>(y / kGroundStep) * static_cast<std::size_t>(ground_cols_) +
                  static_cast<std::size_t>(x / kGroundStep)] = 1;
    }
}

bool StrokeCarrier::new_ground(double x, double y) {
  if (ground_map_.empty()) return true;
  const int gx = static_cast<int>(std::floor(x / kGroundStep)), gy = static_cast<int>(std::floor(y / kGroundStep));
  // Around the lattice's place too: its neighbours' places were not looked at.
  for (int oy = -1; oy <= 1; ++oy)
    for (int ox = -1; ox <= 1; ++ox) {
      const int cx = gx + ox, cy = gy + oy;
      if (cx < 0 || cy < 0 || cx >= ground_cols_ || cy >= ground_rows_) continue;
      if (ground_map_[static_cast<std::size_t>(cy) * static_cast<std::size_t>(ground_cols_) + static_cast<std::size_t>(cx)])
        return true;
    }
  return false;
}

void StrokeCarrier::respawn(Stroke& st, std::size_t index) {
  Group& g = groups_[static_cast<std::size_t>(st.group)];
  auto deficit_of = [&g](std::size_t c) { return g.expected - static_cast<double>(g.cells[c].size()); };
  // New ground first, in its cell furthest below its share; else the cell
  // furthest below its share (the picture grew), the first of those alike.
  std::size_t best = 0;
  double deficit = -std::numeric_limits<double>::infinity();
  std::pair<float, float> ground{};
  for (int k = 0; k < kCandidates && !new_ground_.empty(); ++k) {
    const auto place = new_ground_[hash(seed_, index, frame_, 100 + k) % new_ground_.size()];
    if (!inside(g.range, place.first, place.second)) continue;
    const std::size_t c = static_cast<std::size_t>(g.cell_of(place.first, place.second));
    if (deficit_of(c) > deficit) deficit = deficit_of(c), best = c, ground = place;
  }
  if (deficit > 0) {
    // Anywhere on the lattice's square around the place.
    st.x = ground.first + static_cast<float>(kGroundStep * (unit(hash(seed_, index, frame_, 1)) - 0.5));
    st.y = ground.second + static_cast<float>(kGroundStep * (unit(hash(seed_, index, frame_, 2)) - 0.5));
    st.alive = true;
    g.cells[best].push_back(static_cast<int>(index));
    ++counts_.laid_anew;
    return;
  }
  {
    deficit = -std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < g.cells.size(); ++c)
      if (deficit_of(c) > deficit) deficit = deficit_of(c), best = c;
  }
  const int cx = static_cast<int>(best) % g.cols, cy = static_cast<int>(best) / g.cols;
  double bx = 0, by = 0, far = -1;
  for (int k = 0; k < kCandidates; ++k) {
    const double x = g.range.x0 + (cx + unit(hash(seed_, index, frame_, 2 * k))) * g.cell_w;
    const double y = g.range.y0 + (cy + unit(hash(seed_, index, frame_, 2 * k + 1))) * g.cell_h;
    double nearest = std::numeric_limits<double>::infinity();
    for (int oy = std::max(0, cy - 1); oy <= std::min(g.rows - 1, cy + 1); ++oy)
      for (int ox = std::max(0, cx - 1); ox <= std::min(g.cols - 1, cx + 1); ++ox)
        for (int other : g.cells[static_cast<std::size_t>(oy * g.cols + ox)]) {
          const Stroke& o = strokes_[static_cast<std::size_t>(other)];
          nearest = std::min(nearest, (o.x - x) * (o.x - x) + (o.y - y) * (o.y - y));
        }
    if (nearest > far) far = nearest, bx = x, by = y;
  }
  st.x = static_cast<float>(std::clamp(bx, static_cast<double>(g.range.x0), static_cast<double>(g.range.x1)));
  st.y = static_cast<float>(std::clamp(by, static_cast<double>(g.range.y0), static_cast<double>(g.range.y1)));
  st.alive = true;
  g.cells[best].push_back(static_cast<int>(index));
  ++counts_.laid_anew;
}

std::vector<PlannedSeed> StrokeCarrier::carried_seeds(int layer, int sweep) {
  auto it = carried_.find({layer, sweep});
  return it == carried_.end() ? std::vector<PlannedSeed>{} : it->second;
}

void StrokeCarrier::laid_seeds(int layer, int sweep, std::vector<PlannedSeed> seeds) {
  laid_[{layer, sweep}] = std::move(seeds);
}

void StrokeCarrier::place(Session& s, int& x, int& y, const PlaceRange& range) {
  const std::size_t index = next_++;
  if (index >= strokes_.size()) {
    // A stroke the frames before did not have: where the painting puts it.
    Stroke st;
    st.x = static_cast<float>(x);
    st.y = static_cast<float>(y);
    st.range = range;
    st.group = group_of(range);
    strokes_.push_back(st);
  } else {
    Stroke& st = strokes_[index];
    if (!(st.range == range)) {
      // The painting changed its passes (another size): this stroke starts over.
      st.range = range;
      st.group = group_of(range);
      st.x = static_cast<float>(x);
      st.y = static_cast<float>(y);
      st.alive = true;
    } else if (!st.alive) {
      respawn(st, index);
    }
    x = static_cast<int>(std::lround(st.x));
    y = static_cast<int>(std::lround(st.y));
  }
  s.random.seed_with(hash(seed_, index, 0x5EED));
}

}  // namespace tl
