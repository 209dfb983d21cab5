// A camera's EXIF block for tests, and its tags read back, through Exiv2.
#pragma once

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace tl::test {

// Its maker and model, a copyright and an orientation (6: turned a quarter).
inline std::vector<std::uint8_t> maker_exif(std::uint16_t orientation = 1) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Kamerafabrik";
  exif["Exif.Image.Model"] = "K-9";
  exif["Exif.Image.Copyright"] = "A. Photographer";
  exif["Exif.Image.Orientation"] = orientation;
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
  return {blob.begin(), blob.end()};
}

// The block cut short after its first directory: the texts stored past it
// (maker, copyright) are lost, the values of 4 bytes or less stored in it
// (model, orientation) remain.
inline std::vector<std::uint8_t> cut_maker_exif() {
  std::vector<std::uint8_t> exif = maker_exif();
  const std::uint16_t entries = static_cast<std::uint16_t>(exif[8] | exif[9] << 8);
  exif.resize(10 + 12 * std::size_t{entries} + 4);
  return exif;
}

// A tag's value, "(none)" when it is not there.
inline std::string exif_value(const std::vector<std::uint8_t>& blob, const char* key) {
  Exiv2::ExifData exif;
  if (!blob.empty()) Exiv2::ExifParser::decode(exif, blob.data(), static_cast<std::uint32_t>(blob.size()));
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() ? "(none)" : it->toString();
}

}  // namespace tl::test
