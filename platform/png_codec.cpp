// PNG through libpng's classic interface. libpng reports errors by longjmp, so
// each setjmp lives in a function whose locals are all trivially destructible;
// the buffers it fills belong to the caller.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/codec_internal.h"
#include "platform/resize.h"

namespace tl::codec {
namespace {

struct PngSource {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  DecodeStatus* status = nullptr;  // the first failure said wins
};

void on_png_error(png_structp png, png_const_charp msg) {
  auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
  if (src && src->status->error == DecodeError::none)
    src->status->fail(DecodeError::corrupt, std::string("corrupt PNG data (") + (msg ? msg : "") + ")");
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void read_from_memory(png_structp png, png_bytep dst, std::size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->size - src->pos) {
    src->status->fail(DecodeError::truncated, "truncated PNG data");
    png_error(png, "truncated PNG data");
  }
  std::memcpy(dst, src->data + src->pos, n);
  src->pos += n;
}

struct Palette {
  png_colorp colours;
  int entries;
  png_bytep opacity;
  int opaque_from;
};

// Palette indices, one byte each at the start of `row`, expanded in place to
// bpp-byte pixels; an index past the palette gives black. Returns whether one did.
bool expand_indices(std::uint8_t* row, png_uint_32 w, int bpp, const Palette& p) {
  bool past = false;
  const std::uint8_t black[4] = {0, 0, 0, 255};
  // Backwards: pixel x's bytes start at or after index x.
  for (png_uint_32 x = w; x-- > 0;) {
    const int index = row[x];
    std::uint8_t* o = row + std::size_t{x} * static_cast<std::size_t>(bpp);
    if (index >= p.entries) {
      past = true;
      std::memcpy(o, black, static_cast<std::size_t>(bpp));
      continue;
    }
    o[0] = p.colours[index].red;
    o[1] = p.colours[index].green;
    o[2] = p.colours[index].blue;
    if (bpp == 4) o[3] = index < p.opaque_from ? p.opacity[index] : 255;
  }
  return past;
}

// What read_png fills that is not trivially destructible, owned by its caller.
struct PngJob {
  std::vector<png_bytep> rows;
  std::vector<std::uint8_t> row;
  std::unique_ptr<BoxShrinker> shrinker;
};

// Everything after setjmp; returns false with src.status set on any failure.
bool read_png(png_structp png, png_infop info, PngSource& src, Image& out, PngJob& job) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &src, read_from_memory);
  // Our own limits below give the reason; libpng's are only a backstop.
  png_set_user_limits(png, 0x7fffffffU, 0x7fffffffU);
  png_read_info(png, info);

  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (!src.status->check_size(w, h)) return false;
  const std::size_t file_rowbytes = png_get_rowbytes(png, info);  // as stored, before expansion
  const int colour_type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const bool alpha = (colour_type & PNG_COLOR_MASK_ALPHA) != 0 || trns;

  // Palette pictures come out as indices, one byte each, and are expanded
  // here: libpng would show an index past the palette as black without a word.
  const bool indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (depth == 16) png_set_scale_16(png);
  if (indexed && depth < 8) png_set_packing(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (trns && !indexed) png_set_tRNS_to_alpha(png);
  if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const int bpp = alpha ? 4 : 3;
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(w) * static_cast<std::size_t>(indexed ? 1 : bpp))
    return src.status->fail(DecodeError::unsupported, "unsupported PNG format");
  png_colorp palette = nullptr;
  int entries = 0;
  if (indexed && png_get_PLTE(png, info, &palette, &entries) == 0) return src.status->fail(DecodeError::corrupt, "corrupt PNG data (no palette)");
  png_bytep opacity = nullptr;
  int opaque_from = 0;
  if (indexed && trns) png_get_tRNS(png, info, &opacity, &opaque_from, nullptr);
  // zlib never packs more than 1032 bytes into one, so a file far too short for
  // its size is refused before the picture is allocated.
  const std::uint64_t raw = std::uint64_t{h} * (file_rowbytes + 1);
  if (raw / 1100 > src.size - src.pos) return src.status->fail(DecodeError::truncated, "truncated PNG data");
  const Palette pal{palette, entries, opacity, opaque_from};
  bool past = false;
  if (src.status->shrinks(w, h, bpp) && png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
    // Row by row into the shrinker: the whole picture is never held.
    job.shrinker = std::make_unique<BoxShrinker>(static_cast<int>(w), static_cast<int>(h), src.status->fit.width,
                                                 src.status->fit.height, bpp);
    job.row.resize(std::size_t{w} * static_cast<std::size_t>(bpp));
    for (png_uint_32 y = 0; y < h; ++y) {
      png_read_row(png, job.row.data(), nullptr);
      if (indexed && expand_indices(job.row.data(), w, bpp, pal)) past = true;
      job.shrinker->add_row(static_cast<int>(y), job.row.data());
    }
    out = job.shrinker->finish();
  } else {
    out = Image(static_cast<int>(w), static_cast<int>(h), bpp);
    job.rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) job.rows[y] = out.at(0, static_cast<int>(y));
    png_read_image(png, job.rows.data());
    if (indexed)
      for (png_uint_32 y = 0; y < h; ++y)
        if (expand_indices(job.rows[y], w, bpp, pal)) past = true;
  }
  if (past) src.status->warn("some pixels use colours past the end of the palette: they show black");
  // The end chunk is not read: what follows the image data cannot change it.
  return true;
}

struct PngSink {
  std::vector<std::uint8_t>* bytes = nullptr;
  const char* message = nullptr;
  char own_message[96] = {};
};

void write_to_memory(png_structp png, png_bytep data, std::size_t n) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->bytes->insert(sink->bytes->end(), data, data + n);
}

void flush_nothing(png_structp) {}

void on_png_write_error(png_structp png, png_const_charp msg) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  if (sink && !sink->message) {
    std::strncpy(sink->own_message, msg ? msg : "", sizeof sink->own_message - 1);
    sink->message = sink->own_message;
  }
  png_longjmp(png, 1);
}

bool write_png(png_structp png, png_infop info, PngSink& sink, const Image& img, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &sink, write_to_memory, flush_nothing);
  // zlib level 3 is about three times faster than the default 6 on photographs,
  // for files some 10 % larger.
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height), 8,
               img.bytes_per_pixel == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  rows.resize(static_cast<std::size_t>(img.height));
  for (int y = 0; y < img.height; ++y) rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(img.at(0, y));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool decode_png(const std::uint8_t* data, std::size_t size, Image& out, DecodeStatus& status) {
  PngSource src;
  src.data = data;
  src.size = size;
  src.status = &status;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    return status.fail(DecodeError::out_of_memory, "out of memory");
  }
  PngJob job;
  const bool ok = read_png(png, info, src, out, job);
  if (!ok) {
    if (status.error == DecodeError::none) status.fail(DecodeError::corrupt, "corrupt PNG data");
    out = Image();
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

}  // namespace tl::codec

namespace tl {

bool encode_png_memory(const Image& img, std::vector<std::uint8_t>& out, std::string* reason) {
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    out.clear();
    return false;
  };
  if (img.empty() || (img.bytes_per_pixel != 3 && img.bytes_per_pixel != 4) ||
      img.pixels.size() != static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) *
                               static_cast<std::size_t>(img.bytes_per_pixel))
    return fail("not an encodable image");
  if (img.width > kMaxImageSide || img.height > kMaxImageSide) return fail("image too large");
  codec::PngSink sink;
  out.clear();
  sink.bytes = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, codec::on_png_write_error,
                                            codec::on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return fail("out of memory");
  }
  std::vector<png_bytep> rows;
  const bool ok = codec::write_png(png, info, sink, img, rows);
  png_destroy_write_struct(&png, &info);
  if (!ok) return fail(std::string("PNG encoding failed (") + (sink.message ? sink.message : "") + ")");
  return true;
}

}  // namespace tl
