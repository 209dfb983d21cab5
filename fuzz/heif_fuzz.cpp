// Fuzzes the HEIC and AVIF decoder through the public entry point: the input
// is the whole file, from its "ftyp" box on.
#include "fuzz/decode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_decode_after({}, data, size);
}
