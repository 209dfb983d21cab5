// Decoders and encoders against fixtures the tests build themselves: PNGs and
// JPEGs written with libpng and libjpeg, BMPs assembled byte by byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "paint/workers.h"
#include "platform/image_codec.h"
#include "platform/image_store.h"
#include "platform/picture_format.h"
#include "platform/resize.h"
#include "tests/support/jpeg_file.h"

namespace tl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes are the low eight bits of successive mt19937 draws, a sequence the C++ standard fixes,
// so one seed, size and pixel width give the same picture in every run and a failing case can be
// repeated.
Image random_image(int w, int h, int bpp, unsigned seed) {
  Image img(w, h, bpp);
  std::mt19937 rng(seed);
  for (auto& b : img.pixels) b = static_cast<std::uint8_t>(rng());
  return img;
}

// The name joins gtest's seed and the running test's name, so two tests of one run get different
// folders, while two calls in one test get the same one. Call it only inside a test, since
// current_test_info() is null elsewhere. An existing folder is accepted with whatever it holds,
// and the caller removes it at the end.
std::string temp_dir() {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tl_codec_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  return dir.string();
}

// An empty vector may hand over a null pointer with size 0, which is how the "empty" and cut-to-0
// cases of the bad input tests reach the decoder.
bool decode(const Bytes& b, Image& out, std::string* why = nullptr) {
  return decode_image_memory(b.data(), b.size(), out, why);
}

// ---- PNG fixtures through libpng ----------------------------------------------

struct PngFixture {
  const char* name;
  int colour_type;
  // Bits per sample, not per pixel: an RGB fixture of depth 16 stores 48 bits for each pixel.
  int depth;
  bool interlaced;
  // Writes a tRNS chunk. For a palette it holds one alpha per entry; for grey and RGB it holds a
  // single colour key, and pixels equal to the key come out transparent.
  bool trns;
};

// Sample value of channel c at (x, y) for a given depth: spreads over the range.
unsigned sample(int x, int y, int c, int depth) {
  const unsigned max = (1U << depth) - 1;
  // The modulus max + 1 keeps the value within the depth. For x = 3, y = 2, c = 1 the sum is 111 +
  // 182 + 53 = 346: depth 4 gives 346 % 16 = 10, depth 8 gives 90, and depth 16 gives 90 * 257 =
  // 23130, which is 0x5A5A and scales back to 90.
  const unsigned v = static_cast<unsigned>(x * 37 + y * 91 + c * 53) % (max + 1);
  return depth == 16 ? (v % 256) * 257 : v;  // 16-bit values that scale to 8 bits exactly
}

// libpng hands over the encoded file in pieces of its own choosing. The io pointer is the Bytes
// that write_png registered, so appending each piece in turn rebuilds the file in memory.
void on_write_png(png_structp png, png_bytep d, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), d, d + n);
}
// Memory needs no flushing, but the function must still be given: with a null one libpng falls
// back to its own flush, which takes the io pointer for a FILE*.
void on_png_flush(png_structp) {}

// Packs the values of sample() into rows by hand and lets libpng wrap them into a file. The
// palette and transparency have to be set before png_write_info, which writes the chunks that come
// ahead of the image data. expected_png_pixel works out the same picture on its own, so a change
// to the palette, alphas or key here must be repeated there.
Bytes write_png(const PngFixture& s, int w, int h) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The error handlers passed above are null, so libpng reports a fatal error by jumping back
  // here. The test is marked as failed and gets an empty file, which then fails its decode
  // assertion too.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng failed writing fixture " << s.name;
    return {};
  }
  png_set_write_fn(png, &out, on_write_png, on_png_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), s.depth, s.colour_type,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  png_byte trans[256];
  if (s.colour_type == PNG_COLOR_TYPE_PALETTE) {
    // One entry for each value the depth can hold, so no index that sample() gives lies past the
    // palette.
    const int n = 1 << s.depth;
    for (int i = 0; i < n; ++i) {
      // The casts wrap modulo 256: entry 40 has red 280, stored as 24. expected_png_pixel takes
      // the same remainders.
      palette[i] = {static_cast<png_byte>(i * 7), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 3 + 1)};
      trans[i] = static_cast<png_byte>(i * 11);
    }
    png_set_PLTE(png, info, palette, n);
    if (s.trns) png_set_tRNS(png, info, trans, n, nullptr);
  } else if (s.trns) {
    png_color_16 key{};
    // The key is the colour of pixel (0, 0), where sample() is 53 * c within the depth: 0, 53 and
    // 106 for 8-bit RGB. libpng reads key.gray for grey files and the other three for RGB, so
    // setting all four avoids a branch.
    key.gray = static_cast<png_uint_16>(sample(0, 0, 0, s.depth));
    key.red = static_cast<png_uint_16>(sample(0, 0, 0, s.depth));
    key.green = static_cast<png_uint_16>(sample(0, 0, 1, s.depth));
    key.blue = static_cast<png_uint_16>(sample(0, 0, 2, s.depth));
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  // PNG stores 16-bit samples high byte first. The transform is set after the header is written,
  // as libpng expects of a writer's transforms, and before the first row, which it has to affect.
  if (s.depth == 16) png_set_swap(png);  // rows below are little-endian 16-bit
  const int channels = png_get_channels(png, info);
  const int bits = channels * s.depth;
  // The byte count is rounded up: 11 pixels of 1 bit need 2 bytes, and 8 spare ones follow. The
  // rows start as zeros because samples of less than 8 bits are ORed into place. The outer vector
  // has its full size from the start, so the row pointers collected below stay valid.
  std::vector<Bytes> rows(static_cast<std::size_t>(h), Bytes(static_cast<std::size_t>((w * bits + 7) / 8 + 8), 0));
  std::vector<png_bytep> ptrs;
  for (int y = 0; y < h; ++y) {
    Bytes& r = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        const unsigned v = sample(x, y, c, s.depth);
        const int bit = (x * channels + c) * s.depth;
        if (s.depth == 16) {
          r[static_cast<std::size_t>(bit / 8)] = static_cast<std::uint8_t>(v);
          r[static_cast<std::size_t>(bit / 8 + 1)] = static_cast<std::uint8_t>(v >> 8);
        } else if (s.depth == 8) {
          r[static_cast<std::size_t>(bit / 8)] = static_cast<std::uint8_t>(v);
        } else {
          // The leftmost pixel takes the highest bits of its byte. At depth 2 with one channel,
          // pixel 1 starts at bit 2 and is shifted left by 8 - 2 - 2 = 4.
          r[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(v << (8 - s.depth - bit % 8));
        }
      }
    ptrs.push_back(r.data());
  }
  // Takes every row at once because an interlaced file goes through the picture in seven passes;
  // png_write_image makes those passes itself, so all rows must still be alive here.
  png_write_image(png, ptrs.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// What the decoder should give for pixel (x, y) of a PngFixture: RGB(A) bytes.
std::vector<int> expected_png_pixel(const PngFixture& s, int x, int y) {
  // Exact at each depth: 255 is a multiple of 1, 3, 15 and 255, so a 2-bit 2 becomes 2 * 255 / 3 =
  // 170, and the 16-bit values of sample() are multiples of 257. No rounding rule of the decoder
  // is put to the test.
  auto to8 = [&](unsigned v) { return static_cast<int>(s.depth == 16 ? v / 257 : v * 255 / ((1U << s.depth) - 1)); };
  const bool key_hit = x == 0 && y == 0;  // the tRNS colour key is pixel (0, 0)'s value... and any equal one
  switch (s.colour_type) {
    case PNG_COLOR_TYPE_PALETTE: {
      const unsigned i = sample(x, y, 0, s.depth);
      // The same formulas as the palette in write_png, with the wrap written as % 256. The middle
      // one needs none, because an index is at most 255.
      std::vector<int> p{static_cast<int>(i * 7 % 256), static_cast<int>(255 - i), static_cast<int>((i * 3 + 1) % 256)};
      if (s.trns) p.push_back(static_cast<int>(i * 11 % 256));
      return p;
    }
    case PNG_COLOR_TYPE_GRAY: {
      const int g = to8(sample(x, y, 0, s.depth));
      std::vector<int> p{g, g, g};
      // The key hides each pixel of equal value, not just the first. At depth 2 pixel (4, 0) has
      // 148 % 4 = 0, the key's own value, and is transparent as well.
      if (s.trns) p.push_back(sample(x, y, 0, s.depth) == sample(0, 0, 0, s.depth) ? 0 : 255);
      return p;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA: {
      const int g = to8(sample(x, y, 0, s.depth));
      return {g, g, g, to8(sample(x, y, 1, s.depth))};
    }
    case PNG_COLOR_TYPE_RGB: {
      std::vector<int> p{to8(sample(x, y, 0, s.depth)), to8(sample(x, y, 1, s.depth)), to8(sample(x, y, 2, s.depth))};
      if (s.trns) {
        bool same = true;
        for (int c = 0; c < 3; ++c) same = same && sample(x, y, c, s.depth) == sample(0, 0, c, s.depth);
        p.push_back(same || key_hit ? 0 : 255);
      }
      return p;
    }
    default:
      return {to8(sample(x, y, 0, s.depth)), to8(sample(x, y, 1, s.depth)), to8(sample(x, y, 2, s.depth)),
              to8(sample(x, y, 3, s.depth))};
  }
}

// The 11 × 9 size is no multiple of 8 either way, so packed rows end in a partly used byte and the
// interlace passes have uneven sizes. Every pixel is compared against expected_png_pixel.
TEST(PngDecode, EveryColourTypeDepthTransparencyAndInterlace) {
  const PngFixture fixtures[] = {
      {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false, false},       {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false, false},
      {"grey 4", PNG_COLOR_TYPE_GRAY, 4, false, false},       {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, false},
      {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, false},     {"grey 8 tRNS", PNG_COLOR_TYPE_GRAY, 8, false, true},
      {"grey 2 tRNS", PNG_COLOR_TYPE_GRAY, 2, false, true},   {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
      {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, false, false}, {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false, false},
      {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, false, false}, {"palette 4 tRNS", PNG_COLOR_TYPE_PALETTE, 4, false, true},
      {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
      {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
      {"rgb 8", PNG_COLOR_TYPE_RGB, 8, false, false},         {"rgb 16", PNG_COLOR_TYPE_RGB, 16, false, false},
      {"rgb 8 tRNS", PNG_COLOR_TYPE_RGB, 8, false, true},     {"rgb 16 tRNS", PNG_COLOR_TYPE_RGB, 16, false, true},
      {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},  {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
      {"rgb 8 interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
      {"palette 2 interlaced", PNG_COLOR_TYPE_PALETTE, 2, true, true},
      {"rgba 16 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
  };
  for (const PngFixture& s : fixtures) {
    SCOPED_TRACE(s.name);
    const int w = 11, h = 9;
    const Bytes file = write_png(s, w, h);
    Image img;
    std::string why;
    ASSERT_TRUE(decode(file, img, &why)) << why;
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, h);
    const auto first = expected_png_pixel(s, 0, 0);
    // The length of the expected pixel tells the format: 4 bytes when the file has an alpha
    // channel or a tRNS chunk, 3 otherwise, grey and palette files included.
    ASSERT_EQ(img.bytes_per_pixel, static_cast<int>(first.size()));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto want = expected_png_pixel(s, x, y);
        for (int c = 0; c < img.bytes_per_pixel; ++c)
          ASSERT_EQ(img.at(x, y)[c], want[static_cast<std::size_t>(c)]) << "pixel " << x << "," << y << " channel " << c;
      }
  }
}

TEST(CodecRoundTrip, PngAndBmpGiveBackTheSamePixels) {
  const std::string dir = temp_dir();
  for (int bpp : {3, 4}) {
    // BMP rows are padded to a multiple of 4 bytes. At 3 bytes a pixel these widths need 3, 21 and
    // 99 bytes, padded to 4, 24 and 100, so padding that was miscounted or taken for pixels would
    // show.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 5}, std::pair{33, 20}}) {
      SCOPED_TRACE(std::to_string(bpp) + " bytes, " + std::to_string(w) + "x" + std::to_string(h));
      const Image src = random_image(w, h, bpp, static_cast<unsigned>(w * 10 + bpp));
      const std::string png = dir + "/a.png", bmp = dir + "/a.bmp";
      std::string why;
      ASSERT_TRUE(encode_png_file(src, png, &why)) << why;
      ASSERT_TRUE(encode_bmp_file(src, bmp, &why)) << why;
      for (const std::string& path : {png, bmp}) {
        Image back;
        ASSERT_TRUE(decode_image_file(path, back, &why)) << path << ": " << why;
        EXPECT_EQ(back.width, w);
        EXPECT_EQ(back.height, h);
        EXPECT_EQ(back.bytes_per_pixel, bpp);
        EXPECT_EQ(back.pixels, src.pixels) << path;
      }
      std::ifstream f(png, std::ios::binary);
      // The signature takes 8 bytes, the chunk length and type 4 each, width and height 4 each,
      // which makes 24: byte 24 is the bit depth and byte 25 the colour type, 2 for RGB and 6 for
      // RGB with alpha.
      char ihdr[26];
      f.read(ihdr, 26);
      EXPECT_EQ(ihdr[24], 8);                     // bit depth
      EXPECT_EQ(ihdr[25], bpp == 3 ? 2 : 6);      // colour type
    }
  }
  std::filesystem::remove_all(dir);
}

// Large enough for several bands, with smooth gradients, hard edges and noise so
// that every filter wins somewhere.
TEST(CodecRoundTrip, PngInBandsIsOneStreamWhateverRunsTheBands) {
  for (int bpp : {3, 4}) {
    SCOPED_TRACE(std::to_string(bpp) + " bytes");
    Image src(701, 1203, bpp);
    std::mt19937 rng(7);
    // Rows 0 to 399 are a gradient wrapped at 256, rows 400 to 799 a board of 37 × 41 blocks of 0
    // or 255, and the rest noise. The generator is drawn from in the noise rows alone, in a fixed
    // order, so the picture is the same each time.
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x)
        for (int c = 0; c < bpp; ++c)
          src.at(x, y)[c] = static_cast<std::uint8_t>(y < 400 ? x + y * c : y < 800 ? ((x / 37 + y / 41) % 2) * 255 : rng());
    Bytes alone, shared;
    ASSERT_TRUE(encode_png_memory(src, alone));
    // The bands handed out last first, as another thread might finish them.
    struct Backwards : BandRunner {
      int jobs = 0;
      int threads() const override { return 3; }
      // Every job has run by the time this returns, all on the calling thread. Going from n - 1
      // down to 0 exposes an encoder that relies on band 0 being done before band 1, for instance
      // by appending output as jobs finish.
      void run(int n, const std::function<void(int)>& job) override {
        jobs = n;
        for (int i = n - 1; i >= 0; --i) job(i);
      }
    } backwards;
    ASSERT_TRUE(encode_png_memory(src, shared, nullptr, &backwards));
    // With a single band the reversed order would prove nothing, so the picture has to be cut into
    // at least three.
    EXPECT_GT(backwards.jobs, 2);
    EXPECT_EQ(shared, alone);
    Image back;
    std::string why;
    ASSERT_TRUE(decode(alone, back, &why)) << why;
    EXPECT_EQ(back.bytes_per_pixel, bpp);
    EXPECT_EQ(back.pixels, src.pixels);
    // Smaller than the raw pixels: the filters and deflate did their work.
    EXPECT_LT(alone.size(), src.pixels.size() * 2 / 3);
  }
}

// The filter type of each row of a PNG written by encode_png_memory (one IDAT
// stream), and the pixels as stored.
std::vector<int> png_row_filters(const Bytes& png, int stride, int height) {
  Bytes idat;
  // Walks the chunks after the 8-byte signature. Each has a 4-byte length, high byte first, a
  // 4-byte type, its data and a 4-byte CRC, so the next one starts n + 12 further on. The loop
  // stops once fewer than 12 bytes remain.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t n = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 | std::size_t{png[at + 2]} << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) idat.insert(idat.end(), &png[at + 8], &png[at + 8 + n]);
    at += n + 12;
  }
  // Unpacked, every row is one filter byte followed by its stride of pixel bytes. uncompress takes
  // the buffer size in `size` and leaves the real length there. Any mismatch returns an empty
  // list, which the caller's check on the number of rows catches.
  Bytes raw(static_cast<std::size_t>(stride + 1) * static_cast<std::size_t>(height));
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, idat.data(), idat.size()) != Z_OK || size != raw.size()) return {};
  std::vector<int> types;
  for (int y = 0; y < height; ++y) types.push_back(raw[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride + 1)]);
  return types;
}

// The filter the writer should pick for row y, worked out the slow way: each of
// the five in full, the smallest sum of bytes read as signed, the first on a tie.
int expected_png_filter(const Image& img, int y) {
  const int n = img.stride(), k = img.bytes_per_pixel;
  long best_sum = -1;
  int best = 0;
  for (int f = 0; f < 5; ++f) {
    long sum = 0;
    for (int i = 0; i < n; ++i) {
      // a is the same byte of the pixel to the left, b the one above and c the one above to the
      // left. Outside the picture they count as 0, as PNG defines, so the first pixel and the
      // first row need no case of their own.
      const int x = img.at(0, y)[i], a = i >= k ? img.at(0, y)[i - k] : 0, b = y > 0 ? img.at(0, y - 1)[i] : 0,
                c = i >= k && y > 0 ? img.at(0, y - 1)[i - k] : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // The position in this array is PNG's filter number: none, left, above, average, Paeth. The
      // Paeth entry picks whichever of a, b and c is nearest to a + b - c, with ties going to a
      // and then b.
      const int predicted[5] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
      // The difference wraps to a byte and is then read as signed. With x = 250 and a prediction
      // of 5 it is 245, read as -11, and adds 11; x = 2 against 5 wraps to 253, read as -3, and
      // adds 3.
      sum += std::abs(static_cast<std::int8_t>(static_cast<std::uint8_t>(x - predicted[f])));
    }
    // The strict comparison keeps the lowest filter number on a tie. In a black row under a black
    // row all five sums are 0, so filter 0 is expected.
    if (best_sum < 0 || sum < best_sum) {
      best_sum = sum;
      best = f;
    }
  }
  return best;
}

// A painting saved at the picture's size is made a row or a band of rows at a
// time, its repeated rows never made twice: the file is the one of the whole
// resized picture, in every format, and each row of a PNG has the filter that
// the heuristic picks, repeated rows and all-black ones included.
TEST(CodecWrite, ResizedSaveIsTheFileOfTheResizedPicture) {
  Image src(53, 41, 3);
  std::mt19937 rng(5);
  // Rows 0 to 5 and row 20 are black, the others up to 24 are a gradient, and the rest are noise.
  // The lone black row 20 sits inside the gradient, so a black row is also met with something else
  // above it.
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x)
      for (int c = 0; c < 3; ++c)  // black rows, a gradient, noise
        src.at(x, y)[c] = static_cast<std::uint8_t>(y < 6 || y == 20 ? 0 : y < 25 ? x * 4 + y * c : rng());
  struct Backwards : BandRunner {
    int threads() const override { return 3; }
    void run(int n, const std::function<void(int)>& job) override {
      for (int i = n - 1; i >= 0; --i) job(i);
    }
  } backwards;
  // The first size enlarges both ways, by about 36 across and 30 down. The second keeps the width
  // and stretches the height alone, and the third shrinks both, so there are fewer rows to write
  // than the source has.
  for (const PixelSize size : {PixelSize{1907, 1213}, PixelSize{53, 777}, PixelSize{30, 17}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const Image whole = resize_smooth(src, size.width, size.height);
    Bytes expected, banded, threaded;
    ASSERT_TRUE(encode_png_memory(whole, expected));
    ASSERT_TRUE(encode_picture_resized(src, size.width, size.height, PictureFormat::Png, 0, banded));
    ASSERT_TRUE(encode_picture_resized(src, size.width, size.height, PictureFormat::Png, 0, threaded, nullptr, &backwards));
    EXPECT_EQ(banded, expected);
    EXPECT_EQ(threaded, expected);
    for (const PictureFormat format : {PictureFormat::Jpeg, PictureFormat::Bmp}) {
      Bytes whole_file, by_rows;
      ASSERT_TRUE(encode_picture(whole, format, 90, whole_file));
      ASSERT_TRUE(encode_picture_resized(src, size.width, size.height, format, 90, by_rows));
      EXPECT_EQ(by_rows, whole_file) << extension_of(format);
    }
    const std::vector<int> types = png_row_filters(expected, whole.stride(), whole.height);
    ASSERT_EQ(types.size(), static_cast<std::size_t>(whole.height));
    // Checking the filters of `expected` is enough, since the files written in bands and with the
    // reversed runner were compared with it byte for byte above. The check reads the stored rows,
    // so it also notices a choice that decodes correctly but is not the heuristic's.
    for (int y = 0; y < whole.height; ++y) ASSERT_EQ(types[static_cast<std::size_t>(y)], expected_png_filter(whole, y)) << "row " << y;
  }
}

TEST(CodecWrite, ReplacesWholeFileAndLeavesNoTemporaryBehind) {
  const std::string dir = temp_dir();
  const std::string path = dir + "/out.png";
  ASSERT_TRUE(encode_png_file(random_image(40, 30, 3, 1), path));
  // The second picture is smaller than the first and goes to the same path. Reading back a width
  // of 4 shows that the earlier file was replaced.
  ASSERT_TRUE(encode_png_file(random_image(4, 3, 3, 2), path));
  Image back;
  ASSERT_TRUE(decode_image_file(path, back));
  EXPECT_EQ(back.width, 4);
  int files = 0;
  // Adds 1 for each regular file, so a leftover temporary next to out.png would make the count 2.
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  std::string why;
  EXPECT_FALSE(encode_png_file(random_image(4, 3, 3, 2), dir + "/no/such/folder/x.png", &why));
  EXPECT_FALSE(why.empty());
  // An empty picture is refused, and the target must not exist afterwards, so a failed write
  // leaves no empty file under the asked name.
  EXPECT_FALSE(encode_png_file(Image(), dir + "/empty.png", &why));
  EXPECT_FALSE(std::filesystem::exists(dir + "/empty.png"));
  std::filesystem::remove_all(dir);
}

// ---- JPEG fixtures through libjpeg ---------------------------------------------

struct JpegParams {
  // The kind of pixels write_jpeg makes from the quadrant colours: RGB, grey or CMYK. For RGB
  // input `stored` is not passed on, and it counts for the other two.
  J_COLOR_SPACE in = JCS_RGB;
  J_COLOR_SPACE stored = JCS_RGB;  // what jpeg_set_colorspace is given (YCbCr for RGB input)
  bool progressive = false;
  int orientation = 0;  // 0: no EXIF marker
};

// Four flat 8 × 8 aligned quadrants: red, green / blue, white; 32 × 16 pixels.
void quadrant_colour(int x, int y, std::uint8_t rgb[3]) {
  // The quadrant number is 2 for the lower half plus 1 for the right half, so (20, 4) is 1, green.
  // Beyond 32 × 16 the tests still apply: in a 64 × 64 picture everything right of column 15 and
  // below row 7 is the last colour.
  static const std::uint8_t colours[4][3] = {{220, 30, 30}, {30, 200, 40}, {30, 40, 210}, {245, 245, 245}};
  const int q = (y >= 8 ? 2 : 0) + (x >= 16 ? 1 : 0);
  std::memcpy(rgb, colours[q], 3);
}

// Builds the content of an EXIF APP1 segment: the Exif prefix, then a small TIFF structure with
// one directory. The byte order mark chooses how every later number is written, so u16 and u32
// must be used for all of them.
Bytes exif_app1(int orientation, bool big_endian) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](unsigned v) {
    if (big_endian) b.insert(b.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
    else b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
  };
  auto u32 = [&](std::uint32_t v) {
    if (big_endian) { u16(v >> 16); u16(v & 0xFFFF); } else { u16(v & 0xFFFF); u16(v >> 16); }
  };
  b.push_back(big_endian ? 'M' : 'I');
  b.push_back(big_endian ? 'M' : 'I');
  u16(42);
  // Offsets count from the byte order mark, not from the Exif prefix. The mark, the 42 and this
  // offset take 8 bytes, so the directory follows at once.
  u32(8);
  u16(2);  // two entries: one unrelated tag, then the orientation
  u16(0x010F); u16(2); u32(4); u32(0x41424300);
  // Tag, type 3 (a 16-bit number), count 1, then a value field of 4 bytes. A 16-bit value fills
  // the first half of that field in both byte orders, so it is written as two halves; a single u32
  // would put it in the wrong half when big-endian.
  u16(0x0112); u16(3); u32(1); u16(static_cast<unsigned>(orientation)); u16(0);
  // The offset of the next directory; 0 ends the list.
  u32(0);
  return b;
}

Bytes write_jpeg(const JpegParams& s, int w = 32, int h = 16, bool big_endian_exif = false) {
  const int comps = test::jpeg_components(s.in);
  Bytes pixels(static_cast<std::size_t>(w * h * comps));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t rgb[3];
      quadrant_colour(x, y, rgb);
      std::uint8_t* p = &pixels[static_cast<std::size_t>((y * w + x) * comps)];
      if (s.in == JCS_GRAYSCALE) {
        p[0] = static_cast<std::uint8_t>((rgb[0] + rgb[1] + rgb[2]) / 3);
      } else if (s.in == JCS_CMYK) {  // Adobe's convention: inks stored inverted
        // The black ink is what the brightest channel lacks. For the red quadrant (220, 30, 30) it
        // is 255 - 220 = 35.
        const int k = 255 - std::max({rgb[0], rgb[1], rgb[2]});
        for (int i = 0; i < 3; ++i) {
          // The ink left once black is taken out, scaled to the range black leaves. For red, the
          // green channel gives (255 - 30 - 35) * 255 / 220 = 220, stored inverted as 35.
          // Converting back gives 35 * 220 / 255 = 30, the colour wanted. Pure black would divide
          // by zero, hence the test on k.
          const int ink = k == 255 ? 0 : (255 - rgb[i] - k) * 255 / (255 - k);
          p[i] = static_cast<std::uint8_t>(255 - ink);
        }
        p[3] = static_cast<std::uint8_t>(255 - k);
      } else {
        std::memcpy(p, rgb, 3);
      }
    }
  test::JpegOptions opts;
  opts.in = s.in;
  if (s.in != JCS_RGB) opts.stored = s.stored;
  opts.quality = 95;
  opts.full_chroma = true;  // flat colours come back within a few levels
  opts.progressive = s.progressive;
  if (s.orientation) opts.app1 = exif_app1(s.orientation, big_endian_exif);
  return test::write_jpeg(pixels.data(), w, h, opts);
}

// JPEG is lossy, so each channel may be off by up to `tolerance`. `want` must point to three
// values, and the first three channels of the pixel are compared.
void expect_near_colour(const Image& img, int x, int y, const std::uint8_t want[3], int tolerance, const char* what) {
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(img.at(x, y)[c], want[c], tolerance) << what << " at " << x << "," << y << " channel " << c;
}

TEST(JpegDecode, BaselineProgressiveGreyCmykAndYcck) {
  struct Case {
    const char* name;
    JpegParams params;
    bool grey;
  } cases[] = {
      {"baseline", {JCS_RGB, JCS_YCbCr, false, 0}, false},
      {"progressive", {JCS_RGB, JCS_YCbCr, true, 0}, false},
      {"greyscale", {JCS_GRAYSCALE, JCS_GRAYSCALE, false, 0}, true},
      {"adobe cmyk", {JCS_CMYK, JCS_CMYK, false, 0}, false},
      {"adobe ycck", {JCS_CMYK, JCS_YCCK, false, 0}, false},
      {"progressive ycck", {JCS_CMYK, JCS_YCCK, true, 0}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Image img;
    std::string why;
    ASSERT_TRUE(decode(write_jpeg(k.params), img, &why)) << why;
    ASSERT_EQ(img.width, 32);
    ASSERT_EQ(img.height, 16);
    ASSERT_EQ(img.bytes_per_pixel, 3);
    // One point inside each quadrant, in the order red, green, blue, white, kept off the borders
    // where neighbouring colours could blend.
    for (auto [x, y] : {std::pair{3, 3}, std::pair{20, 4}, std::pair{4, 12}, std::pair{27, 12}}) {
      std::uint8_t want[3];
      quadrant_colour(x, y, want);
      // The same average that write_jpeg stores for grey, so red becomes (220 + 30 + 30) / 3 = 93.
      // It is expected in all three channels, since a grey JPEG decodes to 3 bytes a pixel.
      if (k.grey) want[0] = want[1] = want[2] = static_cast<std::uint8_t>((want[0] + want[1] + want[2]) / 3);
      expect_near_colour(img, x, y, want, 8, k.name);
    }
  }
}

TEST(JpegDecode, ExifOrientationTurnsThePictureAsViewersDo) {
  // Where the stored top-left (red) quadrant and top-right (green) one end up.
  struct Case {
    int orientation;
    // The size as shown. Orientations 5 to 8 swap the sides, so the stored 32 × 16 becomes 16 ×
    // 32. With 6, a quarter turn clockwise, the stored top-left lands at the top right, near (13,
    // 2), and the stored top-right at the bottom right, near (13, 29).
    int w, h;
    std::pair<int, int> red, green;
  } cases[] = {
      {1, 32, 16, {2, 2}, {29, 2}},  {2, 32, 16, {29, 2}, {2, 2}},   {3, 32, 16, {29, 13}, {2, 13}},
      {4, 32, 16, {2, 13}, {29, 13}}, {5, 16, 32, {2, 2}, {2, 29}},  {6, 16, 32, {13, 2}, {13, 29}},
      {7, 16, 32, {13, 29}, {13, 2}}, {8, 16, 32, {2, 29}, {2, 2}},
  };
  // Each orientation is written in both byte orders. A reader that ignored the order mark would
  // see a 6 as 0x0600 in one of them and leave the picture unturned.
  for (bool big_endian : {false, true}) {
    for (const Case& k : cases) {
      SCOPED_TRACE("orientation " + std::to_string(k.orientation) + (big_endian ? " MM" : " II"));
      Image img;
      std::string why;
      ASSERT_TRUE(decode(write_jpeg({JCS_RGB, JCS_YCbCr, false, k.orientation}, 32, 16, big_endian), img, &why))
          << why;
      ASSERT_EQ(img.width, k.w);
      ASSERT_EQ(img.height, k.h);
      std::uint8_t red[3], green[3];
      quadrant_colour(0, 0, red);
      quadrant_colour(31, 0, green);
      expect_near_colour(img, k.red.first, k.red.second, red, 8, "red");
      expect_near_colour(img, k.green.first, k.green.second, green, 8, "green");
    }
  }
}

// ---- BMP fixtures built byte by byte -----------------------------------------------

void put16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Like put16 it writes the low byte first, as BMP numbers are stored, and overwrites bytes that
// must already exist. A negative height arrives here as its two's complement pattern.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct BmpFixture {
  const char* name;
  std::uint32_t header = 40;  // 12, 40, 108 or 124
  int bpp = 24;
  std::uint32_t compression = 0;
  bool top_down = false;
  // Red, green, blue, alpha. A colour mask of 0 makes write_bmp pack with the 5-5-5 layout
  // instead, and a non-zero alpha mask adds a fourth byte to the expected pixels when the
  // compression is 3.
  std::uint32_t masks[4] = {0, 0, 0, 0};
  bool masks_after_header = false;  // 40-byte header with BI_BITFIELDS
};

// An odd width makes the row layouts matter: 7 pixels leave one bit over at 1 bit each and half a
// byte at 4 bits, and at 24 bits they take 21 bytes padded to 24.
constexpr int kBmpW = 7, kBmpH = 5;

// The picture every BMP fixture stores: palette index for ≤ 8 bits, colour otherwise.
unsigned bmp_index(int x, int y, int bpp) { return static_cast<unsigned>(x * 3 + y * 5) % (1U << std::min(bpp, 8)); }
// Used for both the stored palette and the expected colours, so the two cannot drift apart. The
// arithmetic is unsigned and cut to a byte, which keeps large indices well defined: for i = 100
// the green value 255 - 700 wraps to 67.
void bmp_palette_colour(unsigned i, std::uint8_t rgb[3]) {
  rgb[0] = static_cast<std::uint8_t>(i * 13);
  rgb[1] = static_cast<std::uint8_t>(255 - i * 7);
  rgb[2] = static_cast<std::uint8_t>(i * 29 + 5);
}
// Inside 7 × 5 nothing wraps: the largest values are 240, 240, 255 and 100 + 120 + 4 = 224. A
// larger fixture would need other factors to keep that true.
void bmp_colour(int x, int y, std::uint8_t rgba[4]) {
  rgba[0] = static_cast<std::uint8_t>(x * 40);
  rgba[1] = static_cast<std::uint8_t>(y * 60);
  rgba[2] = static_cast<std::uint8_t>(255 - x * 30);
  rgba[3] = static_cast<std::uint8_t>(100 + x * 20 + y);
}

// Packs 8-bit value v into a field of mask `m`, rounded, and back as the decoder should.
std::uint32_t pack_field(unsigned v, std::uint32_t m) {
  // A format without alpha passes a mask of 0 here. It must be caught first, because __builtin_ctz
  // is undefined for 0; unpack_field has no such check and must be given a real mask.
  if (!m) return 0;
  const int shift = __builtin_ctz(m);
  const std::uint32_t max = m >> shift;
  // Scales 0..255 to 0..max, rounded to nearest. With the 6-bit green mask 0x07E0 the shift is 5
  // and max is 63, so 120 becomes (120 * 63 + 127) / 255 = 30.
  return static_cast<std::uint32_t>((std::uint64_t{v} * max + 127) / 255) << shift;
}
int unpack_field(std::uint32_t px, std::uint32_t m) {
  const int shift = __builtin_ctz(m);
  const std::uint32_t max = m >> shift;
  // The way back loses what the field could not hold: the 6-bit 30 becomes (30 * 255 + 31) / 63 =
  // 121, not the original 120. This is why the expected pixels are taken from the packed value.
  return static_cast<int>((std::uint64_t{(px & m) >> shift} * 255 + max / 2) / max);
}

// Builds the file and the pixels a decoder should give for it in one pass. Expected pixels are in
// top row first, red first order, whatever order the file uses, with 3 or 4 values each as
// *expected_bpp says.
Bytes write_bmp(const BmpFixture& s, std::vector<int>* expected, int* expected_bpp) {
  const int w = kBmpW, h = kBmpH;
  const bool palette = s.bpp <= 8;
  // The 12-byte header goes with palette entries of 3 bytes; the later headers use 4, the last of
  // which stays 0 here.
  const std::size_t entry = s.header == 12 ? 3 : 4;
  const std::size_t colours = palette ? (std::size_t{1} << s.bpp) : 0;
  const std::size_t extra_masks = s.masks_after_header ? 12 : 0;
  // Pixels start after the 14-byte file header, the picture header, any separate masks and the
  // palette. For the 40-byte header at 8 bits that is 14 + 40 + 256 * 4 = 1078.
  const std::size_t offset = 14 + s.header + extra_masks + colours * entry;
  // Rounds a row up to whole 32-bit words: 7 pixels take 4 bytes at 1 bit, 16 at 16 bits and 24 at
  // 24 bits.
  const std::size_t stride = (static_cast<std::size_t>(w) * static_cast<std::size_t>(s.bpp) + 31) / 32 * 4;
  Bytes b(offset + stride * h, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<std::uint32_t>(b.size()));
  put32(b, 10, static_cast<std::uint32_t>(offset));
  put32(b, 14, s.header);
  if (s.header == 12) {
    // The 12-byte header holds width and height as 16-bit numbers, so its later fields sit at
    // other places than in the larger headers.
    put16(b, 18, w);
    put16(b, 20, h);
    put16(b, 22, 1);
    put16(b, 24, static_cast<unsigned>(s.bpp));
  } else {
    put32(b, 18, w);
    // A negative height marks a file whose first stored row is the top one; `row` below follows
    // the same flag.
    put32(b, 22, static_cast<std::uint32_t>(s.top_down ? -h : h));
    put16(b, 26, 1);
    put16(b, 28, static_cast<unsigned>(s.bpp));
    put32(b, 30, s.compression);
    const std::size_t mask_at = s.masks_after_header ? 54 : 54;
    // Masks start at byte 54, the end of the 14 + 40 bytes, in both layouts: three that follow a
    // 40-byte header, or four that are part of a larger one. For a larger header without bit
    // fields, zeros are written.
    for (int i = 0; i < (s.header >= 108 ? 4 : s.masks_after_header ? 3 : 0); ++i)
      put32(b, mask_at + static_cast<std::size_t>(i) * 4, s.masks[i]);
  }
  const std::size_t pal_at = 14 + s.header + extra_masks;
  for (std::size_t i = 0; i < colours; ++i) {
    std::uint8_t rgb[3];
    bmp_palette_colour(static_cast<unsigned>(i), rgb);
    // Palette entries, like 24-bit pixels, are stored blue first.
    b[pal_at + i * entry] = rgb[2];
    b[pal_at + i * entry + 1] = rgb[1];
    b[pal_at + i * entry + 2] = rgb[0];
  }
  const bool alpha = s.masks[3] != 0 && (s.compression == 3);
  *expected_bpp = alpha ? 4 : 3;
  expected->assign(static_cast<std::size_t>(w * h * *expected_bpp), 0);
  for (int y = 0; y < h; ++y) {
    // Without the top-down flag row 0 of the picture is the last one stored: with h = 5 it lies at
    // 4 strides past the pixel offset.
    const std::size_t row = offset + stride * static_cast<std::size_t>(s.top_down ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      int* e = &(*expected)[static_cast<std::size_t>((y * w + x) * *expected_bpp)];
      if (palette) {
        const unsigned i = bmp_index(x, y, s.bpp);
        const int bit = x * s.bpp;
        // The first pixel takes the high bits. At 4 bits pixel 1 starts at bit 4 and is shifted by
        // 8 - 4 - 4 = 0, the low half of the byte.
        b[row + static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(i << (8 - s.bpp - bit % 8));
        std::uint8_t rgb[3];
        bmp_palette_colour(i, rgb);
        for (int c = 0; c < 3; ++c) e[c] = rgb[c];
        continue;
      }
      std::uint8_t rgba[4];
      bmp_colour(x, y, rgba);
      if (s.bpp == 24 || (s.bpp == 32 && s.compression == 0)) {
        const std::size_t at = row + static_cast<std::size_t>(x * s.bpp / 8);
        b[at] = rgba[2];
        b[at + 1] = rgba[1];
        b[at + 2] = rgba[0];
        if (s.bpp == 32) b[at + 3] = 0x5A;  // the unused byte must not matter
        for (int c = 0; c < 3; ++c) e[c] = rgba[c];
        continue;
      }
      // The 16-bit file without bit fields has no masks of its own and uses 5-5-5. The fallbacks
      // also keep the three colour masks non-zero, which unpack_field needs.
      const std::uint32_t m[4] = {s.masks[0] ? s.masks[0] : 0x7C00, s.masks[1] ? s.masks[1] : 0x03E0,
                                  s.masks[2] ? s.masks[2] : 0x001F, alpha ? s.masks[3] : 0};
      std::uint32_t px = 0;
      for (int c = 0; c < 4; ++c) px |= pack_field(rgba[c], m[c]);
      const std::size_t at = row + static_cast<std::size_t>(x * s.bpp / 8);
      if (s.bpp == 16) put16(b, at, px);
      else put32(b, at, px);
      for (int c = 0; c < *expected_bpp; ++c) e[c] = unpack_field(px, m[c]);
    }
  }
  return b;
}

// Braces fill the fixture's fields in the order they are declared, and those left out keep their
// defaults. In a failure, byte 22 of a 3-byte picture is 22 / 3 = pixel 7, remainder 1: green of
// the first pixel in row 1.
TEST(BmpDecode, EveryHeaderDepthAndLayout) {
  BmpFixture fixtures[] = {
      {"core 1 bpp", 12, 1},
      {"core 4 bpp", 12, 4},
      {"core 8 bpp", 12, 8},
      {"core 24 bpp", 12, 24},
      {"40 1 bpp", 40, 1},
      {"40 4 bpp", 40, 4},
      {"40 8 bpp", 40, 8},
      {"40 8 bpp top-down", 40, 8, 0, true},
      {"40 16 bpp 555", 40, 16},
      {"40 16 bpp 565 bit fields", 40, 16, 3, false, {0xF800, 0x07E0, 0x001F, 0}, true},
      {"40 24 bpp", 40, 24},
      {"40 24 bpp top-down", 40, 24, 0, true},
      {"40 32 bpp", 40, 32},
      {"40 32 bpp bit fields", 40, 32, 3, false, {0x0000FF00, 0x00FF0000, 0xFF000000, 0}, true},
      {"108 32 bpp with alpha", 108, 32, 3, false, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
      {"124 32 bpp with alpha, top-down", 124, 32, 3, true, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
      {"124 16 bpp 4444", 124, 16, 3, false, {0x0F00, 0x00F0, 0x000F, 0xF000}},
      {"108 24 bpp", 108, 24},
  };
  for (const BmpFixture& s : fixtures) {
    SCOPED_TRACE(s.name);
    std::vector<int> want;
    int want_bpp = 0;
    const Bytes file = write_bmp(s, &want, &want_bpp);
    Image img;
    std::string why;
    ASSERT_TRUE(decode(file, img, &why)) << why;
    ASSERT_EQ(img.width, kBmpW);
    ASSERT_EQ(img.height, kBmpH);
    ASSERT_EQ(img.bytes_per_pixel, want_bpp);
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(img.pixels[i], want[i]) << "byte " << i;
  }
}

// An 8-bit or 4-bit RLE BMP, 4 × 3, with a two-entry palette: 0 black, 1 white.
Bytes rle_bmp(bool four_bits, const Bytes& stream, int w = 4, int h = 3) {
  // Both headers plus two palette entries, 62 bytes in all; the encoded stream follows directly.
  // The size fields in the headers are left at 0.
  const std::size_t offset = 14 + 40 + 2 * 4;
  Bytes b(offset, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 10, static_cast<std::uint32_t>(offset));
  put32(b, 14, 40);
  put32(b, 18, static_cast<std::uint32_t>(w));
  put32(b, 22, static_cast<std::uint32_t>(h));
  put16(b, 26, 1);
  put16(b, 28, four_bits ? 4 : 8);
  // The compression field: 1 is run-length coding of 8-bit indices and 2 of 4-bit ones.
  put32(b, 30, four_bits ? 2 : 1);
  // Without this count a BMP palette is taken to be full, 256 or 16 entries, and would reach into
  // the encoded stream.
  put32(b, 46, 2);  // colours used
  b[54] = b[55] = b[56] = 0;
  b[58] = b[59] = b[60] = 255;
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

// Draws the picture as text, top row first with a slash after each row, so a failure can be read
// at a glance. Looking at the first channel is enough, since the palette holds just black and
// white.
std::string grey_rows(const Image& img) {
  std::string s;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) s += img.at(x, y)[0] ? '#' : '.';
    s += '/';
  }
  return s;
}

TEST(BmpDecode, RunLengthEncodedRowsRunsAndDeltas) {
  struct Case {
    const char* name;
    bool four_bits;
    // Pairs of count and value, where a count of 0 is an escape: 0 0 ends the row, 0 1 ends the
    // picture, 0 2 moves right and up by the next two bytes, and 0 n copies n indices as they
    // stand. In "rle8 delta" the pixel at x = 0 is followed by a move of 2 and 1, so the next
    // lands at x = 3 one row up.
    Bytes stream;
    const char* rows;  // top row first
  } cases[] = {
      // bottom row: run of 4 × index 1; next: absolute 0 1 1 0 (padded); then a delta skips the top row
      {"rle8", false, {4, 1, 0, 0, 0, 4, 0, 1, 1, 0, 0, 0, 0, 1}, "..../.##./####/"},
      {"rle8 delta", false, {1, 1, 0, 2, 2, 1, 1, 1, 0, 1}, "..../...#/#.../"},
      {"rle4", true, {4, 0x10, 0, 0, 0, 3, 0x11, 0x10, 0, 0, 2, 0x01, 0, 1}, ".#../###./#.#./"},
      // Encoders pad rows to whole words: what runs past the width is clipped.
      {"rle8 run past the row", false, {5, 1, 0, 0, 2, 1, 0, 1}, "..../##../####/"},
      {"rle4 absolute run past the row", true, {0, 6, 0x11, 0x11, 0x11, 0, 0, 1}, "..../..../####/"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Image img;
    std::string why;
    ASSERT_TRUE(decode(rle_bmp(k.four_bits, k.stream), img, &why)) << why;
    EXPECT_EQ(grey_rows(img), k.rows);
  }
}

// ---- bad input --------------------------------------------------------------------

void expect_refused(const Bytes& b, const std::string& case_name, const char* reason_part = nullptr) {
  // A refusal has three parts, all checked: the call returns false, the reason is not empty, and
  // the caller is left with no picture, not even a half-filled one. `reason_part` is a piece of
  // the reason to look for, or null when any reason will do.
  Image img;
  std::string why;
  EXPECT_FALSE(decode(b, img, &why)) << case_name;
  EXPECT_FALSE(why.empty()) << case_name;
  EXPECT_TRUE(img.empty()) << case_name;
  if (reason_part) {
    EXPECT_NE(why.find(reason_part), std::string::npos) << case_name << ": " << why;
  }
}

// decode_image alone, after checking that with other threads beside it (the
// pages taken and the colours converted as the rows come) it says and gives the same.
DecodeResult decode_on_threads(const Bytes& bytes, Image& img) {
  // Shared by all calls, because the truncation test comes here once for each length of each file
  // and would otherwise start new threads every time.
  static Workers workers(3);
  Image other;
  const DecodeResult beside = decode_image(bytes.data(), bytes.size(), other, kMaxImagePixels, {}, &workers);
  const DecodeResult r = decode_image(bytes.data(), bytes.size(), img);
  EXPECT_EQ(beside.error, r.error);
  EXPECT_EQ(beside.warnings, r.warnings);
  // EXPECT_TRUE on the comparison, where EXPECT_EQ would print both pixel lists in full on a
  // mismatch.
  EXPECT_TRUE(other.pixels == img.pixels) << "other pixels beside other threads";
  return r;
}

// Cuts each file at every length from 0 up, so each header field, table and row boundary is the
// end of the file once. The files are kept tiny because the number of decodes grows with their
// size.
TEST(BadInput, EveryTruncationOfSmallFilesIsRefused) {
  std::vector<std::pair<std::string, Bytes>> files;
  Bytes png, bmp, bmp_alpha;
  ASSERT_TRUE(encode_png_memory(random_image(6, 4, 4, 5), png));
  ASSERT_TRUE(encode_bmp_memory(random_image(5, 3, 3, 6), bmp));
  ASSERT_TRUE(encode_bmp_memory(random_image(5, 3, 4, 6), bmp_alpha));
  files.push_back({"png", png});
  files.push_back({"interlaced png", write_png({"", PNG_COLOR_TYPE_PALETTE, 4, true, true}, 9, 9)});
  files.push_back({"bmp", bmp});
  files.push_back({"bmp alpha", bmp_alpha});
  files.push_back({"rle8 bmp", rle_bmp(false, {4, 1, 0, 0, 0, 4, 0, 1, 1, 0, 0, 0, 0, 1})});
  files.push_back({"jpeg", write_jpeg({JCS_RGB, JCS_YCbCr, false, 6})});
  files.push_back({"progressive jpeg", write_jpeg({JCS_RGB, JCS_YCbCr, true, 0})});
  for (const auto& [name, full] : files) {
    Image whole;
    ASSERT_TRUE(decode(full, whole)) << name;
    // A JPEG may lose its end marker and still hold every pixel; a PNG its end chunk.
    const std::size_t keep_tail = name.find("jpeg") != std::string::npos ? 2 : name.find("png") != std::string::npos ? 12 : 0;
    for (std::size_t len = 0; len + keep_tail < full.size(); ++len) {
      const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
      Image img;
      const DecodeResult r = decode_on_threads(cut, img);
      // A JPEG cut after its first rows shows them, and says the file is cut short.
      if (r && name.find("jpeg") != std::string::npos) {
        EXPECT_EQ(img.width, whole.width) << name << " cut to " << len;
        // An assertion rather than an expectation, because the next line reads the first warning
        // and must not run without one.
        ASSERT_FALSE(r.warnings.empty()) << name << " cut to " << len;
        EXPECT_NE(r.warnings[0].find("cut short"), std::string::npos) << r.warnings[0];
        continue;
      }
      expect_refused(cut, name + " cut to " + std::to_string(len));
    }
  }
}

// Works on its own copy of the file. The CRC covers the type and the data but not the length: for
// the header chunk at 8, whose length is 13, it is taken over bytes 12 to 28 and stored high byte
// first at 29 to 32.
Bytes with_png_crc(Bytes b, std::size_t chunk_at) {
  // Recomputes the CRC of the chunk starting at chunk_at (its length field).
  const std::uint32_t len = std::uint32_t{b[chunk_at]} << 24 | std::uint32_t{b[chunk_at + 1]} << 16 |
                            std::uint32_t{b[chunk_at + 2]} << 8 | b[chunk_at + 3];
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, b.data() + chunk_at + 4, len + 4));
  for (int i = 0; i < 4; ++i) b[chunk_at + 8 + len + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return b;
}

TEST(BadInput, CorruptHostileAndMislabelledFilesAreRefusedWithAReason) {
  Bytes png, bmp;
  ASSERT_TRUE(encode_png_memory(random_image(6, 4, 3, 9), png));
  ASSERT_TRUE(encode_bmp_memory(random_image(5, 3, 3, 10), bmp));
  // Rewrites the width at byte 16 and the height at byte 20 and then repairs the CRC, so that the
  // size itself is what the decoder has to judge. 11000 × 11000 is expected to pass the size check
  // and fail as truncated, while 16000 × 16000 is too large.
  auto png_sized = [&](std::uint32_t w, std::uint32_t h) {
    Bytes b = png;
    put32(b, 16, 0);
    for (int i = 0; i < 4; ++i) {
      b[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
      b[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
    }
    return with_png_crc(b, 8);
  };
  // Overwrites one 32-bit header field, by its place from the start of the file: 10 is the pixel
  // offset, 14 the header size, 18 the width, 22 the height and 30 the compression.
  auto bmp_with = [&](std::size_t at, std::uint32_t v) {
    Bytes b = bmp;
    put32(b, at, v);
    return b;
  };
  std::vector<Bytes> noise;
  std::mt19937 rng(77);
  // Up to 299 random bytes each. A third start like a BMP and a third like a JPEG, so that they
  // get past the recognition of the format and into those decoders; the rest stay as drawn.
  for (int i = 0; i < 50; ++i) {
    Bytes b(static_cast<std::size_t>(rng() % 300));
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    if (i % 3 == 0 && b.size() > 2) b[0] = 'B', b[1] = 'M';
    if (i % 3 == 1 && b.size() > 3) b[0] = 0xFF, b[1] = 0xD8, b[2] = 0xFF;
    noise.push_back(b);
  }
  Bytes bad_crc = png;
  bad_crc[29] ^= 0x55;  // IHDR's CRC
  Bytes bad_idat = png;
  bad_idat[45] ^= 0xFF;  // inside the compressed data
  Bytes palette_out_of_range;
  {
    // 8-bit BMP with 2 palette entries and one pixel of index 2.
    palette_out_of_range = rle_bmp(false, {});
    // Compression 0 turns the file into plain 8-bit rows, and the 12 bytes added next are 3 rows
    // of 4 pixels of index 1. The byte changed after that is number 7 of the 12, the last pixel of
    // the middle row.
    put32(palette_out_of_range, 30, 0);
    palette_out_of_range.insert(palette_out_of_range.end(), 12, 1);
    palette_out_of_range[palette_out_of_range.size() - 5] = 2;  // one past the last entry
  }
  // A baseline JPEG's frame marker turned into a 12-bit or a lossless one:
  // valid kinds of JPEG that libjpeg does not decode, which are no damage.
  Bytes jpeg;
  ASSERT_TRUE(encode_jpeg_memory(random_image(8, 8, 3, 11), 90, jpeg));
  auto jpeg_frame = [&](std::uint8_t marker, std::uint8_t precision) {
    Bytes b = jpeg;
    // The search starts behind the 2-byte start marker and changes the first baseline frame marker
    // it meets. After the marker come 2 length bytes, so the sample precision is at i + 4.
    for (std::size_t i = 2; i + 4 < b.size(); ++i)
      if (b[i] == 0xFF && b[i + 1] == 0xC0) {
        b[i + 1] = marker;
        b[i + 4] = precision;
        break;
      }
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    // Null where being refused with some reason is enough and its wording is left open.
    const char* reason;
  } cases[] = {
      {"empty", {}, "empty"},
      {"jpeg 12-bit", jpeg_frame(0xC1, 12), "12-bit JPEG is not supported"},
      {"jpeg lossless", jpeg_frame(0xC3, 8), "lossless JPEG is not supported"},
      {"jpeg hierarchical", jpeg_frame(0xC5, 8), "hierarchical JPEG is not supported"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "not a PNG, JPEG, BMP, TIFF, WebP, HEIC or AVIF file"},
      {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "not a PNG, JPEG, BMP, TIFF, WebP, HEIC or AVIF file"},
      {"png signature only", Bytes(png.begin(), png.begin() + 8), "truncated"},
      {"png corrupt IHDR CRC", bad_crc, nullptr},
      {"png corrupt image data", bad_idat, nullptr},
      {"png 40000 wide", png_sized(40000, 1), "too large"},
      {"png 20000 × 20000", png_sized(20000, 20000), "too large"},
      {"png 16000 × 16000 from a few bytes", png_sized(16000, 16000), "too large"},
      {"png 11000 × 11000 from a few bytes", png_sized(11000, 11000), "truncated"},
      {"png 2^31 - 1 wide", png_sized(0x7FFFFFFF, 1), "too large"},
      {"png zero height", png_sized(4, 0), nullptr},
      {"bmp 40000 wide", bmp_with(18, 40000), "too large"},
      {"bmp 20000 × 20000", [&] { Bytes b = bmp_with(18, 20000); put32(b, 22, 20000); return b; }(), "too large"},
      {"bmp height INT_MIN", bmp_with(22, 0x80000000U), nullptr},
      {"bmp negative width", bmp_with(18, 0xFFFFFFF0U), nullptr},
      {"bmp pixel offset past the end", bmp_with(10, 0x7FFFFFF0U), nullptr},
      {"bmp pixel offset inside the header", bmp_with(10, 20), nullptr},
      {"bmp header size 13", bmp_with(14, 13), nullptr},
      {"bmp header size huge", bmp_with(14, 0xFFFFFF00U), nullptr},
      {"bmp 3 bits per pixel", [&] { Bytes b = bmp; put16(b, 28, 3); return b; }(), nullptr},
      {"bmp jpeg compression", bmp_with(30, 4), nullptr},
      {"bmp 52-byte header, alpha mask past the file",
       [&] {
         // The file is just its 66 bytes of headers. The three colour masks at 54, 58 and 62 fit,
         // but the alpha mask this compression calls for would start at 66, where the file ends.
         Bytes b(14 + 52, 0);
         b[0] = 'B', b[1] = 'M';
         put32(b, 10, 14 + 52);
         put32(b, 14, 52);
         put32(b, 18, 1);
         put32(b, 22, 1);
         put16(b, 26, 1);
         put16(b, 28, 32);
         put32(b, 30, 6);  // bit fields with alpha
         return b;
       }(),
       "truncated"},
      {"bmp palette index out of range", palette_out_of_range, "palette index"},
      {"rle8 run past the top", rle_bmp(false, {0, 0, 0, 0, 0, 0, 4, 1, 0, 1}), "past the image"},
      {"rle8 delta past the image", rle_bmp(false, {0, 2, 9, 9, 0, 1}), "past the image"},
      {"rle8 without end of bitmap", rle_bmp(false, {4, 1}), "truncated"},
      {"rle8 top-down", [] { Bytes b = rle_bmp(false, {0, 1}); put32(b, 22, static_cast<std::uint32_t>(-3)); return b; }(),
       nullptr},
      {"jpeg header only", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, nullptr},
  };
  for (const Case& k : cases) expect_refused(k.bytes, k.name, k.reason);
  for (std::size_t i = 0; i < noise.size(); ++i) {
    Image img;
    std::string why;
    // Random bytes might happen to decode, so success is accepted; a refusal still has to come
    // with a reason. Mostly this checks that no input crashes the decoder.
    if (!decode(noise[i], img, &why)) {
      EXPECT_FALSE(why.empty()) << "noise " << i;
    }
  }
}

// Decoding straight to a smaller size: what the caller gets once it resizes to
// that size is what the whole decode gives, byte for byte, for PNG and BMP;
// 3-byte pictures come out shrunk already, interlaced ones pass by pass (at 4
// x 10 and 10 x 3, some passes are empty). The picture's own size is reported whatever
// size it comes out at.
TEST(ShrinkingDecode, PngAndBmpGiveTheWholeDecodesBytes) {
  std::vector<std::pair<std::string, Bytes>> files;
  const PngFixture pngs[] = {
      {"png grey 1", PNG_COLOR_TYPE_GRAY, 1, false, false},   {"png grey 16", PNG_COLOR_TYPE_GRAY, 16, false, false},
      {"png palette 4", PNG_COLOR_TYPE_PALETTE, 4, false, false},
      {"png palette 4 tRNS", PNG_COLOR_TYPE_PALETTE, 4, false, true},
      {"png rgb 8", PNG_COLOR_TYPE_RGB, 8, false, false},     {"png rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
      {"png rgb 8 interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
      {"png grey 1 interlaced", PNG_COLOR_TYPE_GRAY, 1, true, false},
      {"png grey 16 interlaced", PNG_COLOR_TYPE_GRAY, 16, true, false},
      {"png palette 2 interlaced", PNG_COLOR_TYPE_PALETTE, 2, true, false},
      {"png palette 8 interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, false},
      {"png rgb 16 interlaced", PNG_COLOR_TYPE_RGB, 16, true, false},
      {"png grey 8 tRNS interlaced", PNG_COLOR_TYPE_GRAY, 8, true, true},
  };
  for (const PngFixture& fixture : pngs) {
    files.push_back({fixture.name, write_png(fixture, 11, 9)});
    if (!fixture.interlaced) continue;
    // Interlacing starts its second pass at column 4, so a picture 4 wide has no pixels in it; the
    // third pass starts at row 4, so a picture 3 high has none there.
    files.push_back({std::string(fixture.name) + " 4x10", write_png(fixture, 4, 10)});
    files.push_back({std::string(fixture.name) + " 10x3", write_png(fixture, 10, 3)});
  }
  const BmpFixture bmps[] = {
      {"bmp 4 bpp", 40, 4},       {"bmp 8 bpp top-down", 40, 8, 0, true},
      {"bmp 24 bpp", 40, 24},     {"bmp 16 bpp 565", 40, 16, 3, false, {0xF800, 0x07E0, 0x001F, 0}, true},
      {"bmp 32 bpp with alpha", 108, 32, 3, false, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
  };
  for (const BmpFixture& fixture : bmps) {
    // The expected pixels are thrown away: here the whole decode is the reference, and BmpDecode
    // checks that one against the fixture.
    std::vector<int> unused;
    int unused_bpp = 0;
    files.push_back({fixture.name, write_bmp(fixture, &unused, &unused_bpp)});
  }
  // Runs, a delta over a row and a half, and rows the runs never reach.
  files.push_back({"bmp rle8", rle_bmp(false, {3, 1, 0, 0, 0, 2, 1, 1, 1, 1, 0, 0, 2, 0, 0, 1}, 5, 6)});
  files.push_back({"bmp rle4", rle_bmp(true, {5, 0x10, 0, 0, 0, 3, 0x11, 0x10, 0, 0, 0, 1}, 6, 5)});
  for (const auto& [name, bytes] : files) {
    Image whole;
    ASSERT_TRUE(decode(bytes, whole)) << name;
    // A general shrink, the smallest possible picture, one row less at full width, and no shrink
    // at all. The first needs pictures of at least 4 × 3, which the narrowest and lowest files
    // here just reach, or a side would be 0.
    for (const PixelSize fit : {PixelSize{whole.width - 3, whole.height - 2}, PixelSize{1, 1},
                                PixelSize{whole.width, whole.height - 1}, PixelSize{whole.width, whole.height}}) {
      SCOPED_TRACE(name + " to " + std::to_string(fit.width) + "x" + std::to_string(fit.height));
      Image img;
      const DecodeResult r = decode_image(bytes.data(), bytes.size(), img, kMaxImagePixels, fit);
      ASSERT_TRUE(r) << r.reason;
      EXPECT_EQ(r.width, whole.width);
      EXPECT_EQ(r.height, whole.height);
      // Both sides go through the same resize because the decoder may return a picture larger than
      // asked, as it may for 4-byte ones. When it already has the asked size, this compares it
      // with the whole decode brought to that size.
      EXPECT_EQ(resize_smooth(img, fit.width, fit.height).pixels, resize_smooth(whole, fit.width, fit.height).pixels);
      if (whole.bytes_per_pixel == 3) {
        EXPECT_EQ(img.width, fit.width);
        EXPECT_EQ(img.height, fit.height);
      }
    }
  }
}

// A JPEG is shrunk by its own DCT first: close to the whole decode resized,
// and turned as its EXIF orientation says. A fit that follows from the
// picture's size (a long side) is asked with the size as shown.
TEST(ShrinkingDecode, JpegShrinksByItsDctAndKeepsItsOrientation) {
  for (const int orientation : {0, 6}) {
    SCOPED_TRACE(orientation);
    const Bytes jpeg = write_jpeg({JCS_RGB, JCS_YCbCr, false, orientation}, 64, 48);
    Image whole;
    ASSERT_TRUE(decode(jpeg, whole));
    // The fit is in the picture as shown, not as stored: with orientation 6 the stored 64 × 48 is
    // shown as 48 × 64, so the sides of the fit are swapped as well.
    const PixelSize fit = orientation ? PixelSize{15, 20} : PixelSize{20, 15};
    Image img;
    const DecodeResult r = decode_image(jpeg.data(), jpeg.size(), img, kMaxImagePixels, fit);
    ASSERT_TRUE(r) << r.reason;
    EXPECT_EQ(r.width, whole.width);
    EXPECT_EQ(r.height, whole.height);
    ASSERT_EQ(img.width, fit.width);
    ASSERT_EQ(img.height, fit.height);
    const Image want = resize_smooth(whole, fit.width, fit.height);
    // The mean difference per byte. Shrinking in the DCT and averaging pixels round and filter
    // differently, so equality as for PNG and BMP cannot be asked.
    double diff = 0;
    for (std::size_t i = 0; i < img.pixels.size(); ++i) diff += std::abs(int(img.pixels[i]) - int(want.pixels[i]));
    EXPECT_LT(diff / static_cast<double>(img.pixels.size()), 4.0);

    PixelSize asked;
    // Keeps the size the decoder passes in, then limits the long side to 20: 64 × 48 gives 20 × 15
    // and 48 × 64 gives 15 × 20. Those are the sizes asked for directly above, so the pixels must
    // be equal.
    const PictureFit long_side_20([&asked](PixelSize own) {
      asked = own;
      return own.width >= own.height ? PixelSize{20, 20 * own.height / own.width}
                                     : PixelSize{20 * own.width / own.height, 20};
    });
    Image by_rule;
    ASSERT_TRUE(decode_image(jpeg.data(), jpeg.size(), by_rule, kMaxImagePixels, long_side_20));
    EXPECT_EQ(asked.width, whole.width);
    EXPECT_EQ(asked.height, whole.height);
    EXPECT_EQ(by_rule.width, img.width);
    EXPECT_EQ(by_rule.pixels, img.pixels);
  }
}

// A palette PNG made by hand, so that its indices may point past its palette
// (libpng's writer refuses to): `palette` entries of grey 100, 110, ..., and
// pixel (x, y) of index (x + y) % `cycle`, packed at `depth` bits.
Bytes hand_made_palette_png(int depth, int palette, int cycle, int w, int h) {
  auto put_be32 = [](Bytes& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Writes the length of the data alone, then type, data and a CRC over type and data. It appends
  // to `png`, so the calls below have to follow the order of chunks in the file.
  auto chunk = [&](const char* type, const Bytes& data) {
    put_be32(png, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put_be32(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  };
  Bytes ihdr;
  put_be32(ihdr, static_cast<std::uint32_t>(w));
  put_be32(ihdr, static_cast<std::uint32_t>(h));
  // Bit depth, colour type 3 for a palette, then the compression and filter methods and no
  // interlacing.
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(depth), 3, 0, 0, 0});
  chunk("IHDR", ihdr);
  Bytes plte;
  // One grey value for red, green and blue. It wraps above index 15: entry 29 is 390, stored as
  // 134, and the test applies the same cast.
  for (int i = 0; i < palette; ++i) plte.insert(plte.end(), 3, static_cast<std::uint8_t>(100 + 10 * i));
  chunk("PLTE", plte);
  const std::size_t row_bytes = (static_cast<std::size_t>(w) * static_cast<std::size_t>(depth) + 7) / 8;
  Bytes raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    Bytes row(row_bytes, 0);
    for (int x = 0; x < w; ++x) {
      const unsigned index = static_cast<unsigned>((x + y) % cycle);
      const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(depth);
      row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | index << (8 - depth - bit % 8));
    }
    raw.insert(raw.end(), row.begin(), row.end());
  }
  // compressBound gives the worst case, compress replaces it with the length really used, and the
  // buffer is cut to that. The result is the zlib stream that an IDAT chunk holds.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packed_size);
  EXPECT_EQ(compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  packed.resize(packed_size);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return png;
}

// Indices past the palette show black (as libpng expands them) and are said.
TEST(DamagedPictures, PaletteIndicesPastThePaletteAreSaid) {
  struct Case {
    // Pixels are 33 × 9, so x + y goes up to 40: a cycle of 41 or 200 does not wrap, and a short
    // one repeats. The palette must have fewer than 33 entries, or row 0 would not reach the first
    // index past it.
    int depth, palette, cycle;
    bool past;
  } cases[] = {{4, 3, 3, false}, {4, 3, 16, true}, {8, 3, 3, false}, {8, 3, 200, true}, {8, 30, 41, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE("depth " + std::to_string(k.depth) + ", indices 0.." + std::to_string(k.cycle - 1) + " of " +
                 std::to_string(k.palette));
    const Bytes png = hand_made_palette_png(k.depth, k.palette, k.cycle, 33, 9);
    Image img;
    const DecodeResult r = decode_on_threads(png, img);
    ASSERT_TRUE(r) << r.reason;
    ASSERT_EQ(img.width, 33);
    EXPECT_EQ(img.at(0, 0)[0], 100);
    EXPECT_EQ(img.at(2, 0)[0], 120);
    if (!k.past) {
      EXPECT_TRUE(r.warnings.empty());
      continue;
    }
    // One warning for the whole picture, however many pixels point past the palette.
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("past the end of the palette"), std::string::npos) << r.warnings[0];
    // Pixel (palette, 0) holds the first index past the palette.
    EXPECT_EQ(img.at(k.palette, 0)[0], 0);
    EXPECT_EQ(img.at(k.palette - 1, 0)[0], static_cast<std::uint8_t>(100 + 10 * (k.palette - 1)));
  }
}

// Damaged but decodable pictures paint what was decoded and say what is wrong.
TEST(DamagedPictures, DecodeWhatTheyHoldWithAWarning) {
  const Bytes jpeg = write_jpeg({JCS_RGB, JCS_YCbCr, false, 0}, 64, 64);
  std::size_t sos = 0;
  // Finds the start of the scan. Inside compressed data a 0xFF byte is followed by 0 or a restart
  // marker, so this pair does not turn up there by chance.
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
  ASSERT_GT(sos, 0u);
  // Keeps all headers and three quarters of what follows the scan marker, so the top of the
  // picture decodes and the bottom has no data.
  const std::size_t cut = sos + (jpeg.size() - sos) * 3 / 4;
  Bytes cut_short(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
  Bytes closed = cut_short;
  // With the end marker in place the file looks properly finished, so the missing rows have to be
  // noticed from the data itself and not from the end of the input.
  closed.insert(closed.end(), {0xFF, 0xD9});
  Bytes extraneous = jpeg;
  // The stray bytes go in front of the scan marker, between two segments. No picture data is lost,
  // so the warning speaks of damage and not of a cut.
  extraneous.insert(extraneous.begin() + static_cast<std::ptrdiff_t>(sos), {0x12, 0x34, 0x56});
  struct Case {
    const char* name;
    Bytes bytes;
    const char* words;
    bool grey_bottom;
  } cases[] = {
      {"jpeg cut short", cut_short, "cut short", true},
      {"jpeg cut short and closed with an end marker", closed, "cut short", true},
      {"jpeg with extraneous bytes", extraneous, "damaged", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Image img;
    const DecodeResult r = decode_image(k.bytes.data(), k.bytes.size(), img);
    ASSERT_TRUE(r) << r.reason;
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find(k.words), std::string::npos) << r.warnings[0];
    if (k.grey_bottom) {
      // The last pixel lies in the lost part. It has to be the mid-grey 128 and not the 245 that
      // quadrant_colour gives there, while the red at the top left is still right.
      EXPECT_EQ(img.at(63, 63)[0], 128);
      expect_near_colour(img, 4, 4, std::array<std::uint8_t, 3>{220, 30, 30}.data(), 8, k.name);
    }
  }
  // A JPEG whose data ends inside its first rows has nothing to show.
  Bytes first_rows(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(sos + 30));
  expect_refused(first_rows, "jpeg cut in its first rows", "truncated");
}

// Small files that claim huge pictures are refused by the pixel budget, which a
// caller may lower or raise.
// A stream whose first bytes are right and whose next are not is left as soon
// as they come, not read up to the size limit: standard input has no end to
// wait for. A good start is read on.
TEST(BadInput, AStreamIsLeftAtItsFirstWrongBytes) {
  struct Case {
    const char* what;
    std::string start;
    bool left_early;
  };
  // The lengths are given because the strings contain zero bytes, at which a plain literal would
  // end. The 14 bytes are the BMP file header, and the 4 bytes added in the cases are the size of
  // the picture header.
  const std::string png("\x89PNG\r\n\x1a\n", 8), bmp_start("BM\0\0\0\0\0\0\0\0\0\0\0\0", 14);
  const Case cases[] = {
      {"JPEG start, then zeros", std::string("\xff\xd8\xff", 3), true},
      {"PNG signature, then zeros", png, true},
      {"BMP with a header size no decoder reads", bmp_start + std::string("\x11\0\0\0", 4), true},
      {"PNG signature and header chunk", png + std::string("\0\0\0\x0dIHDR", 8), false},
      {"JPEG start and a marker", std::string("\xff\xd8\xff\xe0", 4), false},
      {"BMP with a 40-byte header", bmp_start + std::string("\x28\0\0\0", 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // A pipe holds far less than 8 MB, so writing from the reading thread would block for good.
    // The case is captured by reference, which holds because the thread is joined before the loop
    // moves on.
    std::thread writer([&c, fd = ends[1]] {
      std::vector<char> zeros(1 << 16);
      std::string first = c.start;
      // 8 MB in all, or until the reader closes its end.
      for (int i = 0; i < 128; ++i) {
        const std::string& chunk = i == 0 ? first : std::string(zeros.data(), zeros.size());
        // Once the reader has closed its end, the write fails and ends the loop. That needs
        // SIGPIPE ignored, since by default the signal would end the whole test program.
        if (::write(fd, chunk.data(), chunk.size()) < 0) break;
      }
      ::close(fd);
    });
    Bytes bytes;
    ::signal(SIGPIPE, SIG_IGN);
    // True in every case, including those left early: reading has not failed, and judging the
    // bytes is left to the decoder.
    EXPECT_TRUE(read_picture_stream(ends[0], bytes, kMaxImagePixels));
    ::close(ends[0]);
    // Must come after the read end is closed. A writer still blocked on a full pipe is only woken
    // by that, and joining first would wait for ever.
    writer.join();
    // Leaving early means at most 128 KB taken of the 8 MB on offer. Otherwise everything has to
    // arrive: the start plus 127 chunks of 64 KB.
    if (c.left_early)
      EXPECT_LE(bytes.size(), std::size_t{1} << 17);
    else
      EXPECT_EQ(bytes.size(), c.start.size() + std::size_t{127} * (1 << 16));
  }
}

TEST(BadInput, PixelBudget) {
  const Bytes small = write_jpeg({JCS_RGB, JCS_YCbCr, false, 0}, 32, 16);
  Image img;
  // 32 × 16 is 512 pixels, so a budget of 512 is just enough and 511 is not. The refusal must also
  // empty the picture that the first call left in `img`.
  EXPECT_TRUE(decode_image(small.data(), small.size(), img, 512));
  const DecodeResult r = decode_image(small.data(), small.size(), img, 511);
  EXPECT_EQ(r.error, DecodeError::too_large);
  EXPECT_TRUE(img.empty());
  // 16000 × 16000 in the frame header of a 32 × 16 file.
  Bytes huge = small;
  for (std::size_t i = 2; i + 8 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      // In the frame header the height is at i + 5 and the width at i + 7, both high byte first:
      // 16000 is 62 * 256 + 128.
      huge[i + 5] = 16000 >> 8, huge[i + 6] = 16000 & 255, huge[i + 7] = 16000 >> 8, huge[i + 8] = 16000 & 255;
      break;
    }
  EXPECT_EQ(decode_image(huge.data(), huge.size(), img).error, DecodeError::too_large);
  // The stream says end of picture at once, so 64 bytes claim 256 million pixels. Run-length data
  // may leave out pixels, so the length of the file cannot give the claim away and the budget has
  // to.
  const Bytes rle = rle_bmp(false, {0, 1}, 16000, 16000);
  EXPECT_EQ(decode_image(rle.data(), rle.size(), img).error, DecodeError::too_large);
}

TEST(ImageStoreFiles, LoadFailuresFollowTheOpenOrDecodeRule) {
  const std::string dir = temp_dir();
  ImageStore store;
  // The slot is filled beforehand so the checks can tell a failure that keeps the old picture from
  // one that clears it.
  store.put(102, random_image(3, 3, 3, 1));
  std::string why;
  EXPECT_FALSE(store.load_file(102, dir + "/missing.png", &why));
  EXPECT_EQ(why, "no such file");
  EXPECT_TRUE(store.has(102)) << "a file that cannot be opened leaves the slot";
  // A file we may not read is told from a missing one; root reads anything,
  // so the load runs in a child that is nobody.
  { std::ofstream(dir + "/private.png") << "bytes"; }
  ASSERT_EQ(::chmod((dir + "/private.png").c_str(), 0), 0);
  // The child must be able to enter the folder as another user. Otherwise it would be refused
  // there, with the same reason, and the file's own mode would not be tested.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The group is given up first, because after setuid the process no longer has the right to
    // change it. Exit code 2 means that becoming nobody failed, 1 that the load gave a wrong
    // result, and 0 success. _exit leaves without running the test program's cleanup a second
    // time.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    std::string reason;
    ImageStore other;
    ::_exit(!other.load_file(102, dir + "/private.png", &reason) && reason == "permission denied" ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_FALSE(store.load_file(102, dir, &why)) << "a folder does not open as a file";
  EXPECT_EQ(why, "is a folder");
  EXPECT_TRUE(store.has(102));
  // Neither a FIFO without a writer (opening it would wait for ever) nor a device is read.
  ASSERT_EQ(::mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
  // A regression here would show as a test that hangs rather than one that fails, since opening a
  // FIFO for reading waits for a writer.
  EXPECT_FALSE(store.load_file(102, dir + "/fifo.png", &why));
  EXPECT_EQ(why, "is a FIFO, not a regular file");
  EXPECT_FALSE(store.load_file(102, "/dev/zero", &why));
  EXPECT_EQ(why, "is a device, not a regular file");
  EXPECT_TRUE(store.has(102));

  { std::ofstream(dir + "/photo.png") << "this is not a picture"; }
  // The file opens, so this is the other half of the rule: the picture of the slot is gone even
  // though nothing replaces it.
  EXPECT_FALSE(store.load_file(102, dir + "/photo.png", &why));
  EXPECT_EQ(why, "not a PNG, JPEG, BMP, TIFF, WebP, HEIC or AVIF file");
  EXPECT_FALSE(store.has(102)) << "a file that opens but does not decode empties the slot";

  // Told by the bytes: a BMP named .jpg loads.
  ASSERT_TRUE(encode_bmp_file(random_image(9, 4, 3, 2), dir + "/really_a_bmp.jpg"));
  // The slot was emptied just before, so the width of 9 read next can only come from this file.
  ASSERT_TRUE(store.load_file(102, dir + "/really_a_bmp.jpg", &why)) << why;
  EXPECT_EQ(store.get(102)->width, 9);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tl
