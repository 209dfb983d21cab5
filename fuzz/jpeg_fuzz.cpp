// Fuzzes the JPEG decoder through the public entry point: the input always
// starts with the JPEG signature, so every run reaches the decoder itself.
#include "fuzz/decode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_decode_after({0xFF, 0xD8, 0xFF}, data, size);
}
