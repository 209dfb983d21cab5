// The face the program carries: Liberation Sans Regular 1.07.4, the file of
// Debian's fonts-liberation (assets/fonts/, compiled in at build time). The
// start family and the standard font are made from it on every machine, so
// no font installed beside it, nor fontconfig's ranking, changes a painting.
#pragma once

#include <span>

namespace tl {

std::span<const unsigned char> builtin_face();

}  // namespace tl
