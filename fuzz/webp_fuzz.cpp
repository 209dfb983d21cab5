// Fuzzes the WebP decoder through the public entry point: the input is what
// follows "RIFF", the size and "WEBP", and the size is made right, since
// libwebp refuses a file whose RIFF size disagrees before it looks inside.
#include "fuzz/decode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  bytes.insert(bytes.end(), data, data + size);
  const std::size_t riff = bytes.size() - 8;
  for (int i = 0; i < 4; ++i) bytes[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> (8 * i));
  return fuzz_decode(bytes);
}
