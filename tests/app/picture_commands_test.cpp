// "Load_image" and "Sauve" through the dialogs' code paths, with the dialogs
// answered by the test.
#include <QLabel>
#include <QtTest/QTest>

#include "app/picture_paths.h"
#include "tests/app/shell_fixture.h"

namespace tl::test {
namespace {

TEST(PicturePaths, NameRules) {
  EXPECT_EQ(jpg_to_png("C:\\pics\\a.jpg"), "C:\\pics\\a.png");
  EXPECT_EQ(jpg_to_png("/a.jpg/b.jpg"), "/a.png/b.png");
  EXPECT_EQ(jpg_to_png("/p/A.JPG"), "/p/A.JPG");
  EXPECT_EQ(file_name_part("C:\\pics\\photo.png"), "photo.png");
  EXPECT_EQ(file_name_part("/home/u/x\\y/photo.png"), "photo.png");
  EXPECT_EQ(file_name_part("photo.png"), "photo.png");
  EXPECT_EQ(file_name_part("c:\\"), "");
  EXPECT_EQ(folder_part("/home/u/photo.png"), "/home/u");
  EXPECT_EQ(folder_part("photo.png"), "");
  EXPECT_EQ(with_png_suffix("result"), "result.png");
  EXPECT_EQ(with_png_suffix("result.png"), "result.png");
  EXPECT_EQ(with_png_suffix("result.PNG"), "result.PNG.png");
  EXPECT_EQ(with_png_suffix("result.jpg"), "result.jpg.png");
  EXPECT_EQ(with_png_suffix("png"), "png.png");
}

TEST_F(ShellTest, LoadDialogAsksWithItsTitleAndFilters) {
  start();
  const auto picture = folder.path() / "photo.jpg";
  std::ofstream(picture) << "not a picture";
  shell.session().state.picture_path = picture.string();
  dialogs.open_answer = "";
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  settle();
  ASSERT_EQ(dialogs.opened.size(), 1u);
  const DialogRequest& r = dialogs.opened[0];
  EXPECT_EQ(r.title, "Load Picture");
  EXPECT_EQ(r.default_file, picture.string());
  EXPECT_EQ(r.folder, folder.path().string());
  EXPECT_EQ(r.filters, (std::vector<std::string>{"*.jpg", "*.png", "*.bmp", "*.*"}));
  EXPECT_EQ(r.initial_filter, 0);
  // Cancelled: the remembered path is emptied and the next dialog proposes nothing.
  EXPECT_EQ(shell.session().state.picture_path, "");
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  settle();
  EXPECT_EQ(dialogs.opened.at(1).default_file, "");
}

TEST_F(ShellTest, SaveDialogProposesThePictureNameAsPng) {
  start();
  shell.session().state.picture_path = "C:\\pics\\photo.jpg";
  dialogs.save_answer = "";
  QTest::mouseClick(shell.control(kSaveButton), Qt::LeftButton);
  settle();
  ASSERT_EQ(dialogs.saved.size(), 1u);
  EXPECT_EQ(dialogs.saved[0].title, "SavePicture");
  EXPECT_EQ(dialogs.saved[0].default_file, "photo.png");
  EXPECT_EQ(dialogs.saved[0].filters, (std::vector<std::string>{"*.png"}));
  // The path keeps the change even when the dialog is cancelled.
  EXPECT_EQ(shell.session().state.picture_path, "C:\\pics\\photo.png");
  EXPECT_TRUE(shell.session().images.has(kSaveBufferSlot));
}

TEST_F(ShellTest, SaveNameGetsPngAppended) {
  start();
  for (auto [answer, want] : {std::pair{"out.PNG", "out.PNG.png"}, {"out", "out.png"}, {"out.png", "out.png"}}) {
    dialogs.save_answer = (folder.path() / answer).string();
    QTest::mouseClick(shell.control(kSaveButton), Qt::LeftButton);
    settle();
    EXPECT_EQ(shell.session().state.save_path, (folder.path() / want).string());
  }
}

TEST_F(ShellTest, SaveToAnUnwritableFolderSaysSo) {
  start();
  // A file where the folder should be: unwritable whatever the test's rights.
  std::ofstream(folder.path() / "blocked") << "x";
  dialogs.save_answer = (folder.path() / "blocked" / "out.png").string();
  control<QLabel>(kStatusText)->setText("Terminé !");
  QTest::mouseClick(shell.control(kSaveButton), Qt::LeftButton);
  settle();
  EXPECT_TRUE(control<QLabel>(kStatusText)->text().startsWith(QString::fromUtf8("Peinture non sauvée")));
}

}  // namespace
}  // namespace tl::test
