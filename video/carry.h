// Strokes that move with the picture. Each stroke of a frame's painting is
// known by its order; after the frame, its place is carried along the flow to
// the next frame, where the same stroke is laid again at the place it reached,
// with the colour found there. A stroke whose place is hidden in the next frame
// (the flow there does not lead back to it) or that leaves the frame goes, and
// so does the oldest of a crowd where the picture shrank; a gone stroke is laid
// anew where its pass has fewer strokes than a still painting gives it (new
// ground, a place uncovered), as far as it can from the others. Every stroke of
// a pass keeps its turn, so the coarse strokes still lie under the fine.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "paint/stroke_placer.h"
#include "video/flow.h"

namespace tl {

class StrokeCarrier final : public StrokePlacer {
 public:
  explicit StrokeCarrier(std::uint64_t seed) : seed_(seed) {}

  // Before each frame's painting.
  void begin_frame() {
    next_ = 0;
    next_layer_ = 0;
    laid_.clear();
  }
  // After a frame's painting: `forward` leads from it to the next frame,
  // `backward` from the next back to it.
  void carry(const FlowField& forward, const FlowField& backward);
  void place(Session& s, int& x, int& y, const PlaceRange& range) override;
  int planned_layer() override { return next_layer_++; }
  std::vector<PlannedSeed> carried_seeds(int layer, int sweep) override;
  void laid_seeds(int layer, int sweep, std::vector<PlannedSeed> seeds) override;
  bool new_ground(double x, double y) override;

  // The last carry's strokes: carried on, gone (hidden, out or crowded).
  struct Counts {
    std::int64_t carried = 0, hidden = 0, out = 0, crowded = 0, laid_anew = 0;
  };
  const Counts& counts() const { return counts_; }
  std::size_t strokes() const { return strokes_.size(); }

 private:
  struct Stroke {
    float x = 0, y = 0;
    PlaceRange range;
    int group = -1;
    bool alive = true;
  };
  // The strokes drawn over one range: a pass's (or several alike).
  struct Group {
    PlaceRange range;
    int members = 0;
    int cols = 1, rows = 1;
    double cell_w = 1, cell_h = 1;
    double expected = 0;  // strokes a cell holds in a still painting
    std::vector<int> cap;  // the most a cell may hold, at least what the first frame gave it
    std::vector<std::vector<int>> cells;  // strokes by cell, in their order
    bool has_caps = false;
    int cell_of(double x, double y) const;
  };
  int group_of(const PlaceRange& range);
  void build_cells(Group& g);
  // A place for a gone stroke of group g: in the cell shortest of strokes.
  void respawn(Stroke& st, std::size_t index);

  std::uint64_t seed_;
  std::uint64_t frame_ = 0;
  std::size_t next_ = 0;
  std::vector<Stroke> strokes_;
  std::vector<Group> groups_;
  // Places of the new frame that the one before did not show (come in at an
  // edge, or uncovered by what moved), on a lattice of kGroundStep pixels.
  std::vector<std::pair<float, float>> new_ground_;
  // The same as a map of the lattice, ground_cols_ across; empty before the
  // first carry (all of the first frame is new).
  std::vector<std::uint8_t> ground_map_;
  int ground_cols_ = 0, ground_rows_ = 0;
  // The planned layers' seeds by (layer, sweep): as this frame laid them, and
  // as carried to the next.
  int next_layer_ = 0;
  std::map<std::pair<int, int>, std::vector<PlannedSeed>> laid_, carried_;
  Counts counts_;
};

}  // namespace tl
