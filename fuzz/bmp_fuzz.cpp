// Fuzzes the BMP decoder through the public entry point: the input always
// starts with the BMP signature, so every run reaches the decoder itself.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kMagic[2] = {'B', 'M'};
  std::vector<std::uint8_t> bytes(kMagic, kMagic + 2);
  bytes.insert(bytes.end(), data, data + size);
  tl::Image img;
  std::string why;
  if (tl::decode_image_memory(bytes.data(), bytes.size(), img, &why)) {
    // A success is a whole picture of a size we accept.
    if (img.width <= 0 || img.height <= 0 || img.width > tl::kMaxImageSide || img.height > tl::kMaxImageSide ||
        img.pixels.size() != static_cast<std::size_t>(img.width) * img.height * img.bytes_per_pixel)
      __builtin_trap();
  } else if (why.empty()) {
    __builtin_trap();  // every failure says why
  }
  return 0;
}
