// Stateless random numbers from a hash of integers (splitmix64's finaliser):
// the same draw for the same place and seed, whatever order things are done
// in, for painters and the video's carried strokes alike.
#pragma once

#include <cstdint>

namespace tl {

inline std::uint64_t mix(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
inline std::uint64_t hash(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0, std::uint64_t d = 0) {
  return mix(a ^ mix(b ^ mix(c ^ mix(d))));
}
// 0 <= unit < 1 from the top bits.
inline double unit(std::uint64_t h) { return static_cast<double>(h >> 11) * 0x1.0p-53; }

// A cheaper 32-bit hash of a lattice point, for noise laid over a grid of cells.
inline std::uint32_t lattice_hash(std::uint32_t seed, std::int32_t i, std::int32_t j) {
  std::uint32_t h = seed ^ (static_cast<std::uint32_t>(i) * 0x9E3779B1u) ^ (static_cast<std::uint32_t>(j) * 0x85EBCA77u);
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}
// 0 <= unit24 < 1 from its top 24 bits.
inline float unit24(std::uint32_t h) { return static_cast<float>(h >> 8) * 0x1.0p-24f; }

}  // namespace tl
