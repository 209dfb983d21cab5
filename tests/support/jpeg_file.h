// JPEG files for tests, benchmarks and fuzz seeds, written with libjpeg into memory.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tl::test {

struct JpegOptions {
  J_COLOR_SPACE in = JCS_RGB;          // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
  J_COLOR_SPACE stored = JCS_UNKNOWN;  // JCS_UNKNOWN: libjpeg's default for `in`
  int quality = 75;
  bool full_chroma = false;  // no chroma subsampling
  bool progressive = false;
  std::vector<std::uint8_t> app1;  // written as an APP1 marker when not empty
};

inline int jpeg_components(J_COLOR_SPACE in) { return in == JCS_GRAYSCALE ? 1 : in == JCS_CMYK ? 4 : 3; }

// `pixels` holds w × h samples of jpeg_components(opts.in) bytes, rows top to bottom.
inline std::vector<std::uint8_t> write_jpeg(const std::uint8_t* pixels, int w, int h, const JpegOptions& opts = {}) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.in_color_space = opts.in;
  c.input_components = jpeg_components(opts.in);
  jpeg_set_defaults(&c);
  if (opts.stored != JCS_UNKNOWN) jpeg_set_colorspace(&c, opts.stored);
  jpeg_set_quality(&c, opts.quality, TRUE);
  if (opts.full_chroma)
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (opts.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  if (!opts.app1.empty())
    jpeg_write_marker(&c, JPEG_APP0 + 1, opts.app1.data(), static_cast<unsigned>(opts.app1.size()));
  const std::size_t stride = static_cast<std::size_t>(w) * static_cast<std::size_t>(c.input_components);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + c.next_scanline * stride);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<std::uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

// A w x h colour gradient, damaged three ways that still decode, each with a
// part of the warning it gives: cut short in its scan data, closed there by an
// end marker, and with stray bytes before the scan.
struct DamagedJpeg {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::string says;
};
inline std::vector<DamagedJpeg> damaged_jpegs(int w, int h) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 / 3);
  const std::vector<std::uint8_t> whole = write_jpeg(pixels.data(), w, h);
  std::size_t sos = 0;
  for (std::size_t i = 2; i + 1 < whole.size(); ++i)
    if (whole[i] == 0xFF && whole[i + 1] == 0xDA) sos = i;
  const auto cut = static_cast<std::ptrdiff_t>(sos + (whole.size() - sos) * 3 / 4);
  std::vector<std::uint8_t> cut_short(whole.begin(), whole.begin() + cut), closed = cut_short, stray = whole;
  closed.insert(closed.end(), {0xFF, 0xD9});
  stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(sos), {0x12, 0x34, 0x56});
  return {{"cut short", cut_short, "cut short"}, {"closed early", closed, "cut short"}, {"stray bytes", stray, "damaged"}};
}

}  // namespace tl::test
