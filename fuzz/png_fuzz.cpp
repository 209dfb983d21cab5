// Fuzzes the PNG decoder through the public entry point: the input always
// starts with the PNG signature, so every run reaches the decoder itself. Most
// mutants would die on a chunk's CRC before libpng looks inside, so the mutator
// puts every chunk's CRC right after mutating.
#include <zlib.h>

#include <cstring>

#include "fuzz/decode_check.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_decode_after({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, data, size);
}

// The input holds the chunks after the signature: length, type, data, CRC.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int) {
  size = LLVMFuzzerMutate(data, size, max_size);
  std::size_t at = 0;
  while (at + 12 <= size) {
    const std::uint32_t len = std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
                              std::uint32_t{data[at + 2]} << 8 | data[at + 3];
    if (len > size - at - 12) break;
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, data + at + 4, len + 4));
    for (int i = 0; i < 4; ++i) data[at + 8 + len + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at += 12 + len;
  }
  return size;
}
