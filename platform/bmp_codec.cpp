// Our own BMP reader and writer. Every field of the file is distrusted: header
// sizes, offsets, palette sizes and indices, bit masks and RLE runs are checked
// against the bytes actually present before they are used.
#include <bit>
#include <cstring>
#include <vector>

#include "platform/codec_internal.h"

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

struct Fail {
  std::string& reason;
  bool operator()(const char* why) const {
    reason = why;
    return false;
  }
};

// Walks an RLE stream and hands every pixel it sets to `put(x, row, index)`, rows
// counted from the bottom. Run once without writing to check the whole stream
// before any pixel buffer exists, then again to write.
template <typename Put>
bool walk_rle(const std::uint8_t* p, const std::uint8_t* end, bool four_bits, int w, int h, Put put,
              std::string& reason) {
  Fail fail{reason};
  int x = 0, y = 0;
  auto set = [&](unsigned index) {
    if (x >= w || y >= h) return fail("BMP RLE data runs past the image");
    if (!put(x, y, index)) return fail("BMP palette index out of range");
    ++x;
    return true;
  };
  for (;;) {
    if (end - p < 2) return fail("truncated BMP data");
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
        if (end - p < 2) return fail("truncated BMP data");
        x += p[0];
        y += p[1];
        p += 2;
        if (x > w || y > h || (y == h && x > 0)) return fail("BMP RLE data runs past the image");
        break;
      }
      default: {  // `value` literal pixels, padded to a whole number of 16-bit words
        const std::size_t bytes = four_bits ? (value + 1) / 2 : value;
        const std::size_t padded = (bytes + 1) & ~std::size_t{1};
        if (static_cast<std::size_t>(end - p) < padded) return fail("truncated BMP data");
        for (unsigned i = 0; i < value; ++i)
          if (!set(four_bits ? (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15) : p[i])) return false;
        p += padded;
      }
    }
  }
}

}  // namespace

bool decode_bmp(const std::uint8_t* data, std::size_t size, Image& out, std::string& reason) {
  Fail fail{reason};
  out = Image();
  if (size < 14 + 4) return fail("truncated BMP data");
  if (data[0] != 'B' || data[1] != 'M') return fail("not a BMP file");
  const std::uint32_t pixel_offset = le32(data + 10);
  const std::uint32_t header_size = le32(data + 14);
  if (header_size != 12 && header_size != 40 && header_size != 52 && header_size != 56 && header_size != 64 &&
      header_size != 108 && header_size != 124)
    return fail("unsupported BMP header");
  if (size < 14 + std::size_t{header_size}) return fail("truncated BMP data");
  const std::uint8_t* hd = data + 14;

  std::int64_t width, height;
  unsigned bpp;
  std::uint32_t compression = kRgb, colours_used = 0;
  std::size_t palette_entry = 4;
  if (header_size == 12) {  // OS/2 core header: 16-bit sizes, 3-byte palette entries
    width = le16(hd + 4);
    height = static_cast<std::int16_t>(le16(hd + 6));
    bpp = le16(hd + 10);
    palette_entry = 3;
  } else {
    width = static_cast<std::int32_t>(le32(hd + 4));
    height = static_cast<std::int32_t>(le32(hd + 8));
    bpp = le16(hd + 14);
    compression = le32(hd + 16);
    colours_used = le32(hd + 32);
  }
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0 || height <= 0) return fail("corrupt BMP header");
  if (const char* problem = size_problem(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
    return fail(problem);
  const int w = static_cast<int>(width), h = static_cast<int>(height);

  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return fail("unsupported BMP format");
  const bool bitfields = compression == kBitFields || compression == kAlphaBitFields;
  if (compression == kRle8 && bpp != 8) return fail("unsupported BMP format");
  if (compression == kRle4 && bpp != 4) return fail("unsupported BMP format");
  if (bitfields && bpp != 16 && bpp != 32) return fail("unsupported BMP format");
  if (compression != kRgb && compression != kRle8 && compression != kRle4 && !bitfields)
    return fail("unsupported BMP compression");
  if ((compression == kRle8 || compression == kRle4) && top_down) return fail("corrupt BMP header");

  // Bit masks: inside the larger headers, or just after the 40-byte one.
  Channel red, green, blue, alpha;
  std::size_t after_header = 14 + std::size_t{header_size};
  if (bitfields) {
    // Masks a short header has no room for follow it, before the palette.
    const std::uint8_t* m = hd + 40;
    const bool has_alpha_mask = header_size >= 56 || compression == kAlphaBitFields;
    const std::size_t masks_end = 14 + 40 + std::size_t{has_alpha_mask ? 16U : 12U};
    if (masks_end > after_header) {
      if (size < masks_end) return fail("truncated BMP data");
      after_header = masks_end;
    }
    if (!red.set(le32(m)) || !green.set(le32(m + 4)) || !blue.set(le32(m + 8)) ||
        !alpha.set(has_alpha_mask ? le32(m + 12) : 0))
      return fail("corrupt BMP bit masks");
    const std::uint64_t limit = bpp == 16 ? 0xFFFF : 0xFFFFFFFF;
    if (red.mask > limit || green.mask > limit || blue.mask > limit || alpha.mask > limit)
      return fail("corrupt BMP bit masks");
  } else if (bpp == 16) {
    red.set(0x7C00);
    green.set(0x03E0);
    blue.set(0x001F);
  }

  // Palette: between the header and the pixels, never past either.
  std::vector<std::uint8_t> palette;  // 3 bytes per entry, R G B
  std::size_t palette_count = 0;
  if (bpp <= 8) {
    const std::size_t full = std::size_t{1} << bpp;
    palette_count = colours_used == 0 || colours_used > full ? full : colours_used;
    if (pixel_offset > after_header) {
      const std::size_t room = (pixel_offset - after_header) / palette_entry;
      if (room < palette_count) palette_count = room;
    }
    if (size < after_header + palette_count * palette_entry) return fail("truncated BMP data");
    palette.resize(palette_count * 3);
    for (std::size_t i = 0; i < palette_count; ++i) {
      const std::uint8_t* e = data + after_header + i * palette_entry;
      palette[i * 3 + 0] = e[2];
      palette[i * 3 + 1] = e[1];
      palette[i * 3 + 2] = e[0];
    }
  }
  if (pixel_offset < after_header || pixel_offset >= size) return fail("corrupt BMP pixel offset");
  const std::uint8_t* pixels = data + pixel_offset;
  const std::uint8_t* end = data + size;

  const bool rle = compression == kRle8 || compression == kRle4;
  const std::uint64_t stride = (std::uint64_t{static_cast<std::uint32_t>(w)} * bpp + 31) / 32 * 4;
  if (!rle && static_cast<std::uint64_t>(end - pixels) < stride * static_cast<std::uint64_t>(h))
    return fail("truncated BMP data");

  if (rle && !walk_rle(pixels, end, compression == kRle4, w, h,
                       [&](int, int, unsigned index) { return index < palette_count; }, reason))
    return false;

  const bool has_alpha = alpha.mask != 0;
  const int out_bpp = has_alpha ? 4 : 3;
  out = Image(w, h, out_bpp);
  auto out_row = [&](std::int64_t stored_row) {
    return out.at(0, top_down ? static_cast<int>(stored_row) : h - 1 - static_cast<int>(stored_row));
  };
  auto from_palette = [&](std::uint8_t* o, unsigned index) {
    if (index >= palette_count) return false;
    std::memcpy(o, &palette[index * 3], 3);
    return true;
  };

  if (rle) {
    // Pixels the runs skip keep palette entry 0, or black when there is none.
    std::uint8_t fill[3] = {0, 0, 0};
    if (palette_count > 0) std::memcpy(fill, palette.data(), 3);
    for (std::size_t i = 0; i < out.pixels.size(); i += 3) std::memcpy(&out.pixels[i], fill, 3);
    auto write = [&](int x, int r, unsigned index) { return from_palette(out_row(r) + 3 * x, index); };
    if (!walk_rle(pixels, end, compression == kRle4, w, h, write, reason)) {
      out = Image();
      return false;
    }
    return true;
  }

  for (int r = 0; r < h; ++r) {
    const std::uint8_t* s = pixels + stride * static_cast<std::uint64_t>(r);
    std::uint8_t* o = out_row(r);
    switch (bpp) {
      case 1:
      case 4:
      case 8: {
        const unsigned per_byte = 8 / bpp, mask = (1U << bpp) - 1;
        for (int x = 0; x < w; ++x, o += 3) {
          const unsigned shift = 8 - bpp * (static_cast<unsigned>(x) % per_byte + 1);
          const unsigned index = (s[static_cast<unsigned>(x) / per_byte] >> shift) & mask;
          if (!from_palette(o, index)) {
            out = Image();
            return fail("BMP palette index out of range");
          }
        }
        break;
      }
      case 16:
      case 32:
        if (bpp == 32 && !bitfields) {  // B G R and an unused byte
          for (int x = 0; x < w; ++x, o += 3, s += 4) {
            o[0] = s[2];
            o[1] = s[1];
            o[2] = s[0];
          }
          break;
        }
        for (int x = 0; x < w; ++x, o += out_bpp) {
          const std::uint32_t px = bpp == 16 ? le16(s + 2 * x) : le32(s + 4 * x);
          o[0] = red.get(px, 0);
          o[1] = green.get(px, 0);
          o[2] = blue.get(px, 0);
          if (has_alpha) o[3] = alpha.get(px, 255);
        }
        break;
      case 24:
        for (int x = 0; x < w; ++x, o += 3, s += 3) {
          o[0] = s[2];
          o[1] = s[1];
          o[2] = s[0];
        }
        break;
    }
  }
  return true;
}

}  // namespace tl::codec

namespace tl {

bool encode_bmp_memory(const Image& img, std::vector<std::uint8_t>& out, std::string* reason) {
  out.clear();
  if (img.empty() || (img.bytes_per_pixel != 3 && img.bytes_per_pixel != 4) ||
      img.pixels.size() != static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) *
                               static_cast<std::size_t>(img.bytes_per_pixel)) {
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
  for (int y = 0; y < img.height; ++y) {
    std::uint8_t* d = out.data() + offset + stride * static_cast<std::size_t>(img.height - 1 - y);
    const std::uint8_t* s = img.at(0, y);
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
