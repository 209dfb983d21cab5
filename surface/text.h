// Texts are UTF-8 in std::string. The letter painter's characters are codes of
// Windows-1252; these helpers turn such a code into the text to draw.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tl {

// The Unicode character of a Windows-1252 code (0..255): 128 is the euro sign,
// the five unassigned codes of 128..159 stay themselves; other codes give U+FFFD.
char32_t cp1252_to_unicode(int code);

// The UTF-8 bytes of one character.
std::string utf8_of(char32_t c);

// The one-character text of a Windows-1252 code.
inline std::string cp1252_text(int code) { return utf8_of(cp1252_to_unicode(code)); }

// Decodes the character at text[i] and moves i past it; a malformed byte
// gives U+FFFD and moves one byte.
char32_t next_character(std::string_view text, std::size_t& i);

}  // namespace tl
