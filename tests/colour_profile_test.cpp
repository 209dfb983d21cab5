// Colour profiles: a tagged picture decodes to what Little CMS's own transform
// makes of its pixels, an untagged or sRGB one keeps its bytes, a broken
// profile is said and ignored, and every file written says sRGB or carries
// the profile it was asked to keep.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "paint/workers.h"
#include "platform/colour_profile.h"
#include "platform/image_codec.h"
#include "platform/picture_format.h"
#include "platform/picture_meta.h"

namespace tl::test {
namespace {

Image pattern(int w, int h, int bpp) {
  Image img(w, h, bpp);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.at(x, y);
      p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
      p[2] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
      if (bpp == 4) p[3] = static_cast<std::uint8_t>(100 + x);
    }
  return img;
}

// Wide-gamut profiles as cameras and phones tag their pictures: Adobe RGB
// (1998)'s and Display P3's primaries, made here so the test needs no file.
std::vector<std::uint8_t> made_profile(const cmsCIExyYTRIPLE& primaries, const cmsCIExyY& white, double gamma) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(p, nullptr, &n);
  std::vector<std::uint8_t> bytes(n);
  cmsSaveProfileToMem(p, bytes.data(), &n);
  cmsCloseProfile(p);
  return bytes;
}

std::vector<std::uint8_t> adobe_rgb() {
  return made_profile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, {0.3127, 0.3290, 1}, 563.0 / 256);
}
std::vector<std::uint8_t> display_p3() {
  return made_profile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, {0.3127, 0.3290, 1}, 2.2);
}

// What Little CMS itself makes of `img` read in `icc`: perceptual, with
// black-point compensation, into its own sRGB.
Image lcms_reading(Image img, const std::vector<std::uint8_t>& icc) {
  cmsHPROFILE in = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  cmsHPROFILE out = cmsCreate_sRGBProfile();
  const cmsUInt32Number type = img.bytes_per_pixel == 4 ? TYPE_RGBA_8 : TYPE_RGB_8;
  cmsHTRANSFORM t = cmsCreateTransform(in, type, out, type, INTENT_PERCEPTUAL,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION |
                                           (img.bytes_per_pixel == 4 ? cmsFLAGS_COPY_ALPHA : 0));
  cmsDoTransform(t, img.pixels.data(), img.pixels.data(), static_cast<cmsUInt32Number>(img.width * img.height));
  cmsDeleteTransform(t);
  cmsCloseProfile(in);
  cmsCloseProfile(out);
  return img;
}

// The decode on one thread, after checking that on several threads (a JPEG's
// rows converted as they come, other pictures' in parts) it gives the same.
DecodeResult decoded(const std::vector<std::uint8_t>& bytes, Image& img) {
  const DecodeResult alone = decode_image(bytes.data(), bytes.size(), img);
  for (const int threads : {2, 5}) {
    Workers workers(threads);
    Image other;
    const DecodeResult r = decode_image(bytes.data(), bytes.size(), other, kMaxImagePixels, {}, &workers);
    EXPECT_EQ(r.error, alone.error) << threads;
    EXPECT_EQ(r.warnings, alone.warnings) << threads;
    EXPECT_EQ(r.meta.icc, alone.meta.icc) << threads;
    EXPECT_TRUE(other.pixels == img.pixels) << threads << " threads decode other pixels";
  }
  return alone;
}

const PictureFormat kAll[] = {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Tiff, PictureFormat::Webp,
                              PictureFormat::Avif};

// The same pixels written twice, tagged and not: the tagged file decodes to
// Little CMS's reading of the untagged one's, in every format with profiles.
TEST(ColourProfiles, TaggedPicturesDecodeAsLittleCmsReadsThem) {
  for (const auto& [name, icc] : {std::pair{"Adobe RGB", adobe_rgb()}, std::pair{"Display P3", display_p3()}}) {
    for (PictureFormat f : kAll) {
      SCOPED_TRACE(std::string(name) + " " + std::string(extension_of(f)));
      const Image img = pattern(40, 24, 3);
      PictureMeta tagged;
      tagged.icc = icc;
      std::vector<std::uint8_t> with, without;
      ASSERT_TRUE(encode_picture(img, f, 90, with, nullptr, nullptr, &tagged));
      ASSERT_TRUE(encode_picture(img, f, 90, without));
      Image a, b;
      const DecodeResult r = decoded(with, a);
      ASSERT_TRUE(r) << r.reason;
      EXPECT_TRUE(r.warnings.empty());
      EXPECT_EQ(r.meta.icc, icc);  // kept for a save that asks for it
      ASSERT_TRUE(decoded(without, b));
      const Image want = lcms_reading(b, icc);
      ASSERT_EQ(a.pixels.size(), want.pixels.size());
      EXPECT_EQ(std::memcmp(a.pixels.data(), want.pixels.data(), a.pixels.size()), 0);
      EXPECT_NE(std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()), 0);
    }
  }
  // A tagged JPEG cut short: the grey that stands for its missing rows is
  // converted with the rest.
  const Image tall = pattern(48, 160, 3);
  PictureMeta tagged;
  tagged.icc = adobe_rgb();
  std::vector<std::uint8_t> with, without;
  ASSERT_TRUE(encode_picture(tall, PictureFormat::Jpeg, 90, with, nullptr, nullptr, &tagged));
  ASSERT_TRUE(encode_picture(tall, PictureFormat::Jpeg, 90, without));
  // Both cut at the same place in their pixels' data, which the profile precedes.
  const std::size_t cut = with.size() / 3;
  with.resize(with.size() - cut);
  without.resize(without.size() - cut);
  Image a, b;
  const DecodeResult r = decoded(with, a);
  ASSERT_TRUE(r) << r.reason;
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("cut short"), std::string::npos) << r.warnings[0];
  ASSERT_TRUE(decoded(without, b));
  const Image want = lcms_reading(b, tagged.icc);
  EXPECT_TRUE(a.pixels == want.pixels);
}

// PNG colour told by numbers: gAMA and cHRM.
std::vector<std::uint8_t> png_with_chunks(const Image& img, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& chunks) {
  std::vector<std::uint8_t> png;
  EXPECT_TRUE(encode_png_memory(img, png));
  std::vector<std::uint8_t> extra;
  for (const auto& [type, data] : chunks) {
    const std::uint32_t n = static_cast<std::uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) extra.push_back(static_cast<std::uint8_t>(n >> s));
    const std::size_t from = extra.size();
    extra.insert(extra.end(), type.begin(), type.end());
    extra.insert(extra.end(), data.begin(), data.end());
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, extra.data() + from, static_cast<uInt>(n + 4)));
    for (int s = 24; s >= 0; s -= 8) extra.push_back(static_cast<std::uint8_t>(crc >> s));
  }
  png.insert(png.begin() + 33, extra.begin(), extra.end());
  return png;
}

std::vector<std::uint8_t> be32s(std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t v : values)
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  return out;
}

// Untagged, sRGB-tagged in any of the ways files say it, or a 2.2 gamma
// alone: the bytes decode as they always have.
TEST(ColourProfiles, SrgbAndUntaggedPicturesKeepTheirBytes) {
  const Image img = pattern(30, 20, 3);
  std::vector<std::uint8_t> plain;
  ASSERT_TRUE(encode_png_memory(img, plain));
  std::vector<std::uint8_t> iccp = {'s', 'R', 'G', 'B', 0, 0};
  const std::vector<std::uint8_t> srgb = srgb_profile();
  std::vector<std::uint8_t> z(compressBound(static_cast<uLong>(srgb.size())));
  uLongf zn = z.size();
  ASSERT_EQ(compress(z.data(), &zn, srgb.data(), static_cast<uLong>(srgb.size())), Z_OK);
  iccp.insert(iccp.end(), z.begin(), z.begin() + static_cast<std::ptrdiff_t>(zn));
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> files = {
      {"untagged", plain},
      {"sRGB chunk", png_with_chunks(img, {{"sRGB", {0}}, {"gAMA", be32s({45455})}})},
      {"sRGB profile", png_with_chunks(img, {{"iCCP", iccp}})},
      {"gamma 2.2", png_with_chunks(img, {{"gAMA", be32s({45455})}})},
      {"sRGB's primaries", png_with_chunks(img, {{"gAMA", be32s({45455})},
                                                 {"cHRM", be32s({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000})}})},
  };
  for (const auto& [name, bytes] : files) {
    Image got;
    const DecodeResult r = decoded(bytes, got);
    ASSERT_TRUE(r) << name;
    EXPECT_TRUE(r.meta.icc.empty()) << name;
    EXPECT_EQ(std::memcmp(got.pixels.data(), img.pixels.data(), img.pixels.size()), 0) << name;
  }
  // A linear gamma is not sRGB: the picture is lighter once converted.
  Image linear;
  ASSERT_TRUE(decoded(png_with_chunks(img, {{"gAMA", be32s({100000})}}), linear));
  EXPECT_GT(linear.at(15, 10)[1], img.at(15, 10)[1]);
}

TEST(ColourProfiles, BrokenProfilesAreIgnoredWithAWarning) {
  const Image img = pattern(30, 20, 3);
  PictureMeta broken;
  broken.icc.assign(400, 0x41);  // no profile header at all
  PictureMeta of_lab;
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);  // a profile of Lab pixels, not RGB
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(lab, nullptr, &n);
  of_lab.icc.resize(n);
  cmsSaveProfileToMem(lab, of_lab.icc.data(), &n);
  cmsCloseProfile(lab);
  for (PictureFormat f : {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Tiff, PictureFormat::Webp}) {
    for (const PictureMeta* m : {&broken, &of_lab}) {
      SCOPED_TRACE(extension_of(f));
      std::vector<std::uint8_t> with, without;
      ASSERT_TRUE(encode_picture(img, f, 90, with, nullptr, nullptr, m));
      ASSERT_TRUE(encode_picture(img, f, 90, without));
      Image a, b;
      const DecodeResult r = decoded(with, a);
      ASSERT_TRUE(r) << r.reason;
      ASSERT_EQ(r.warnings.size(), 1u);
      EXPECT_NE(r.warnings[0].find("colour profile"), std::string::npos) << r.warnings[0];
      EXPECT_NE(r.warnings[0].find("ignored"), std::string::npos) << r.warnings[0];
      EXPECT_TRUE(r.meta.icc.empty());
      ASSERT_TRUE(decoded(without, b));
      EXPECT_EQ(std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()), 0);
    }
  }
}

// A painting's file says sRGB: an sRGB chunk in PNG, an sRGB profile in the
// formats that carry one; kept, the input's profile goes back with the
// pixels converted into it.
TEST(ColourProfiles, WrittenFilesSaySrgbOrCarryTheKeptProfile) {
  const Image img = pattern(30, 20, 3);
  const PictureMeta says_srgb;
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(encode_picture(img, PictureFormat::Png, 90, png, nullptr, nullptr, &says_srgb));
  EXPECT_EQ(std::memcmp(png.data() + 37, "sRGB", 4), 0);
  for (PictureFormat f : {PictureFormat::Jpeg, PictureFormat::Tiff, PictureFormat::Webp}) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(encode_picture(img, f, 90, bytes, nullptr, nullptr, &says_srgb));
    PictureMeta read;
    if (f == PictureFormat::Jpeg) read_jpeg_meta(bytes.data(), bytes.size(), read);
    Image got;
    const DecodeResult r = decoded(bytes, got);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r.meta.icc.empty()) << extension_of(f);  // it was sRGB's
    if (f == PictureFormat::Jpeg) {
      EXPECT_TRUE(is_srgb_profile(read.icc));
    }
  }
  // Kept: converted into the profile on saving, back on reading. Smooth, so
  // that the lossy formats lose little of either.
  Image smooth = img;
  for (int y = 0; y < smooth.height; ++y)
    for (int x = 0; x < smooth.width; ++x) smooth.at(x, y)[2] = static_cast<std::uint8_t>((x + y) * 255 / 48);
  const std::vector<std::uint8_t> p3 = display_p3();
  for (PictureFormat f : kAll) {
    Image in_p3 = smooth;
    ASSERT_TRUE(convert_from_srgb(in_p3, p3));
    PictureMeta kept;
    kept.icc = p3;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(encode_picture(in_p3, f, 95, bytes, nullptr, nullptr, &kept));
    Image back;
    const DecodeResult r = decoded(bytes, back);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.meta.icc, p3) << extension_of(f);
    // Against the same pixels written in sRGB: what the format itself loses is not counted.
    std::vector<std::uint8_t> plain;
    ASSERT_TRUE(encode_picture(smooth, f, 95, plain));
    Image reference;
    ASSERT_TRUE(decoded(plain, reference));
    double sum = 0;
    for (std::size_t i = 0; i < img.pixels.size(); ++i) sum += std::abs(int{back.pixels[i]} - int{reference.pixels[i]});
    EXPECT_LT(sum / static_cast<double>(img.pixels.size()), f == PictureFormat::Png || f == PictureFormat::Tiff ? 1.0 : 3.0)
        << extension_of(f);
  }
}

}  // namespace
}  // namespace tl::test
