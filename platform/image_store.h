// Numbered image slots. Fixed numbers 100..182 have fixed roles; copies get
// numbers from kFirstFreeSlot upwards so they never collide with them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/image_codec.h"

namespace tl {

class ImageStore {
 public:
  static constexpr int kFirstFreeSlot = 1000;

  // The image in a slot, or nullptr when the slot is empty.
  Image* get(int slot);
  const Image* get(int slot) const;
  bool has(int slot) const { return get(slot) != nullptr; }
  // Puts an image into a slot, replacing what it held. An empty image empties the slot.
  void put(int slot, Image image);
  void free(int slot);
  // Copies slot `from` into slot `to`; returns false (and leaves `to`) when `from` is empty.
  bool copy(int from, int to);
  // Smooth resize of a slot's image in place (area averaging for 24 bits, Mitchell
  // for 32); false when the slot is empty or a size is not positive.
  bool resize(int slot, int w, int h);
  // Decodes a PNG, JPEG or BMP file into a slot. A file that cannot be opened
  // leaves the slot as it was; one that opens but does not decode empties it.
  // A damaged picture that decodes in part loads, with what is wrong in `warnings`.
  // With `fit`, a larger picture may be stored already shrunk to that size
  // (see decode_image); `own_size` gets the picture's own size all the same,
  // `meta` its profile and metadata (nothing when it did not decode). The
  // decode hands work to `runner` when given.
  bool load_file(int slot, const std::string& path, std::string* reason = nullptr,
                 std::vector<std::string>* warnings = nullptr, const PictureFit& fit = {},
                 PixelSize* own_size = nullptr, PictureMeta* meta = nullptr, BandRunner* runner = nullptr);
  // Files of more pixels than this are refused (kMaxImagePixels unless raised).
  void set_max_pixels(std::uint64_t n) { max_pixels_ = n; }
  std::uint64_t max_pixels() const { return max_pixels_; }
  // A slot number that is neither fixed nor handed out before.
  int new_slot() { return next_free_++; }
  // Every slot that holds an image, in slot order, and the next number new_slot
  // gives: what a snapshot of the store keeps.
  const std::map<int, Image>& slot_map() const { return slots_; }
  int next_free_slot() const { return next_free_; }
  void set_next_free_slot(int slot) { next_free_ = slot; }

 private:
  // std::map keeps an image's address while other slots come and go.
  std::map<int, Image> slots_;
  int next_free_ = kFirstFreeSlot;
  std::uint64_t max_pixels_ = kMaxImagePixels;
};

}  // namespace tl
