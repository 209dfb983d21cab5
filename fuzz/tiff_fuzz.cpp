// Fuzzes the TIFF decoder through the public entry point: the input follows a
// little-endian TIFF's first four bytes, so that every run reaches libtiff.
#include "fuzz/decode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_decode_after({'I', 'I', 42, 0}, data, size);
}
