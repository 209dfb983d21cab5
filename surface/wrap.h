// 32-bit sums and products that wrap like the program's integers do, without
// signed overflow.
#pragma once

#include <cstdint>

namespace tl {

// The low 32 bits of v as a signed number.
constexpr std::int32_t wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
// a + b, a - b and a * b, each taken to 32 bits.
constexpr std::int32_t wrap_add(std::int32_t a, std::int32_t b) { return wrap32(std::int64_t{a} + b); }
constexpr std::int32_t wrap_sub(std::int32_t a, std::int32_t b) { return wrap32(std::int64_t{a} - b); }
constexpr std::int32_t wrap_mul(std::int32_t a, std::int32_t b) { return wrap32(std::int64_t{a} * b); }

}  // namespace tl
