// What a picture file says about its pixels besides the pixels: its colour
// profile and its EXIF, XMP and IPTC metadata, as blobs carried from a decoder
// to an encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tl {

// Colour told by numbers rather than a profile: PNG's gAMA and cHRM chunks,
// HEIF's nclx box. Chromaticities as x, y of red, green, blue and white.
struct CodedColour {
  enum class Curve { none, srgb, gamma, bt709, linear };
  Curve curve = Curve::none;  // none: nothing was said
  double gamma = 2.2;         // the exponent that decodes, for Curve::gamma
  bool has_primaries = false;
  double xy[8] = {};
};

struct PictureMeta {
  // The ICC profile the pixels were stored in; empty for sRGB or no profile.
  std::vector<std::uint8_t> icc;
  // EXIF as a TIFF structure (from its "II*\0" or "MM\0*" header on).
  std::vector<std::uint8_t> exif;
  std::string xmp;
  // IPTC-IIM records (tag 0x1C datasets), without Photoshop's wrapping.
  std::vector<std::uint8_t> iptc;
  // Read when there is no ICC profile; turned into one as the picture is decoded.
  CodedColour coded;

  bool empty() const { return icc.empty() && exif.empty() && xmp.empty() && iptc.empty(); }
};

}  // namespace tl
