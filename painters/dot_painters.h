// Pieces of the dot, blob and letter painters that tests look at alone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "surface/colour.h"
#include "surface/height.h"
#include "platform/image.h"

namespace tl {

class Drawing;

// How many of the dot painter's five bands the raw cell value lies in (0 to 2):
// the cell compares as a signed number, stored alpha byte included, against
// the greys P(k) = pack_rgb(k, k, k).
int dot_band_count(Colour cell);

// fill_circle(px, py, 1, c) in alpha-blend mode on a 3-byte surface: the point
// and its four neighbours, each blended once, clipped to the surface and to
// rows [y0, y1).
void blend_plus(Image& surface, int px, int py, Colour c, int y0 = 0, int y1 = 2147483647);

// fill_box_front(x, y, w, h) in mode 80 (gradient + alpha blend) on a 3-byte
// surface, for the blurred painters' spots: the gradient of radius r centred at
// (cx, cy) runs from the back colour (rgb, alpha) at the centre to the front
// colour (rgb, alpha 0) at the radius. Since both share red, green and blue, each
// channel's gradient value depends only on the squared distance and the channel,
// so it comes from tables built once per radius and alpha. Returns false, having
// drawn nothing, when the shape is not one it tables (w or h <= 0, r <= 0 or r >
// kMaxRadius).
class SoftSpot {
 public:
  // The level tables take r^2 x 32 bytes: 32 MB here.
  static constexpr int kMaxRadius = 1024;
  bool draw(Image& surface, int x, int y, int w, int h, int cx, int cy, int r, Colour rgb, int alpha);
  // The same spot laid through the drawing, in order with its queued shapes
  // and in its bands of rows.
  bool lay(Drawing& d, int x, int y, int w, int h, int cx, int cy, int r, Colour rgb, int alpha);

 private:
  // The channel mixed with itself is the channel, but for the single-precision
  // truncation, which takes one level off 1 in 150 (distance, level) pairs with
  // no pattern to it: a bit per pair, level by level, each level's run small
  // enough to stay in cache while a spot of one colour is laid.
  struct Drops {
    int radius;
    std::size_t words;  // per level
    std::vector<std::uint64_t> bits;  // [v * words + d2 / 64] bit d2 % 64: level v at d2 loses one
    const std::uint64_t* level(std::uint32_t v) const { return bits.data() + v * words; }
  };
  struct Tables {
    int radius, alpha;
    std::vector<std::uint8_t> alpha_by_d2;  // [d2]: the blend alpha at that distance
    std::shared_ptr<const Drops> drops;
  };
  struct Spot {
    int x, y, w, h, cx, cy;
    Colour rgb;
  };
  static bool takes(int w, int h, int r) { return w > 0 && h > 0 && r > 0 && r <= kMaxRadius; }
  // Kept alive by the spots still queued when the next radius comes.
  std::shared_ptr<const Tables> tables_for(int r, int alpha);
  // With `coat`, each pixel laid also takes a thin coat of paint there.
  static void draw_rows(const Tables& t, Image& surface, const Spot& s, int y0, int y1, HeightPlane* coat = nullptr);
  std::shared_ptr<const Tables> tables_;
  std::shared_ptr<const Drops> drops_;
};

}  // namespace tl
