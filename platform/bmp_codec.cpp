// Our own BMP reader and writer. Every field of the file is distrusted: header
// sizes, offsets, palette sizes and indices, bit masks and RLE runs are checked
// against the bytes actually present before they are used.
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/codec_internal.h"
#include "platform/resize.h"

namespace tl::codec {

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

namespace {

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// One channel of a bit-field pixel: where it sits and how to widen it to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;  // largest value of the field

  bool set(std::uint32_t m) {
    mask = m;
    if (m == 0) return true;
    shift = std::countr_zero(m);
    const std::uint32_t field = m >> shift;
    if ((field & (field + 1)) != 0) return false;  // not contiguous
    max = field;
    return true;
  }
  // Rounded v × 255 / max.
  std::uint8_t get(std::uint32_t px, std::uint8_t absent) const {
    if (mask == 0) return absent;
    const std::uint64_t v = (px & mask) >> shift;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

// Walks an RLE stream and hands every pixel it sets to `put(x, row, index)`, rows
// counted from the bottom. Run once without writing to check the whole stream
// before any pixel buffer exists, then again to write.
template <typename Put>
bool walk_rle(const std::uint8_t* p, const std::uint8_t* end, bool four_bits, int w, int h, Put put,
              DecodeStatus& status) {
  auto truncated = [&] { return status.fail(DecodeError::truncated, "truncated BMP data"); };
  auto past = [&] { return status.fail(DecodeError::corrupt, "BMP RLE data runs past the image"); };
  int x = 0, y = 0;
  auto set = [&](unsigned index) {
    if (y >= h) return past();
    // Encoders pad runs to whole words, so a row may run past the width: clipped.
    if (x >= w) return true;
    if (!put(x, y, index)) return status.fail(DecodeError::corrupt, "BMP palette index out of range");
    ++x;
    return true;
  };
  for (;;) {
    if (end - p < 2) return truncated();
    const unsigned count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i)
        if (!set(four_bits ? (i % 2 == 0 ? value >> 4 : value & 15) : value)) return false;
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return true;
      case 2: {  // move right and up
        if (end - p < 2) return truncated();
        x += p[0];
        y += p[1];
        p += 2;
        if (x > w || y > h || (y == h && x > 0)) return past();
        break;
      }
      default: {  // `value` literal pixels, padded to a whole number of 16-bit words
        const std::size_t bytes = four_bits ? (value + 1) / 2 : value;
        const std::size_t padded = (bytes + 1) & ~std::size_t{1};
        if (static_cast<std::size_t>(end - p) < padded) return truncated();
        for (unsigned i = 0; i < value; ++i)
          if (!set(four_bits ? (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15) : p[i])) return false;
        p += padded;
      }
    }
  }
}

// What the file header and the info header say, checked for sense but not yet
// against the bytes that follow.
struct BmpHeader {
  int width = 0, height = 0;
  bool top_down = false;
  unsigned bpp = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colours_used = 0;
  std::size_t palette_entry = 4;   // bytes per palette entry
  std::uint32_t pixel_offset = 0;
  std::size_t after_header = 0;    // where masks or palette may start
  bool rle() const { return compression == kRle8 || compression == kRle4; }
  bool bitfields() const { return compression == kBitFields || compression == kAlphaBitFields; }
};

bool read_header(const std::uint8_t* data, std::size_t size, BmpHeader& hdr, DecodeStatus& status) {
  auto unsupported = [&] { return status.fail(DecodeError::unsupported, "unsupported BMP format"); };
  if (size < 14 + 4) return status.fail(DecodeError::truncated, "truncated BMP data");
  if (data[0] != 'B' || data[1] != 'M') return status.fail(DecodeError::unknown_format, "not a BMP file");
  hdr.pixel_offset = le32(data + 10);
  const std::uint32_t header_size = le32(data + 14);
  if (header_size != 12 && header_size != 40 && header_size != 52 && header_size != 56 && header_size != 64 &&
      header_size != 108 && header_size != 124)
    return status.fail(DecodeError::unsupported, "unsupported BMP header");
  if (size < 14 + std::size_t{header_size}) return status.fail(DecodeError::truncated, "truncated BMP data");
  hdr.after_header = 14 + std::size_t{header_size};
  const std::uint8_t* hd = data + 14;

  std::int64_t width, height;
  if (header_size == 12) {  // OS/2 core header: 16-bit sizes, 3-byte palette entries
    width = le16(hd + 4);
    height = static_cast<std::int16_t>(le16(hd + 6));
    hdr.bpp = le16(hd + 10);
    hdr.palette_entry = 3;
  } else {
    width = static_cast<std::int32_t>(le32(hd + 4));
    height = static_cast<std::int32_t>(le32(hd + 8));
    hdr.bpp = le16(hd + 14);
    hdr.compression = le32(hd + 16);
    hdr.colours_used = le32(hd + 32);
  }
  hdr.top_down = height < 0;
  if (hdr.top_down) height = -height;
  if (width <= 0 || height <= 0) return status.fail(DecodeError::corrupt, "corrupt BMP header");
  if (!status.check_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) return false;
  hdr.width = static_cast<int>(width);
  hdr.height = static_cast<int>(height);

  const unsigned bpp = hdr.bpp;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return unsupported();
  if (hdr.compression == kRle8 && bpp != 8) return unsupported();
  if (hdr.compression == kRle4 && bpp != 4) return unsupported();
  if (hdr.bitfields() && bpp != 16 && bpp != 32) return unsupported();
  if (hdr.compression != kRgb && !hdr.rle() && !hdr.bitfields())
    return status.fail(DecodeError::unsupported, "unsupported BMP compression");
  if (hdr.rle() && hdr.top_down) return status.fail(DecodeError::corrupt, "corrupt BMP header");
  return true;
}

struct BmpMasks {
  Channel red, green, blue, alpha;
};

// Bit masks: inside the larger headers, or just after the 40-byte one (moving
// hdr.after_header past them); 5-5-5 for plain 16-bit pixels.
bool read_masks(const std::uint8_t* data, std::size_t size, BmpHeader& hdr, BmpMasks& m, DecodeStatus& status) {
  if (!hdr.bitfields()) {
    if (hdr.bpp == 16) {
      m.red.set(0x7C00);
      m.green.set(0x03E0);
      m.blue.set(0x001F);
    }
    return true;
  }
  const std::uint8_t* at = data + 14 + 40;
  const std::uint32_t header_size = le32(data + 14);
  const bool has_alpha_mask = header_size >= 56 || hdr.compression == kAlphaBitFields;
  const std::size_t masks_end = 14 + 40 + std::size_t{has_alpha_mask ? 16U : 12U};
  if (masks_end > hdr.after_header) {
    if (size < masks_end) return status.fail(DecodeError::truncated, "truncated BMP data");
    hdr.after_header = masks_end;
  }
  if (!m.red.set(le32(at)) || !m.green.set(le32(at + 4)) || !m.blue.set(le32(at + 8)) ||
      !m.alpha.set(has_alpha_mask ? le32(at + 12) : 0))
    return status.fail(DecodeError::corrupt, "corrupt BMP bit masks");
  const std::uint64_t limit = hdr.bpp == 16 ? 0xFFFF : 0xFFFFFFFF;
  if (m.red.mask > limit || m.green.mask > limit || m.blue.mask > limit || m.alpha.mask > limit)
    return status.fail(DecodeError::corrupt, "corrupt BMP bit masks");
  return true;
}

// Palette entries as R G B, between the header and the pixels, never past either.
bool read_palette(const std::uint8_t* data, std::size_t size, const BmpHeader& hdr, std::vector<std::uint8_t>& palette,
                  DecodeStatus& status) {
  palette.clear();
  if (hdr.bpp > 8) return true;
  const std::size_t full = std::size_t{1} << hdr.bpp;
  std::size_t count = hdr.colours_used == 0 || hdr.colours_used > full ? full : hdr.colours_used;
  if (hdr.pixel_offset > hdr.after_header) {
    const std::size_t room = (hdr.pixel_offset - hdr.after_header) / hdr.palette_entry;
    if (room < count) count = room;
  }
  if (size < hdr.after_header + count * hdr.palette_entry)
    return status.fail(DecodeError::truncated, "truncated BMP data");
  palette.resize(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = data + hdr.after_header + i * hdr.palette_entry;
    palette[i * 3 + 0] = e[2];
    palette[i * 3 + 1] = e[1];
    palette[i * 3 + 2] = e[0];
  }
  return true;
}


// Where decoded rows go: straight into the picture, or through a shrinker
// (DecodeStatus::shrinks) so that the whole picture is never held.
class RowSink {
 public:
  RowSink(const BmpHeader& hdr, int bpp, DecodeStatus& status) : hdr_(hdr) {
    if (status.shrinks(static_cast<std::uint64_t>(hdr.width), static_cast<std::uint64_t>(hdr.height), bpp)) {
      shrinker_ = std::make_unique<BoxShrinker>(hdr.width, hdr.height, status.fit.width, status.fit.height, bpp);
      row_.resize(static_cast<std::size_t>(hdr.width) * static_cast<std::size_t>(bpp));
    } else {
      out_ = Image(hdr.width, hdr.height, bpp);
    }
  }
  // Where row `stored_row` (counted as the file stores them) is to be written.
  std::uint8_t* row(int stored_row) {
    if (!shrinker_) return out_.at(0, picture_row(stored_row));
    return row_.data();
  }
  // Row `stored_row`, written where row() said, is complete.
  void done(int stored_row) {
    if (shrinker_) shrinker_->add_row(picture_row(stored_row), row_.data());
  }
  Image finish() { return shrinker_ ? shrinker_->finish() : std::move(out_); }

 private:
  int picture_row(int stored_row) const { return hdr_.top_down ? stored_row : hdr_.height - 1 - stored_row; }

  const BmpHeader& hdr_;
  Image out_;
  std::unique_ptr<BoxShrinker> shrinker_;
  std::vector<std::uint8_t> row_;
};

// Run-length rows, checked whole before the picture is allocated. Pixels the
// runs skip keep palette entry 0, or black when there is none. The runs go up
// the picture row by row and never come back down, so each row is complete
// once they leave it.
bool read_rle_rows(const std::uint8_t* pixels, const std::uint8_t* end, const BmpHeader& hdr,
                   const std::vector<std::uint8_t>& palette, Image& out, DecodeStatus& status) {
  const std::size_t count = palette.size() / 3;
  const bool four_bits = hdr.compression == kRle4;
  if (!walk_rle(pixels, end, four_bits, hdr.width, hdr.height, [&](int, int, unsigned index) { return index < count; },
                status))
    return false;
  RowSink sink(hdr, 3, status);
  std::uint8_t fill[3] = {0, 0, 0};
  if (count > 0) std::memcpy(fill, palette.data(), 3);
  int open = -1;  // the row being written, counted from the bottom
  std::uint8_t* row = nullptr;
  auto move_to = [&](int r) {
    for (; open < r; ++open) {
      if (open >= 0) sink.done(open);
      if (open + 1 < hdr.height) {
        row = sink.row(open + 1);
        for (int x = 0; x < hdr.width; ++x) std::memcpy(row + 3 * x, fill, 3);
      }
    }
  };
  auto write = [&](int x, int r, unsigned index) {
    move_to(r);
    std::memcpy(row + 3 * x, &palette[index * 3], 3);
    return true;
  };
  if (!walk_rle(pixels, end, four_bits, hdr.width, hdr.height, write, status)) return false;
  move_to(hdr.height);
  out = sink.finish();
  return true;
}

// Uncompressed rows: palette indices, bit fields, or B G R bytes.
bool read_packed_rows(const std::uint8_t* pixels, const BmpHeader& hdr, const BmpMasks& m,
                      const std::vector<std::uint8_t>& palette, std::uint64_t stride, Image& out, DecodeStatus& status) {
  const int w = hdr.width;
  const unsigned bpp = hdr.bpp;
  const bool has_alpha = m.alpha.mask != 0;
  const int out_bpp = has_alpha ? 4 : 3;
  const std::size_t count = palette.size() / 3;
  RowSink sink(hdr, out_bpp, status);
  for (int r = 0; r < hdr.height; ++r) {
    const std::uint8_t* s = pixels + stride * static_cast<std::uint64_t>(r);
    std::uint8_t* o = sink.row(r);
    if (bpp <= 8) {
      const unsigned per_byte = 8 / bpp, mask = (1U << bpp) - 1;
      for (int x = 0; x < w; ++x, o += 3) {
        const unsigned shift = 8 - bpp * (static_cast<unsigned>(x) % per_byte + 1);
        const unsigned index = (s[static_cast<unsigned>(x) / per_byte] >> shift) & mask;
        if (index >= count) return status.fail(DecodeError::corrupt, "BMP palette index out of range");
        std::memcpy(o, &palette[index * 3], 3);
      }
    } else if (bpp == 24 || (bpp == 32 && !hdr.bitfields())) {  // B G R (and an unused byte)
      const unsigned step = bpp / 8;
      for (int x = 0; x < w; ++x, o += 3, s += step) {
        o[0] = s[2];
        o[1] = s[1];
        o[2] = s[0];
      }
    } else {
      for (int x = 0; x < w; ++x, o += out_bpp) {
        const std::uint32_t px = bpp == 16 ? le16(s + 2 * x) : le32(s + 4 * x);
        o[0] = m.red.get(px, 0);
        o[1] = m.green.get(px, 0);
        o[2] = m.blue.get(px, 0);
        if (has_alpha) o[3] = m.alpha.get(px, 255);
      }
    }
    sink.done(r);
  }
  out = sink.finish();
  return true;
}

}  // namespace

bool decode_bmp(const std::uint8_t* data, std::size_t size, Image& out, DecodeStatus& status) {
  out = Image();
  BmpHeader hdr;
  BmpMasks masks;
  std::vector<std::uint8_t> palette;
  if (!read_header(data, size, hdr, status) || !read_masks(data, size, hdr, masks, status) ||
      !read_palette(data, size, hdr, palette, status))
    return false;
  if (hdr.pixel_offset < hdr.after_header || hdr.pixel_offset >= size)
    return status.fail(DecodeError::corrupt, "corrupt BMP pixel offset");
  const std::uint8_t* pixels = data + hdr.pixel_offset;
  const std::uint8_t* end = data + size;

  bool ok;
  if (hdr.rle()) {
    ok = read_rle_rows(pixels, end, hdr, palette, out, status);
  } else {
    const std::uint64_t stride = (std::uint64_t{static_cast<std::uint32_t>(hdr.width)} * hdr.bpp + 31) / 32 * 4;
    if (static_cast<std::uint64_t>(end - pixels) < stride * static_cast<std::uint64_t>(hdr.height))
      return status.fail(DecodeError::truncated, "truncated BMP data");
    ok = read_packed_rows(pixels, hdr, masks, palette, stride, out, status);
  }
  if (!ok) out = Image();
  return ok;
}

}  // namespace tl::codec

namespace tl {

bool encode_bmp_memory(const Image& img, std::vector<std::uint8_t>& out, std::string* reason) {
  return encode_bmp_rows(codec::rows_of(img), out, reason);
}

bool encode_bmp_rows(const PictureRows& img, std::vector<std::uint8_t>& out, std::string* reason) {
  out.clear();
  if (img.width <= 0 || img.height <= 0 || (img.bytes_per_pixel != 3 && img.bytes_per_pixel != 4) || !img.row) {
    if (reason) *reason = "not an encodable image";
    return false;
  }
  if (img.width > kMaxImageSide || img.height > kMaxImageSide) {
    if (reason) *reason = "image too large";
    return false;
  }
  const bool with_alpha = img.bytes_per_pixel == 4;
  const std::uint32_t header = with_alpha ? 108 : 40;  // the alpha mask needs the larger header
  const std::size_t stride = with_alpha ? std::size_t(img.width) * 4 : (std::size_t(img.width) * 3 + 3) / 4 * 4;
  const std::size_t offset = 14 + header;
  const std::size_t total = offset + stride * static_cast<std::size_t>(img.height);
  out.assign(total, 0);
  auto put16 = [&](std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<std::uint32_t>(total));
  put32(10, static_cast<std::uint32_t>(offset));
  put32(14, header);
  put32(18, static_cast<std::uint32_t>(img.width));
  put32(22, static_cast<std::uint32_t>(img.height));  // positive: bottom row first
  put16(26, 1);
  put16(28, with_alpha ? 32 : 24);
  put32(30, with_alpha ? codec::kBitFields : codec::kRgb);
  put32(34, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(img.height)));
  put32(38, 2835);  // 72 dots per inch
  put32(42, 2835);
  if (with_alpha) {
    put32(54, 0x00FF0000);
    put32(58, 0x0000FF00);
    put32(62, 0x000000FF);
    put32(66, 0xFF000000);
    put32(70, 0x73524742);  // 'sRGB'
  }
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.bytes_per_pixel));
  // Bottom up, as the file lays them: a row that repeats the one above it
  // repeats the row just written.
  for (int y = img.height - 1; y >= 0; --y) {
    std::uint8_t* d = out.data() + offset + stride * static_cast<std::size_t>(img.height - 1 - y);
    if (y + 1 < img.height && img.repeats && img.repeats(y + 1)) {
      std::memcpy(d, d - stride, stride);
      continue;
    }
    const std::uint8_t* s = img.row(y, scratch.data());
    for (int x = 0; x < img.width; ++x, s += img.bytes_per_pixel, d += img.bytes_per_pixel) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      if (with_alpha) d[3] = s[3];
    }
  }
  return true;
}

}  // namespace tl
