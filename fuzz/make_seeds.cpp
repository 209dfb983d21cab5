// Writes small valid files as starting points for the fuzzers, each without its
// signature (the fuzz targets put it back): make_seeds FOLDER → FOLDER/{png,jpeg,bmp}/
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image_codec.h"
#include "tests/support/jpeg_file.h"

namespace {

tl::Image pattern(int w, int h, int bpp) {
  tl::Image img(w, h, bpp);
  for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>(i * 37 % 251);
  return img;
}

// An APP1 "Exif" payload whose only entry is the orientation, little-endian TIFF.
std::vector<std::uint8_t> exif_orientation(unsigned orientation) {
  return {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
          0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
}

std::vector<std::uint8_t> jpeg(int w, int h, bool grey, bool progressive, unsigned orientation = 0) {
  tl::test::JpegSpec spec;
  spec.in = grey ? JCS_GRAYSCALE : JCS_RGB;
  spec.progressive = progressive;
  if (orientation) spec.app1 = exif_orientation(orientation);
  return tl::test::write_jpeg(pattern(w, h, grey ? 1 : 3).pixels.data(), w, h, spec);
}

void save(const std::string& path, const std::vector<std::uint8_t>& b, std::size_t skip) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data() + skip),
                                              static_cast<std::streamsize>(b.size() - skip));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  for (const char* sub : {"/png", "/jpeg", "/bmp"}) std::filesystem::create_directories(dir + sub);
  int n = 0;
  for (int bpp : {3, 4}) {
    std::vector<std::uint8_t> b;
    tl::encode_png_memory(pattern(5, 3, bpp), b);
    save(dir + "/png/seed" + std::to_string(n), b, 8);
    tl::encode_bmp_memory(pattern(5, 3, bpp), b);
    save(dir + "/bmp/seed" + std::to_string(n), b, 2);
    ++n;
  }
  save(dir + "/jpeg/rgb", jpeg(17, 9, false, false), 3);
  save(dir + "/jpeg/grey", jpeg(9, 17, true, false), 3);
  save(dir + "/jpeg/progressive", jpeg(16, 16, false, true), 3);
  save(dir + "/jpeg/turned", jpeg(7, 5, false, false, 6), 3);
  return 0;
}
