// Fuzzes the BMP decoder through the public entry point: the input always
// starts with the BMP signature, so every run reaches the decoder itself.
#include "fuzz/decode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_decode_after({'B', 'M'}, data, size);
}
