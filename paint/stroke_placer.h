// Places the strokes of a painting that is one frame of a clip. A stroke is
// known by the order in which it drew its place; the placer may move that place
// (to where the same stroke of the frame before was carried) and gives the
// stroke a random stream of its own from there on, so that it draws the same
// sizes and turns on every frame whatever the frame made the strokes before it
// draw. Without a placer nothing of this runs, and a painting is as always.
#pragma once

namespace tl {

class Session;

// The range a place was drawn over, both ends included, in the painting's
// pixels, and the pass's count and sizes, which tell its passes apart.
struct PlaceRange {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int count = 0, size_x = 0, size_y = 0;
  bool operator==(const PlaceRange&) const = default;
};

class StrokePlacer {
 public:
  virtual ~StrokePlacer() = default;
  // A stroke drew (x, y) at random over `range`; the placer may change them.
  virtual void place(Session& s, int& x, int& y, const PlaceRange& range) = 0;
};

}  // namespace tl
