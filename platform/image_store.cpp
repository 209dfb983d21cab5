#include "platform/image_store.h"

#include <utility>

namespace tl {

Image* ImageStore::get(int slot) {
  auto it = slots_.find(slot);
  return it == slots_.end() || it->second.empty() ? nullptr : &it->second;
}

const Image* ImageStore::get(int slot) const {
  auto it = slots_.find(slot);
  return it == slots_.end() || it->second.empty() ? nullptr : &it->second;
}

void ImageStore::put(int slot, Image image) {
  if (image.empty()) {
    free(slot);
    return;
  }
  slots_[slot] = std::move(image);
}

void ImageStore::free(int slot) { slots_.erase(slot); }

bool ImageStore::copy(int from, int to) {
  const Image* src = get(from);
  if (!src) return false;
  if (from == to) return true;
  Image c = *src;
  put(to, std::move(c));
  return true;
}

}  // namespace tl
