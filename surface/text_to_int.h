#pragma once

#include <cstdint>
#include <string_view>

namespace tl {

// The number at the start of a field's text: blanks and tabs skipped, an optional
// sign, then hexadecimal after '$', binary after '%', else decimal digits, up to
// the first character that is not a digit of that base. No digits give 0.
// Overflow wraps as a 64-bit value would.
std::int64_t text_to_int(std::string_view text);

// The same, narrowed to the 32-bit integers the painters take (low 32 bits).
std::int32_t text_to_int32(std::string_view text);

}  // namespace tl
