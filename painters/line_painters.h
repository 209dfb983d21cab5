// The geometry of the spiral, snowflake and pencil strokes, apart from the
// painters that draw it, so that each number of a stroke can be checked alone.
#pragma once

#include <cstdint>

#include "paint/scale.h"
#include "paint/stroke_loop.h"
#include "surface/random.h"

namespace tl {

// Nearest integer, halves away from zero; NaN gives 0 and values beyond the
// 32-bit range stop at its ends (a coordinate that far away is clipped anyway).
int round_to_int(double v);

// Spiral: the trail length of stroke n of count, (1 - n / count) * size y.
double spiral_trail_length(std::int64_t n, std::int32_t count, std::int32_t size_y);
// Circle i of a trail of length L: f = 1 - i / L, radius f * size x and alpha
// f * 32, raised to 1.6 and 1.0, then rounded; the radius is a length, laid
// at the painting's scale.
struct TrailCircle {
  int radius;
  int alpha;
  bool operator==(const TrailCircle&) const = default;
};
TrailCircle spiral_circle(int i, double length, std::int32_t size_x, const Scale& scale = Scale());

// Snowflake: bit b (0..4) set when band b + 1 holds for the stroke colour t.
// t and the greys P(k) = pack_rgba(k, k, k, opacity) compare as signed numbers.
unsigned snowflake_bands(Colour t, std::int32_t opacity);
// End of spoke i of band (0..4); false when the band's divisor is 0 (then the
// band lays no spoke). The spoke's length is size x, at the painting's scale.
bool snowflake_spoke_end(Point p, int band, int i, std::int32_t size_x, std::int32_t size_y, Point& end,
                         const Scale& scale = Scale());
inline constexpr int kSnowflakeSpokes[5] = {6, 6, 5, 2, 8};

// Pencil: the angle of the next stroke, in degrees, from the previous one.
int pencil_angle(Random& random, int previous);

}  // namespace tl
