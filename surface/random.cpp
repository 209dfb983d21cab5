/*
 * Turns a 64-bit seed into a repeatable stream of integers in closed ranges. Seeding fills the
 * four state words, next steps them, and the range methods reduce its output. random_upto_as
 * rejects by the reference range alone, so the target range never changes how far the stream
 * moves.
 */
#include "surface/random.h"

namespace tl {

namespace {
std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// k must lie in 1..63, as a shift by 64 is undefined.
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::seed_with(std::uint64_t seed) {
  // Each call advances seed, so the four words come from successive steps.
  for (auto& s : s_) s = splitmix64(seed);
}

std::uint64_t Random::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

std::int32_t Random::random_upto(std::int32_t max) {
  if (max <= 0) return max;
  // Lemire's multiply-shift with rejection: unbiased over [0, max].
  const std::uint64_t range = static_cast<std::uint64_t>(max) + 1;
  for (;;) {
    const std::uint64_t x = next() >> 32;
    const std::uint64_t m = x * range;
    const std::uint32_t low = static_cast<std::uint32_t>(m);
    // For max = 2, range is 3 and the bound is 2^32 mod 3 = 1, so only x = 0 is redrawn; each
    // result then has 1431655765 values of x.
    if (low >= static_cast<std::uint32_t>((0x100000000ull - range) % range))
      return static_cast<std::int32_t>(m >> 32);
  }
}

std::int32_t Random::random_upto_as(std::int32_t ref_max, std::int32_t max) {
  std::int32_t on_ref = 0;
  return random_upto_as(ref_max, max, 0, on_ref);
}

std::int32_t Random::random_upto_as(std::int32_t ref_max, std::int32_t max, std::int32_t ref_span,
                                    std::int32_t& on_ref) {
  on_ref = 0;
  // An empty range draws nothing, as random_upto.
  if (ref_max <= 0) return ref_max == max || max <= 0 ? max : 0;
  const std::uint64_t ref_range = static_cast<std::uint64_t>(ref_max) + 1;
  for (;;) {
    const std::uint64_t x = next() >> 32;
    const std::uint32_t low = static_cast<std::uint32_t>(x * ref_range);
    if (low < static_cast<std::uint32_t>((0x100000000ull - ref_range) % ref_range)) continue;
    // The accepted x is scaled again, not redrawn: x = 2^31 with ref_max 3 stands for 2, and with
    // max 7 it gives 4.
    if (ref_span > 0) on_ref = static_cast<std::int32_t>((x * (static_cast<std::uint64_t>(ref_span) + 1)) >> 32);
    // Tested only after the draw, so an empty target still uses up the reference's output.
    if (max <= 0) return max;
    return static_cast<std::int32_t>((x * (static_cast<std::uint64_t>(max) + 1)) >> 32);
  }
}

std::int32_t Random::random_range_as(std::int32_t ref_min, std::int32_t ref_max, std::int32_t min, std::int32_t max) {
  const std::int64_t ref_span = static_cast<std::int64_t>(ref_max) - ref_min;
  const std::int64_t span = static_cast<std::int64_t>(max) - min;
  if (ref_span == span) return random_range(min, max);
  // The reference draws nothing when its range is empty; the result is the top.
  if (ref_span < 0) return max;
  if (ref_span > 0x7FFFFFFF || span > 0x7FFFFFFF) return random_range(min, max);
  if (span < 0) {
    // The value is dropped; the call only moves the generator as the reference draw would.
    random_upto(static_cast<std::int32_t>(ref_span));
    return max;
  }
  return static_cast<std::int32_t>(min + static_cast<std::int64_t>(random_upto_as(static_cast<std::int32_t>(ref_span),
                                                                                   static_cast<std::int32_t>(span))));
}

std::int32_t Random::random_range(std::int32_t min, std::int32_t max) {
  if (max < min) return max;
  // Taken in 64 bits because max - min can exceed the 32-bit range.
  const std::int64_t span = static_cast<std::int64_t>(max) - min;
  if (span > 0x7FFFFFFF) {
    // The full 32-bit range: draw directly.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(min) +
                                     static_cast<std::int64_t>(next() % (static_cast<std::uint64_t>(span) + 1)));
  }
  return static_cast<std::int32_t>(min + static_cast<std::int64_t>(random_upto(static_cast<std::int32_t>(span))));
}

}  // namespace tl
