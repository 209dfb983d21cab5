// Format sniffing, whole-file reads and all-or-nothing writes around the three codecs.
#include "platform/image_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/codec_internal.h"

namespace tl {
namespace {

constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 31;

bool set_reason(std::string* reason, const std::string& why) {
  if (reason) *reason = why;
  return false;
}

}  // namespace

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* reason) {
  bytes.clear();
  // Opening a FIFO without a writer would wait for ever, and a device can be
  // read for ever: only regular files are read, checked before and after opening.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return set_reason(reason, "cannot open file");
  if (!S_ISREG(st.st_mode)) return set_reason(reason, S_ISDIR(st.st_mode) ? "cannot open file" : "not a regular file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return set_reason(reason, "cannot open file");
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return set_reason(reason, "not a regular file");
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    ::close(fd);
    return set_reason(reason, "file too large");
  }
  bool ok = true;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = set_reason(reason, "cannot open file");  // a folder, or an unreadable device
      break;
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
      ok = set_reason(reason, "file too large");
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}

DecodeResult decode_image(const std::uint8_t* data, std::size_t size, Image& out, std::uint64_t max_pixels) {
  static constexpr std::uint8_t kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  codec::DecodeStatus status;
  status.max_pixels = max_pixels;
  bool ok = false;
  if (!data || size == 0) {
    status.fail(DecodeError::empty, "empty file");
  } else if (size >= 8 && std::memcmp(data, kPngMagic, 8) == 0) {
    ok = codec::decode_png(data, size, out, status);
  } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    ok = codec::decode_jpeg(data, size, out, status);
  } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    ok = codec::decode_bmp(data, size, out, status);
  } else {
    status.fail(DecodeError::unknown_format, "not a PNG, JPEG or BMP file");
  }
  if (!ok) {
    out = Image();
    status.warnings.clear();
  }
  return std::move(static_cast<DecodeResult&>(status));
}

bool decode_image_memory(const std::uint8_t* data, std::size_t size, Image& out, std::string* reason) {
  DecodeResult r = decode_image(data, size, out);
  return r || set_reason(reason, r.reason);
}

bool decode_image_file(const std::string& path, Image& out, std::string* reason) {
  std::vector<std::uint8_t> bytes;
  if (!read_whole_file(path, bytes, reason)) {
    out = Image();
    return false;
  }
  return decode_image_memory(bytes.data(), bytes.size(), out, reason);
}

bool encode_png_file(const Image& img, const std::string& path, std::string* reason) {
  std::vector<std::uint8_t> bytes;
  return encode_png_memory(img, bytes, reason) && write_file_atomically(path, bytes, reason);
}

bool encode_bmp_file(const Image& img, const std::string& path, std::string* reason) {
  std::vector<std::uint8_t> bytes;
  return encode_bmp_memory(img, bytes, reason) && write_file_atomically(path, bytes, reason);
}

namespace codec {

Image apply_orientation(const Image& img, int orientation) {
  if (orientation < 2 || orientation > 8) return img;
  const int w = img.width, h = img.height, bpp = img.bytes_per_pixel;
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
