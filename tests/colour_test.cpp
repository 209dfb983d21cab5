/*
 * Checks packed colour arithmetic and the rules for reading and writing single pixels, using exact
 * bytes. The draw mode decides whether a write replaces the colour, blends it or touches alpha
 * alone, and whether a read shows alpha.
 */
#include "surface/colour.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(Colour, PackingWrapsAndTakesApart) {
  // Components are not masked: red is the low byte, so an excess of 256 carries into green, and a
  // negative one sets every bit.
  EXPECT_EQ(pack_rgb(256, 0, 0), pack_rgb(0, 1, 0));
  EXPECT_EQ(pack_rgb(-1, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(alpha_of(pack_rgba(1, 2, 3, 200)), 200);
  EXPECT_EQ(pack_rgba(0, 0, 0, 256), 0u);
  const Colour c = pack_rgba(10, 20, 30, 40);
  EXPECT_EQ(red_of(c), 10);
  EXPECT_EQ(green_of(c), 20);
  EXPECT_EQ(blue_of(c), 30);
  // An alpha of 255 sets the sign bit: 0xFF000000 is -16777216.
  EXPECT_EQ(as_signed(pack_rgba(0, 0, 0, 255)), -16777216);
  EXPECT_EQ(packed_grey(1), 65793);
}

TEST(Colour, BlendWeighsTheOverColourAndDropsAlpha) {
  // The second argument is laid over the first: red is 255 * 128 / 255 = 128, green 255 * 127 /
  // 255 = 127.
  EXPECT_EQ(blend_colour(pack_rgb(0, 255, 10), pack_rgba(255, 0, 10, 99), 128), pack_rgb(128, 127, 10));
  EXPECT_EQ(blend_colour(pack_rgba(1, 2, 3, 4), pack_rgb(9, 9, 9), 0), pack_rgb(1, 2, 3));
}

struct WriteCase {
  int bpp;
  std::int32_t mode;
  Colour colour;
  // With 3 bytes per pixel the fourth entry is filler and is not compared.
  std::uint8_t before[4];
  std::uint8_t after[4];
};

TEST(Colour, WriteRuleTable) {
  // Mode 24 sets both 8 and 16, and the alpha-only rule wins. In the weighted row, new and old
  // count 200 * 255 = 51000 and 200 * 55 = 11000, so red is 255 * 51000 / 62000 = 209 and alpha
  // 62000 / 255 = 243.
  const WriteCase cases[] = {
      // plain writes keep the target alpha
      {3, 0, pack_rgba(10, 20, 30, 40), {1, 2, 3, 0}, {10, 20, 30, 0}},
      {4, 0, pack_rgba(10, 20, 30, 40), {1, 2, 3, 99}, {10, 20, 30, 99}},
      // alpha channel: only the alpha byte, nothing on 3 bytes
      {3, 8, pack_rgba(10, 20, 30, 40), {1, 2, 3, 0}, {1, 2, 3, 0}},
      {4, 8, pack_rgba(10, 20, 30, 40), {1, 2, 3, 99}, {1, 2, 3, 40}},
      {4, 24, pack_rgba(10, 20, 30, 40), {1, 2, 3, 99}, {1, 2, 3, 40}},
      // blend on 3 bytes: white at 128 over black gives 128; 0 nothing; 255 replaces
      {3, 16, pack_rgba(255, 255, 255, 128), {0, 0, 0, 0}, {128, 128, 128, 0}},
      {3, 16, pack_rgba(255, 255, 255, 0), {7, 8, 9, 0}, {7, 8, 9, 0}},
      {3, 16, pack_rgba(200, 100, 50, 255), {7, 8, 9, 0}, {200, 100, 50, 0}},
      {3, 16, pack_rgba(0, 0, 0, 1), {255, 255, 255, 0}, {254, 254, 254, 0}},
      // blend on 4 bytes: A = 0 nothing, d = 0 copy, else the weighted mean; d grows
      {4, 16, pack_rgba(9, 9, 9, 0), {1, 2, 3, 50}, {1, 2, 3, 50}},
      {4, 16, pack_rgba(9, 19, 29, 10), {1, 2, 3, 0}, {9, 19, 29, 10}},
      {4, 16, pack_rgba(255, 0, 100, 200), {0, 255, 100, 200}, {209, 45, 100, 243}},
      {4, 16, pack_rgba(255, 255, 255, 255), {0, 0, 0, 255}, {255, 255, 255, 255}},
  };
  for (const auto& tc : cases) {
    std::uint8_t px[4];
    std::copy(tc.before, tc.before + 4, px);
    if (tc.bpp == 3) write_pixel3(px, tc.colour, tc.mode);
    else write_pixel4(px, tc.colour, tc.mode);
    for (int i = 0; i < tc.bpp; ++i)
      EXPECT_EQ(px[i], tc.after[i]) << "bpp " << tc.bpp << " mode " << tc.mode << " byte " << i;
  }
}

TEST(Colour, ReadRuleShowsAlphaOnlyWhenBlending) {
  const std::uint8_t px[4] = {10, 20, 30, 77};
  EXPECT_EQ(read_pixel_bytes(px, 3, 16), pack_rgb(10, 20, 30));
  EXPECT_EQ(read_pixel_bytes(px, 4, 0), pack_rgb(10, 20, 30));
  EXPECT_EQ(read_pixel_bytes(px, 4, 1), pack_rgb(10, 20, 30));
  // Mode 8 shows the alpha byte just as 16 does.
  EXPECT_EQ(read_pixel_bytes(px, 4, 8), pack_rgba(10, 20, 30, 77));
  EXPECT_EQ(read_pixel_bytes(px, 4, 16), pack_rgba(10, 20, 30, 77));
}

}  // namespace
}  // namespace tl
