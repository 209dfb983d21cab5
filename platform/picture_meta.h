// What a picture file says about its pixels besides the pixels: its colour
// profile and its EXIF, XMP and IPTC metadata, as blobs carried from a decoder
// to an encoder.
#pragma once

#include <cstddef>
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
  bool operator==(const CodedColour&) const = default;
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
  bool operator==(const PictureMeta&) const = default;
};

// What a JPEG (APP1 EXIF and XMP, APP2 ICC, APP13 IPTC) or PNG (iCCP, sRGB,
// gAMA and cHRM before its pixels; eXIf, XMP and the text chunks' raw
// profiles anywhere) says, added to `meta`. A profile whose parts are not all
// there, or that does not inflate, is left out.
void read_jpeg_meta(const std::uint8_t* data, std::size_t size, PictureMeta& meta);
void read_png_meta(const std::uint8_t* data, std::size_t size, PictureMeta& meta);
// The IPTC records of Photoshop's image resources ("8BIM" blocks, as TIFF's
// Photoshop tag holds them), when `meta` has none yet.
void read_photoshop_resources(const std::uint8_t* data, std::size_t size, PictureMeta& meta);

// Adds `meta` to a file our encoders wrote: PNG chunks after the header (an
// sRGB chunk when there is no profile), JPEG markers after JFIF's (the `srgb`
// profile when there is none). False when the file is not of that shape or a
// block is too large for the format.
bool add_png_meta(std::vector<std::uint8_t>& png, const PictureMeta& meta);
bool add_jpeg_meta(std::vector<std::uint8_t>& jpeg, const PictureMeta& meta, const std::vector<std::uint8_t>& srgb);

}  // namespace tl
