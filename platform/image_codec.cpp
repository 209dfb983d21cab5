// Format sniffing, picture-file reads and whole-file writes around the codecs.
#include "platform/image_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string_view>

#include "platform/codec_internal.h"
#include "platform/colour_profile.h"
#include "platform/file_io.h"
#include "platform/metadata.h"

namespace tl {
namespace {

// Returns false in every case, so a caller can record why it failed and return in one expression.
// A null reason is allowed.
bool set_reason(std::string* reason, const std::string& why) {
  if (reason) *reason = why;
  return false;
}

// Whether the first bytes of a file can begin a picture we read, as far as
// they go (up to 18): a PNG's signature and the header chunk it opens with, a
// JPEG's start and a marker, a BMP's "BM" and a header size its decoder reads,
// a TIFF's byte order and 42 (43: BigTIFF), a WebP's RIFF header, an ISO
// media file's "ftyp" box (HEIC, AVIF).
// Garbage after a right first word is told apart as soon as it comes, rather
// than read up to the size limit.
// Whether data[from, to) matches `word` as far as it goes.
bool begins(const std::uint8_t* data, std::size_t size, std::size_t from, std::string_view word) {
  for (std::size_t i = 0; i < word.size() && from + i < size; ++i)
    if (data[from + i] != static_cast<std::uint8_t>(word[i])) return false;
  return true;
}

bool is_tiff(const std::uint8_t* data, std::size_t size) {
  using namespace std::string_view_literals;
  return begins(data, size, 0, "II*\0"sv) || begins(data, size, 0, "MM\0*"sv) || begins(data, size, 0, "II+\0"sv) ||
         begins(data, size, 0, "MM\0+"sv);
}
bool is_webp(const std::uint8_t* data, std::size_t size) {
  return begins(data, size, 0, "RIFF") && begins(data, size, 8, "WEBP");
}
// A box of at most 16 MB first: a "ftyp" box is a few dozen bytes. Of the
// files that open so, only HEIF's and AVIF's major brands are pictures: the
// rest (MP4, MOV) are clips.
bool is_iso_media(const std::uint8_t* data, std::size_t size) {
  if (!((size < 1 || data[0] == 0) && begins(data, size, 4, "ftyp"))) return false;
  if (size < 12) return true;
  for (std::string_view brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"})
    if (begins(data, size, 8, brand)) return true;
  return false;
}

bool known_signature(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kPngStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                                 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (size == 0) return true;
  if (data[0] == 'I' || data[0] == 'M') return is_tiff(data, size);
  if (data[0] == 'R') return is_webp(data, size);
  if (data[0] == 0) return is_iso_media(data, size);
  if (data[0] == kPngStart[0]) return std::memcmp(data, kPngStart, std::min<std::size_t>(size, 16)) == 0;
  if (data[0] == 0xFF)
    return size < 2 || (data[1] == 0xD8 && (size < 3 || (data[2] == 0xFF && (size < 4 || data[3] >= 0xC0))));
  if (data[0] == 'B') {
    if (size < 2 || data[1] != 'M') return size < 2;
    if (size < 18) return true;
    const unsigned header = data[14] | data[15] << 8 | data[16] << 16 | static_cast<unsigned>(data[17]) << 24;
    for (unsigned known : {12u, 40u, 52u, 56u, 64u, 108u, 124u})
      if (header == known) return true;
    return false;
  }
  return false;
}

// Pictures are painted in sRGB: one stored in another space is brought there,
// and its profile kept for a save that asks for it back. Untagged pictures,
// and those whose profile is sRGB's, keep their bytes.
void settle_colour(Image& out, codec::DecodeStatus& status) {
  PictureMeta& m = status.meta;
  if (m.icc.empty()) m.icc = profile_of(m.coded);
  if (m.icc.empty()) return;
  if (is_srgb_profile(m.icc)) {
    m.icc.clear();
    return;
  }
  if (status.converted) return;
  std::string why;
  if (!convert_to_srgb(out, m.icc, &why, status.runner)) {
    status.warn(why + " ignored: the colours are read as sRGB");
    m.icc.clear();
  }
}

}  // namespace

bool is_picture_start(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(data, kPngMagic, 8) == 0) return true;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return true;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return true;
  return (size >= 8 && is_tiff(data, size)) || (size >= 12 && is_webp(data, size)) ||
         (size >= 12 && is_iso_media(data, size));
}

std::uint64_t max_picture_file_bytes(std::uint64_t max_pixels) {
  constexpr std::uint64_t kMetadata = std::uint64_t{64} << 20, kCeiling = std::uint64_t{1} << 31;
  // Compared by division, before the multiplication below could wrap for a huge budget. The
  // default 2^27 pixels stay under the ceiling: 1024 MB plus 64 MB gives 1088 MB.
  if (max_pixels > (kCeiling - kMetadata) / 8) return kCeiling;
  return max_pixels * 8 + kMetadata;
}

bool read_picture_stream(int fd, std::vector<std::uint8_t>& bytes, std::uint64_t max_pixels, std::string* reason) {
  // The callback answers true to stop the read. It looks at no more than the first 18 bytes,
  // however many have come.
  return read_stream(fd, bytes, max_picture_file_bytes(max_pixels), reason, [](const std::vector<std::uint8_t>& got) {
    return !known_signature(got.data(), std::min<std::size_t>(got.size(), 18));
  });
}

bool read_picture_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t max_pixels,
                       std::string* reason) {
  // Cleared before the open, so that a file that cannot be opened leaves no bytes of an earlier
  // read behind.
  bytes.clear();
  const int fd = open_regular_file(path, max_picture_file_bytes(max_pixels), reason);
  if (fd < 0) return false;
  // Kept in a variable so that the descriptor is closed whether the read succeeded or not.
  const bool ok = read_picture_stream(fd, bytes, max_pixels, reason);
  ::close(fd);
  return ok;
}

DecodeResult decode_image(const std::uint8_t* data, std::size_t size, Image& out, std::uint64_t max_pixels,
                          const PictureFit& fit, BandRunner* runner) {
  static constexpr std::uint8_t kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  codec::DecodeStatus status;
  status.max_pixels = max_pixels;
  status.wanted = &fit;
  status.runner = runner;
  ProfileConversion early;
  bool ok = false;
  if (!data || size == 0) {
    status.fail(DecodeError::empty, "empty file");
  } else if (size >= 8 && std::memcmp(data, kPngMagic, 8) == 0) {
    ok = codec::decode_png(data, size, out, status);
    if (ok) read_png_meta(data, size, status.meta);
  } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    // Its profile comes before its pixels: on several threads they are
    // converted as they are decoded.
    read_jpeg_meta(data, size, status.meta);
    if (runner && !status.meta.icc.empty() && !is_srgb_profile(status.meta.icc) &&
        early.open(status.meta.icc, true, 3))
      status.conversion = &early;
    ok = codec::decode_jpeg(data, size, out, status);
  } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    ok = codec::decode_bmp(data, size, out, status);
  } else if (size >= 8 && is_tiff(data, size)) {
    ok = codec::decode_tiff(data, size, out, status);
    if (ok) read_file_exif(data, size, status.meta);
  } else if (size >= 12 && is_webp(data, size)) {
    ok = codec::decode_webp(data, size, out, status);
  } else if (size >= 12 && is_iso_media(data, size)) {
    ok = codec::decode_heif(data, size, out, status);
  } else {
    status.fail(DecodeError::unknown_format, "not a PNG, JPEG, BMP, TIFF, WebP, HEIC or AVIF file");
  }
  if (ok) settle_colour(out, status);
  if (!ok) {
    out = Image();
    status.warnings.clear();
    status.width = status.height = 0;
    status.meta = {};
  }
  return std::move(static_cast<DecodeResult&>(status));
}

bool decode_image_memory(const std::uint8_t* data, std::size_t size, Image& out, std::string* reason) {
  DecodeResult r = decode_image(data, size, out);
  // The right side runs only on failure, so a success leaves the reason untouched. A picture
  // decoded in part counts as a success, and its warnings are dropped here.
  return r || set_reason(reason, r.reason);
}

bool decode_image_file(const std::string& path, Image& out, std::string* reason) {
  std::vector<std::uint8_t> bytes;
  if (!read_picture_file(path, bytes, kMaxImagePixels, reason)) {
    // Empties the image as a failed decode does, so that no earlier picture survives either kind
    // of failure.
    out = Image();
    return false;
  }
  return decode_image_memory(bytes.data(), bytes.size(), out, reason);
}

bool encode_png_file(const Image& img, const std::string& path, std::string* reason) {
  std::vector<std::uint8_t> bytes;
  // The file is encoded whole in memory first: when that fails, nothing is written at the path.
  return encode_png_memory(img, bytes, reason) && write_file_atomically(path, bytes, reason);
}

bool encode_bmp_file(const Image& img, const std::string& path, std::string* reason) {
  std::vector<std::uint8_t> bytes;
  return encode_bmp_memory(img, bytes, reason) && write_file_atomically(path, bytes, reason);
}

namespace codec {

// Walks the upright output and fetches each pixel from where it is stored. Orientation 1, or a
// value outside 1..8, gives a plain copy.
Image apply_orientation(const Image& img, int orientation) {
  if (orientation < 2 || orientation > 8) return img;
  const int w = img.width, h = img.height, bpp = img.bytes_per_pixel;
  // Orientations 5 to 8 exchange rows and columns, so the output's sides are swapped.
  const bool swap = orientation >= 5;
  Image out(swap ? h : w, swap ? w : h, bpp);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;                     // mirrored left to right
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;     // half turn
        case 4: sy = h - 1 - y; break;                     // mirrored top to bottom
        case 5: sx = y; sy = x; break;                     // transposed
        // For a stored 3 x 2 picture the output is 2 x 3: its pixel (1, 0) comes from (0, 0), so
        // the top left corner moves to the top right.
        case 6: sx = y; sy = h - 1 - x; break;             // quarter turn clockwise
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;     // transverse
        case 8: sx = w - 1 - y; sy = x; break;             // quarter turn anticlockwise
      }
      std::memcpy(out.at(x, y), img.at(sx, sy), static_cast<std::size_t>(bpp));
    }
  }
  return out;
}

}  // namespace codec
}  // namespace tl
