// A photograph's EXIF, XMP and IPTC reach its painting: upright, at the
// painting's size, without the thumbnail, naming the program; read back from
// every format that carries them.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/image_codec.h"
#include "platform/metadata.h"
#include "platform/picture_format.h"
#include "platform/picture_meta.h"
#include "tests/support/camera_exif.h"

namespace tl::test {
namespace {

// A camera's EXIF: turned a quarter, a thumbnail, where and when.
std::vector<std::uint8_t> camera_exif() {
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Kamerafabrik";
  exif["Exif.Image.Model"] = "K-9";
  exif["Exif.Image.Orientation"] = std::uint16_t{6};
  exif["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
  exif["Exif.Image.YResolution"] = Exiv2::URational(300, 1);
  exif["Exif.Image.ResolutionUnit"] = std::uint16_t{2};
  exif["Exif.Image.Copyright"] = "A. Photographer";
  exif["Exif.Image.StripOffsets"] = std::uint32_t{1234};  // the original's layout, not the painting's
  exif["Exif.Photo.DateTimeOriginal"] = "2026:07:14 10:30:00";
  exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
  exif["Exif.Photo.PixelXDimension"] = std::uint32_t{6000};
  exif["Exif.Photo.PixelYDimension"] = std::uint32_t{4000};
  exif["Exif.Photo.ColorSpace"] = std::uint16_t{0xFFFF};  // Adobe RGB, as cameras say it
  exif["Exif.Iop.InteroperabilityIndex"] = "R03";
  exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
  exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 0/1";
  const std::vector<std::uint8_t> jpeg_thumbnail = {0xFF, 0xD8, 0xFF, 0xD9};
  Exiv2::ExifThumb thumb(exif);
  thumb.setJpegThumbnail(jpeg_thumbnail.data(), static_cast<long>(jpeg_thumbnail.size()));
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
  return {blob.begin(), blob.end()};
}

const char* kXmp =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" tiff:Orientation=\"6\">"
    "<dc:creator><rdf:Seq><rdf:li>A. Photographer</rdf:li></rdf:Seq></dc:creator>"
    "</rdf:Description></rdf:RDF></x:xmpmeta>";

// IPTC-IIM: record 2, dataset 116 (copyright notice).
std::vector<std::uint8_t> iptc_copyright() {
  const std::string text = "(c) A. Photographer";
  std::vector<std::uint8_t> r = {0x1C, 2, 116, 0, static_cast<std::uint8_t>(text.size())};
  r.insert(r.end(), text.begin(), text.end());
  return r;
}

Exiv2::ExifData exif_of(const std::vector<std::uint8_t>& blob) {
  Exiv2::ExifData exif;
  if (!blob.empty()) Exiv2::ExifParser::decode(exif, blob.data(), static_cast<std::uint32_t>(blob.size()));
  return exif;
}

std::string value(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() ? "(none)" : it->toString();
}

TEST(Metadata, ThePaintingIsUprightAtItsSizeWithoutThumbnail) {
  PictureMeta photo;
  photo.exif = camera_exif();
  photo.xmp = kXmp;
  photo.iptc = iptc_copyright();
  std::string warning;
  const PictureMeta painted = painted_meta(photo, 640, 960, "Tachelune 1.14 (style 12, seed 7)", &warning);
  EXPECT_TRUE(warning.empty()) << warning;
  const Exiv2::ExifData exif = exif_of(painted.exif);
  EXPECT_EQ(value(exif, "Exif.Image.Orientation"), "1");
  EXPECT_EQ(value(exif, "Exif.Image.Make"), "Kamerafabrik");
  EXPECT_EQ(value(exif, "Exif.Image.Copyright"), "A. Photographer");
  EXPECT_EQ(value(exif, "Exif.Image.XResolution"), "300/1");
  EXPECT_EQ(value(exif, "Exif.Image.Software"), "Tachelune 1.14 (style 12, seed 7)");
  EXPECT_EQ(value(exif, "Exif.Photo.PixelXDimension"), "640");
  EXPECT_EQ(value(exif, "Exif.Photo.PixelYDimension"), "960");
  EXPECT_EQ(value(exif, "Exif.Photo.DateTimeOriginal"), "2026:07:14 10:30:00");
  EXPECT_EQ(value(exif, "Exif.GPSInfo.GPSLatitudeRef"), "N");
  EXPECT_EQ(value(exif, "Exif.Image.StripOffsets"), "(none)");
  EXPECT_EQ(value(exif, "Exif.Thumbnail.JPEGInterchangeFormat"), "(none)");
  // Written in sRGB unless kept in the photo's own profile.
  EXPECT_EQ(value(exif, "Exif.Photo.ColorSpace"), "1");
  EXPECT_EQ(value(exif, "Exif.Iop.InteroperabilityIndex"), "R98");
  const Exiv2::ExifData kept = exif_of(painted_meta(photo, 640, 960, "T", nullptr, false).exif);
  EXPECT_EQ(value(kept, "Exif.Photo.ColorSpace"), "65535");
  EXPECT_EQ(value(kept, "Exif.Iop.InteroperabilityIndex"), "R03");
  Exiv2::XmpData xmp;
  ASSERT_EQ(Exiv2::XmpParser::decode(xmp, painted.xmp), 0);
  EXPECT_EQ(xmp["Xmp.tiff.Orientation"].toString(), "1");
  EXPECT_EQ(xmp["Xmp.dc.creator"].toString(), "A. Photographer");
  EXPECT_EQ(painted.iptc, photo.iptc);
}

// Damaged blocks are dropped, or what of them could be read is kept, and said;
// never thrown.
TEST(Metadata, DamagedBlocksAreLeftOutAndSaid) {
  struct Case {
    std::vector<std::uint8_t> exif;
    std::string xmp;
    std::string says, model, copyright;  // the warning, and what is left
  };
  const Case cases[] = {
      {{'M', 'M', 0, 42, 0, 0, 0, 8, 0xFF, 0xFF, 1, 2}, kXmp, "unreadable EXIF left out", "(none)", "(none)"},
      {cut_maker_exif(), kXmp, "damaged EXIF: the tags that could not be read are left out", "K-9", "(none)"},
      {maker_exif(), "<x:xmpmeta", "unreadable XMP left out", "K-9", "A. Photographer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    PictureMeta damaged;
    damaged.exif = c.exif;
    damaged.xmp = c.xmp;
    std::string warning;
    const PictureMeta painted = painted_meta(damaged, 10, 10, "T", &warning);
    EXPECT_EQ(warning, c.says);
    EXPECT_EQ(exif_value(painted.exif, "Exif.Image.Model"), c.model);
    EXPECT_EQ(exif_value(painted.exif, "Exif.Image.Copyright"), c.copyright);
  }
}

// Each format that carries metadata gives it back after a save.
TEST(Metadata, ReadBackAfterASave) {
  PictureMeta photo;
  photo.exif = camera_exif();
  photo.xmp = kXmp;
  photo.iptc = iptc_copyright();
  const PictureMeta painted = painted_meta(photo, 48, 32, "Tachelune test");
  Image img(48, 32, 3);
  // IPTC as its records, or where the container has no place for them as
  // the XMP properties IPTC's standard maps them to.
  enum class Iptc { records, in_xmp };
  struct Case {
    PictureFormat format;
    Iptc iptc;
  };
  const Case cases[] = {{PictureFormat::Jpeg, Iptc::records}, {PictureFormat::Png, Iptc::records},
                        {PictureFormat::Tiff, Iptc::records}, {PictureFormat::Webp, Iptc::in_xmp},
                        {PictureFormat::Avif, Iptc::in_xmp},  {PictureFormat::Heic, Iptc::in_xmp}};
  for (const Case& c : cases) {
    SCOPED_TRACE(extension_of(c.format));
    std::vector<std::uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(encode_picture(img, c.format, 80, bytes, &why, nullptr, &painted)) << why;
    Image back;
    const DecodeResult r = decode_image(bytes.data(), bytes.size(), back);
    ASSERT_TRUE(r) << r.reason;
    EXPECT_EQ(r.width, 48);  // orientation 1: not turned on reading
    const Exiv2::ExifData exif = exif_of(r.meta.exif);
    EXPECT_EQ(value(exif, "Exif.Image.Make"), "Kamerafabrik");
    EXPECT_EQ(value(exif, "Exif.Image.Orientation"), "1");
    EXPECT_EQ(value(exif, "Exif.Image.Software"), "Tachelune test");
    EXPECT_EQ(value(exif, "Exif.Photo.PixelXDimension"), "48");
    Exiv2::XmpData xmp;
    ASSERT_EQ(Exiv2::XmpParser::decode(xmp, r.meta.xmp), 0);
    EXPECT_EQ(xmp["Xmp.dc.creator"].toString(), "A. Photographer");
    if (c.iptc == Iptc::records) {
      EXPECT_EQ(r.meta.iptc, photo.iptc);
      EXPECT_EQ(xmp.findKey(Exiv2::XmpKey("Xmp.dc.rights")), xmp.end());
    } else {
      EXPECT_TRUE(r.meta.iptc.empty());
      EXPECT_NE(xmp["Xmp.dc.rights"].toString().find("(c) A. Photographer"), std::string::npos);
    }
  }
}

// A PNG chunk of `type` holding `body`.
std::vector<std::uint8_t> png_chunk(const char* type, const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> chunk;
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(body.size() >> shift));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), body.begin(), body.end());
  const auto crc = static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(body.size() + 4)));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
  return chunk;
}

// A PNG's IPTC as ImageMagick writes it (the bare records in a tEXt chunk,
// its eXIf after the pixels; libvips's XMP in a zTXt chunk) and as Exiv2 does (Photoshop's resources in a
// zTXt chunk) reads the same, and so does a TIFF whose IPTC is only in its
// Photoshop tag, as ImageMagick's reads to libtiff; XMP that names the rights
// already keeps its own word over IPTC's.
TEST(Metadata, IptcInOtherWritersFilesAndInXmp) {
  const std::vector<std::uint8_t> records = iptc_copyright();
  std::string text = "\niptc\n      " + std::to_string(records.size()) + "\n";
  for (std::size_t i = 0; i < records.size(); ++i) {
    static constexpr char kHex[] = "0123456789abcdef";
    text += kHex[records[i] >> 4];
    text += kHex[records[i] & 15];
  }
  text += "\n";
  std::vector<std::uint8_t> body(std::begin("Raw profile type iptc"), std::end("Raw profile type iptc"));  // with its 0
  body.insert(body.end(), text.begin(), text.end());
  std::vector<std::uint8_t> magick;
  ASSERT_TRUE(encode_png_memory(Image(4, 4, 3), magick));
  const std::vector<std::uint8_t> iptc_chunk = png_chunk("tEXt", body), exif_chunk = png_chunk("eXIf", camera_exif());
  magick.insert(magick.end() - 12, exif_chunk.begin(), exif_chunk.end());   // before IEND
  // And libvips's XMP, deflated in a zTXt chunk.
  std::vector<std::uint8_t> xmp_body(std::begin("XML:com.adobe.xmp"), std::end("XML:com.adobe.xmp"));
  xmp_body.push_back(0);  // deflate
  uLongf packed = compressBound(static_cast<uLong>(std::strlen(kXmp)));
  std::vector<std::uint8_t> z(packed);
  ASSERT_EQ(compress(z.data(), &packed, reinterpret_cast<const Bytef*>(kXmp), static_cast<uLong>(std::strlen(kXmp))), Z_OK);
  xmp_body.insert(xmp_body.end(), z.begin(), z.begin() + static_cast<std::ptrdiff_t>(packed));
  const std::vector<std::uint8_t> xmp_chunk = png_chunk("zTXt", xmp_body);
  magick.insert(magick.begin() + 33, xmp_chunk.begin(), xmp_chunk.end());
  magick.insert(magick.begin() + 33, iptc_chunk.begin(), iptc_chunk.end());  // after the header
  PictureMeta with;
  with.iptc = records;
  std::vector<std::uint8_t> exiv2;
  ASSERT_TRUE(encode_picture(Image(4, 4, 3), PictureFormat::Png, 0, exiv2, nullptr, nullptr, &with));
  for (const auto* file : {&magick, &exiv2}) {
    PictureMeta read;
    read_png_meta(file->data(), file->size(), read);
    EXPECT_EQ(read.iptc, records);
    if (file == &magick) {
      EXPECT_EQ(value(exif_of(read.exif), "Exif.Image.Make"), "Kamerafabrik");
      EXPECT_EQ(read.xmp, kXmp);
    }
  }
  // A TIFF with the records in Photoshop's resources only.
  const std::string tiff_path = ::testing::TempDir() + "tl_photoshop_iptc_" + std::to_string(::getpid()) + ".tif";
  TIFF* t = TIFFOpen(tiff_path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  std::vector<std::uint8_t> resources = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0,
                                         static_cast<std::uint8_t>(records.size())};
  resources.insert(resources.end(), records.begin(), records.end());
  TIFFSetField(t, TIFFTAG_PHOTOSHOP, static_cast<std::uint32_t>(resources.size()), resources.data());
  std::vector<std::uint8_t> row(12, 128);
  for (std::uint32_t y = 0; y < 4; ++y) TIFFWriteScanline(t, row.data(), y, 0);
  TIFFClose(t);
  std::vector<std::uint8_t> tiff;
  ASSERT_TRUE(read_whole_file(tiff_path, tiff));
  std::remove(tiff_path.c_str());
  Image back;
  const DecodeResult r = decode_image(tiff.data(), tiff.size(), back);
  ASSERT_TRUE(r) << r.reason;
  EXPECT_EQ(r.meta.iptc, records);
  // The IPTC tag typed as bytes but counted in words, as ImageMagick writes it,
  // and no Photoshop tag: libtiff holds only the count's bytes, and nothing
  // past them is taken for records.
  PictureMeta with_iptc;
  with_iptc.iptc = records;
  ASSERT_TRUE(encode_picture(Image(4, 4, 3), PictureFormat::Tiff, 0, tiff, nullptr, nullptr, &with_iptc));
  ASSERT_EQ(std::string(tiff.begin(), tiff.begin() + 2), "II");
  const std::uint32_t dir = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | static_cast<std::uint32_t>(tiff[7]) << 24;
  const int entries = tiff[dir] | tiff[dir + 1] << 8;
  bool retyped = false;
  for (int i = 0; i < entries; ++i) {
    std::uint8_t* e = &tiff[dir + 2 + 12 * static_cast<std::size_t>(i)];
    if ((e[0] | e[1] << 8) == TIFFTAG_RICHTIFFIPTC) {
      e[2] = TIFF_UNDEFINED;
      retyped = true;
    }
  }
  ASSERT_TRUE(retyped);
  const DecodeResult quirk = decode_image(tiff.data(), tiff.size(), back);
  ASSERT_TRUE(quirk) << quirk.reason;
  EXPECT_TRUE(quirk.meta.iptc.empty() || quirk.meta.iptc == records);
  const std::string own_rights =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:rights><rdf:Alt>"
      "<rdf:li xml:lang=\"x-default\">CC BY</rdf:li></rdf:Alt></dc:rights></rdf:Description></rdf:RDF></x:xmpmeta>";
  Exiv2::XmpData xmp;
  ASSERT_EQ(Exiv2::XmpParser::decode(xmp, xmp_with_iptc(own_rights, records)), 0);
  EXPECT_EQ(xmp["Xmp.dc.rights"].toString(), "lang=\"x-default\" CC BY");
  EXPECT_EQ(xmp_with_iptc(own_rights, {0x1C, 2}), own_rights);  // records cut short
}

}  // namespace
}  // namespace tl::test
