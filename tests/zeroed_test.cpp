#include "platform/zeroed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "paint/colour_grid.h"
#include "platform/image.h"

namespace tl {
namespace {

bool all_zero(const ZeroedVector<std::uint8_t>& v) {
  return std::all_of(v.begin(), v.end(), [](std::uint8_t b) { return b == 0; });
}

// A block made where a dirty one of the same size was just given back, on both
// sides of the size from which blocks are mapped on their own.
TEST(Zeroed, EveryNewBlockIsZeroEvenWhereADirtyOneWas) {
  for (std::size_t bytes : {std::size_t{1}, std::size_t{4096}, (std::size_t{4} << 20) - 1, std::size_t{4} << 20,
                            (std::size_t{9} << 20) + 3}) {
    for (int round = 0; round < 3; ++round) {
      ZeroedVector<std::uint8_t> v(bytes);
      ASSERT_EQ(v.size(), bytes);
      ASSERT_TRUE(all_zero(v)) << bytes << " bytes, round " << round;
      std::fill(v.begin(), v.end(), std::uint8_t{0xA5});
    }
  }
}

TEST(Zeroed, ImagesAndGridsStartAtZeroWhenRemade) {
  for (int round = 0; round < 2; ++round) {
    Image img(1500, 1000, 3);
    ASSERT_TRUE(all_zero(img.pixels)) << round;
    std::fill(img.pixels.begin(), img.pixels.end(), std::uint8_t{7});
  }
  ColourGrid grid;
  grid.dimension(1201, 1001);
  grid.set(0, 0, 0x123456);
  grid.set(1200, 1000, 0xFFFFFF);
  grid.dimension(1201, 1001);
  EXPECT_EQ(grid.at(0, 0), 0u);
  EXPECT_EQ(grid.at(1200, 1000), 0u);
  ColourGrid fresh;
  fresh.dimension(1201, 1001);
  EXPECT_TRUE(grid == fresh);
}

}  // namespace
}  // namespace tl
