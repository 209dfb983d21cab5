// Colour profiles through Little CMS: pictures are painted in sRGB, so a
// picture stored in another space is converted as it is decoded (perceptual
// intent with black-point compensation), and back when asked on saving.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/band_runner.h"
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

// A conversion of 3- or 4-byte pixels (alpha untouched) from a profile's
// space to sRGB, or from sRGB into it, made once and applied to rows on any
// number of threads at once (Little CMS keeps its cache per call).
class ProfileConversion {
 public:
  ProfileConversion();
  ~ProfileConversion();
  ProfileConversion(const ProfileConversion&) = delete;
  ProfileConversion& operator=(const ProfileConversion&) = delete;
  // False, with the reason, for a profile that does not open or does not
  // describe RGB or grey pixels.
  bool open(const std::vector<std::uint8_t>& icc, bool to_srgb, int bytes_per_pixel, std::string* reason = nullptr);
  // Rows [y0, y1) of a picture of the bytes a pixel it was opened for.
  void rows(Image& img, int y0, int y1) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole picture through a ProfileConversion, its rows in parts on
// `runner` when given. False, with nothing changed, when it does not open.
bool convert_to_srgb(Image& img, const std::vector<std::uint8_t>& icc, std::string* reason = nullptr,
                     BandRunner* runner = nullptr);
bool convert_from_srgb(Image& img, const std::vector<std::uint8_t>& icc, std::string* reason = nullptr,
                       BandRunner* runner = nullptr);

// A profile's own description ("Adobe RGB (1998)"), for messages; empty when it has none.
std::string profile_description(const std::vector<std::uint8_t>& icc);

}  // namespace tl
