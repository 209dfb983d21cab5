// Loading a picture file into the session and saving the canvas as PNG.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "paint/picture.h"
#include "platform/image_codec.h"
#include "tests/support/scratch.h"
#include "tests/fake_host.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// A picture whose every pixel differs from its neighbours.
Image pattern(int w, int h) {
  Image img(w, h, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.at(x, y);
      // The cast keeps the low byte, so the ramps wrap: x = 37 gives 259, stored as 3. A step of
      // one pixel still always changes a channel, as 7 and 5 are not multiples of 256.
      p[0] = static_cast<std::uint8_t>(x * 7);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>((x + y) * 3);
    }
  return img;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder, host
// and session. Members initialise in declaration order, so host must stay above session, which is
// constructed from it.
struct PictureTest : ::testing::Test {
  fs::path dir = scratch_folder("tl_picture_");
  FakeHost host{750, 610};
  Session session{host, 1};

  void TearDown() override { fs::remove_all(dir); }
  // Returns the path even if encoding fails: ASSERT_TRUE needs a void function, so the helper
  // records the failure with EXPECT_TRUE and the test goes on.
  std::string write_png(const std::string& name, const Image& img) {
    const std::string path = (dir / name).string();
    EXPECT_TRUE(encode_png_file(img, path));
    return path;
  }
  Image read_back(const std::string& path) {
    Image img;
    EXPECT_TRUE(decode_image_file(path, img));
    return img;
  }
};

TEST_F(PictureTest, LoadStretchesToTheCanvasAndFillsBothGrids) {
  ASSERT_TRUE(load_picture_file(session, write_png("photo.png", pattern(320, 240))));
  const Image* pic = session.images.get(kPictureSlot);
  // Stops the test here on null, because the following lines dereference pic.
  ASSERT_NE(pic, nullptr);
  // The 4:3 source takes the host's 750 x 610 exactly, so its proportions are not kept.
  EXPECT_EQ(pic->width, 750);
  EXPECT_EQ(pic->height, 610);
  EXPECT_EQ(session.state.decoded_width, 320);
  EXPECT_EQ(session.state.decoded_height, 240);
  // The grids have one column and one row more than the picture. Picture pixels end at (749, 609),
  // while column 750 and row 610 exist but hold 0.
  EXPECT_EQ(session.working_grid.cols(), 751);
  EXPECT_EQ(session.working_grid.rows(), 611);
  const std::uint8_t* br = pic->at(749, 609);
  EXPECT_EQ(session.working_grid.at(749, 609), pack_rgb(br[0], br[1], br[2]));
  EXPECT_EQ(session.working_grid.at(750, 610), 0u);
  EXPECT_EQ(session.working_grid.at(750, 5), 0u);
  EXPECT_TRUE(session.working_grid == session.source_grid);
  const Image* thumb = session.images.get(session.state.picture_thumbnail);
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->width, 200);
  EXPECT_EQ(thumb->height, 100);
  EXPECT_GE(session.state.picture_thumbnail, ImageStore::kFirstFreeSlot);
}

TEST_F(PictureTest, FailedLoadsFollowTheSlotRules) {
  // A good load first gives the failing ones a picture, a thumbnail and filled grids to keep or
  // clear.
  ASSERT_TRUE(load_picture_file(session, write_png("photo.png", pattern(320, 240))));
  const int thumb = session.state.picture_thumbnail;

  // Cannot be opened: slot 102 stays, so the "decoded" size is the stretched picture's.
  std::string reason;
  EXPECT_FALSE(load_picture_file(session, (dir / "missing.jpg").string(), &reason));
  EXPECT_FALSE(reason.empty());
  ASSERT_TRUE(session.images.has(kPictureSlot));
  EXPECT_EQ(session.state.decoded_width, 750);
  EXPECT_EQ(session.state.picture_thumbnail, thumb);
  EXPECT_NE(session.working_grid.at(100, 100), 0u);

  // Opens but is no picture: slot 102 empties, the grids stay at 0.
  const fs::path junk = dir / "junk.png";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load reads it.
  std::ofstream(junk) << "not a picture at all";
  // Cleared so that the text left by the first failure cannot satisfy the second check.
  reason.clear();
  EXPECT_FALSE(load_picture_file(session, junk.string(), &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_FALSE(session.images.has(kPictureSlot));
  EXPECT_EQ(session.state.decoded_width, 0);
  EXPECT_EQ(session.state.decoded_height, 0);
  EXPECT_EQ(session.working_grid.cols(), 751);
  EXPECT_EQ(session.working_grid.at(100, 100), 0u);
  EXPECT_EQ(session.state.picture_thumbnail, thumb);
}

TEST_F(PictureTest, SaveWritesAtTheDecodedSizeOrTheCanvasSize) {
  const std::string out = (dir / "out.png").string();
  // No picture loaded yet: the canvas surface's size, 4 pixels inside the control.
  ASSERT_TRUE(save_painting_file(session, out, false));
  Image saved = read_back(out);
  EXPECT_EQ(saved.width, 746);
  EXPECT_EQ(saved.height, 606);
  EXPECT_EQ(saved.bytes_per_pixel, 3);
  // The save buffer slot is empty again once the save has returned.
  EXPECT_FALSE(session.images.has(kSaveBufferSlot));

  ASSERT_TRUE(load_picture_file(session, write_png("photo.png", pattern(320, 240))));
  ASSERT_TRUE(save_painting_file(session, out, false));
  saved = read_back(out);
  EXPECT_EQ(saved.width, 320);
  EXPECT_EQ(saved.height, 240);
  // The white surface reaches the last column and row: no black edge from the control.
  for (const auto& [x, y] : {std::pair{319, 10}, {318, 10}, {10, 239}, {10, 238}, {319, 239}})
    EXPECT_EQ(saved.at(x, y)[0], 255) << x << "," << y;

  // With true the canvas size wins even though a picture is loaded: 746 x 606 instead of 320 x
  // 240.
  ASSERT_TRUE(save_painting_file(session, out, true));
  saved = read_back(out);
  EXPECT_EQ(saved.width, 746);
  EXPECT_EQ(saved.height, 606);
  EXPECT_EQ(saved.at(10, 10)[0], 255);
  EXPECT_EQ(saved.at(745, 605)[0], 255);
  // The name is used as given: no ".png" appended.
  const std::string odd = (dir / "painting.PNG").string();
  ASSERT_TRUE(save_painting_file(session, odd, false));
  EXPECT_TRUE(fs::exists(odd));
}

TEST_F(PictureTest, SaveToAnUnwritablePlaceFailsWithAReason) {
  std::string reason;
  EXPECT_FALSE(save_painting_file(session, (dir / "no" / "such" / "folder.png").string(), false, &reason));
  EXPECT_FALSE(reason.empty());
  // A failed save must not leave newly created parent folders behind.
  EXPECT_FALSE(fs::exists(dir / "no"));
}

}  // namespace
}  // namespace tl::test
