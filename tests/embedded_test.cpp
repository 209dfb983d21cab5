// Start-up decoding of the pictures the program carries.
#include <gtest/gtest.h>

#include <set>

#include "assets/embedded.h"
#include "paint/ids.h"

namespace tl {
namespace {

// Loads a fresh store once, then walks a table of inclusive slot ranges that share one size and
// pixel format. A step of 2 covers runs that use every other slot: 106 to 142 gives 19 slots.
TEST(EmbeddedPictures, EverySlotGetsItsPictureWithTheRightSizeAndFormat) {
  ImageStore store;
  load_embedded_pictures(store);
  struct Want {
    int first, last, step, w, h, bpp;
  } table[] = {
      {100, 100, 1, 128, 128, 3}, {144, 152, 1, 64, 48, 3}, {153, 153, 1, 64, 49, 3}, {154, 155, 1, 64, 48, 3},
      {156, 174, 1, 128, 128, 4}, {175, 176, 1, 64, 64, 4}, {177, 178, 1, 64, 64, 3}, {106, 142, 2, 128, 128, 4},
      {179, 182, 1, 64, 48, 3},
  };
  int filled = 0;
  for (const Want& t : table)
    for (int slot = t.first; slot <= t.last; slot += t.step) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      const Image* img = store.get(slot);
      // Fatal on purpose: the next lines dereference the pointer.
      ASSERT_NE(img, nullptr);
      EXPECT_EQ(img->width, t.w);
      EXPECT_EQ(img->height, t.h);
      EXPECT_EQ(img->bytes_per_pixel, t.bpp);
      ++filled;
    }
  // Guards the table itself: 1 + 9 + 1 + 2 + 19 + 2 + 2 + 19 + 4 = 59, so a mistyped range shows
  // up here.
  EXPECT_EQ(filled, 59);
  for (int slot : {101, 102, 103, 104, 105, 107, 143}) EXPECT_FALSE(store.has(slot)) << slot;
  // Each stamp is held in two slots, and both copies must match byte for byte.
  for (int m = 1; m <= 19; ++m)
    EXPECT_EQ(store.get(stamp_slot(m))->pixels, store.get(kStampThumbnailSlot + m - 1)->pixels) << "stamp " << m;
}

TEST(EmbeddedPictures, SlotOrderAndPictureNumbersFollowTheStartUpTable) {
  const auto order = embedded_slot_order();
  EXPECT_EQ(order[0], 100);
  EXPECT_EQ(order[1], 144);
  EXPECT_EQ(order[12], 155);
  EXPECT_EQ(order[13], 156);
  EXPECT_EQ(order[35], 178);
  EXPECT_EQ(order[36], 106);
  EXPECT_EQ(order[54], 142);
  EXPECT_EQ(order[57], 181);
  EXPECT_EQ(order[58], 182);
  // A set drops duplicates, so equal sizes prove that no slot is listed twice.
  EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), order.size());
  EXPECT_EQ(embedded_picture_for_slot(100), 1);
  // Picture numbers don't rise with the slots: 154 takes 2, 153 takes 3 and 144 takes 12.
  EXPECT_EQ(embedded_picture_for_slot(154), 2);
  EXPECT_EQ(embedded_picture_for_slot(153), 3);
  EXPECT_EQ(embedded_picture_for_slot(144), 12);
  EXPECT_EQ(embedded_picture_for_slot(155), 13);
  EXPECT_EQ(embedded_picture_for_slot(175), 14);
  EXPECT_EQ(embedded_picture_for_slot(178), 17);
  EXPECT_EQ(embedded_picture_for_slot(156), 18);
  // Slots 156 and 106 share picture 18, just as 174 and 142 share 36.
  EXPECT_EQ(embedded_picture_for_slot(106), 18);
  EXPECT_EQ(embedded_picture_for_slot(174), 36);
  EXPECT_EQ(embedded_picture_for_slot(142), 36);
  EXPECT_EQ(embedded_picture_for_slot(179), 37);
  EXPECT_EQ(embedded_picture_for_slot(181), 39);
  EXPECT_EQ(embedded_picture_for_slot(182), 40);
  // Zero means the slot has no picture: one past the last, an odd slot inside the step-2 run, and
  // one in the gap before 106.
  EXPECT_EQ(embedded_picture_for_slot(183), 0);
  EXPECT_EQ(embedded_picture_for_slot(107), 0);
  EXPECT_EQ(embedded_picture_for_slot(102), 0);
}

TEST(EmbeddedPictures, StampsAreOneColourWithASoftShapeInTheAlpha) {
  for (int m = 1; m <= 19; ++m) {
    SCOPED_TRACE("stamp " + std::to_string(m));
    Image img;
    // Stamps 1 to 19 are pictures 18 to 36.
    ASSERT_TRUE(decode_embedded_picture(17 + m, img));
    int transparent = 0, opaque = 0, soft = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const std::uint8_t* p = img.at(x, y);
        // The colour must hold even where alpha is 0.
        ASSERT_EQ(p[0], 255);
        ASSERT_EQ(p[1], 178);
        ASSERT_EQ(p[2], 115);
        if (p[3] == 0) ++transparent;
        else if (p[3] == 255) ++opaque;
        else ++soft;
        // The border is clear: a mark never touches the edge of its image.
        if (x == 0 || y == 0 || x == 127 || y == 127) {
          EXPECT_EQ(p[3], 0) << x << "," << y;
        }
      }
    // More than a quarter of the 16384 pixels, so above 4096.
    EXPECT_GT(transparent, 128 * 128 / 4);
    EXPECT_GT(opaque, 200);
    EXPECT_GT(soft, 100);  // antialiased edges
  }
}

}  // namespace
}  // namespace tl
