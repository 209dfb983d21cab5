// The pictures stored in the program: mascot, style thumbnails and the
// nineteen brush stamps, and the slots they are decoded into at start-up.
#pragma once

#include <vector>

#include "platform/image.h"
#include "platform/image_store.h"

namespace tl {

// The stored picture (1..kEmbeddedPictureCount) that start-up puts into a
// slot, or 0 for a slot that no stored picture fills.
int embedded_picture_for_slot(int slot);

// The slots in the order start-up decodes into them: 100; 144..152; 153; 154;
// 155; 156..174; 175..178; 106, 108, ..., 142; then the thumbnail slot of each
// style from the first flow style on (179..181 for the three of them).
std::vector<int> embedded_slot_order();

// Decodes stored picture n; false only if the program's own data is bad.
bool decode_embedded_picture(int n, Image& out);

// Start-up: every stored picture into its slot(s), in the order above.
void load_embedded_pictures(ImageStore& store);

}  // namespace tl
