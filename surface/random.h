// The session's random generator: xoshiro256** seeded through splitmix64, so a
// seed gives the same strokes on every machine.
#pragma once

#include <cstdint>

namespace tl {

class Random {
 public:
  explicit Random(std::uint64_t seed = 0) { seed_with(seed); }
  void seed_with(std::uint64_t seed);

  // Uniform in [0, max], both ends included; max itself when max <= 0.
  std::int32_t random_upto(std::int32_t max);
  // min + random_upto(max - min); max when max < min.
  std::int32_t random_range(std::int32_t min, std::int32_t max);

  // A draw of the range [0, ref_max] taken to [0, max] at the same relative
  // place: it takes exactly the generator output random_upto(ref_max) would,
  // so a painting at another scale keeps every later draw in step. The
  // reduction is a multiply-and-shift, so equal ranges give random_upto itself.
  std::int32_t random_upto_as(std::int32_t ref_max, std::int32_t max);
  // The same, also taking the draw to [0, ref_span] in `on_ref`: where the
  // reference painting, drawing over that range, puts it (0 when nothing is
  // drawn).
  std::int32_t random_upto_as(std::int32_t ref_max, std::int32_t max, std::int32_t ref_span, std::int32_t& on_ref);
  // min + random_upto_as(ref_max - ref_min, max - min); max when max < min.
  std::int32_t random_range_as(std::int32_t ref_min, std::int32_t ref_max, std::int32_t min, std::int32_t max);

  std::uint64_t next();

 private:
  std::uint64_t s_[4];
};

}  // namespace tl
