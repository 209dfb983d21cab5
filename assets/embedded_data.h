// The PNG bytes of the pictures the program carries, in their stored order
// (index 0 is picture 1). Generated at build time by assets/embed.cmake.
#pragma once

#include <cstddef>

namespace tl {

struct EmbeddedPicture {
  const unsigned char* data;
  std::size_t size;
};

inline constexpr int kEmbeddedPictureCount = 39;
extern const EmbeddedPicture kEmbeddedPictures[kEmbeddedPictureCount];

}  // namespace tl
