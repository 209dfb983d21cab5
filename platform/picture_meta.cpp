// The profile and metadata blocks of JPEG and PNG files, read from the bytes
// before the pixels and written back into a file our encoders made. Every
// length is checked against what is left: these bytes are the file's.
#include "platform/picture_meta.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

namespace tl {
namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

bool starts(const std::uint8_t* p, std::size_t n, std::string_view word) {
  return n >= word.size() && std::memcmp(p, word.data(), word.size()) == 0;
}

// zlib data, at most `limit` bytes once inflated; empty when damaged or larger.
std::vector<std::uint8_t> inflated(const std::uint8_t* p, std::size_t n, std::size_t limit) {
  std::vector<std::uint8_t> out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = const_cast<std::uint8_t*>(p);
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(n, 0xFFFFFFFFu));
  std::uint8_t chunk[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = sizeof chunk - z.avail_out;
    if (out.size() + got > limit) status = Z_MEM_ERROR;
    else out.insert(out.end(), chunk, chunk + got);
    if (status == Z_OK && got == 0 && z.avail_in == 0) status = Z_DATA_ERROR;
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) return {};
  return out;
}

std::vector<std::uint8_t> deflated(const std::uint8_t* p, std::size_t n) {
  uLongf size = compressBound(static_cast<uLong>(n));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, p, static_cast<uLong>(n), 9) != Z_OK) return {};
  out.resize(size);
  return out;
}

constexpr std::size_t kMaxBlock = std::size_t{64} << 20;  // what the file reader allows metadata

// Photoshop's image resources (APP13): the IPTC records are resource 0x0404.
void read_photoshop(const std::uint8_t* p, std::size_t n, PictureMeta& meta) {
  std::size_t at = 0;
  while (at + 12 <= n && std::memcmp(p + at, "8BIM", 4) == 0) {
    const std::uint16_t id = be16(p + at + 4);
    std::size_t name = 1 + p[at + 6];  // a Pascal string, padded to an even length
    name += name & 1;
    if (at + 6 + name + 4 > n) return;
    const std::size_t size = be32(p + at + 6 + name), data = at + 6 + name + 4;
    if (size > n - data) return;
    if (id == 0x0404) meta.iptc.insert(meta.iptc.end(), p + data, p + data + size);
    at = data + size + (size & 1);
  }
}

std::vector<std::uint8_t> photoshop_iptc(const std::vector<std::uint8_t>& iptc) {
  std::vector<std::uint8_t> out = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0,
                                   '8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};
  put_be32(out, static_cast<std::uint32_t>(iptc.size()));
  out.insert(out.end(), iptc.begin(), iptc.end());
  if (iptc.size() & 1) out.push_back(0);
  return out;
}

// ImageMagick's and Exiv2's way of keeping a block in a PNG text chunk under
// "Raw profile type NAME": "\nNAME\n", the length in bytes, "\n", then the
// bytes in hexadecimal over lines. Empty when it is not of that shape.
std::vector<std::uint8_t> raw_profile(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == '\n') ++at;
  at = text.find('\n', at);  // past the name
  if (at == std::string_view::npos) return {};
  while (at < text.size() && (text[at] == '\n' || text[at] == ' ')) ++at;
  std::size_t length = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    length = length * 10 + static_cast<std::size_t>(text[at] - '0');
    if (length > kMaxBlock) return {};
  }
  if (length > text.size() / 2) return {};
  std::vector<std::uint8_t> out;
  out.reserve(length);
  int high = -1;
  for (; at < text.size() && out.size() < length; ++at) {
    const char c = text[at];
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) {
      if (c == '\n' || c == ' ' || c == '\r') continue;
      return {};
    }
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (out.size() != length) return {};
  return out;
}

// IPTC records, bare or in Photoshop's image resources, as either writer keeps them.
void read_iptc_block(const std::vector<std::uint8_t>& block, PictureMeta& meta) {
  if (!meta.iptc.empty() || block.empty()) return;
  if (block.size() >= 4 && std::memcmp(block.data(), "8BIM", 4) == 0) read_photoshop(block.data(), block.size(), meta);
  else if (block[0] == 0x1C) meta.iptc = block;
}

constexpr std::string_view kXmpJpeg{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kIccJpeg{"ICC_PROFILE\0", 12};

}  // namespace

void read_photoshop_resources(const std::uint8_t* data, std::size_t size, PictureMeta& meta) {
  if (meta.iptc.empty()) read_photoshop(data, size, meta);
}

void read_jpeg_meta(const std::uint8_t* data, std::size_t size, PictureMeta& meta) {
  std::map<int, std::vector<std::uint8_t>> icc_parts;
  int icc_count = 0;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return;
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xFF) {
      ++at;  // fill byte
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the pixels: no metadata after them is read
    const std::size_t len = be16(data + at + 2);
    if (len < 2 || len > size - at - 2) break;
    const std::uint8_t* p = data + at + 4;
    const std::size_t n = len - 2;
    if (marker == 0xE1 && starts(p, n, std::string_view("Exif\0\0", 6)) && meta.exif.empty()) {
      meta.exif.assign(p + 6, p + n);
    } else if (marker == 0xE1 && starts(p, n, kXmpJpeg) && meta.xmp.empty()) {
      meta.xmp.assign(reinterpret_cast<const char*>(p + kXmpJpeg.size()), n - kXmpJpeg.size());
    } else if (marker == 0xE2 && starts(p, n, kIccJpeg) && n >= kIccJpeg.size() + 2) {
      const int seq = p[12], count = p[13];
      if (icc_count == 0) icc_count = count;
      if (count == icc_count && seq >= 1 && seq <= count)
        icc_parts[seq].assign(p + kIccJpeg.size() + 2, p + n);
    } else if (marker == 0xED && starts(p, n, std::string_view("Photoshop 3.0\0", 14))) {
      read_photoshop(p + 14, n - 14, meta);
    }
    at += 2 + len;
  }
  // A profile comes whole or not at all.
  if (icc_count > 0 && static_cast<int>(icc_parts.size()) == icc_count)
    for (const auto& [seq, part] : icc_parts) meta.icc.insert(meta.icc.end(), part.begin(), part.end());
}

namespace {

// A tEXt or zTXt chunk "Raw profile type iptc" (or exif, APP1, xmp): what a
// PNG written by ImageMagick or Exiv2 keeps there, for what no chunk of its
// own holds.
void read_raw_profile_chunk(const std::uint8_t* p, std::size_t len, bool compressed, PictureMeta& meta) {
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(p, 0, std::min<std::size_t>(len, 80)));
  if (!end) return;
  const std::string_view name(reinterpret_cast<const char*>(p) + 17, static_cast<std::size_t>(end - p) - 17);
  std::size_t q = static_cast<std::size_t>(end - p) + 1;
  std::vector<std::uint8_t> text;
  if (compressed) {
    if (q >= len || p[q] != 0) return;  // deflate is the only method
    text = inflated(p + q + 1, len - q - 1, 2 * kMaxBlock + 64);
  } else {
    text.assign(p + q, p + len);
  }
  const std::vector<std::uint8_t> block =
      raw_profile({reinterpret_cast<const char*>(text.data()), text.size()});
  if (name == "iptc") {
    read_iptc_block(block, meta);
  } else if ((name == "exif" || name == "APP1") && meta.exif.empty()) {
    // Often as an APP1 marker's body, "Exif\0\0" first.
    const std::size_t skip = starts(block.data(), block.size(), std::string_view("Exif\0\0", 6)) ? 6 : 0;
    meta.exif.assign(block.begin() + static_cast<std::ptrdiff_t>(skip), block.end());
  } else if (name == "xmp" && meta.xmp.empty()) {
    meta.xmp.assign(block.begin(), block.end());
  }
}

}  // namespace

void read_png_meta(const std::uint8_t* data, std::size_t size, PictureMeta& meta) {
  bool srgb = false, pixels = false;
  CodedColour coded;
  std::size_t at = 8;
  while (at + 12 <= size) {
    const std::size_t len = be32(data + at);
    if (len > size - at - 12) break;
    const std::uint8_t* type = data + at + 4;
    const std::uint8_t* p = data + at + 8;
    if (std::memcmp(type, "IEND", 4) == 0) break;
    // The colour chunks come before the pixels; the metadata may follow them
    // (ImageMagick writes its eXIf there).
    if (std::memcmp(type, "IDAT", 4) == 0) {
      pixels = true;
    } else if (pixels && (std::memcmp(type, "iCCP", 4) == 0 || std::memcmp(type, "sRGB", 4) == 0 ||
                          std::memcmp(type, "gAMA", 4) == 0 || std::memcmp(type, "cHRM", 4) == 0)) {
      // Misplaced: what readers ignore.
    } else if (std::memcmp(type, "iCCP", 4) == 0) {
      const auto* end = static_cast<const std::uint8_t*>(std::memchr(p, 0, std::min<std::size_t>(len, 80)));
      if (end && end + 2 <= p + len && end[1] == 0) meta.icc = inflated(end + 2, static_cast<std::size_t>(p + len - end - 2), kMaxBlock);
    } else if (std::memcmp(type, "sRGB", 4) == 0) {
      srgb = true;
    } else if (std::memcmp(type, "gAMA", 4) == 0 && len == 4 && be32(p) > 0) {
      coded.curve = CodedColour::Curve::gamma;
      coded.gamma = 100000.0 / be32(p);
    } else if (std::memcmp(type, "cHRM", 4) == 0 && len == 32) {
      // White, red, green, blue as stored; kept red, green, blue, white.
      static constexpr int kOrder[8] = {2, 3, 4, 5, 6, 7, 0, 1};
      for (int i = 0; i < 8; ++i) coded.xy[i] = be32(p + 4 * kOrder[i]) / 100000.0;
      coded.has_primaries = true;
    } else if (std::memcmp(type, "eXIf", 4) == 0 && meta.exif.empty()) {
      meta.exif.assign(p, p + len);
    } else if ((std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0) &&
               starts(p, len, std::string_view("Raw profile type ", 17))) {
      read_raw_profile_chunk(p, len, type[0] == 'z', meta);
    } else if (std::memcmp(type, "zTXt", 4) == 0 && starts(p, len, std::string_view("XML:com.adobe.xmp\0\0", 19)) &&
               meta.xmp.empty()) {
      // libvips keeps its XMP so, compressed, rather than in iTXt.
      const std::vector<std::uint8_t> text = inflated(p + 19, len - 19, kMaxBlock);
      meta.xmp.assign(text.begin(), text.end());
    } else if (std::memcmp(type, "iTXt", 4) == 0 && starts(p, len, std::string_view("XML:com.adobe.xmp\0", 18)) &&
               len >= 20 && meta.xmp.empty()) {
      // Keyword, compression flag and method, then a language and a translated keyword.
      const bool compressed = p[18] != 0;
      std::size_t q = 20;
      for (int skip = 0; skip < 2 && q < len; ++skip) {
        const auto* z = static_cast<const std::uint8_t*>(std::memchr(p + q, 0, len - q));
        q = z ? static_cast<std::size_t>(z - p) + 1 : len;
      }
      if (q < len) {
        if (!compressed) {
          meta.xmp.assign(reinterpret_cast<const char*>(p + q), len - q);
        } else {
          const std::vector<std::uint8_t> text = inflated(p + q, len - q, kMaxBlock);
          meta.xmp.assign(text.begin(), text.end());
        }
      }
    }
    at += 12 + len;
  }
  if (meta.icc.empty() && !srgb) meta.coded = coded;
}

namespace {

void put_png_chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t n) {
  put_be32(out, static_cast<std::uint32_t>(n));
  const std::size_t from = out.size();
  out.insert(out.end(), type, type + 4);
  if (n) out.insert(out.end(), data, data + n);
  put_be32(out, static_cast<std::uint32_t>(crc32(0, out.data() + from, static_cast<uInt>(n + 4))));
}

}  // namespace

bool add_png_meta(std::vector<std::uint8_t>& png, const PictureMeta& meta) {
  // After the signature and the header chunk (8 + 25 bytes), before anything else.
  constexpr std::size_t kAfterHeader = 33;
  if (png.size() < kAfterHeader || std::memcmp(png.data() + 12, "IHDR", 4) != 0) return false;
  std::vector<std::uint8_t> chunks;
  if (!meta.icc.empty()) {
    std::vector<std::uint8_t> body = {'I', 'C', 'C', ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
    const std::vector<std::uint8_t> z = deflated(meta.icc.data(), meta.icc.size());
    if (z.empty()) return false;
    body.insert(body.end(), z.begin(), z.end());
    put_png_chunk(chunks, "iCCP", body.data(), body.size());
  } else {
    const std::uint8_t perceptual = 0;
    put_png_chunk(chunks, "sRGB", &perceptual, 1);
  }
  if (!meta.exif.empty()) put_png_chunk(chunks, "eXIf", meta.exif.data(), meta.exif.size());
  if (!meta.xmp.empty()) {
    std::vector<std::uint8_t> body = {'X', 'M', 'L', ':', 'c', 'o', 'm', '.', 'a', 'd', 'o', 'b', 'e', '.',
                                      'x', 'm', 'p', 0,   0,   0,   0,   0};
    body.insert(body.end(), meta.xmp.begin(), meta.xmp.end());
    put_png_chunk(chunks, "iTXt", body.data(), body.size());
  }
  if (!meta.iptc.empty()) {
    // PNG has no chunk for IPTC: Exiv2's raw profile, Photoshop's resources
    // in hexadecimal, which Exiv2, ImageMagick and ExifTool read.
    const std::vector<std::uint8_t> irb = photoshop_iptc(meta.iptc);
    std::string text = "\niptc\n";
    char length[16];
    std::snprintf(length, sizeof length, "%8zu\n", irb.size() - 14);
    text += length;
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 14; i < irb.size(); ++i) {
      text += kHex[irb[i] >> 4];
      text += kHex[irb[i] & 15];
      if ((i - 14) % 36 == 35 || i + 1 == irb.size()) text += '\n';
    }
    const std::vector<std::uint8_t> z = deflated(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (z.empty()) return false;
    std::vector<std::uint8_t> body;
    const std::string_view key("Raw profile type iptc\0\0", 23);  // and deflate
    body.insert(body.end(), key.begin(), key.end());
    body.insert(body.end(), z.begin(), z.end());
    put_png_chunk(chunks, "zTXt", body.data(), body.size());
  }
  png.insert(png.begin() + kAfterHeader, chunks.begin(), chunks.end());
  return true;
}

bool add_jpeg_meta(std::vector<std::uint8_t>& jpeg, const PictureMeta& meta, const std::vector<std::uint8_t>& srgb) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
  std::vector<std::uint8_t> segments;
  auto segment = [&](std::uint8_t marker, std::string_view head, const std::uint8_t* p, std::size_t n) {
    if (head.size() + n + 2 > 0xFFFF) return false;
    segments.push_back(0xFF);
    segments.push_back(marker);
    const std::size_t len = head.size() + n + 2;
    segments.push_back(static_cast<std::uint8_t>(len >> 8));
    segments.push_back(static_cast<std::uint8_t>(len));
    segments.insert(segments.end(), head.begin(), head.end());
    segments.insert(segments.end(), p, p + n);
    return true;
  };
  // After the JFIF marker our encoder writes first, where readers look for them.
  std::size_t at = 2;
  if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + be16(&jpeg[4]);
  if (at > jpeg.size()) return false;
  if (!meta.exif.empty() && !segment(0xE1, std::string_view("Exif\0\0", 6), meta.exif.data(), meta.exif.size()))
    return false;
  if (!meta.xmp.empty() &&
      !segment(0xE1, kXmpJpeg, reinterpret_cast<const std::uint8_t*>(meta.xmp.data()), meta.xmp.size()))
    return false;
  // A profile in parts of at most 65519 bytes, numbered from 1.
  const std::vector<std::uint8_t>& icc = meta.icc.empty() ? srgb : meta.icc;
  constexpr std::size_t kPart = 65519;
  const std::size_t parts = (icc.size() + kPart - 1) / kPart;
  if (parts > 255) return false;
  for (std::size_t i = 0; i < parts; ++i) {
    std::string head(kIccJpeg);
    head += static_cast<char>(i + 1);
    head += static_cast<char>(parts);
    const std::size_t from = i * kPart;
    segment(0xE2, head, icc.data() + from, std::min(kPart, icc.size() - from));
  }
  if (!meta.iptc.empty()) {
    const std::vector<std::uint8_t> irb = photoshop_iptc(meta.iptc);
    if (!segment(0xED, {}, irb.data(), irb.size())) return false;
  }
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), segments.begin(), segments.end());
  return true;
}

}  // namespace tl
