/*
 * Matches image slots with the numbered pictures built into the program and decodes them at
 * start-up. load_embedded_pictures walks embedded_slot_order and asks embedded_picture_for_slot
 * for each number, so a new slot has to be known to both.
 */
#include "assets/embedded.h"

#include "assets/embedded_data.h"
#include "paint/ids.h"
#include "styles/catalogue.h"
#include "platform/image_codec.h"

namespace tl {

int embedded_picture_for_slot(int slot) {
  if (slot == kMascotSlot) return 1;
  if (slot >= 144 && slot <= 154) return 12 - (slot - 144);  // picture 2 into 154 ... 12 into 144
  if (slot == 155) return 13;
  if (slot >= kStampThumbnailSlot && slot <= 174) return 18 + (slot - kStampThumbnailSlot);
  if (slot >= 175 && slot <= 178) return 14 + (slot - 175);
  // Stamps share their pictures with the thumbnails above: the first slot of either range gives
  // 18. Odd offsets fall through.
  if (slot >= kFirstStampSlot && slot <= 142 && (slot - kFirstStampSlot) % 2 == 0)
    return 18 + (slot - kFirstStampSlot) / 2;
  for (int style = kFirstFlowStyle; style < kStyleCount; ++style)
    if (style_entry(style)->thumbnail_slot == slot) return kFirstAddedStylePicture + style - kFirstFlowStyle;
  return 0;
}

std::vector<int> embedded_slot_order() {
  std::vector<int> order{kMascotSlot};
  for (int s = 144; s <= 178; ++s) order.push_back(s);
  for (int m = 1; m <= 19; ++m) order.push_back(stamp_slot(m));
  for (int style = kFirstFlowStyle; style < kStyleCount; ++style) order.push_back(style_entry(style)->thumbnail_slot);
  return order;
}

bool decode_embedded_picture(int n, Image& out) {
  // Also refuses the 0 that stands for a slot without a picture, before n - 1 indexes the table.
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
