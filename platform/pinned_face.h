// The face a painting's letters are made with: Liberation Sans Regular 1.07.4,
// the file of Debian 12's fonts-liberation, pinned by its size and hash. The
// start family and the standard font are made from that file on every
// machine, so no font installed beside it, nor fontconfig's ranking, changes a
// painting. Where the file is missing or another, fontconfig's "Liberation
// Sans" stands in, and the front ends say so at start-up.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tl {

inline constexpr const char* kPinnedFacePath = TL_PINNED_FACE_PATH;
inline constexpr std::uint64_t kPinnedFaceSize = 139512;
inline constexpr std::uint64_t kPinnedFaceHash = 0x9e79bc56ef9d700bULL;  // FNV-1a, 64 bits

// Whether these are the pinned file's bytes.
bool is_pinned_face(std::span<const unsigned char> bytes);
// Empty when the pinned file is where it belongs, else what is wrong, for a
// front end to say at start-up.
std::string pinned_face_problem();

}  // namespace tl
