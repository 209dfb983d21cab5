// Picture files in and out. A failed decode or write returns false and, when
// asked, a short reason; nothing here aborts, exits or throws on bad input.
// The format is told by the bytes, never by the file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/band_runner.h"
#include "platform/image.h"
#include "platform/picture_meta.h"

namespace tl {

// Largest side a decoder accepts, and the default pixel budget (128 megapixels:
// some 400 MB as RGB); both are checked before any pixel buffer is allocated.
inline constexpr int kMaxImageSide = 32767;
// The fuzzers lower the pixel budget so that a few-byte file claiming a huge
// picture costs milliseconds rather than a second of allocation.
#ifdef TL_MAX_IMAGE_PIXELS
inline constexpr std::uint64_t kMaxImagePixels = TL_MAX_IMAGE_PIXELS;
#else
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 27;
#endif

// Why a decode failed, for callers that act on the kind rather than the words.
enum class DecodeError {
  none,
  cannot_open,     // missing, unreadable, or not a regular file
  file_too_large,  // more bytes than any picture we accept
  empty,
  unknown_format,  // none of the formats we read
  no_pixels,
  too_large,       // more pixels than the budget
  truncated,
  unsupported,     // a valid file of a kind this program does not read
  corrupt,
  out_of_memory,
};

// What a decode made of a file: the error (none when a picture came out) with
// its reason, what is wrong with a picture that decoded only in part, in words
// for the person who took it, and the picture's own size (as shown, after its
// EXIF orientation), whatever size it was decoded at; its profile and metadata.
struct DecodeResult {
  DecodeError error = DecodeError::none;
  std::string reason;
  std::vector<std::string> warnings;
  int width = 0, height = 0;
  PictureMeta meta;
  explicit operator bool() const { return error == DecodeError::none; }
};

struct PixelSize {
  int width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// The size a caller wants a picture at: a fixed one, or one that follows from
// the picture's own size (a long side), known once the header is read.
class PictureFit {
 public:
  PictureFit() = default;
  PictureFit(PixelSize fixed) : fixed_(fixed) {}  // NOLINT(google-explicit-constructor)
  explicit PictureFit(std::function<PixelSize(PixelSize own)> rule) : rule_(std::move(rule)) {}
  // For a picture of `own` size as shown; empty when it is wanted whole.
  PixelSize for_picture(PixelSize own) const { return rule_ ? rule_(own) : fixed_; }

 private:
  PixelSize fixed_;
  std::function<PixelSize(PixelSize)> rule_;
};


// The most bytes a picture file of at most max_pixels pixels is read to: 8
// bytes a pixel (a 16-bit RGBA PNG stored without compression) and 64 MB of
// metadata, never more than 2 GB. Longer files are refused unread.
std::uint64_t max_picture_file_bytes(std::uint64_t max_pixels = kMaxImagePixels);

// Whether these first bytes (16 are enough) open a picture of a format we
// decode, by its signature: an MP4 or MOV clip does not.
bool is_picture_start(const std::uint8_t* data, std::size_t size);

// Reads `fd` to its end as read_stream does, at most max_picture_file_bytes,
// stopping as soon as the first bytes begin no picture file we read: what was
// read is left for the decoder to refuse.
bool read_picture_stream(int fd, std::vector<std::uint8_t>& bytes, std::uint64_t max_pixels,
                         std::string* reason = nullptr);

// The bytes of a picture file as a decoder of at most max_pixels wants them:
// through open_regular_file and read_picture_stream.
bool read_picture_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t max_pixels,
                       std::string* reason = nullptr);

// PNG, JPEG, BMP, TIFF, WebP, HEIC or AVIF, refused when it holds more than
// max_pixels pixels.
//
// `fit`, when given, is the only size the caller wants the picture at (it
// stretches it there with resize_smooth): a picture at least that large on
// both sides may then come out already at that size, shrunk as it is read
// without ever being held whole: PNG and BMP rows by area averaging (the same
// bytes as resize_smooth of the whole), JPEG first by its own DCT scaling (1/8
// to 7/8, the smallest that stays at least as large), then by area averaging;
// TIFF by area averaging a band of rows at a time, WebP by its own scaling.
// HEIC and AVIF come out whole, and so do pictures with alpha.
//
// With `runner`, the work beside the decoding itself goes to its threads: a
// JPEG's pages are taken and its colours converted as its rows come, other
// pictures' colours are converted in parts. The same pixels on any number.
DecodeResult decode_image(const std::uint8_t* data, std::size_t size, Image& out,
                          std::uint64_t max_pixels = kMaxImagePixels, const PictureFit& fit = {},
                          BandRunner* runner = nullptr);

// PNG, JPEG or BMP into a 3-byte image, or a 4-byte one when the file carries alpha.
bool decode_image_file(const std::string& path, Image& out, std::string* reason = nullptr);
bool decode_image_memory(const std::uint8_t* data, std::size_t size, Image& out, std::string* reason = nullptr);

// PNG: 8-bit RGB (colour type 2) for a 3-byte image, RGBA (type 6) for a 4-byte
// one. Compressed in bands of rows that `runner` may spread over threads; the
// bytes are the same however it runs them.
bool encode_png_memory(const Image& img, std::vector<std::uint8_t>& out, std::string* reason = nullptr,
                       BandRunner* runner = nullptr);
// A picture's rows made as a writer asks for them, so that it is never held
// whole (an enlarged save). `row` may be called from several threads at once.
struct PictureRows {
  int width = 0, height = 0, bytes_per_pixel = 3;
  // Row y, made in `scratch` (a row's bytes) or wherever it already lives.
  std::function<const std::uint8_t*(int y, std::uint8_t* scratch)> row;
  // Whether row y is known to be the same bytes as row y - 1 (then it is not
  // asked for); empty when nothing is known.
  std::function<bool(int y)> repeats;
};
// Each *_rows writer gives the same file as its *_memory one of the picture
// these rows make.
bool encode_png_rows(const PictureRows& rows, std::vector<std::uint8_t>& out, std::string* reason = nullptr,
                     BandRunner* runner = nullptr);
// BMP: 24 bits bottom-up for a 3-byte image; 32 bits with an alpha mask for a 4-byte one.
bool encode_bmp_memory(const Image& img, std::vector<std::uint8_t>& out, std::string* reason = nullptr);
bool encode_bmp_rows(const PictureRows& rows, std::vector<std::uint8_t>& out, std::string* reason = nullptr);
// JPEG (baseline, 4:2:0) at quality 1..100; an alpha channel is dropped.
bool encode_jpeg_memory(const Image& img, int quality, std::vector<std::uint8_t>& out, std::string* reason = nullptr);
bool encode_jpeg_rows(const PictureRows& rows, int quality, std::vector<std::uint8_t>& out,
                      std::string* reason = nullptr);

// TIFF: 8-bit RGB or RGBA, deflate with the horizontal predictor; `meta`, when
// given, adds its profile, XMP and IPTC.
bool encode_tiff_memory(const Image& img, const PictureMeta* meta, std::vector<std::uint8_t>& out,
                        std::string* reason = nullptr);
bool encode_tiff_rows(const PictureRows& rows, const PictureMeta* meta, std::vector<std::uint8_t>& out,
                      std::string* reason = nullptr);
// WebP, lossy at quality 1..100, alpha kept; `meta` adds its profile, EXIF and XMP.
bool encode_webp_memory(const Image& img, int quality, const PictureMeta* meta, std::vector<std::uint8_t>& out,
                        std::string* reason = nullptr);
// AVIF (AV1) or HEIC (HEVC) at quality 1..100 through libheif, when it has that
// encoder; said as sRGB (nclx) unless `meta` gives a profile; EXIF and XMP added.
bool heif_can_encode(bool avif);
bool encode_heif_memory(const Image& img, bool avif, int quality, const PictureMeta* meta,
                        std::vector<std::uint8_t>& out, std::string* reason = nullptr);

// The whole file or nothing, written once (write_file_atomically).
bool encode_png_file(const Image& img, const std::string& path, std::string* reason = nullptr);
bool encode_bmp_file(const Image& img, const std::string& path, std::string* reason = nullptr);

}  // namespace tl
