// "Load_image" and "Sauve" through the dialogs' code paths, with the dialogs
// answered by the test.
#include <QLabel>
#include <QProgressBar>
#include <QtTest/QTest>
extern "C" {
#include <libavformat/avformat.h>
}
#include <fstream>
#include <iterator>

#include "app/picture_paths.h"
#include "assets/embedded.h"
#include "tachelune.hpp"
#include "paint/canvas_ops.h"
#include "paint/stroke_loop.h"
#include "platform/image_codec.h"
#include "platform/picture_format.h"
#include "styles/catalogue.h"
#include "render/job.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/scratch.h"
#include "tests/support/camera_exif.h"
#include "tests/support/jpeg_file.h"

namespace tl::test {
namespace {

// These helpers are plain text rules that never touch the disk. jpg_to_png is case sensitive and
// swaps every ".jpg" it meets, so a folder called "a.jpg" is renamed too, while "A.JPG" passes
// through unchanged. file_name_part cuts after the last separator of either kind, which lets a
// path written on one system be read on another.
TEST(PicturePaths, NameRules) {
  EXPECT_EQ(jpg_to_png("C:\\pics\\a.jpg"), "C:\\pics\\a.png");
  EXPECT_EQ(jpg_to_png("/a.jpg/b.jpg"), "/a.png/b.png");
  EXPECT_EQ(jpg_to_png("/p/A.JPG"), "/p/A.JPG");
  EXPECT_EQ(file_name_part("C:\\pics\\photo.png"), "photo.png");
  EXPECT_EQ(file_name_part("/home/u/x\\y/photo.png"), "photo.png");
  EXPECT_EQ(file_name_part("photo.png"), "photo.png");
  // A path that ends in a separator has no file name, so the result is empty rather than the
  // drive.
  EXPECT_EQ(file_name_part("c:\\"), "");
  EXPECT_EQ(folder_part("/home/u/photo.png"), "/home/u");
  EXPECT_EQ(folder_part("photo.png"), "");
  EXPECT_EQ(with_png_suffix("result"), "result.png");
  EXPECT_EQ(with_png_suffix("result.png"), "result.png");
  // The suffix test is case sensitive and wants the dot: "result.PNG" and "png" both get ".png"
  // appended, and only a name already ending in ".png" is left alone.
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
  EXPECT_EQ(r.filters,
            (std::vector<std::string>{"all pictures (*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.webp *.heic *.heif *.avif)",
                                      "*.jpg", "*.png", "*.bmp", "*.tif", "*.webp", "*.heic", "*.avif", "*.*"}));
  EXPECT_EQ(r.initial_filter, 0);
  // Cancelled: the remembered path is emptied and the next dialog proposes nothing.
  EXPECT_EQ(shell.session().state.picture_path, "");
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  settle();
  EXPECT_EQ(dialogs.opened.at(1).default_file, "");
}

TEST_F(ShellTest, SaveDialogProposesAPaintedNameBesideThePicture) {
  start();
  shell.session().state.picture_path = "C:\\pics\\photo.jpg";
  dialogs.save_answer = "";
  QTest::mouseClick(shell.control(kSaveButton), Qt::LeftButton);
  settle();
  ASSERT_EQ(dialogs.saved.size(), 1u);
  EXPECT_EQ(dialogs.saved[0].title, "SavePicture");
  EXPECT_EQ(dialogs.saved[0].default_file, "photo-painted.png");
  EXPECT_EQ(dialogs.saved[0].folder, "C:\\pics");
  EXPECT_EQ(dialogs.saved[0].filters, (std::vector<std::string>{"*.png", "*.jpg", "*.tif", "*.webp", "*.avif", "*.heic"}));
  // The path keeps the change even when the dialog is cancelled.
  EXPECT_EQ(shell.session().state.picture_path, "C:\\pics\\photo.png");
  EXPECT_TRUE(shell.session().images.has(kSaveBufferSlot));
}

TEST_F(ShellTest, SaveNameGetsPngAppended) {
  start();
  for (auto [answer, want] : {std::pair{"out.PNG", "out.PNG.png"}, {"out", "out.png"}, {"out.png", "out.png"},
                              {"out.jpg", "out.jpg"}, {"out.webp", "out.webp"}, {"out.gif", "out.gif.png"}}) {
    dialogs.save_answer = (folder.path() / answer).string();
    QTest::mouseClick(shell.control(kSaveButton), Qt::LeftButton);
    settle();
    EXPECT_EQ(shell.session().state.save_path, (folder.path() / want).string());
  }
}

// A 320 x 240 picture whose colour tells its pixel's position.
std::string write_picture(const std::filesystem::path& where) {
  Image img(320, 240, 3);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      std::uint8_t* p = img.at(x, y);
      // Red runs from 0 at the left edge to 255 at x = 319 and green does the same down to y =
      // 239. The product is taken in int before dividing, so x = 160 gives 40800 / 319 = 127 with
      // no overflow.
      p[0] = static_cast<std::uint8_t>(x * 255 / 319);
      p[1] = static_cast<std::uint8_t>(y * 255 / 239);
      // Blue is the same everywhere and not zero, so a later test can tell painted pixels from a
      // black canvas by this channel alone, wherever they lie.
      p[2] = 77;
    }
  }
  const std::string path = (where / "photo.png").string();
  // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
  // function that returns a string.
  EXPECT_TRUE(encode_png_file(img, path));
  return path;
}

// Follows one load from the dialog's answer to everything it fills: the stretched picture, the
// decoded size, both colour grids and the thumbnail. The picture is 4:3 and the canvas is not, so
// the stretch does not keep the proportions.
TEST_F(ShellTest, LoadStretchesThePictureToTheCanvasAndFillsTheGrids) {
  start();
  Session& s = shell.session();
  dialogs.open_answer = write_picture(folder.path());
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  settle();
  const Image* pic = s.images.get(kPictureSlot);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->width, 750);
  EXPECT_EQ(pic->height, 610);
  // The size before stretching is kept apart from the stretched picture, because saving goes back
  // to it.
  EXPECT_EQ(s.state.decoded_width, 320);
  EXPECT_EQ(s.state.decoded_height, 240);
  EXPECT_EQ(s.state.picture_path, dialogs.open_answer);
  // Each grid has one column and one row more than the picture, 751 x 611 for 750 x 610. Code that
  // walks the grids must not take their size for the picture's.
  EXPECT_EQ(s.working_grid.cols(), 751);
  EXPECT_EQ(s.working_grid.rows(), 611);
  const std::uint8_t* corner = pic->at(749, 609);
  // The last real pixel is packed into the cell with the same coordinates, so the extra column and
  // row lie after the picture and not before it. They stay 0, as the next check shows.
  EXPECT_EQ(s.working_grid.at(749, 609), pack_rgb(corner[0], corner[1], corner[2]));
  EXPECT_EQ(s.working_grid.at(750, 610), 0u);
  EXPECT_EQ(s.working_grid, s.source_grid);
  // The preview shows the thumbnail; the canvas is untouched.
  const Image* thumb = s.images.get(shell.session().state.picture_thumbnail);
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->width, 200);
  EXPECT_EQ(thumb->height, 100);
  EXPECT_EQ(control<QLabel>(kLogoImage)->pixmap().size(), QSize(200, 100));
  EXPECT_EQ(s.canvas.at(5, 5)[0], 0);
  // A resize shows the logo again.
  shell.window().resize(1060, 760);
  // The resize event has to be delivered before the label is read, or it would still show the 200
  // x 100 thumbnail.
  QApplication::processEvents();
  EXPECT_EQ(control<QLabel>(kLogoImage)->pixmap().size(), QSize(150, 100));
}

TEST_F(ShellTest, SaveWritesThePaintingAtThePictureSize) {
  start();
  Session& s = shell.session();
  dialogs.open_answer = write_picture(folder.path());
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  settle();
  s.state.picture_path = (folder.path() / "photo.jpg").string();
  dialogs.save_answer = (folder.path() / "result").string();
  QTest::mouseClick(shell.control(kSaveButton), Qt::LeftButton);
  settle();
  EXPECT_EQ(dialogs.saved.at(0).default_file, "photo-painted.png");
  EXPECT_EQ(s.state.picture_path, (folder.path() / "photo.png").string());
  Image written;
  ASSERT_TRUE(decode_image_file((folder.path() / "result.png").string(), written));
  EXPECT_EQ(written.width, 320);
  EXPECT_EQ(written.height, 240);
  EXPECT_EQ(written.bytes_per_pixel, 3);
  EXPECT_FALSE(s.images.has(kSaveBufferSlot));
  EXPECT_EQ(control<QLabel>(kStatusText)->text(), "");
}

// The picture itself is replaced only when the user says so, and by any name
// that reaches it (here its own, and a link to it); a painting saved in
// another format is written in it.
TEST_F(ShellTest, SaveAsksBeforeReplacingThePicture) {
  start();
  const std::string picture = write_picture(folder.path());
  std::filesystem::create_symlink(picture, folder.path() / "link.png");
  const std::string before = slurp(picture);
  dialogs.open_answer = picture;
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  settle();
  for (const std::string& answer : {picture, (folder.path() / "link.png").string()}) {
    dialogs.save_answer = answer;
    QTest::mouseClick(shell.control(kSaveButton), Qt::LeftButton);
    settle();
    EXPECT_EQ(slurp(picture), before) << answer;
  }
  ASSERT_EQ(dialogs.asked.size(), 2u);
  dialogs.save_answer = (folder.path() / "painting.webp").string();
  QTest::mouseClick(shell.control(kSaveButton), Qt::LeftButton);
  settle();
  EXPECT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(slurp(dialogs.save_answer).compare(8, 4, "WEBP"), 0);
  dialogs.confirm_answer = true;
  dialogs.save_answer = picture;
  QTest::mouseClick(shell.control(kSaveButton), Qt::LeftButton);
  settle();
  EXPECT_EQ(dialogs.asked.size(), 3u);
  EXPECT_NE(slurp(picture), before);
}

// The save must use a copy taken when the button is pressed. The dialog lets other events through
// while it is open, so the live canvas may have changed by the time a name is chosen.
TEST_F(ShellTest, SaveWritesTheCanvasAsItWasWhenSaveWasPressed) {
  start();
  Session& s = shell.session();
  // Drawing goes between begin_canvas and end_canvas. The box is drawn directly, so no picture or
  // style is needed for this test.
  begin_canvas(s);
  s.draw.fill_box(0, 0, 60, 40, pack_rgb(200, 30, 90));
  end_canvas(s);
  // A resize behind the dialog clears the canvas.
  dialogs.while_saving = [&] { clear_canvas(s); };
  dialogs.save_answer = (folder.path() / "kept.png").string();
  QTest::mouseClick(shell.control(kSaveButton), Qt::LeftButton);
  settle();
  Image written;
  ASSERT_TRUE(decode_image_file(dialogs.save_answer, written));
  // The point (30, 20) is the middle of the 60 x 40 box. With no picture loaded the file keeps the
  // canvas size, so the same coordinates apply; a copy taken after the dialog would no longer hold
  // the box's colour.
  EXPECT_EQ(written.at(30, 20)[0], 200);
  EXPECT_EQ(written.at(30, 20)[2], 90);
}

// With no decoded size to go back to, the file takes the size of the painting surface. For the
// start-up canvas of 750 x 610 that is 746 x 606.
TEST_F(ShellTest, SaveBeforeAnyPictureKeepsTheCanvasSize) {
  start();
  dialogs.save_answer = (folder.path() / "empty.png").string();
  QTest::mouseClick(shell.control(kSaveButton), Qt::LeftButton);
  settle();
  Image written;
  ASSERT_TRUE(decode_image_file(dialogs.save_answer, written));
  // The surface, 4 pixels inside the control: no black edge on the right and at the bottom.
  EXPECT_EQ(written.width, shell.canvas_width() - 4);
  EXPECT_EQ(written.height, shell.canvas_height() - 4);
}

// The renderer's job and the window's commands, from the same seed, write the
// same file: sparse styles leave the start-up canvas showing, so it must be the
// same canvas too.
TEST_F(ShellTest, RendererJobPaintsWhatTheWindowPaints) {
  start();
  const std::string picture = write_picture(folder.path());
  dialogs.open_answer = picture;
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  settle();
  const int style = kSpirelleStyle;
  click_row(control<ListControl>(kStyleList), style);
  QTest::mouseClick(shell.control(kDrawButton), Qt::LeftButton);
  settle();
  dialogs.save_answer = (folder.path() / "window.png").string();
  QTest::mouseClick(shell.control(kSaveButton), Qt::LeftButton);
  settle();

  // The library, as the renderer calls it.
  tachelune::Request request;
  request.style(style).seed(1234).size(TL_SIZE_CANVAS, shell.canvas_width(), shell.canvas_height());
  const std::string by_library = (folder.path() / "job.png").string();
  ASSERT_NO_THROW(tachelune::paint_file(request, picture, by_library));
  Image by_window, by_job;
  ASSERT_TRUE(decode_image_file(dialogs.save_answer, by_window));
  ASSERT_TRUE(decode_image_file(by_library, by_job));
  EXPECT_EQ(by_window.pixels, by_job.pixels);
}

// Each failing load starts from a good picture, so the outcome shows what the failure itself did.
// A missing file is found out before anything is replaced; a file that opens but cannot be decoded
// costs the session its picture.
TEST_F(ShellTest, APictureThatDoesNotLoadSaysWhyAndThePreviewShowsWhatIsLoaded) {
  start();
  Session& s = shell.session();
  const std::string good = write_picture(folder.path());
  std::ofstream(folder.path() / "bad.jpg") << "not a picture";
  // Opening the stream is enough to create the file, which stays at zero bytes.
  std::ofstream(folder.path() / "empty.png").flush();
  struct Case {
    const char* file;
    const char* said;
    bool picture_kept;  // a file that cannot be opened leaves the picture as it was
  };
  const Case cases[] = {
      {"missing.png", "Image non chargée : fichier introuvable", true},
      {"bad.jpg", "Image non chargée : pas une image", false},
      {"empty.png", "Image non chargée : fichier vide", false},
  };
  auto* status = control<QLabel>(kStatusText);
  auto* preview = control<QLabel>(kLogoImage);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Loading the good picture again in each round keeps the cases independent: without it, the
    // case after "bad.jpg" would begin with no picture.
    dialogs.open_answer = good;
    QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
    settle();
    const std::string path = (folder.path() / c.file).string();
    dialogs.open_answer = path;
    QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
    settle();
    EXPECT_EQ(status->text().toStdString(), c.said);
    EXPECT_TRUE(shows_whole(status));
    // The label has room only for the short reason, so the full path goes into the tooltip.
    EXPECT_TRUE(status->toolTip().contains(QString::fromStdString(path)));
    EXPECT_EQ(s.images.has(kPictureSlot), c.picture_kept);
    // The preview shows the picture that is loaded, or the logo when there is none.
    EXPECT_EQ(preview->pixmap().size(), c.picture_kept ? QSize(200, 100) : QSize(150, 100));
  }
  // The last case drops the picture, so the grid must be cleared as well. The good picture has a
  // blue of 77 there, and a grid left over from it would not read 0. Keep a case that drops the
  // picture at the end of the table.
  EXPECT_EQ(s.working_grid.at(10, 10), 0u);
  // A picture that loads takes the message away.
  dialogs.open_answer = good;
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  settle();
  EXPECT_EQ(status->text(), "");
  EXPECT_EQ(preview->pixmap().size(), QSize(200, 100));
}

TEST_F(ShellTest, DrawPaintsTheLoadedPictureAndEndsWithTermine) {
  start();
  Session& s = shell.session();
  control<QLabel>(kStatusText)->setText("kept");
  QTest::mouseClick(shell.control(kDrawButton), Qt::LeftButton);  // no picture yet
  settle();
  EXPECT_EQ(control<QLabel>(kStatusText)->text(), "kept");
  EXPECT_EQ(s.canvas.at(5, 5)[0], 0);

  dialogs.open_answer = write_picture(folder.path());
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  settle();
  QTest::mouseClick(shell.control(kDrawButton), Qt::LeftButton);
  settle();
  // Beside the Draw's own last words, the keys that save it at the picture's
  // size; the next command takes them away.
  EXPECT_EQ(control<QLabel>(kStatusText)->text(), QString::fromUtf8("Terminé ! · Ctrl+Maj+S : sauver en taille réelle"));
  EXPECT_EQ(control<QProgressBar>(kProgressBar)->value(), 0);
  ASSERT_EQ(tones.size(), 9u);  // eight phase beeps and the end beep
  EXPECT_EQ(tones.front(), (Tone{440, 50}));
  EXPECT_EQ(tones.back(), (Tone{880, 100}));
  int painted = 0;
  for (int y = 1; y < s.canvas.height; y += 7) {
    for (int x = 1; x < s.canvas.width; x += 7) painted += s.canvas.at(x, y)[2] != 0;
  }
  EXPECT_GT(painted, 1000);
  QTest::mouseClick(shell.control(kCleanButton), Qt::LeftButton);
  settle();
  EXPECT_EQ(control<QLabel>(kStatusText)->text(), QString::fromUtf8("Terminé !"));
}

// Some recipes change the current style index while they paint. Draw has to take the style from
// the highlighted row each time, or a second click would paint another style.
TEST_F(ShellTest, DrawPaintsTheHighlightedStyleAfterOneThatMovesTheIndex) {
  start();
  dialogs.open_answer = write_picture(folder.path());
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  settle();
  // Each pair holds a style and the index its recipe moves to.
  for (auto [style, left_at] : {std::pair{kSpirelleStyle, 30}, {kCrayonStyle, 23}}) {
    SCOPED_TRACE(style);
    click_row(control<ListControl>(kStyleList), style);
    std::vector<std::vector<Tone>> runs;
    for (int run = 0; run < 2; ++run) {
      // The tones pile up across draws, so they are emptied to give each run a list of its own.
      tones.clear();
      QTest::mouseClick(shell.control(kDrawButton), Qt::LeftButton);
      settle();
      // The recipe leaves its index behind, Draw takes the highlighted one back.
      EXPECT_NE(left_at, style);
      EXPECT_EQ(shell.session().state.current_style, style);
      runs.push_back(tones);
    }
    // The recipe's own beeps both times, not those of the style the index was left at.
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(control<ListControl>(kStyleList)->selected_row(), style);
  }
}

// Resizing changes the canvas from 750 x 610 to 650 x 550, so the stretched picture and the grid
// have to be made again. If they were left at the old size or emptied, Draw would paint wrong
// colours or none.
TEST_F(ShellTest, DrawAfterAResizePaintsThePictureRefitted) {
  start();
  Session& s = shell.session();
  dialogs.open_answer = write_picture(folder.path());
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  settle();
  shell.window().resize(950, 700);
  QApplication::processEvents();
  settle();
  ASSERT_EQ(shell.canvas_width(), 650);
  // The picture is fetched after the resize, because the refit replaces what the slot held.
  const Image* pic = s.images.get(kPictureSlot);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->width, 650);
  EXPECT_EQ(pic->height, 550);
  EXPECT_EQ(s.working_grid.cols(), 651);
  EXPECT_EQ(s.working_grid.rows(), 551);
  EXPECT_EQ(s.state.decoded_width, 320);  // Sauve still writes at the picture's size
  QTest::mouseClick(shell.control(kDrawButton), Qt::LeftButton);
  settle();
  // The photo's blue is 77 everywhere; colour 0 would paint a dark brown.
  int photo_blue = 0, samples = 0;
  for (int y = 1; y < s.canvas.height; y += 7) {
    // A sample counts when its blue lies between 48 and 106, a margin for blended strokes. The
    // samples are counted in the loop header, so the limit below follows the canvas size.
    for (int x = 1; x < s.canvas.width; x += 7, ++samples) photo_blue += std::abs(s.canvas.at(x, y)[2] - 77) < 30;
  }
  EXPECT_GT(photo_blue, samples / 2);
}

TEST_F(ShellTest, SaveToAnUnwritableFolderSaysSo) {
  start();
  // A file where the folder should be: unwritable whatever the test's rights.
  std::ofstream(folder.path() / "blocked") << "x";
  // The parent of the target is an ordinary file, so the file cannot be created even by a user
  // with full rights.
  dialogs.save_answer = (folder.path() / "blocked" / "out.png").string();
  // An old success message is put there first, to show that the failure replaces it.
  control<QLabel>(kStatusText)->setText("Terminé !");
  QTest::mouseClick(shell.control(kSaveButton), Qt::LeftButton);
  settle();
  auto* status = control<QLabel>(kStatusText);
  EXPECT_EQ(status->text().toStdString(), "Peinture non sauvée : dossier introuvable");
  EXPECT_TRUE(shows_whole(status));
  // The label is 150 pixels wide: the writer's own reason and the whole path are in its tooltip.
  EXPECT_TRUE(status->toolTip().contains(QString::fromStdString(shell.session().state.save_path)));
  EXPECT_TRUE(status->toolTip().contains(QStringLiteral("cannot")));
  // The next status text has no stale tooltip.
  shell.set_status("Phase 1/9");
  EXPECT_TRUE(status->toolTip().isEmpty());
}

// A damaged picture loads and paints, and the status text says what is wrong.
TEST_F(ShellTest, DamagedPictureLoadsAndTheStatusSaysWhy) {
  start();
  auto* status = control<QLabel>(kStatusText);
  for (const DamagedJpeg& d : damaged_jpegs(64, 48)) {
    SCOPED_TRACE(d.name);
    const auto path = folder.path() / "damaged.jpg";
    // The stream is a temporary that closes at the end of the statement, so the whole file is on
    // disk before the click. Binary mode keeps the bytes as they are.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.bytes.data()),
                                                 static_cast<std::streamsize>(d.bytes.size()));
    // The text is reset each round, so a warning left by the previous file cannot pass for this
    // one's.
    status->setText("Terminé !");
    dialogs.open_answer = path.string();
    QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
    settle();
    // Unlike a file that is no picture at all, a damaged one still gives a picture; the status
    // only warns.
    EXPECT_TRUE(shell.session().images.has(kPictureSlot));
    EXPECT_TRUE(status->text().startsWith(QString::fromUtf8("Image abîmée : "))) << status->text().toStdString();
    EXPECT_TRUE(status->toolTip().contains(QString::fromStdString(d.says))) << status->toolTip().toStdString();
    EXPECT_TRUE(status->toolTip().contains(QString::fromStdString(path.string())));
  }
  // A whole picture says nothing.
  status->setText("Terminé !");
  dialogs.open_answer = write_picture(folder.path());
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  settle();
  // A load that works removes an earlier load error but leaves other text alone, so the message
  // set above survives.
  EXPECT_EQ(status->text(), QString::fromUtf8("Terminé !"));
}

TEST_F(ShellTest, PictureNamedOnTheCommandLineIsLoadedAtStartUp) {
  start();
  const std::string path = write_picture(folder.path());
  // The first entry is the program's own name, as in argv, so a list of one holds no picture.
  shell.open_from_arguments({"tachelune"});  // no argument: nothing changes
  EXPECT_FALSE(shell.session().images.has(kPictureSlot));
  shell.open_from_arguments({"tachelune", QString::fromStdString(path)});
  settle();
  const Session& s = shell.session();
  // The path goes through the same load as the button, with the same thumbnail and decoded size,
  // but without asking a dialog.
  EXPECT_TRUE(dialogs.opened.empty());
  EXPECT_EQ(s.state.picture_path, path);
  ASSERT_TRUE(s.images.has(kPictureSlot));
  EXPECT_EQ(s.state.decoded_width, 320);
  const Image* thumb = s.images.get(s.state.picture_thumbnail);
  ASSERT_NE(thumb, nullptr);
  const QPixmap shown = control<QLabel>(kLogoImage)->pixmap();
  EXPECT_EQ(shown.width(), 200);
  EXPECT_EQ(shown.height(), 100);
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

// Ctrl+Shift+S: the session repainted at the picture's size away from the
// window, which keeps its canvas and its journal; the file carries what
// "Sauve" writes, the picture's metadata and the style and seed.
TEST_F(ShellTest, FullSizeSaveRepaintsTheSessionAtThePicturesSize) {
  start();
  Image big(300, 220, 3);
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x) {
      std::uint8_t* p = big.at(x, y);
      p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 90;
    }
  const std::string picture = (folder.path() / "big.png").string();
  PictureMeta camera;
  camera.exif = maker_exif();
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(encode_picture(big, PictureFormat::Png, 0, png, nullptr, nullptr, &camera));
  std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  dialogs.open_answer = picture;
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  settle();
  QTest::mouseClick(shell.control(kDrawButton), Qt::LeftButton);
  settle();
  const auto canvas = shell.session().canvas.pixels;
  const std::size_t lines = shell.journal().lines().size();
  dialogs.save_answer = (folder.path() / "full.png").string();
  shell.post({EventKind::Shortcut, kShortcutSaveFullSize});
  settle();
  for (int i = 0; i < 3000 && shell.saving_full_size(); ++i) QTest::qWait(10);
  ASSERT_FALSE(shell.saving_full_size());
  std::ifstream in(dialogs.save_answer, std::ios::binary);
  const std::vector<std::uint8_t> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Image full;
  const DecodeResult read = decode_image(saved.data(), saved.size(), full);
  ASSERT_TRUE(read) << read.reason;
  EXPECT_EQ(full.width, 300);
  EXPECT_EQ(full.height, 220);
  EXPECT_NE(std::string(saved.begin(), saved.end()).find("sRGB"), std::string::npos);
  EXPECT_EQ(exif_value(read.meta.exif, "Exif.Image.Make"), "Kamerafabrik");
  EXPECT_EQ(exif_value(read.meta.exif, "Exif.Image.Software"),
            painting_software(shell.session().state.current_style, shell.session().first_seed));
  EXPECT_EQ(shell.session().canvas.pixels, canvas);
  EXPECT_EQ(shell.journal().lines().size(), lines);

  // Ctrl+T films the same session away from the window.
  dialogs.save_answer = (folder.path() / "session.mp4").string();
  shell.post({EventKind::Shortcut, kShortcutFilm});
  settle();
  for (int i = 0; i < 6000 && shell.saving_full_size(); ++i) QTest::qWait(10);
  ASSERT_FALSE(shell.saving_full_size());
  EXPECT_EQ(control<QLabel>(kStatusText)->text(), QString::fromUtf8("Film enregistré"));
  EXPECT_GT(std::filesystem::file_size(dialogs.save_answer), 0u);
  // It names the picture's copyright and the program, as the picture's file does.
  AVFormatContext* film = nullptr;
  ASSERT_GE(avformat_open_input(&film, ("file:" + dialogs.save_answer).c_str(), nullptr, nullptr), 0);
  const AVDictionaryEntry* copyright = av_dict_get(film->metadata, "copyright", nullptr, 0);
  const AVDictionaryEntry* comment = av_dict_get(film->metadata, "comment", nullptr, 0);
  EXPECT_STREQ(copyright ? copyright->value : "(none)", "A. Photographer");
  EXPECT_EQ(std::string(comment ? comment->value : "(none)"),
            painting_software(shell.session().state.current_style, shell.session().first_seed));
  avformat_close_input(&film);
  EXPECT_EQ(shell.session().canvas.pixels, canvas);
  EXPECT_EQ(shell.journal().lines().size(), lines);
}

}  // namespace
}  // namespace tl::test
