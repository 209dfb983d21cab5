// PNG read through libpng's classic interface, written by our own writer in
// bands of rows that threads can compress side by side. libpng reports errors
// by longjmp, so each setjmp lives in a function whose locals are all trivially
// destructible; the buffers it fills belong to the caller.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/codec_internal.h"
#include "platform/resize.h"
#include "platform/row_pipeline.h"
#include "platform/zeroed.h"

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
  // At its own size, the picture is allocated by read_png and its rows read
  // after, by read_png_rows.
  bool rows_pending = false;
  bool indexed = false;
  Palette palette{};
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
  const int bpp = alpha ? 4 : 3;
  const bool shrink = src.status->shrinks(w, h, bpp);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  // Shrunk, an interlaced picture's passes come as they are stored, each row
  // of a pass a sparse part of a row of the picture.
  if (!shrink) png_set_interlace_handling(png);
  png_read_update_info(png, info);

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
  if (shrink) {
    // Row by row into the shrinker: the whole picture is never held.
    job.shrinker = std::make_unique<BoxShrinker>(static_cast<int>(w), static_cast<int>(h), src.status->fit.width,
                                                 src.status->fit.height, bpp);
    job.row.resize(std::size_t{w} * static_cast<std::size_t>(bpp));
    // libpng skips a pass that has no pixel, as this loop does.
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
      const png_uint_32 cols = interlaced ? PNG_PASS_COLS(w, pass) : w;
      const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(h, pass) : h;
      if (cols == 0 || rows == 0) continue;
      for (png_uint_32 r = 0; r < rows; ++r) {
        png_read_row(png, job.row.data(), nullptr);
        if (indexed && expand_indices(job.row.data(), cols, bpp, pal)) past = true;
        if (!interlaced) {
          job.shrinker->add_row(static_cast<int>(r), job.row.data());
          continue;
        }
        job.shrinker->add_pixels(static_cast<int>(PNG_ROW_FROM_PASS_ROW(r, pass)),
                                 static_cast<int>(PNG_COL_FROM_PASS_COL(0, pass)), 1 << PNG_PASS_COL_SHIFT(pass),
                                 static_cast<int>(cols), job.row.data());
      }
    }
    out = job.shrinker->finish();
  } else {
    out = Image(static_cast<int>(w), static_cast<int>(h), bpp);
    job.rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) job.rows[y] = out.at(0, static_cast<int>(y));
    job.rows_pending = true;
    job.indexed = indexed;
    job.palette = pal;
    return true;
  }
  if (past) src.status->warn("some pixels use colours past the end of the palette: they show black");
  // The end chunk is not read: what follows the image data cannot change it.
  return true;
}

// The rows of a picture read_png allocated at its own size.
bool read_png_rows(png_structp png, PngSource& src, Image& out, PngJob& job) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, job.rows.data());
  bool past = false;
  if (job.indexed)
    for (png_bytep row : job.rows)
      if (expand_indices(row, static_cast<png_uint_32>(out.width), out.bytes_per_pixel, job.palette)) past = true;
  if (past) src.status->warn("some pixels use colours past the end of the palette: they show black");
  return true;
}

// Rows are compressed in bands of about this many bytes.
constexpr std::size_t kPngBandBytes = std::size_t{1} << 20;

// The compressed rows of one band of a PNG being written.
struct PngBand {
  std::vector<std::uint8_t> bytes;  // raw deflate, ending on a byte boundary
  std::uint32_t adler = 1;          // of the filtered rows
  std::size_t filtered = 0;         // how many filtered bytes went in
  bool ok = false;
};

void put_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

void put_png_chunk(std::vector<std::uint8_t>& out, const char type[5], const std::uint8_t* data, std::size_t n) {
  std::uint8_t head[8];
  put_be32(head, static_cast<std::uint32_t>(n));
  std::memcpy(head + 4, type, 4);
  out.insert(out.end(), head, head + 8);
  if (n) out.insert(out.end(), data, data + n);
  uLong crc = crc32(0, head + 4, 4);
  if (n) crc = crc32_z(crc, data, n);
  std::uint8_t tail[4];
  put_be32(tail, static_cast<std::uint32_t>(crc));
  out.insert(out.end(), tail, tail + 4);
}

inline std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Sum of the bytes read as signed, in magnitude: at most 128 a byte, so that
// a row of at most 32767 x 4 bytes stays within 32 bits.
std::uint32_t signed_sum(const std::uint8_t* t, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<std::uint32_t>(std::abs(static_cast<std::int8_t>(t[i])));
  return sum;
}

// The row under the filter (0..4) whose bytes, read as signed, sum smallest in
// magnitude, the first on a tie (the usual heuristic: it compresses well on
// photographs and paintings alike), appended to `out` after its type byte.
// Returns whether the row is all zeros.
bool filter_row(const std::uint8_t* row, const std::uint8_t* above, std::size_t n, int bpp,
                std::vector<std::uint8_t>& trial, std::vector<std::uint8_t>& out) {
  const std::size_t k = static_cast<std::size_t>(bpp);
  trial.resize(4 * n);
  std::uint8_t *sub = trial.data(), *up = sub + n, *avg = up + n, *pae = avg + n;
  for (std::size_t i = 0; i < k && i < n; ++i) {
    const int top = above ? above[i] : 0;
    sub[i] = row[i];
    up[i] = static_cast<std::uint8_t>(row[i] - top);
    avg[i] = static_cast<std::uint8_t>(row[i] - (top >> 1));
    pae[i] = static_cast<std::uint8_t>(row[i] - top);  // Paeth of (0, top, 0) is top
  }
  for (std::size_t i = k; i < n; ++i) sub[i] = static_cast<std::uint8_t>(row[i] - row[i - k]);
  if (above) {
    for (std::size_t i = k; i < n; ++i) up[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    for (std::size_t i = k; i < n; ++i) avg[i] = static_cast<std::uint8_t>(row[i] - ((row[i - k] + above[i]) >> 1));
    for (std::size_t i = k; i < n; ++i) pae[i] = static_cast<std::uint8_t>(row[i] - paeth(row[i - k], above[i], above[i - k]));
  } else {
    for (std::size_t i = k; i < n; ++i) {
      up[i] = row[i];
      avg[i] = static_cast<std::uint8_t>(row[i] - (row[i - k] >> 1));
      pae[i] = sub[i];  // Paeth of (left, 0, 0) is left
    }
  }
  const std::uint8_t* candidates[5] = {row, sub, up, avg, pae};
  int best = 0;
  std::uint64_t best_sum = ~std::uint64_t{0};
  bool zeros = false;
  for (int f = 0; f < 5; ++f) {
    const std::uint64_t sum = signed_sum(candidates[f], n);
    if (f == 0) zeros = sum == 0;
    if (sum < best_sum) {
      best_sum = sum;
      best = f;
    }
  }
  out.push_back(static_cast<std::uint8_t>(best));
  out.insert(out.end(), candidates[best], candidates[best] + n);
  return zeros;
}

// Rows [first, end) filtered and deflated (level 3: some three times faster
// than the default on photographs, for files some 10 % larger); the last band
// closes the stream.
void compress_png_band(const PictureRows& rows, int first, int end, bool last, PngBand& band) {
  const std::size_t n = static_cast<std::size_t>(rows.width) * static_cast<std::size_t>(rows.bytes_per_pixel);
  std::vector<std::uint8_t> filtered;
  filtered.reserve((n + 1) * static_cast<std::size_t>(end - first));
  std::vector<std::uint8_t> trial;
  // A row made here lives in one scratch row while the next is made in the other.
  std::vector<std::uint8_t> scratch[2];
  auto make = [&](int y, const std::uint8_t* above) {
    std::vector<std::uint8_t>& into = scratch[above && above == scratch[0].data() ? 1 : 0];
    into.resize(n);
    return rows.row(y, into.data());
  };
  const std::uint8_t* above = first > 0 ? make(first - 1, nullptr) : nullptr;
  int above_zeros = -1;  // whether `above` is all zeros; -1: not known
  uLong adler = adler32(0, nullptr, 0);
  // Of a repeated row as filtered, under Up and under None, once there is one
  // (never 0: their first sum is at least 1).
  uLong repeat_adler[2] = {0, 0};
  for (int y = first; y < end; ++y) {
    const bool same = above && rows.repeats && rows.repeats(y);
    const std::uint8_t* row = same ? above : make(y, above);
    // A row that repeats the one above (most rows of an enlarged painting) is all
    // zeros under Up, which no other filter beats; and an all-zero row under
    // None, which wins the tie.
    if (above && (same || std::memcmp(row, above, n) == 0)) {
      if (above_zeros < 0) above_zeros = std::all_of(row, row + n, [](std::uint8_t b) { return b == 0; });
      const std::uint8_t type = above_zeros ? 0 : 2;
      filtered.resize(filtered.size() + 1 + n, 0);
      filtered[filtered.size() - 1 - n] = type;
      uLong& repeat = repeat_adler[above_zeros];
      if (!repeat) repeat = adler32_z(adler32(0, nullptr, 0), &filtered[filtered.size() - 1 - n], n + 1);
      adler = adler32_combine(adler, repeat, static_cast<z_off_t>(n + 1));
      above = row;
      continue;
    }
    const std::size_t at = filtered.size();
    above_zeros = filter_row(row, above, n, rows.bytes_per_pixel, trial, filtered);
    adler = adler32_z(adler, &filtered[at], n + 1);
    above = row;
  }
  band.filtered = filtered.size();
  band.adler = static_cast<std::uint32_t>(adler);
  z_stream z{};
  if (deflateInit2(&z, 3, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  band.bytes.resize(deflateBound(&z, filtered.size()) + 16);
  z.next_in = filtered.data();
  z.avail_in = static_cast<uInt>(filtered.size());
  z.next_out = band.bytes.data();
  z.avail_out = static_cast<uInt>(band.bytes.size());
  const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  band.ok = last ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0;
  band.bytes.resize(z.total_out);
  band.bytes.shrink_to_fit();  // the bound is far above what a smooth band needs
  deflateEnd(&z);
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
  bool ok = read_png(png, info, src, out, job);
  if (ok && job.rows_pending) {
    // The other threads take the picture's pages from the kernel while this
    // one inflates its rows.
    RowPipeline pipeline;
    pipeline.rows = out.height;
    pipeline.ahead = [&out](int y0, int y1) {
      prefault(out.at(0, y0), static_cast<std::size_t>(y1 - y0) * static_cast<std::size_t>(out.stride()));
    };
    ok = run_pipeline(status.runner, pipeline,
                      [&](const std::function<void(int)>&) { return read_png_rows(png, src, out, job); });
  }
  if (!ok) {
    if (status.error == DecodeError::none) status.fail(DecodeError::corrupt, "corrupt PNG data");
    out = Image();
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

}  // namespace tl::codec

namespace tl {

bool encode_png_memory(const Image& img, std::vector<std::uint8_t>& out, std::string* reason, BandRunner* runner) {
  return encode_png_rows(codec::rows_of(img), out, reason, runner);
}

bool encode_png_rows(const PictureRows& img, std::vector<std::uint8_t>& out, std::string* reason, BandRunner* runner) {
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    out.clear();
    return false;
  };
  if (img.width <= 0 || img.height <= 0 || (img.bytes_per_pixel != 3 && img.bytes_per_pixel != 4) || !img.row)
    return fail("not an encodable image");
  if (img.width > kMaxImageSide || img.height > kMaxImageSide) return fail("image too large");

  // Bands of rows compressed on their own, each ending on a byte boundary, make
  // one zlib stream once laid end to end. Their size depends on the picture
  // alone, so the file is the same on any number of threads.
  const std::size_t row_bytes = static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.bytes_per_pixel) + 1;
  const int band_rows = static_cast<int>(std::max<std::size_t>(1, codec::kPngBandBytes / row_bytes));
  const int bands = (img.height + band_rows - 1) / band_rows;
  std::vector<codec::PngBand> done(static_cast<std::size_t>(bands));
  auto job = [&](int b) {
    const int first = b * band_rows;
    codec::compress_png_band(img, first, std::min(img.height, first + band_rows), b + 1 == bands,
                             done[static_cast<std::size_t>(b)]);
  };
  if (runner && bands > 1)
    runner->run(bands, job);
  else
    for (int b = 0; b < bands; ++b) job(b);

  std::size_t total = 64;
  for (const codec::PngBand& band : done) {
    if (!band.ok) return fail("out of memory");
    total += band.bytes.size() + 12;
  }
  out.clear();
  out.reserve(total);
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  std::uint8_t header[13];
  codec::put_be32(header, static_cast<std::uint32_t>(img.width));
  codec::put_be32(header + 4, static_cast<std::uint32_t>(img.height));
  header[8] = 8;                                  // bits a sample
  header[9] = img.bytes_per_pixel == 4 ? 6 : 2;   // RGBA or RGB
  header[10] = header[11] = header[12] = 0;       // deflate, adaptive filters, not interlaced
  codec::put_png_chunk(out, "IHDR", header, sizeof header);
  // The zlib stream: its header, the bands, the Adler-32 of everything filtered.
  std::vector<std::uint8_t> data = {0x78, 0x5E};
  std::uint32_t adler = static_cast<std::uint32_t>(adler32(0, nullptr, 0));
  for (std::size_t b = 0; b < done.size(); ++b) {
    codec::PngBand& band = done[b];
    adler = static_cast<std::uint32_t>(adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filtered)));
    data.insert(data.end(), band.bytes.begin(), band.bytes.end());
    band.bytes = {};
    if (b + 1 == done.size()) {
      std::uint8_t tail[4];
      codec::put_be32(tail, adler);
      data.insert(data.end(), tail, tail + 4);
    }
    if (data.size() >= codec::kPngBandBytes || b + 1 == done.size()) {
      codec::put_png_chunk(out, "IDAT", data.data(), data.size());
      data.clear();
    }
  }
  codec::put_png_chunk(out, "IEND", nullptr, 0);
  return true;
}

}  // namespace tl
