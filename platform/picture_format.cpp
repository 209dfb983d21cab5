/*
 * Turns a picture in memory into the bytes of a file in a chosen format. One table holds the
 * names, extension, lossiness and encoder of each format, and the lookups by name, path or enum
 * value all read it. Encoding runs in three steps: the metadata is adapted to what the format can
 * hold, the encoder runs, and whatever the encoder did not write itself is inserted into the
 * finished bytes. The resizing variant feeds rows to the encoder where it can, and otherwise
 * resizes the whole picture and takes the ordinary path.
 */
#include "platform/picture_format.h"

#include <array>
#include <cctype>

#include "platform/colour_profile.h"
#include "platform/image_codec.h"
#include "platform/metadata.h"
#include "platform/resize.h"

namespace tl {

namespace {

// All encoders share one signature, so callers need not know which arguments a format uses. The
// pointer is a plain function pointer, so the lambdas in the table cannot capture anything.
struct FormatRow {
  PictureFormat format;
  // The second is empty when the format has no alias, and the lookups skip it.
  std::array<std::string_view, 2> names;  // the first is the one shown
  std::string_view extension;
  bool lossy;
  bool (*encode)(const Image&, int, std::vector<std::uint8_t>&, std::string*, BandRunner*, const PictureMeta*);
};

// Order matters: row_of falls back to the first row, and format_names lists the rows as they stand
// here. The PNG and JPEG rows ignore the metadata because add_meta inserts it afterwards.
const std::array<FormatRow, 7> kFormats{{
    {PictureFormat::Png, {"png", ""}, ".png", false,
     [](const Image& img, int, std::vector<std::uint8_t>& out, std::string* why, BandRunner* runner,
        const PictureMeta*) { return encode_png_memory(img, out, why, runner); }},
    {PictureFormat::Jpeg, {"jpg", "jpeg"}, ".jpg", true,
     [](const Image& img, int quality, std::vector<std::uint8_t>& out, std::string* why, BandRunner*,
        const PictureMeta*) { return encode_jpeg_memory(img, quality, out, why); }},
    {PictureFormat::Bmp, {"bmp", ""}, ".bmp", false,
     [](const Image& img, int, std::vector<std::uint8_t>& out, std::string* why, BandRunner*, const PictureMeta*) {
       return encode_bmp_memory(img, out, why);
     }},
    {PictureFormat::Tiff, {"tif", "tiff"}, ".tif", false,
     [](const Image& img, int, std::vector<std::uint8_t>& out, std::string* why, BandRunner*,
        const PictureMeta* meta) { return encode_tiff_memory(img, meta, out, why); }},
    {PictureFormat::Webp, {"webp", ""}, ".webp", true,
     [](const Image& img, int quality, std::vector<std::uint8_t>& out, std::string* why, BandRunner*,
        const PictureMeta* meta) { return encode_webp_memory(img, quality, meta, out, why); }},
    {PictureFormat::Avif, {"avif", ""}, ".avif", true,
     [](const Image& img, int quality, std::vector<std::uint8_t>& out, std::string* why, BandRunner*,
        const PictureMeta* meta) { return encode_heif_memory(img, true, quality, meta, out, why); }},
    {PictureFormat::Heic, {"heic", "heif"}, ".heic", true,
     [](const Image& img, int quality, std::vector<std::uint8_t>& out, std::string* why, BandRunner*,
        const PictureMeta* meta) { return encode_heif_memory(img, false, quality, meta, out, why); }},
}};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char may hold for non-ASCII bytes.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A value with no row gets the PNG row, so the returned reference is always valid.
const FormatRow& row_of(PictureFormat format) {
  for (const FormatRow& row : kFormats)
    if (row.format == format) return row;
  return kFormats[0];
}

// What a file of `format` carries of `meta`: those with ICC profiles say
// sRGB by one when there is no other, and those with no place for IPTC
// carry its values in the XMP.
PictureMeta carried(PictureFormat format, const PictureMeta& meta) {
  PictureMeta said = meta;
  // PNG and JPEG are not given a profile here: add_png_meta writes an sRGB chunk instead, and
  // add_jpeg_meta receives the sRGB profile as its own argument.
  if (said.icc.empty() && (format == PictureFormat::Tiff || format == PictureFormat::Webp)) said.icc = srgb_profile();
  if (format == PictureFormat::Webp || format == PictureFormat::Avif || format == PictureFormat::Heic) {
    // The merge has to come before the clear, since it reads the records.
    said.xmp = xmp_with_iptc(said.xmp, said.iptc);
    said.iptc.clear();
  }
  return said;
}

// PNG and JPEG get theirs after encoding, and TIFF its EXIF; the others from
// their encoders.
bool add_meta(PictureFormat format, const PictureMeta* meta, bool encoded, std::vector<std::uint8_t>& out,
              std::string* reason) {
  // A failed encode passes straight through, keeping the encoder's own reason.
  if (!encoded || !meta) return encoded;
  bool ok = true;
  if (format == PictureFormat::Png) ok = add_png_meta(out, *meta);
  if (format == PictureFormat::Jpeg) ok = add_jpeg_meta(out, *meta, srgb_profile());
  if (format == PictureFormat::Tiff) ok = add_tiff_exif(out, *meta, reason);
  if (!ok) {
    if (reason) *reason = "cannot add the colour profile and metadata";
    // The picture itself was encoded, but the bytes are dropped so that a failure does not leave a
    // file lacking its metadata.
    out.clear();
  }
  return ok;
}

}  // namespace

std::optional<PictureFormat> format_named(std::string_view name) {
  for (const FormatRow& row : kFormats)
    for (std::string_view n : row.names)
      if (!n.empty() && same_ignoring_case(n, name)) return row.format;
  return std::nullopt;
}

// The directory part is cut off first, so "a.b/photo" has no extension. A name whose only dot
// comes first, such as ".png", has none either, and "photo." yields an empty name that matches no
// row.
std::optional<PictureFormat> format_of_path(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return format_named(name.substr(dot + 1));
}

std::string_view extension_of(PictureFormat format) { return row_of(format).extension; }

std::string format_names() {
  std::string names;
  for (std::size_t i = 0; i < kFormats.size(); ++i) {
    // With seven rows, the separator before the last (i = 6) is " or ", the others are commas.
    if (i > 0) names += i + 1 == kFormats.size() ? " or " : ", ";
    names += kFormats[i].names[0];
  }
  return names;
}

std::vector<std::string_view> format_extensions() {
  std::vector<std::string_view> all;
  for (const FormatRow& row : kFormats)
    for (std::string_view n : row.names)
      if (!n.empty()) all.push_back(n);
  return all;
}

// Only the libheif formats are asked about; `reason` is left untouched on success. The encode
// functions do not call this themselves.
bool can_write(PictureFormat format, std::string* reason) {
  if ((format == PictureFormat::Avif || format == PictureFormat::Heic) && !heif_can_encode(format == PictureFormat::Avif)) {
    if (reason) *reason = std::string("this build of libheif has no ") + (format == PictureFormat::Avif ? "AVIF" : "HEIC") + " encoder";
    return false;
  }
  return true;
}

bool is_lossy(PictureFormat format) { return row_of(format).lossy; }

bool encode_picture(const Image& img, PictureFormat format, int quality, std::vector<std::uint8_t>& out,
                    std::string* reason, BandRunner* runner, const PictureMeta* meta) {
  // `said` goes to the encoder and must outlive the call, while add_meta gets the caller's `meta`,
  // whose null means nothing is added.
  const PictureMeta said = meta ? carried(format, *meta) : PictureMeta{};
  return add_meta(format, meta, row_of(format).encode(img, quality, out, reason, runner, meta ? &said : nullptr), out,
                  reason);
}

bool encode_picture_resized(const Image& img, int w, int h, PictureFormat format, int quality,
                            std::vector<std::uint8_t>& out, std::string* reason, BandRunner* runner,
                            const PictureMeta* meta) {
  // Only the row writers make an enlarged picture a row at a time.
  const bool by_rows = format == PictureFormat::Png || format == PictureFormat::Jpeg || format == PictureFormat::Bmp ||
                       format == PictureFormat::Tiff;
  // Pictures that are not three bytes per pixel, empty ones, sizes that are not positive and
  // unchanged sizes also go through resize_smooth whole.
  if (!by_rows || img.bytes_per_pixel != 3 || img.empty() || w <= 0 || h <= 0 || (w == img.width && h == img.height))
    return encode_picture(resize_smooth(img, w, h, runner), format, quality, out, reason, runner, meta);
  // Both callbacks in `rows` hold `box` by reference, so it has to live until the encoder returns.
  const BoxRows box(img, w, h);
  const PictureRows rows{w, h, 3,
                         [&box](int y, std::uint8_t* scratch) {
                           // Each writing thread keeps its column sums from row to row.
                           thread_local std::vector<std::uint32_t> sums;
                           box.row(y, scratch, sums);
                           return static_cast<const std::uint8_t*>(scratch);
                         },
                         [&box](int y) { return box.repeats(y); }};
  const PictureMeta said = meta ? carried(format, *meta) : PictureMeta{};
  bool encoded = false;
  switch (format) {
    case PictureFormat::Jpeg:
      encoded = encode_jpeg_rows(rows, quality, out, reason);
      break;
    case PictureFormat::Bmp:
      encoded = encode_bmp_rows(rows, out, reason);
      break;
    case PictureFormat::Tiff:
      encoded = encode_tiff_rows(rows, meta ? &said : nullptr, out, reason);
      break;
    // Only PNG gets here, as `by_rows` has already turned away WebP, AVIF and HEIC.
    default:
      encoded = encode_png_rows(rows, out, reason, runner);
      break;
  }
  return add_meta(format, meta, encoded, out, reason);
}

}  // namespace tl
