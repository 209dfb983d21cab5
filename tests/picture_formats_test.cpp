// TIFF, WebP, HEIC and AVIF: what each writer makes reads back, the layouts
// other programs write decode to the same pixels, damaged files are refused
// or said, and a shrunk decode is what resizing the whole would give.
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codec_internal.h"
#include "platform/image_codec.h"
#include "platform/picture_format.h"
#include "platform/resize.h"

namespace tl::test {
namespace {

// Smooth enough that a lossy codec keeps it close, varied enough to catch a
// channel or a row out of place.
Image gradient(int w, int h, int bpp) {
  Image img(w, h, bpp);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.at(x, y);
      // Dividing by the last index makes the ramp reach both ends: at width 67, x = 33 gives 127
      // and x = 66 gives 255. The max keeps a picture one pixel wide or high from dividing by
      // zero.
      p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, w - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, h - 1));
      // The sine swings between 28 and 228, so the cast cannot wrap. It depends on x + y, so a
      // shift along either axis shows.
      p[2] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + y) * 0.05));
      // Alpha falls from 255 at the left to 55 at the right and never reaches 0, so no pixel is
      // fully transparent.
      if (bpp == 4) p[3] = static_cast<std::uint8_t>(255 - x * 200 / std::max(1, w - 1));
    }
  return img;
}

double mean_difference(const Image& a, const Image& b) {
  // Pictures of different shape get a value far above any limit a test sets, so a wrong size fails
  // the comparison and the loop below never runs past the shorter buffer.
  if (a.width != b.width || a.height != b.height || a.bytes_per_pixel != b.bytes_per_pixel) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int{a.pixels[i]} - int{b.pixels[i]});
  return sum / static_cast<double>(a.pixels.size());
}

int max_difference(const Image& a, const Image& b) {
  // Samples differ by at most 255, so this value can only mean that the shapes differ.
  if (a.width != b.width || a.height != b.height || a.bytes_per_pixel != b.bytes_per_pixel) return 1 << 20;
  int most = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) most = std::max(most, std::abs(int{a.pixels[i]} - int{b.pixels[i]}));
  return most;
}

TEST(PictureFormats, EachWriterReadsBack) {
  struct Case {
    PictureFormat format;
    double most_mean;  // mean difference a channel may come back with
  };
  const Case cases[] = {
      {PictureFormat::Tiff, 0}, {PictureFormat::Webp, 3}, {PictureFormat::Avif, 3}, {PictureFormat::Heic, 3}};
  for (const Case& c : cases) {
    // A format without an encoder fails the test, but the loop still goes on to the formats after
    // it.
    if (!can_write(c.format)) {
      ADD_FAILURE() << extension_of(c.format) << " cannot be written here";
      continue;
    }
    for (int bpp : {3, 4}) {
      SCOPED_TRACE(std::string(extension_of(c.format)) + " bpp " + std::to_string(bpp));
      const Image img = gradient(67, 41, bpp);  // odd sides: chroma subsampling's edges
      std::vector<std::uint8_t> bytes;
      std::string why;
      ASSERT_TRUE(encode_picture(img, c.format, 90, bytes, &why)) << why;
      Image back;
      const DecodeResult r = decode_image(bytes.data(), bytes.size(), back);
      ASSERT_TRUE(r) << r.reason;
      EXPECT_TRUE(r.warnings.empty());
      EXPECT_EQ(r.width, 67);
      EXPECT_EQ(r.height, 41);
      // Alpha has to survive: a four-channel picture that comes back with three stops here, before
      // the pixels are compared.
      ASSERT_EQ(back.bytes_per_pixel, bpp);
      // A limit of 0 stands for a lossless format and asks for equal bytes; a mean strictly below
      // 0 could never be met.
      if (c.most_mean == 0)
        EXPECT_EQ(max_difference(img, back), 0);
      else
        EXPECT_LT(mean_difference(img, back), c.most_mean);
    }
  }
}

TEST(PictureFormats, QualityChangesTheLossyFiles) {
  const Image img = gradient(64, 48, 3);
  for (PictureFormat f : {PictureFormat::Webp, PictureFormat::Avif}) {
    std::vector<std::uint8_t> low, high;
    ASSERT_TRUE(encode_picture(img, f, 10, low));
    ASSERT_TRUE(encode_picture(img, f, 95, high));
    EXPECT_LT(low.size(), high.size()) << extension_of(f);
  }
}

// TIFF as other programs write it, made here with libtiff itself.
struct TiffLayout {
  // Names the layout in failure traces; its first letter also goes into the file name when tiff_of
  // keeps its file.
  const char* name;
  // The first and last hold libtiff's own tag values. The bits must be 8 or 16, because tiff_of
  // writes each sample as one or two whole bytes.
  std::uint16_t photometric, bits, samples, compression;
  bool tiled;
  int most;  // the largest difference allowed from the picture written (JPEG's loss)
};

// Goes through a temporary file and returns its bytes, or nothing if that file cannot be created.
// The orientation is only written as a tag: the pixels are stored as they stand in the picture,
// whatever its value.
std::vector<std::uint8_t> tiff_of(const Image& rgb, const TiffLayout& layout, std::uint16_t orientation = 1) {
  char name[] = "/tmp/tl_tiff_XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) return {};
  ::close(fd);
  // mkstemp has filled in a unique name and created the file; libtiff opens it again by that name,
  // so the descriptor is not needed.
  TIFF* t = TIFFOpen(name, "w");
  const int w = rgb.width, h = rgb.height;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, layout.bits);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, layout.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, layout.compression);
  TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
  if (layout.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
  // The quality tag belongs to libtiff's JPEG codec and is known only once the compression has
  // been set, so this must come after it.
  if (layout.compression == COMPRESSION_JPEG) TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
  if (layout.tiled) {
    // TIFF wants tile sides in multiples of 16. A 37 by 29 picture takes three tiles across and
    // two down, with the right and bottom ones partly outside it.
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16u);
  } else {
    // JPEG codes blocks of eight rows, so the strips are a multiple of that. 29 rows make four
    // strips, the last with five rows.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8u);
  }
  // Samples of row y, from the RGB picture: grey is its green, CMYK its complement.
  const int bytes_per_sample = layout.bits / 8;
  auto sample_row = [&](int y, std::vector<std::uint8_t>& row) {
    row.assign(static_cast<std::size_t>(w) * layout.samples * static_cast<std::size_t>(bytes_per_sample), 0);
    for (int x = 0; x < w; ++x)
      for (int s = 0; s < layout.samples; ++s) {
        const std::uint8_t* p = rgb.at(x, y);
        // With black left at 0, a red of 200 is stored as cyan 55 and converts back to 200. The
        // test on s also keeps the fourth ink from reading past a three-byte pixel.
        const std::uint8_t v = layout.photometric == PHOTOMETRIC_MINISBLACK ? p[1]
                               : layout.photometric == PHOTOMETRIC_SEPARATED ? static_cast<std::uint8_t>(s < 3 ? 255 - p[s] : 0)
                                                                             : p[s];
        // Byte offset of an interleaved sample: pixel 2, sample 1 of a 16-bit RGB row lies at (2 *
        // 3 + 1) * 2 = 14.
        const std::size_t at = (static_cast<std::size_t>(x) * layout.samples + s) * bytes_per_sample;
        if (bytes_per_sample == 2) {
          // Times 257 spreads 0..255 exactly over 0..65535 and repeats the byte: 200 becomes
          // 51400, which is 0xC8C8. Reducing it to 8 bits gives 200 again, so the 16-bit layouts
          // can be compared without tolerance.
          const std::uint16_t wide = static_cast<std::uint16_t>(v * 257);
          std::memcpy(&row[at], &wide, 2);
        } else {
          row[at] = v;
        }
      }
  };
  std::vector<std::uint8_t> row;
  if (layout.tiled) {
    const std::size_t tile_bytes = static_cast<std::size_t>(TIFFTileSize(t));
    std::vector<std::uint8_t> tile(tile_bytes);
    const std::size_t pixel = layout.samples * static_cast<std::size_t>(bytes_per_sample);
    for (int ty = 0; ty < h; ty += 16)
      for (int tx = 0; tx < w; tx += 16) {
        // Clears what the tile before left, so the part of an edge tile outside the picture holds
        // zeros.
        std::fill(tile.begin(), tile.end(), 0);
        for (int y = ty; y < std::min(h, ty + 16); ++y) {
          sample_row(y, row);
          // Columns of this tile that lie in the picture: at width 37 the tile starting at 32 has
          // five.
          const int n = std::min(16, w - tx);
          // Rows in the buffer are always 16 pixels apart, even where fewer are copied; spacing
          // them by n would skew the tiles at the right edge.
          std::memcpy(&tile[static_cast<std::size_t>(y - ty) * 16 * pixel], &row[static_cast<std::size_t>(tx) * pixel],
                      static_cast<std::size_t>(n) * pixel);
        }
        TIFFWriteTile(t, tile.data(), static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), 0, 0);
      }
  } else {
    for (int y = 0; y < h; ++y) {
      sample_row(y, row);
      TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0);
    }
  }
  // Closing writes the directory and whatever is still buffered, so the file can be read back only
  // after this.
  TIFFClose(t);
  std::vector<std::uint8_t> bytes;
  if (FILE* f = std::fopen(name, "rb")) {
    // An int, so that a byte of 0xFF is not taken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
  }
  // With TL_KEEP_TIFF set the file moves to a name of its own, and the remove below finds nothing
  // to delete.
  if (std::getenv("TL_KEEP_TIFF")) std::rename(name, (std::string(name) + layout.name[0] + ".tif").c_str());
  std::remove(name);
  return bytes;
}

// What a decode should give: grey comes back as three channels equal to the green that was stored,
// while CMYK comes back as the original RGB because tiff_of stored its complement.
Image expected_of(const Image& rgb, const TiffLayout& layout) {
  Image want = rgb;
  if (layout.photometric == PHOTOMETRIC_MINISBLACK)
    for (int y = 0; y < want.height; ++y)
      for (int x = 0; x < want.width; ++x) {
        std::uint8_t* p = want.at(x, y);
        p[0] = p[2] = p[1];
      }
  return want;
}

TEST(PictureFormats, TiffLayoutsDecodeAlike) {
  const TiffLayout layouts[] = {
      {"rgb 8 lzw strips", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, false, 0},
      {"rgb 16 zip strips", PHOTOMETRIC_RGB, 16, 3, COMPRESSION_ADOBE_DEFLATE, false, 0},
      {"rgb 8 zip tiles", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_ADOBE_DEFLATE, true, 0},
      {"rgb 16 none tiles", PHOTOMETRIC_RGB, 16, 3, COMPRESSION_NONE, true, 0},
      {"grey 8 lzw", PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_LZW, false, 0},
      {"grey 16 zip tiles", PHOTOMETRIC_MINISBLACK, 16, 1, COMPRESSION_ADOBE_DEFLATE, true, 0},
      {"cmyk 8 lzw", PHOTOMETRIC_SEPARATED, 8, 4, COMPRESSION_LZW, false, 0},
      {"rgb 8 jpeg strips", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_JPEG, false, 40},
      {"rgb 8 jpeg tiles", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_JPEG, true, 40},
  };
  // Neither side is a multiple of 8 or 16, so each layout ends in a partial strip or partial
  // tiles.
  const Image rgb = gradient(37, 29, 3);
  for (const TiffLayout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const std::vector<std::uint8_t> bytes = tiff_of(rgb, layout);
    ASSERT_FALSE(bytes.empty());
    Image got;
    const DecodeResult r = decode_image(bytes.data(), bytes.size(), got);
    ASSERT_TRUE(r) << r.reason;
    // The message is built only when the check fails, so the first warning exists whenever it is
    // read.
    EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
    ASSERT_EQ(got.bytes_per_pixel, 3);
    EXPECT_LE(max_difference(got, expected_of(rgb, layout)), layout.most);
    // Shrunk as it is read: what resizing the whole gives, byte for byte.
    Image small;
    const DecodeResult s = decode_image(bytes.data(), bytes.size(), small, kMaxImagePixels, PictureFit(PixelSize{11, 7}));
    ASSERT_TRUE(s) << s.reason;
    // The result reports the size of the stored picture, not of the shrunk one.
    EXPECT_EQ(s.width, 37);
    // Compared with the full decode rather than the source picture, so JPEG's loss is the same on
    // both sides and the difference can be 0.
    EXPECT_EQ(max_difference(small, resize_smooth(got, 11, 7)), 0);
  }
}

TEST(PictureFormats, TiffOrientationIsApplied) {
  const TiffLayout rgb8{"rgb", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, false, 0};
  const Image img = gradient(9, 5, 3);
  Image plain, turned;
  // The same stored pixels under two tags: 1 shows them as stored, 6 asks for a quarter turn, so 9
  // by 5 becomes 5 by 9.
  std::vector<std::uint8_t> a = tiff_of(img, rgb8, 1), b = tiff_of(img, rgb8, 6);
  ASSERT_TRUE(decode_image(a.data(), a.size(), plain));
  const DecodeResult r = decode_image(b.data(), b.size(), turned);
  ASSERT_TRUE(r) << r.reason;
  EXPECT_EQ(r.width, 5);
  EXPECT_EQ(r.height, 9);
  ASSERT_EQ(turned.width, 5);
  // A quarter turn clockwise: the stored first column is the shown top row, reversed.
  for (int x = 0; x < 5; ++x) EXPECT_EQ(std::memcmp(turned.at(x, 0), plain.at(0, 4 - x), 3), 0) << x;
}

// Written here with an irot / imir, as cameras and phones write them.
std::vector<std::uint8_t> heif_of(const Image& img, heif_orientation orientation) {
  // Codes the picture as AV1 through libheif and returns the file's bytes, or nothing if there is
  // no encoder or the encoding fails.
  heif_context* ctx = heif_context_alloc();
  heif_encoder* enc = nullptr;
  std::vector<std::uint8_t> bytes;
  if (heif_context_get_encoder_for_format(ctx, heif_compression_AV1, &enc).code == heif_error_Ok) {
    heif_encoder_set_lossy_quality(enc, 90);
    heif_image* him = nullptr;
    heif_image_create(img.width, img.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &him);
    heif_image_add_plane(him, heif_channel_interleaved, img.width, img.height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(him, heif_channel_interleaved, &stride);
    // The plane's stride may be wider than the picture's row, so the rows are copied one by one.
    for (int y = 0; y < img.height; ++y) std::memcpy(plane + y * stride, img.at(0, y), static_cast<std::size_t>(img.stride()));
    heif_encoding_options* opts = heif_encoding_options_alloc();
    opts->image_orientation = orientation;
    if (heif_context_encode_image(ctx, him, enc, opts, nullptr).code == heif_error_Ok) {
      // libheif hands over the finished file through this callback. The lambda captures nothing,
      // as a C function pointer requires, and gets the vector through the user pointer.
      heif_writer writer{1, [](heif_context*, const void* d, std::size_t n, void* u) {
                           auto* b = static_cast<std::vector<std::uint8_t>*>(u);
                           b->insert(b->end(), static_cast<const std::uint8_t*>(d),
                                     static_cast<const std::uint8_t*>(d) + n);
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                         }};
      heif_context_write(ctx, &writer, &bytes);
    }
    heif_encoding_options_free(opts);
    heif_image_release(him);
    heif_encoder_release(enc);
  }
  heif_context_free(ctx);
  return bytes;
}

TEST(PictureFormats, HeifRotationAndMirrorAreApplied) {
  const Image img = gradient(32, 16, 3);
  const std::vector<std::uint8_t> plain_bytes = heif_of(img, heif_orientation_normal);
  ASSERT_FALSE(plain_bytes.empty());
  // The reference is a decoded file too, so the coding loss is in both pictures and the turned
  // ones can be asked to match exactly.
  Image plain;
  ASSERT_TRUE(decode_image(plain_bytes.data(), plain_bytes.size(), plain));
  // The same coded pixels, shown as the EXIF orientation of the same number would show them.
  const std::pair<heif_orientation, int> cases[] = {
      {heif_orientation_rotate_90_cw, 6}, {heif_orientation_flip_horizontally, 2}, {heif_orientation_rotate_270_cw, 8}};
  for (const auto& [orientation, exif] : cases) {
    SCOPED_TRACE(exif);
    const std::vector<std::uint8_t> bytes = heif_of(img, orientation);
    Image got;
    const DecodeResult r = decode_image(bytes.data(), bytes.size(), got);
    ASSERT_TRUE(r) << r.reason;
    const Image want = codec::apply_orientation(plain, exif);
    EXPECT_EQ(r.width, want.width);
    EXPECT_EQ(r.height, want.height);
    EXPECT_EQ(max_difference(got, want), 0);
  }
}

// Cut short or with a byte changed, every format either refuses the file with
// a reason or gives the whole picture; a TIFF cut in its pixels says so.
TEST(PictureFormats, DamagedFilesAreRefusedOrSaid) {
  const Image img = gradient(48, 40, 3);
  for (PictureFormat f : {PictureFormat::Tiff, PictureFormat::Webp, PictureFormat::Avif, PictureFormat::Heic}) {
    std::vector<std::uint8_t> whole;
    ASSERT_TRUE(encode_picture(img, f, 80, whole));
    // The cuts fall within the first bytes, a little further on, halfway and just before the last
    // byte.
    for (std::size_t cut : {std::size_t{9}, std::size_t{40}, whole.size() / 2, whole.size() - 1}) {
      SCOPED_TRACE(std::string(extension_of(f)) + " cut at " + std::to_string(cut));
      Image got;
      const DecodeResult r = decode_image(whole.data(), cut, got);
      // A refusal needs a reason and must leave no half-made picture behind.
      if (!r) {
        EXPECT_FALSE(r.reason.empty());
        EXPECT_TRUE(got.empty());
        continue;
      }
      EXPECT_EQ(got.width, 48);
      EXPECT_EQ(got.height, 40);
      if (f == PictureFormat::Tiff && cut == whole.size() / 2) {
        EXPECT_FALSE(r.warnings.empty());
      }
    }
    std::vector<std::uint8_t> flipped = whole;
    // The first twelve bytes stay, so the file can still be recognised as its format and the
    // damage reaches that format's own decoder. The XOR with a non-zero value changes each byte it
    // touches.
    for (std::size_t i = 12; i < flipped.size(); i += 97) flipped[i] ^= 0x5A;
    Image got;
    const DecodeResult r = decode_image(flipped.data(), flipped.size(), got);
    EXPECT_TRUE(r ? got.width == 48 && got.height == 40 : !r.reason.empty()) << extension_of(f);
  }
}

// The budget holds before a pixel is made, whatever the format.
TEST(PictureFormats, PixelBudgetIsCheckedFirst) {
  const Image img = gradient(40, 30, 3);
  for (PictureFormat f : {PictureFormat::Tiff, PictureFormat::Webp, PictureFormat::Avif, PictureFormat::Heic}) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(encode_picture(img, f, 80, bytes));
    Image got;
    // The picture has 1200 pixels: a budget of 1199 must refuse it as too large, and exactly 1200
    // must let it through.
    const DecodeResult r = decode_image(bytes.data(), bytes.size(), got, 40 * 30 - 1);
    EXPECT_EQ(r.error, DecodeError::too_large) << extension_of(f) << " " << r.reason;
    EXPECT_TRUE(decode_image(bytes.data(), bytes.size(), got, 40 * 30)) << extension_of(f);
  }
}

}  // namespace
}  // namespace tl::test
