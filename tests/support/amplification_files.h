// Small files that open into large pictures: each claims tens of megapixels,
// within the default pixel budget, from at most a few megabytes (or from holes,
// for the sparse one). What the renderer spends on them is benchmarked
// (scripts/bench-amplification) and bounded in the suite (tests/amplification_test.cpp).
// Written row by row, so that making them costs little memory, except the
// progressive JPEGs, which libjpeg holds whole while it writes them.
#pragma once

#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/jpeg_file.h"

namespace tl::test {

struct AmplificationFile {
  std::string name;  // in the folder
  std::string what;
};

namespace amplification {

// A blank PNG (all samples 0), `depth` bits of grey (colour type 0) or 8-bit RGB (2).
inline bool write_blank_png(const std::string& path, int w, int h, int colour_type, int depth, bool interlaced) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const int channels = colour_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
  std::vector<png_byte> row((static_cast<std::size_t>(w) * static_cast<std::size_t>(channels * depth) + 7) / 8, 0);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, colour_type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int passes = interlaced ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < h; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// A near-blank JPEG: mid grey with a faint diagonal, so that it is not all one block.
inline bool write_near_blank_jpeg(const std::string& path, int w, int h, bool progressive, bool full_chroma) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.in_color_space = JCS_RGB;
  c.input_components = 3;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 75, TRUE);
  if (full_chroma)
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    std::fill(row.begin(), row.end(), std::uint8_t{128});
    const int x = static_cast<int>(static_cast<long long>(y) * w / h);
    for (int k = 0; k < 3; ++k) row[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(k)] = 40;
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

// An 8-bit RLE BMP that ends at once: every pixel keeps palette entry 0.
inline bool write_empty_rle_bmp(const std::string& path, int w, int h) {
  std::vector<std::uint8_t> b(14 + 40 + 8, 0);
  auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(10, static_cast<std::uint32_t>(b.size()), 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(w), 4);
  put(22, static_cast<std::uint32_t>(h), 4);
  put(26, 1, 2);
  put(28, 8, 2);
  put(30, 1, 4);  // RLE8
  put(46, 2, 4);  // colours used
  b[58] = b[59] = b[60] = 200;
  b.insert(b.end(), {0, 1});  // end of bitmap
  put(2, static_cast<std::uint32_t>(b.size()), 4);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

}  // namespace amplification

// Writes the set into `folder`; the names it wrote, or an empty list on failure.
inline std::vector<AmplificationFile> write_amplification_files(const std::string& folder) {
  using namespace amplification;
  const std::vector<AmplificationFile> files = {
      {"png-grey1-11000x11000.png", "11000 x 11000 1-bit grey PNG, blank"},
      {"png-rgb-16384x8192.png", "16384 x 8192 RGB PNG, blank (the pixel budget)"},
      {"png-rgb-11000x11000-interlaced.png", "11000 x 11000 RGB PNG, blank, interlaced"},
      {"jpeg-11000x11000.jpg", "11000 x 11000 JPEG 4:2:0, near blank"},
      {"jpeg-11000x11000-progressive.jpg", "the same, progressive"},
      {"jpeg-16384x8192-444-progressive.jpg", "16384 x 8192 JPEG 4:4:4 progressive, near blank (the budget)"},
      {"bmp-rle8-11000x11000.bmp", "11000 x 11000 RLE8 BMP that ends at once"},
      {"sparse-1.5G.png", "1.5 GB of holes after an 11000 x 11000 PNG's signature"},
  };
  const std::string d = folder + "/";
  bool ok = write_blank_png(d + files[0].name, 11000, 11000, PNG_COLOR_TYPE_GRAY, 1, false) &&
            write_blank_png(d + files[1].name, 16384, 8192, PNG_COLOR_TYPE_RGB, 8, false) &&
            write_blank_png(d + files[2].name, 11000, 11000, PNG_COLOR_TYPE_RGB, 8, true) &&
            write_near_blank_jpeg(d + files[3].name, 11000, 11000, false, false) &&
            write_near_blank_jpeg(d + files[4].name, 11000, 11000, true, false) &&
            write_near_blank_jpeg(d + files[5].name, 16384, 8192, true, true) &&
            write_empty_rle_bmp(d + files[6].name, 11000, 11000);
  if (ok) {
    std::filesystem::copy_file(d + files[0].name, d + files[7].name, std::filesystem::copy_options::overwrite_existing);
    ok = ::truncate((d + files[7].name).c_str(), (std::int64_t{3} << 29)) == 0;
  }
  return ok ? files : std::vector<AmplificationFile>{};
}

}  // namespace tl::test
