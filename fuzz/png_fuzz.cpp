// Fuzzes the PNG decoder through the public entry point: the input always
// starts with the PNG signature, so every run reaches the decoder itself.
#include "fuzz/decode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_decode_after({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, data, size);
}
