/*
 * Parses in one pass, a single index moving over blanks, sign, base mark and digits in that order:
 * "-$1F" gives -31, "$-1F" gives 0.
 */
#include "surface/text_to_int.h"

#include "surface/wrap.h"

namespace tl {

std::int64_t text_to_int(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < text.size() && text[i] == '%') {
    base = 2;
    ++i;
  }
  // Unsigned, so that overflow wraps modulo 2^64 instead of being undefined.
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    unsigned digit;
    if (ch >= '0' && ch <= '9') digit = static_cast<unsigned>(ch - '0');
    else if (ch >= 'a' && ch <= 'f') digit = static_cast<unsigned>(ch - 'a' + 10);
    else if (ch >= 'A' && ch <= 'F') digit = static_cast<unsigned>(ch - 'A' + 10);
    else break;
    // A digit too large for the base ends the number: "12a" gives 12, "%102" gives 2.
    if (digit >= base) break;
    value = value * base + digit;
  }
  if (negative) value = 0 - value;
  return static_cast<std::int64_t>(value);
}

std::int32_t text_to_int32(std::string_view text) {
  // "$FFFFFFFF" is 4294967295 before the narrowing and -1 after.
  return wrap32(text_to_int(text));
}

}  // namespace tl
