// TIFF through libtiff, read and written in memory. Pixels are read with
// libtiff's RGBA interface, which handles every layout we accept (8 and 16
// bits; RGB, grey, palette, CMYK and YCbCr; strips and tiles; LZW, ZIP, JPEG
// and the rest), a band of rows at a time, so that a shrunk picture is never
// held whole. Only the first page is read. Errors and warnings come through
// the handle's own handlers: libtiff's global ones are left alone.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/codec_internal.h"
#include "platform/resize.h"

namespace tl::codec {
namespace {

// A file in memory that libtiff reads, or writes and reads back.
struct TiffMemory {
  const std::uint8_t* data = nullptr;  // reading
  std::size_t size = 0;
  std::vector<std::uint8_t>* out = nullptr;  // writing
  std::uint64_t pos = 0;
  std::string error;  // the first error libtiff said
};

tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<TiffMemory*>(h);
  const std::size_t size = m->out ? m->out->size() : m->size;
  const std::uint8_t* data = m->out ? m->out->data() : m->data;
  if (n <= 0 || m->pos >= size) return 0;
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), size - m->pos);
  std::memcpy(buf, data + m->pos, count);
  m->pos += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t tiff_write(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<TiffMemory*>(h);
  if (!m->out || n < 0) return -1;
  const std::size_t end = m->pos + static_cast<std::size_t>(n);
  if (end > m->out->size()) m->out->resize(end);
  std::memcpy(m->out->data() + m->pos, buf, static_cast<std::size_t>(n));
  m->pos = end;
  return n;
}

toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  const std::uint64_t size = m->out ? m->out->size() : m->size;
  std::uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? size : 0;
  // Seeks past the end are allowed as for a file: reads there give nothing.
  m->pos = base + off;
  return m->pos;
}

int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) {
  auto* m = static_cast<TiffMemory*>(h);
  return m->out ? m->out->size() : m->size;
}
// Read through a map, as files are: libtiff 4.5 misreads uncompressed tiles
// of 16 bits through reads alone.
int tiff_map(thandle_t h, void** base, toff_t* size) {
  auto* m = static_cast<TiffMemory*>(h);
  if (m->out || !m->data) return 0;
  *base = const_cast<std::uint8_t*>(m->data);  // libtiff only reads a map opened for reading
  *size = m->size;
  return 1;
}
void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* m = static_cast<TiffMemory*>(user);
  if (m && m->error.empty()) {
    char words[256];
    std::vsnprintf(words, sizeof words, fmt, ap);
    m->error = words;
  }
  return 1;
}
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle open_tiff(TiffMemory& m, const char* mode) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, tiff_error, &m);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, tiff_quiet, &m);
  TIFF* t = TIFFClientOpenExt("memory", mode, &m, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size, tiff_map,
                              tiff_unmap, opts);
  TIFFOpenOptionsFree(opts);
  return TiffHandle(t);
}

struct RgbaImageEnd {
  void operator()(TIFFRGBAImage* img) const { TIFFRGBAImageEnd(img); }
};

// libtiff hands alpha premultiplied; our pictures keep it apart.
std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) {
  if (a == 0) return 0;
  return static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

// The IPTC tag is counted in 32-bit words where libtiff declares it so.
std::size_t iptc_unit(TIFF* t) {
  const TIFFField* f = TIFFFieldWithTag(t, TIFFTAG_RICHTIFFIPTC);
  return f && TIFFFieldDataType(f) == TIFF_LONG ? 4 : 1;
}

// How much of `p` is whole IPTC-IIM records (a 0x1C, the record and
// dataset, a 2-byte length, the data); the tag's padding is not.
std::size_t iptc_records_size(const std::uint8_t* p, std::size_t n) {
  std::size_t at = 0;
  while (at + 5 <= n && p[at] == 0x1C && !(p[at + 3] & 0x80)) {
    const std::size_t length = std::size_t{p[at + 3]} << 8 | p[at + 4];
    if (length > n - at - 5) break;
    at += 5 + length;
  }
  return at;
}

// The type the current directory's entry for `tag` has in the file (0 when
// not found): libtiff counts a tag as it declares it, whatever the file says.
std::uint16_t stored_type(TIFF* t, std::uint32_t tag) {
  const auto* m = static_cast<const TiffMemory*>(TIFFClientdata(t));
  if (!m || !m->data || m->size < 2) return 0;
  const bool big = TIFFIsBigTIFF(t) != 0, motorola = m->data[0] == 'M';
  auto read = [&](std::uint64_t at, int bytes) -> std::uint64_t {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= std::uint64_t{m->data[at + static_cast<std::uint64_t>(i)]} << (8 * (motorola ? bytes - 1 - i : i));
    return v;
  };
  const std::uint64_t dir = TIFFCurrentDirOffset(t), head = big ? 8 : 2, entry = big ? 20 : 12;
  if (dir > m->size || m->size - dir < head) return 0;
  const std::uint64_t entries = read(dir, big ? 8 : 2);
  if (entries > (m->size - dir - head) / entry) return 0;
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t at = dir + head + i * entry;
    if (read(at, 2) == tag) return static_cast<std::uint16_t>(read(at + 2, 2));
  }
  return 0;
}

void read_tiff_meta(TIFF* t, PictureMeta& meta) {
  std::uint32_t n = 0;
  void* data = nullptr;
  if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &n, &data) && data && n > 0) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    meta.icc.assign(p, p + n);
  }
  if (TIFFGetField(t, TIFFTAG_XMLPACKET, &n, &data) && data && n > 0)
    meta.xmp.assign(static_cast<const char*>(data), n);
  // Photoshop's resources first: ImageMagick writes the IPTC tag as bytes
  // counted in words, which libtiff does not read whole, and its Photoshop
  // tag holds the same records.
  if (TIFFGetField(t, TIFFTAG_PHOTOSHOP, &n, &data) && data && n > 0)
    read_photoshop_resources(static_cast<const std::uint8_t*>(data), n, meta);
  if (meta.iptc.empty() && TIFFGetField(t, TIFFTAG_RICHTIFFIPTC, &n, &data) && data && n > 0) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Counted in words when stored as such; in bytes, as ImageMagick stores
    // it, libtiff holds no more than the count's bytes.
    const std::uint16_t type = stored_type(t, TIFFTAG_RICHTIFFIPTC);
    const std::size_t size = std::size_t{n} * (type == TIFF_LONG || type == TIFF_SLONG ? iptc_unit(t) : 1);
    meta.iptc.assign(p, p + iptc_records_size(p, size));
  }
}

// Rows [y0, y0 + rows) of a picture of 16-bit grey tiles (of band rows each,
// y0 on a tile's top), as the RGBA interface gives them.
bool read_grey16_tiles(TIFF* t, std::uint32_t y0, std::uint32_t rows, std::uint32_t w, std::uint32_t tile_w,
                       std::uint32_t tile_h, std::vector<std::uint32_t>& raster) {
  std::uint16_t samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  const tmsize_t size = TIFFTileSize(t);
  if (size <= 0 || static_cast<std::uint64_t>(size) < std::uint64_t{tile_w} * tile_h * samples * 2) return false;
  std::vector<std::uint16_t> tile(static_cast<std::size_t>(size) / 2 + 1);
  bool ok = true;
  for (std::uint32_t tx = 0; tx < w; tx += tile_w) {
    if (TIFFReadTile(t, tile.data(), tx, y0, 0, 0) < 0) {
      ok = false;
      continue;
    }
    for (std::uint32_t r = 0; r < rows && r < tile_h; ++r)
      for (std::uint32_t x = tx; x < std::min(w, tx + tile_w); ++x) {
        const std::uint16_t* s = &tile[(std::size_t{r} * tile_w + (x - tx)) * samples];
        std::uint32_t v = s[0] >> 8;
        if (photometric == PHOTOMETRIC_MINISWHITE) v = 255 - v;
        const std::uint32_t a = samples == 2 ? s[1] >> 8 : 255;
        raster[std::size_t{r} * w + x] = v | v << 8 | v << 16 | a << 24;
      }
  }
  return ok;
}

}  // namespace

bool decode_tiff(const std::uint8_t* data, std::size_t size, Image& out, DecodeStatus& status) {
  TiffMemory m;
  m.data = data;
  m.size = size;
  TiffHandle t = open_tiff(m, "r");
  if (!t) return status.fail(size < 16 ? DecodeError::truncated : DecodeError::corrupt,
                             "corrupt TIFF data" + (m.error.empty() ? std::string() : " (" + m.error + ")"));
  std::uint32_t w = 0, h = 0;
  TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h);
  if (!status.check_size(w, h)) return false;
  char why[1024] = "";
  if (!TIFFRGBAImageOK(t.get(), why)) return status.fail(DecodeError::unsupported, std::string("unsupported TIFF (") + why + ")");
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_ORIENTATION, &orientation);
  if (orientation < 1 || orientation > 8) orientation = ORIENTATION_TOPLEFT;
  std::uint16_t extra = 0, *extra_kinds = nullptr;
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_EXTRASAMPLES, &extra, &extra_kinds);
  const bool alpha = extra > 0 && extra_kinds &&
                     (extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA || extra_kinds[0] == EXTRASAMPLE_UNASSALPHA);
  // libtiff would multiply an unassociated alpha in, and our division could
  // not give the levels back: told it is associated, it hands the samples as
  // they are stored.
  const bool premultiplied = alpha && extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  if (alpha && !premultiplied) {
    std::vector<std::uint16_t> kinds(extra_kinds, extra_kinds + extra);
    kinds[0] = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(t.get(), TIFFTAG_EXTRASAMPLES, extra, kinds.data());
  }
  read_tiff_meta(t.get(), status.meta);

  TIFFRGBAImage rgba{};
  if (!TIFFRGBAImageBegin(&rgba, t.get(), 0, why))
    return status.fail(DecodeError::unsupported, std::string("unsupported TIFF (") + why + ")");
  std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&rgba);
  // Rows as stored, top first; the orientation is ours to apply, with the
  // quarter turns libtiff does not make.
  rgba.orientation = ORIENTATION_TOPLEFT;
  rgba.req_orientation = ORIENTATION_TOPLEFT;

  const int bpp = alpha ? 4 : 3;
  const bool shrink = orientation == ORIENTATION_TOPLEFT && status.shrinks(w, h, bpp);
  std::unique_ptr<BoxShrinker> shrinker;
  if (shrink)
    shrinker = std::make_unique<BoxShrinker>(static_cast<int>(w), static_cast<int>(h), status.fit.width,
                                             status.fit.height, bpp);
  else
    out = Image(static_cast<int>(w), static_cast<int>(h), bpp);
  std::uint32_t band = 0;
  if (!TIFFGetField(t.get(), TIFFTAG_TILELENGTH, &band) && !TIFFGetField(t.get(), TIFFTAG_ROWSPERSTRIP, &band)) band = h;
  band = std::clamp<std::uint32_t>(band, 16, 256);
  // libtiff 4.5 misplaces the samples of 16-bit grey tiles that run past the
  // right edge: those are read here.
  std::uint16_t bits = 8, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  std::uint32_t tile_w = 0, tile_h = 0;
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(t.get(), TIFFTAG_TILEWIDTH, &tile_w);
  TIFFGetField(t.get(), TIFFTAG_TILELENGTH, &tile_h);
  const bool grey16_tiles = TIFFIsTiled(t.get()) && bits == 16 && planar == PLANARCONFIG_CONTIG &&
                            (samples == 1 || samples == 2) &&
                            (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                            tile_w > 0 && tile_h > 0 && tile_h <= 1024;
  if (grey16_tiles) band = tile_h;
  std::vector<std::uint32_t> raster(std::size_t{w} * band);
  std::vector<std::uint8_t> row(std::size_t{w} * static_cast<std::size_t>(bpp));
  bool damaged = false;
  for (std::uint32_t y0 = 0; y0 < h; y0 += band) {
    const std::uint32_t rows = std::min(band, h - y0);
    std::fill(raster.begin(), raster.end(), 0u);
    rgba.row_offset = static_cast<int>(y0);
    rgba.col_offset = 0;
    const bool got = grey16_tiles ? read_grey16_tiles(t.get(), y0, rows, w, tile_w, band, raster)
                                  : TIFFRGBAImageGet(&rgba, raster.data(), w, rows) != 0;
    if (!got) damaged = true;
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::uint32_t* px = raster.data() + std::size_t{r} * w;
      std::uint8_t* o = shrink ? row.data() : out.at(0, static_cast<int>(y0 + r));
      for (std::uint32_t x = 0; x < w; ++x, o += bpp) {
        const std::uint32_t p = px[x];
        const auto a = static_cast<std::uint8_t>(TIFFGetA(p));
        o[0] = static_cast<std::uint8_t>(TIFFGetR(p));
        o[1] = static_cast<std::uint8_t>(TIFFGetG(p));
        o[2] = static_cast<std::uint8_t>(TIFFGetB(p));
        if (alpha) {
          if (premultiplied && a != 255)
            for (int c = 0; c < 3; ++c) o[c] = unpremultiply(o[c], a);
          o[3] = a;
        }
      }
      if (shrink) shrinker->add_row(static_cast<int>(y0 + r), row.data());
    }
  }
  // What could not be read stays black, and is said.
  if (damaged || !m.error.empty())
    status.warn("damaged TIFF data" + (m.error.empty() ? std::string() : " (" + m.error + ")") +
                ": the picture may be incomplete");
  if (shrink) out = shrinker->finish();
  if (orientation != ORIENTATION_TOPLEFT) out = apply_orientation(out, orientation);
  if (orientation >= 5) std::swap(status.width, status.height);
  return true;
}

}  // namespace tl::codec

namespace tl {

bool encode_tiff_rows(const PictureRows& rows, const PictureMeta* meta, std::vector<std::uint8_t>& out,
                      std::string* reason) {
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    out.clear();
    return false;
  };
  if (rows.width <= 0 || rows.height <= 0 || (rows.bytes_per_pixel != 3 && rows.bytes_per_pixel != 4) || !rows.row)
    return fail("not an encodable image");
  out.clear();
  codec::TiffMemory m;
  m.out = &out;
  {
    codec::TiffHandle t = codec::open_tiff(m, "w");
    if (!t) return fail("cannot make a TIFF file" + (m.error.empty() ? std::string() : ": " + m.error));
    const bool alpha = rows.bytes_per_pixel == 4;
    const auto bpp = static_cast<std::uint16_t>(rows.bytes_per_pixel);
    TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(rows.width));
    TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(rows.height));
    TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, bpp);
    TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, std::uint16_t{8});
    TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Lossless: deflate with the horizontal predictor, as most tools write it.
    TIFFSetField(t.get(), TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t.get(), TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t.get(), 0));
    if (alpha) {
      const std::uint16_t kinds[1] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(t.get(), TIFFTAG_EXTRASAMPLES, std::uint16_t{1}, kinds);
    }
    if (meta && !meta->icc.empty())
      TIFFSetField(t.get(), TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(meta->icc.size()), meta->icc.data());
    if (meta && !meta->xmp.empty())
      TIFFSetField(t.get(), TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(meta->xmp.size()), meta->xmp.data());
    if (meta && !meta->iptc.empty()) {
      std::vector<std::uint8_t> iptc = meta->iptc;
      const std::size_t unit = codec::iptc_unit(t.get());
      iptc.resize((iptc.size() + unit - 1) / unit * unit, 0);
      TIFFSetField(t.get(), TIFFTAG_RICHTIFFIPTC, static_cast<std::uint32_t>(iptc.size() / unit), iptc.data());
    }
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(rows.width) * bpp);
    for (int y = 0; y < rows.height; ++y) {
      const std::uint8_t* r = rows.row(y, scratch.data());
      if (r != scratch.data()) std::memcpy(scratch.data(), r, scratch.size());  // libtiff's predictor writes in place
      if (TIFFWriteScanline(t.get(), scratch.data(), static_cast<std::uint32_t>(y), 0) < 0)
        return fail("cannot write TIFF" + (m.error.empty() ? std::string() : ": " + m.error));
    }
    if (!TIFFWriteDirectory(t.get())) return fail("cannot write TIFF" + (m.error.empty() ? std::string() : ": " + m.error));
  }
  return true;
}

bool encode_tiff_memory(const Image& img, const PictureMeta* meta, std::vector<std::uint8_t>& out,
                        std::string* reason) {
  return encode_tiff_rows(codec::rows_of(img), meta, out, reason);
}

}  // namespace tl
