/*
 * Keeps images in a map keyed by slot number, where an image without pixels counts the same as a
 * slot never filled. Lookups go through get, which hides empty images, and copies and loads are
 * stored through put, which erases the slot rather than keep one. A load decodes into a local
 * image first, so the slot changes only once the outcome is known.
 */
#include "platform/image_store.h"

#include <utility>
#include <vector>

#include "platform/image_codec.h"
#include "platform/resize.h"

namespace tl {

Image* ImageStore::get(int slot) {
  auto it = slots_.find(slot);
  // A caller can empty an image through this pointer, past put's check, so finding the key is not
  // enough.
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

bool ImageStore::resize(int slot, int w, int h) {
  Image* img = get(slot);
  if (!img || w <= 0 || h <= 0) return false;
  if (img->width == w && img->height == h) return true;
  *img = resize_smooth(*img, w, h);
  return true;
}

bool ImageStore::load_file(int slot, const std::string& path, std::string* reason,
                           std::vector<std::string>* warnings, const PictureFit& fit, PixelSize* own_size,
                           PictureMeta* meta, BandRunner* runner) {
  // Cleared before anything can fail, so no stale values survive; own_size is written only on
  // success.
  if (warnings) warnings->clear();
  if (meta) *meta = {};
  std::vector<std::uint8_t> bytes;
  // The pixel budget also bounds the bytes read: 1 << 27 pixels allow 1024 + 64 = 1088 MB.
  if (!read_picture_file(path, bytes, max_pixels_, reason)) return false;
  Image img;
  DecodeResult r = decode_image(bytes.data(), bytes.size(), img, max_pixels_, fit, runner);
  if (!r) {
    if (reason) *reason = r.reason;
    free(slot);
    return false;
  }
  if (warnings) *warnings = std::move(r.warnings);
  if (own_size) *own_size = {r.width, r.height};
  if (meta) *meta = std::move(r.meta);
  bytes = {};  // the file's bytes go before the picture is stored and resized
  put(slot, std::move(img));
  return true;
}

}  // namespace tl
