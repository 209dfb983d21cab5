// The PNG bytes of the pictures the program carries, in their stored order
// (index 0 is picture 1). Generated at build time by assets/embed.cmake.
#pragma once

#include <cstddef>

#include "styles/catalogue.h"

namespace tl {

struct EmbeddedPicture {
  const unsigned char* data;
  std::size_t size;
};

// The mascot, the specified styles' thumbnails and the stamps (pictures 1..36),
// then one thumbnail for each style from the first flow style on.
inline constexpr int kFirstAddedStylePicture = 37;
inline constexpr int kEmbeddedPictureCount = kFirstAddedStylePicture + (kStyleCount - kFirstFlowStyle) - 1;
extern const EmbeddedPicture kEmbeddedPictures[kEmbeddedPictureCount];

}  // namespace tl
