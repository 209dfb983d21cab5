#include "render/painting_memory.h"

#include "platform/memory.h"

namespace tl {

namespace {

// 4 of them the paint's thickness and its copy for "Annule".
constexpr std::uint64_t kBytesAPixel = 32;
constexpr std::uint64_t kSavedBytesAPixel = 4;  // the stretched copy's rows and its encoded bytes
constexpr std::uint64_t kLibrariesAndThreads = std::uint64_t{48} << 20;

}  // namespace

std::uint64_t painting_memory_estimate(int w, int h, int saved_w, int saved_h) {
  auto pixels = [](int a, int b) { return a > 0 && b > 0 ? std::uint64_t(a) * std::uint64_t(b) : 0; };
  return kLibrariesAndThreads + kBytesAPixel * pixels(w, h) + kSavedBytesAPixel * pixels(saved_w, saved_h);
}

std::string out_of_memory_message(std::uint64_t needed) {
  return "not enough memory (needs about " + std::to_string(megabytes(needed)) + " MB)";
}

std::string memory_shortfall(std::uint64_t needed) {
  return needed > memory_the_process_may_use() ? out_of_memory_message(needed) : std::string();
}

}  // namespace tl
