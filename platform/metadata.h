// EXIF, XMP and IPTC carried from a photograph to its painting, through Exiv2:
// the painting is upright, has its own size and no thumbnail, and says which
// program made it.
#pragma once

#include <cstdint>
#include <string>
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
// which one the pixels are in.
PictureMeta painted_meta(const PictureMeta& meta, int w, int h, const std::string& software,
                         std::string* warning = nullptr);

// Adds the EXIF of `meta` to a TIFF file our encoder wrote (its profile, XMP
// and IPTC it has already). False when Exiv2 cannot write it.
bool add_tiff_exif(std::vector<std::uint8_t>& tiff, const PictureMeta& meta, std::string* reason = nullptr);

}  // namespace tl
