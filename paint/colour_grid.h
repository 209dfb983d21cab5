// A colour grid: (W + 1) x (H + 1) packed colours indexed [x][y], cell [x][y]
// stored at x * (H + 1) + y. A read outside the grid yields 0 (an emptied grid
// after a resize is smaller than the canvas the painters walk over), except
// within its reach before the first column and row, which read those.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "platform/zeroed.h"
#include "surface/colour.h"

namespace tl {

class ColourGrid {
 public:
  // Discards the contents: cols x rows cells, all 0.
  void dimension(int cols, int rows) {
    cols_ = cols > 0 ? cols : 0;
    rows_ = rows > 0 ? rows : 0;
    reach_ = 0;
    reference_.reset();
    // A new block rather than a fill: its zeros cost nothing until a cell is
    // written, and then on the thread that writes it.
    cells_ = ZeroedVector<Colour>();
    cells_ = ZeroedVector<Colour>(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_));
  }
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < cols_ && y < rows_; }
  // A painting's strokes reach past its top and left edges by `reach` pixels
  // and take the edge's colours there.
  void reach_back(int reach) { reach_ = reach > 0 ? reach : 0; }
  Colour at(int x, int y) const {
    if (x < 0 && x >= -reach_) x = 0;
    if (y < 0 && y >= -reach_) y = 0;
    return contains(x, y) ? cells_[index(x, y)] : 0;
  }
  void set(int x, int y, Colour c) {
    if (contains(x, y)) cells_[index(x, y)] = c;
  }
  // The grid as a painting at the reference size holds it, beside the grid of
  // a larger painting built from the picture: a stroke drawn there reads the
  // colour the reference painting's stroke reads, so that both decide the
  // same on it (a band of colour, a random draw more or less). None at the
  // reference size. Whoever writes to the grid drops it, as the reference
  // painting's grid would have changed too.
  const ColourGrid* reference() const { return reference_.get(); }
  void set_reference(ColourGrid plane) { reference_ = std::make_shared<const ColourGrid>(std::move(plane)); }
  void drop_reference() { reference_.reset(); }

  // Column x as a contiguous run of `rows()` cells.
  Colour* column(int x) { return cells_.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(rows_); }
  const Colour* column(int x) const { return cells_.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(rows_); }
  bool operator==(const ColourGrid& o) const {
    const bool same_reference =
        reference_ == o.reference_ || (reference_ && o.reference_ && *reference_ == *o.reference_);
    return cols_ == o.cols_ && rows_ == o.rows_ && reach_ == o.reach_ && cells_ == o.cells_ && same_reference;
  }

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(x) * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(y);
  }
  int cols_ = 0;
  int rows_ = 0;
  int reach_ = 0;
  ZeroedVector<Colour> cells_;
  std::shared_ptr<const ColourGrid> reference_;
};

}  // namespace tl
