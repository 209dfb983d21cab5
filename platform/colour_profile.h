// Colour profiles through Little CMS: pictures are painted in sRGB, so a
// picture stored in another space is converted as it is decoded (perceptual
// intent with black-point compensation), and back when asked on saving.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/picture_meta.h"

namespace tl {

// The sRGB profile written into the files that carry ICC profiles.
std::vector<std::uint8_t> srgb_profile();

// A profile for colour given by numbers; empty when the numbers say sRGB (or
// near enough that converting would only move levels by rounding).
std::vector<std::uint8_t> profile_of(const CodedColour& coded);

// Whether an ICC profile is sRGB's in all but name (its primaries, white and
// curves): such pictures are left as they are.
bool is_srgb_profile(const std::vector<std::uint8_t>& icc);

// Converts 3- or 4-byte pixels (alpha untouched) from the profile's space to
// sRGB, or from sRGB into it. False, with nothing changed, for a profile that
// does not open or does not describe RGB or grey pixels.
bool convert_to_srgb(Image& img, const std::vector<std::uint8_t>& icc, std::string* reason = nullptr);
bool convert_from_srgb(Image& img, const std::vector<std::uint8_t>& icc, std::string* reason = nullptr);

// A profile's own description ("Adobe RGB (1998)"), for messages; empty when it has none.
std::string profile_description(const std::vector<std::uint8_t>& icc);

}  // namespace tl
