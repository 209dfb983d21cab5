// EXIF, XMP and IPTC carried from a photograph to its painting, through Exiv2:
// the painting is upright, has its own size and no thumbnail, and says which
// program made it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/picture_meta.h"

namespace tl {

// The metadata of a TIFF or WebP file as Exiv2 reads it (EXIF from the TIFF's
// own directories), for formats whose decoders hand over no EXIF block.
void read_file_exif(const std::uint8_t* data, std::size_t size, PictureMeta& meta);

// `meta` as the painting carries it: EXIF and XMP orientation 1, the pixel
// dimensions w x h, no thumbnail, `software` as the software tag, and of the
// first directory only the tags that describe the photograph (camera, date,
// author, copyright, resolution), not how its pixels were stored. What Exiv2
// cannot read is dropped and said in `warning`. No profile: the caller says
// which one the pixels are in; `in_srgb` when sRGB, which EXIF's colour space
// then says.
PictureMeta painted_meta(const PictureMeta& meta, int w, int h, const std::string& software,
                         std::string* warning = nullptr, bool in_srgb = true);

// `xmp` with the IPTC-IIM records' values added as the XMP properties the
// IPTC's own standard gives them (Exiv2's mapping: dc:rights, photoshop:City...),
// for containers with no place for IPTC (WebP, HEIF). What the XMP says
// already stays; records that do not read leave `xmp` as it is.
std::string xmp_with_iptc(const std::string& xmp, const std::vector<std::uint8_t>& iptc);

// What a film of a painting of the picture that said `meta` tells of itself
// (see FilmTags): the photographer, the copyright, the description, the date
// the photo was taken and where, from its EXIF or else its XMP, and `software`
// as the comment. What does not read is left out.
std::vector<std::pair<std::string, std::string>> film_tags(const PictureMeta& meta, const std::string& software);

// Adds the EXIF of `meta` to a TIFF file our encoder wrote (its profile, XMP
// and IPTC it has already). False when Exiv2 cannot write it.
bool add_tiff_exif(std::vector<std::uint8_t>& tiff, const PictureMeta& meta, std::string* reason = nullptr);

}  // namespace tl
