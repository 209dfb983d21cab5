// Writes small valid files as starting points for the fuzzers, each without its
// signature (the fuzz targets put it back): make_seeds FOLDER →
// FOLDER/{png,jpeg,bmp,tiff,webp,heif}/
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image_codec.h"
#include "platform/picture_format.h"
#include "tests/support/jpeg_file.h"

namespace {

// Byte i is i * 37 % 251, so a run repeats exactly, neighbouring bytes differ and the values stay
// within 0..250: byte 7 is 259 % 251 = 8.
tl::Image pattern(int w, int h, int bpp) {
  tl::Image img(w, h, bpp);
  for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>(i * 37 % 251);
  return img;
}

// An APP1 "Exif" payload whose only entry is the orientation, little-endian TIFF.
std::vector<std::uint8_t> exif_orientation(unsigned orientation) {
  // A 6-byte prefix, an 8-byte TIFF header pointing at offset 8, an entry count of 1, one 12-byte
  // entry (tag 0x0112, type 3 for 16 bits, count 1, the value) and a zero offset for no further
  // directory: 32 bytes.
  return {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
          0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
}

std::vector<std::uint8_t> jpeg(int w, int h, bool grey, bool progressive, unsigned orientation = 0) {
  tl::test::JpegOptions opts;
  opts.in = grey ? JCS_GRAYSCALE : JCS_RGB;
  opts.progressive = progressive;
  if (orientation) opts.app1 = exif_orientation(orientation);
  return tl::test::write_jpeg(pattern(w, h, grey ? 1 : 3).pixels.data(), w, h, opts);
}

void append(png_structp png, png_bytep d, std::size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), d, d + n);
}

// Adam7: `depth`-bit palette indices or 8-bit RGB, w x h, from the pattern's bytes.
std::vector<std::uint8_t> interlaced_png(int w, int h, bool palette, int depth) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // An RGB row uses all w * 3 bytes; a 4-bit palette row of 9 pixels reads only the first 5 of its
  // 27.
  const tl::Image bytes = pattern(w * 3, h, 1);
  std::vector<png_bytep> rows;
  for (int y = 0; y < h; ++y) rows.push_back(const_cast<png_bytep>(bytes.at(0, y)));
  // libpng reports an error by jumping back here, so the vectors are built above: the jump then
  // skips none of their destructors.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i), 7};
  // With 1 << depth entries every index has a colour; the array holds 16, so depth may be 4 at
  // most.
  if (palette) png_set_PLTE(png, info, colours, 1 << depth);
  png_write_info(png, info);
  // Runs the Adam7 passes itself and goes over the rows again for each, so all of them must be in
  // memory.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// `skip` must match the signature that the format's fuzz target puts back: 8 bytes for PNG, 3 for
// JPEG, 2 for BMP.
void save(const std::string& path, const std::vector<std::uint8_t>& b, std::size_t skip) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data() + skip),
                                              static_cast<std::streamsize>(b.size() - skip));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  for (const char* sub : {"/png", "/jpeg", "/bmp", "/tiff", "/webp", "/heif"})
    std::filesystem::create_directories(dir + sub);
  int n = 0;
  for (int bpp : {3, 4}) {
    std::vector<std::uint8_t> b;
    tl::encode_png_memory(pattern(5, 3, bpp), b);
    save(dir + "/png/seed" + std::to_string(n), b, 8);
    tl::encode_bmp_memory(pattern(5, 3, bpp), b);
    save(dir + "/bmp/seed" + std::to_string(n), b, 2);
    ++n;
  }
  // Metadata blocks for the chunk and tag readers: a little EXIF, XMP and IPTC.
  tl::PictureMeta meta;
  meta.exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  meta.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
  meta.iptc = {0x1C, 2, 116, 0, 3, 'a', 'b', 'c'};
  {
    std::vector<std::uint8_t> b;
    if (tl::encode_picture(pattern(5, 3, 3), tl::PictureFormat::Png, 0, b, nullptr, nullptr, &meta)) {
      // Without the sRGB chunk the writer adds: colour chunks that mutate into
      // a profile cost a transform a run, which would take most of the time.
      const std::string_view bytes(reinterpret_cast<const char*>(b.data()), b.size());
      if (const std::size_t at = bytes.find("sRGB"); at != std::string_view::npos && at >= 4)
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(at - 4), b.begin() + static_cast<std::ptrdiff_t>(at + 9));
      save(dir + "/png/metadata", b, 8);
    }
    if (tl::encode_picture(pattern(6, 5, 3), tl::PictureFormat::Tiff, 0, b, nullptr, nullptr, &meta))
      save(dir + "/tiff/metadata", b, 4);
  }
  save(dir + "/png/interlaced-rgb", interlaced_png(11, 6, false, 8), 8);
  save(dir + "/png/interlaced-palette", interlaced_png(9, 13, true, 4), 8);
  save(dir + "/jpeg/rgb", jpeg(17, 9, false, false), 3);
  save(dir + "/jpeg/grey", jpeg(9, 17, true, false), 3);
  save(dir + "/jpeg/progressive", jpeg(16, 16, false, true), 3);
  save(dir + "/jpeg/turned", jpeg(7, 5, false, false, 6), 3);
  // Damaged pictures that still decode: cut short, closed early with an end marker.
  std::vector<std::uint8_t> big = jpeg(48, 48, false, false);
  big.resize(big.size() * 3 / 4);
  save(dir + "/jpeg/cut-short", big, 3);
  big.insert(big.end(), {0xFF, 0xD9});
  save(dir + "/jpeg/closed-early", big, 3);
  // RLE8, 4 × 2, two colours: a run padded past the row, an end of line, an end of bitmap.
  std::vector<std::uint8_t> rle(14 + 40 + 8, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) rle[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  rle[0] = 'B', rle[1] = 'M';
  put32(10, 14 + 40 + 8);
  put32(14, 40);
  put32(18, 4);
  put32(22, 2);
  rle[26] = 1, rle[28] = 8;
  put32(30, 1);
  put32(46, 2);
  rle[58] = rle[59] = rle[60] = 255;
  rle.insert(rle.end(), {6, 1, 0, 0, 2, 1, 0, 1});
  save(dir + "/bmp/rle8-padded", rle, 2);
  // TIFF without its 4-byte header start, WebP without "RIFF", its size and
  // "WEBP"; HEIF whole. Small, so that each run decodes fast.
  for (int bpp : {3, 4}) {
    const std::string tag = bpp == 4 ? "-alpha" : "";
    std::vector<std::uint8_t> b;
    if (tl::encode_tiff_memory(pattern(6, 5, bpp), nullptr, b)) save(dir + "/tiff/deflate" + tag, b, 4);
    if (tl::encode_webp_memory(pattern(9, 7, bpp), 60, nullptr, b)) save(dir + "/webp/lossy" + tag, b, 12);
    if (tl::encode_picture(pattern(8, 8, bpp), tl::PictureFormat::Avif, 40, b)) save(dir + "/heif/avif" + tag, b, 0);
  }
  std::vector<std::uint8_t> b;
  if (tl::encode_picture(pattern(8, 8, 3), tl::PictureFormat::Heic, 40, b)) save(dir + "/heif/heic", b, 0);
  return 0;
}
