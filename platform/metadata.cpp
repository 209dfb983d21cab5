// Exiv2 throws on what it cannot read: every call is wrapped, and a failure
// drops the block rather than the painting.
#include "platform/metadata.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace tl {
namespace {

// Exiv2 tells what it could not read only through one message handler for
// the whole process, which takes no context: each thread counts the errors of
// its own calls, and a caller compares the count before and after.
thread_local int exiv2_errors = 0;
void count_exiv2_error(int level, const char*) {
  if (level >= Exiv2::LogMsg::error) ++exiv2_errors;
}

// Exiv2 writes its messages to standard error unless given a handler, and its
// XMP toolkit wants one initialisation before threads use it.
void prepare_exiv2() {
  static const bool ready = [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
    Exiv2::LogMsg::setHandler(count_exiv2_error);
    Exiv2::XmpParser::initialize();
    return true;
  }();
  (void)ready;
}

// Of IFD0, the tags about the photograph; the rest say how the original's
// pixels were stored, which the painting's file says for itself.
constexpr std::array<std::string_view, 14> kKeptImageTags = {
    "Make",      "Model",      "DateTime",       "Artist",         "Copyright",      "ImageDescription", "XResolution",
    "YResolution", "ResolutionUnit", "Software", "Orientation", "HostComputer", "XPTitle", "XPAuthor"};

bool kept(const Exiv2::Exifdatum& d) {
  const std::string group = d.groupName();
  if (group == "Image") return std::find(kKeptImageTags.begin(), kKeptImageTags.end(), d.tagName()) != kKeptImageTags.end();
  // The maker's notes point into the original file's layout, and thumbnails are dropped.
  return group == "Photo" || group == "GPSInfo" || group == "Iop";
}

}  // namespace

void read_file_exif(const std::uint8_t* data, std::size_t size, PictureMeta& meta) {
  prepare_exiv2();
  try {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, static_cast<long>(size));
    if (!image.get()) return;
    image->readMetadata();
    if (meta.exif.empty() && !image->exifData().empty()) {
      Exiv2::ExifData exif;
      for (const Exiv2::Exifdatum& d : image->exifData())
        if (kept(d)) exif.add(d);
      if (!exif.empty()) {
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, image->byteOrder() == Exiv2::bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian,
                                  exif);
        meta.exif.assign(blob.begin(), blob.end());
      }
    }
    if (meta.xmp.empty()) meta.xmp = image->xmpPacket();
  } catch (...) {
    // Unreadable metadata: the picture goes on without it.
  }
}

PictureMeta painted_meta(const PictureMeta& meta, int w, int h, const std::string& software, std::string* warning,
                         bool in_srgb) {
  prepare_exiv2();
  PictureMeta out = meta;
  out.icc.clear();  // the caller's to choose
  out.coded = {};
  auto said = [&](const std::string& why) {
    if (warning && warning->empty()) *warning = why;
  };
  if (!meta.exif.empty()) {
    out.exif.clear();
    try {
      Exiv2::ExifData all;
      const int errors = exiv2_errors;
      const Exiv2::ByteOrder order =
          Exiv2::ExifParser::decode(all, meta.exif.data(), static_cast<std::uint32_t>(meta.exif.size()));
      // A damaged directory is read as far as it goes; a tag whose value lay
      // past the block's end comes out empty.
      Exiv2::ExifData exif;
      for (const Exiv2::Exifdatum& d : all)
        if (kept(d) && d.size() > 0) exif.add(d);
      if (exiv2_errors != errors) {
        if (exif.empty()) throw std::runtime_error("exif");
        said("damaged EXIF: the tags that could not be read are left out");
      }
      exif["Exif.Image.Orientation"] = std::uint16_t{1};
      exif["Exif.Image.Software"] = software;
      exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(w);
      exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(h);
      // A photo in Adobe RGB says so with "uncalibrated" and DCF's option
      // file index; a painting written in sRGB is the basic file's sRGB.
      if (in_srgb && exif.findKey(Exiv2::ExifKey("Exif.Photo.ColorSpace")) != exif.end())
        exif["Exif.Photo.ColorSpace"] = std::uint16_t{1};
      if (in_srgb) {
        const auto index = exif.findKey(Exiv2::ExifKey("Exif.Iop.InteroperabilityIndex"));
        if (index != exif.end() && index->toString() == "R03") *index = std::string("R98");
      }
      Exiv2::Blob blob;
      Exiv2::ExifParser::encode(blob, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order, exif);
      out.exif.assign(blob.begin(), blob.end());
    } catch (...) {
      said("unreadable EXIF left out");
    }
  }
  if (!meta.xmp.empty()) {
    out.xmp.clear();
    try {
      Exiv2::XmpData xmp;
      if (Exiv2::XmpParser::decode(xmp, meta.xmp) != 0) throw std::runtime_error("xmp");
      xmp["Xmp.tiff.Orientation"] = std::uint16_t{1};
      xmp["Xmp.tiff.ImageWidth"] = static_cast<std::uint32_t>(w);
      xmp["Xmp.tiff.ImageLength"] = static_cast<std::uint32_t>(h);
      xmp["Xmp.exif.PixelXDimension"] = static_cast<std::uint32_t>(w);
      xmp["Xmp.exif.PixelYDimension"] = static_cast<std::uint32_t>(h);
      xmp["Xmp.xmp.CreatorTool"] = software;
      for (auto it = xmp.begin(); it != xmp.end();)
        it = it->key().rfind("Xmp.xmp.Thumbnails", 0) == 0 ? xmp.erase(it) : std::next(it);
      std::string packet;
      if (Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::omitPacketWrapper | Exiv2::XmpParser::useCompactFormat) != 0)
        throw std::runtime_error("xmp");
      out.xmp = packet;
    } catch (...) {
      said("unreadable XMP left out");
    }
  }
  return out;
}

std::string xmp_with_iptc(const std::string& xmp, const std::vector<std::uint8_t>& iptc) {
  if (iptc.empty()) return xmp;
  prepare_exiv2();
  try {
    Exiv2::IptcData records;
    if (Exiv2::IptcParser::decode(records, iptc.data(), static_cast<std::uint32_t>(iptc.size())) != 0) return xmp;
    Exiv2::XmpData from_iptc, out;
    Exiv2::copyIptcToXmp(records, from_iptc);
    if (!xmp.empty() && Exiv2::XmpParser::decode(out, xmp) != 0) return xmp;
    // What the XMP says already is the newer word: IPTC fills only its gaps.
    bool added = false;
    for (const Exiv2::Xmpdatum& d : from_iptc)
      if (out.findKey(Exiv2::XmpKey(d.key())) == out.end()) {
        out.add(d);
        added = true;
      }
    if (!added) return xmp;
    std::string packet;
    if (Exiv2::XmpParser::encode(packet, out, Exiv2::XmpParser::omitPacketWrapper | Exiv2::XmpParser::useCompactFormat) != 0)
      return xmp;
    return packet;
  } catch (...) {
    return xmp;
  }
}

namespace {

// EXIF's degrees, minutes and seconds as signed degrees; false when not there.
bool gps_degrees(const Exiv2::ExifData& exif, const char* key, const char* ref, char negative, double& degrees) {
  const auto value = exif.findKey(Exiv2::ExifKey(key));
  const auto side = exif.findKey(Exiv2::ExifKey(ref));
  if (value == exif.end() || side == exif.end() || value->count() != 3) return false;
  degrees = 0;
  for (long i = 0; i < 3; ++i) {
    const Exiv2::Rational r = value->toRational(i);
    if (r.second == 0) return false;
    degrees += static_cast<double>(r.first) / r.second / (i == 0 ? 1 : i == 1 ? 60 : 3600);
  }
  if (side->toString() == std::string(1, negative)) degrees = -degrees;
  return true;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> film_tags(const PictureMeta& meta, const std::string& software) {
  prepare_exiv2();
  std::vector<std::pair<std::string, std::string>> tags;
  auto add = [&tags](const char* key, std::string value) {
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.pop_back();
    if (value.empty()) return false;
    for (const auto& [k, v] : tags)
      if (k == key) return true;
    tags.emplace_back(key, std::move(value));
    return true;
  };
  try {
    Exiv2::ExifData exif;
    if (!meta.exif.empty())
      Exiv2::ExifParser::decode(exif, meta.exif.data(), static_cast<std::uint32_t>(meta.exif.size()));
    auto text = [&exif](const char* key) {
      const auto it = exif.findKey(Exiv2::ExifKey(key));
      return it == exif.end() || it->size() == 0 ? std::string() : it->toString();
    };
    add("artist", text("Exif.Image.Artist"));
    add("copyright", text("Exif.Image.Copyright"));
    add("description", text("Exif.Image.ImageDescription"));
    // "2026:07:14 10:30:00" as ISO 8601.
    std::string taken = text("Exif.Photo.DateTimeOriginal");
    if (taken.size() >= 19 && taken[4] == ':' && taken[7] == ':') {
      taken[4] = taken[7] = '-';
      taken[10] = 'T';
      add("date", taken.substr(0, 19));
    }
    double lat = 0, lon = 0;
    if (gps_degrees(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S', lat) &&
        gps_degrees(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W', lon)) {
      char where[48];
      std::snprintf(where, sizeof where, "%+08.4f%+09.4f/", lat, lon);  // ISO 6709, as phones write it
      add("location", where);
    }
  } catch (...) {
    // Unreadable EXIF: the XMP may say the same.
  }
  try {
    Exiv2::XmpData xmp;
    if (!meta.xmp.empty() && Exiv2::XmpParser::decode(xmp, meta.xmp) == 0) {
      auto text = [&xmp](const char* key) {
        const auto it = xmp.findKey(Exiv2::XmpKey(key));
        if (it == xmp.end()) return std::string();
        // The first of a list; a language alternative reads 'lang="x-default" TEXT'.
        std::string v = it->toString(0);
        if (v.rfind("lang=\"", 0) == 0 && v.find("\" ") != std::string::npos) v = v.substr(v.find("\" ") + 2);
        return v;
      };
      add("artist", text("Xmp.dc.creator"));
      add("copyright", text("Xmp.dc.rights"));
      add("description", text("Xmp.dc.description"));
    }
  } catch (...) {
  }
  add("comment", software);
  return tags;
}

bool add_tiff_exif(std::vector<std::uint8_t>& tiff, const PictureMeta& meta, std::string* reason) {
  if (meta.exif.empty()) return true;
  prepare_exiv2();
  try {
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, meta.exif.data(), static_cast<std::uint32_t>(meta.exif.size()));
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(tiff.data(), static_cast<long>(tiff.size()));
    if (!image.get()) throw std::runtime_error("tiff");
    image->readMetadata();
    // The file's own structure stays; the photograph's tags join it.
    Exiv2::ExifData& own = image->exifData();
    for (const Exiv2::Exifdatum& d : exif)
      if (d.groupName() != "Image" || own.findKey(Exiv2::ExifKey(d.key())) == own.end()) own[d.key()] = d.value();
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf buf = io.read(static_cast<long>(io.size()));
    tiff.assign(buf.pData_, buf.pData_ + buf.size_);
    return true;
  } catch (...) {
    if (reason) *reason = "cannot add EXIF to the TIFF file";
    return false;
  }
}

}  // namespace tl
