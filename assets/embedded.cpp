/*
 * Maps image slots to the stored pictures and decodes them into the store at start-up.
 * load_embedded_pictures walks the slots in a fixed order, asks embedded_picture_for_slot for each
 * one's picture and puts the decoded image there. Stamp pictures are decoded twice, once for the
 * thumbnail slot and once for the brush slot.
 */
#include "assets/embedded.h"

#include "assets/embedded_data.h"
#include "paint/ids.h"
#include "platform/image_codec.h"

namespace tl {

int embedded_picture_for_slot(int slot) {
  if (slot == kMascotSlot) return 1;
  if (slot >= 144 && slot <= 154) return 12 - (slot - 144);  // picture 2 into 154 ... 12 into 144
  if (slot == 155) return 13;
  if (slot >= kStampThumbnailSlot && slot <= 174) return 18 + (slot - kStampThumbnailSlot);
  if (slot >= 175 && slot <= 178) return 14 + (slot - 175);
  if (slot >= 179 && slot <= kLastThumbnailSlot) return 37 + (slot - 179);
  if (slot >= kFirstStampSlot && slot <= 142 && (slot - kFirstStampSlot) % 2 == 0)
    return 18 + (slot - kFirstStampSlot) / 2;
  return 0;
}

// The array size must match the loops: 1 + 12 + 23 + 19 + 3 = 58.
std::array<int, 58> embedded_slot_order() {
  std::array<int, 58> order{};
  std::size_t n = 0;
  order[n++] = kMascotSlot;
  for (int s = 144; s <= 155; ++s) order[n++] = s;
  for (int s = 156; s <= 178; ++s) order[n++] = s;
  for (int m = 1; m <= 19; ++m) order[n++] = stamp_slot(m);
  for (int s = 179; s <= kLastThumbnailSlot; ++s) order[n++] = s;
  return order;
}

bool decode_embedded_picture(int n, Image& out) {
  // Also turns away the 0 that stands for an unfilled slot, which would index entry -1.
  if (n < 1 || n > kEmbeddedPictureCount) return false;
  const EmbeddedPicture& p = kEmbeddedPictures[n - 1];
  return decode_image_memory(p.data, p.size, out);
}

void load_embedded_pictures(ImageStore& store) {
  for (int slot : embedded_slot_order()) {
    Image img;
    // A picture that does not decode leaves its slot empty, like any failed load.
    if (decode_embedded_picture(embedded_picture_for_slot(slot), img)) store.put(slot, std::move(img));
  }
}

}  // namespace tl
