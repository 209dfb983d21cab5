// Places the strokes of a painting that is one frame of a clip. A stroke is
// known by the order in which it drew its place; the placer may move that place
// (to where the same stroke of the frame before was carried) and gives the
// stroke a random stream of its own from there on, so that it draws the same
// sizes and turns on every frame whatever the frame made the strokes before it
// draw. Without a placer nothing of this runs, and a painting is as always.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

class Session;

// The range a place was drawn over, both ends included, in the painting's
// pixels, and the pass's count and sizes, which tell its passes apart.
struct PlaceRange {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int count = 0, size_x = 0, size_y = 0;
  bool operator==(const PlaceRange&) const = default;
};

// Where a planned stroke (a flow style's layer plans its own) starts, in the
// planner's units (fx, fy painting pixels each), and the key its shape and
// turn are drawn from.
struct PlannedSeed {
  double x = 0, y = 0;
  double fx = 1, fy = 1;
  std::uint64_t key = 0;
  // The stroke's centre line as laid, in the painting's pixels: carried
  // point by point, so that its shape moves with the picture rather than
  // being traced anew over a picture resampled a fraction of a pixel away.
  std::vector<float> line_x, line_y;
  float radius = 1;
  std::uint64_t stroke_seed = 0;
};

class StrokePlacer {
 public:
  virtual ~StrokePlacer() = default;
  // A stroke drew (x, y) at random over `range`; the placer may change them.
  virtual void place(Session& s, int& x, int& y, const PlaceRange& range) = 0;
  // A planned layer begins: its number in the painting.
  virtual int planned_layer() { return -1; }
  // The seeds that sweep `sweep` of that layer laid on the frame before,
  // carried to this one, in their order; they are laid before any new one
  // and keep their place unless one before them covers it.
  virtual std::vector<PlannedSeed> carried_seeds(int /*layer*/, int /*sweep*/) { return {}; }
  // Whether the painting's pixel (x, y) shows what the frame before did not
  // (come in at an edge, or uncovered): where a planned layer lays new strokes.
  virtual bool new_ground(double /*x*/, double /*y*/) { return true; }
  // What the sweep laid on this frame, carried ones and new.
  virtual void laid_seeds(int /*layer*/, int /*sweep*/, std::vector<PlannedSeed> /*seeds*/) {}
};

}  // namespace tl
