// The painting at the picture's own size in the canvas control: the view at
// 100 % and whole, its zoom and pan, the repaint that follows the session, the
// photo shown in the painting's place, the photo's shape, and the full-size
// save that takes the view's painting.
#include <QCheckBox>
#include <QCursor>
#include <QLineEdit>
#include <QWheelEvent>

#include "app/full_size.h"
#include "journal/replay.h"
#include "platform/file_io.h"
#include "platform/image_codec.h"
#include "platform/picture_format.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/camera_exif.h"

namespace tl::test {
namespace {

class ViewTest : public ShellTest {
 protected:
  // A photo of w x h, one short semi-automatic pass painted over it.
  void paint(int w, int h) {
    start();
    Image img(w, h, 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = img.at(x, y);
        p[0] = static_cast<std::uint8_t>(x * 255 / w), p[1] = static_cast<std::uint8_t>(y * 255 / h), p[2] = 90;
      }
    dialogs.open_answer = (folder.path() / "photo.png").string();
    PictureMeta camera;
    camera.exif = maker_exif();
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(encode_picture(img, PictureFormat::Png, 0, png, nullptr, nullptr, &camera));
    ASSERT_TRUE(write_file_atomically(dialogs.open_answer, png));
    QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
    control<QCheckBox>(kSemiAutoCheck)->click();
    control<QLineEdit>(kStrokeCountField)->setText("300");
    control<QLineEdit>(kSizeXField)->setText("12");
    control<QLineEdit>(kSizeYField)->setText("12");
    settle();
    QTest::mouseClick(shell.control(kDrawButton), Qt::LeftButton);
    settle();
  }
  CanvasView& canvas() { return shell.canvas_view(); }
  void key(Qt::Key k, Qt::KeyboardModifiers held = {}) {
    QTest::keyClick(&canvas(), k, held);
    settle();
  }
  bool wait_for_painting() {
    for (int i = 0; i < 6000 && !shell.full_size_painting(); ++i) QTest::qWait(10);
    return shell.full_size_painting() != nullptr;
  }
  // The journal as it stands, repainted at the picture's size.
  Image replayed(int w, int h) {
    JournalReplay r(*parse_journal(shell.journal().text(), nullptr), w, h);
    r.run_to_end();
    return r.session().canvas;
  }
  QImage shot() { return canvas().grab().toImage().convertToFormat(QImage::Format_RGB888); }
  // Whether `img` shows in `shot` with its top left at `at`, pixel for pixel.
  static bool shows_at(const QImage& shot, const Image& img, QPoint at) {
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const QColor c = shot.pixelColor(at.x() + x, at.y() + y);
        const std::uint8_t* p = img.at(x, y);
        if (c.red() != p[0] || c.green() != p[1] || c.blue() != p[2]) return false;
      }
    return true;
  }
};

TEST_F(ViewTest, ActualSizeShowsThePaintingAtThePicturesSizeAndEscapeGivesTheCanvasBack) {
  paint(300, 220);
  const Image surface = shell.session().canvas;
  const std::size_t lines = shell.journal().lines().size();
  const QImage canvas_shot = shot();
  QCursor::setPos(canvas().mapToGlobal(QPoint(-40, -40)));  // off the canvas: the middle of the painting
  key(Qt::Key_1, Qt::ControlModifier);
  ASSERT_TRUE(shell.in_view());
  EXPECT_EQ(canvas().zoom(), 1.0);
  // Until the repaint is done the canvas stands in, enlarged, and the status says so.
  if (!shell.full_size_painting()) {
    EXPECT_TRUE(control<QLabel>(kStatusText)->text().contains(QStringLiteral("toile agrandie")));
  }
  ASSERT_TRUE(wait_for_painting());
  const Image full = *shell.full_size_painting();
  EXPECT_EQ(full.width, 300);
  EXPECT_EQ(full.pixels, replayed(300, 220).pixels);
  const QPointF origin = canvas().view_point({0, 0});
  EXPECT_EQ(origin, QPointF(canvas().width() / 2.0 - 150, canvas().height() / 2.0 - 110));
  EXPECT_TRUE(shows_at(shot(), full, origin.toPoint()));

  // A drag pans and paints nothing; the wheel zooms about the cursor.
  QTest::mousePress(&canvas(), Qt::LeftButton, {}, QPoint(300, 300));
  QMouseEvent move(QEvent::MouseMove, QPointF(340, 270), canvas().mapToGlobal(QPointF(340, 270)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&canvas(), &move);
  QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, QPoint(340, 270));
  settle();
  EXPECT_EQ(canvas().view_point({0, 0}), origin + QPointF(40, -30));
  const QPointF at(200, 250);
  const QPointF under = QPointF(150, 110) - QPointF(40, -30) + (at - QRectF(canvas().rect()).center());
  QWheelEvent wheel(at, canvas().mapToGlobal(at), {}, {0, 240}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&canvas(), &wheel);
  EXPECT_DOUBLE_EQ(canvas().zoom(), 1.5625);
  EXPECT_NEAR(canvas().view_point(under).x(), at.x(), 1e-6);
  EXPECT_NEAR(canvas().view_point(under).y(), at.y(), 1e-6);

  // Ctrl+0: the whole painting inside the control, in its own shape.
  key(Qt::Key_0, Qt::ControlModifier);
  const QRectF room = QRectF(canvas().rect()).adjusted(2, 2, -2, -2);
  EXPECT_DOUBLE_EQ(canvas().zoom(), std::min(room.width() / 300, room.height() / 220));
  EXPECT_TRUE(room.adjusted(-1e-6, -1e-6, 1e-6, 1e-6)
                  .contains(QRectF(canvas().view_point({0, 0}), canvas().view_point({300, 220}))));

  key(Qt::Key_Escape);
  EXPECT_FALSE(shell.in_view());
  EXPECT_EQ(shot(), canvas_shot);
  EXPECT_EQ(shell.session().canvas.pixels, surface.pixels);
  EXPECT_EQ(shell.journal().lines().size(), lines);
  // Ctrl+1 twice: in and out again.
  key(Qt::Key_1, Qt::ControlModifier);
  key(Qt::Key_1, Qt::ControlModifier);
  EXPECT_FALSE(shell.in_view());
  EXPECT_EQ(shot(), canvas_shot);
}

TEST_F(ViewTest, ActualSizeCentresOnWhatIsUnderTheMouse) {
  paint(300, 220);
  const Image& surface = shell.session().canvas;
  const QPoint on_canvas(102, 152);  // surface pixel (100, 150)
  QCursor::setPos(canvas().mapToGlobal(on_canvas));
  key(Qt::Key_1, Qt::ControlModifier);
  const QPointF under(100.0 * 300 / surface.width, 150.0 * 220 / surface.height);
  const QPointF mid = QRectF(canvas().rect()).center();
  EXPECT_NEAR(canvas().view_point(under).x(), mid.x(), 1e-6);
  EXPECT_NEAR(canvas().view_point(under).y(), mid.y(), 1e-6);
}

// After each step that changes the canvas the view's painting is repainted,
// the repaint under way given up for the next; Ctrl+Shift+S then writes the
// painting the view holds without painting it again.
TEST_F(ViewTest, TheViewFollowsTheStepsAndTheFullSizeSaveTakesItsPainting) {
  paint(300, 220);
  QCursor::setPos(canvas().mapToGlobal(QPoint(-40, -40)));
  key(Qt::Key_1, Qt::ControlModifier);
  ASSERT_TRUE(wait_for_painting());
  const Image drawn = *shell.full_size_painting();
  // A filter, then its undo at once: the filter's repaint goes, the undo's stays.
  shell.control_as<ListControl>(kPostProcessList)->select_quietly(3);
  shell.post({EventKind::Control, kPostProcessList, ControlAction::Change});
  settle();
  EXPECT_EQ(shell.full_size_painting(), nullptr);
  key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(wait_for_painting());
  EXPECT_EQ(shell.full_size_painting()->pixels, drawn.pixels);
  EXPECT_EQ(shell.full_size_painting()->pixels, replayed(300, 220).pixels);
  // A redo brings the filter's painting.
  key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(wait_for_painting());
  EXPECT_NE(shell.full_size_painting()->pixels, drawn.pixels);
  EXPECT_EQ(shell.full_size_painting()->pixels, replayed(300, 220).pixels);

  const int replays = shell.full_size_replays();
  dialogs.save_answer = (folder.path() / "full.png").string();
  key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  for (int i = 0; i < 3000 && shell.saving_full_size(); ++i) QTest::qWait(10);
  ASSERT_FALSE(shell.saving_full_size());
  EXPECT_EQ(shell.full_size_replays(), replays);
  Image saved;
  ASSERT_TRUE(decode_image_file(dialogs.save_answer, saved));
  EXPECT_EQ(saved.pixels, shell.full_size_painting()->pixels);
  // The same file as a repaint of the journal writes, the photo's metadata in it.
  const std::string again = (folder.path() / "again.png").string();
  ASSERT_EQ(repaint_at_picture_size(*parse_journal(shell.journal().text(), nullptr), again, 1), "");
  std::vector<std::uint8_t> a, b;
  ASSERT_TRUE(read_whole_file(dialogs.save_answer, a));
  ASSERT_TRUE(read_whole_file(again, b));
  EXPECT_EQ(a, b);
  const DecodeResult read = decode_image(a.data(), a.size(), saved);
  EXPECT_EQ(exif_value(read.meta.exif, "Exif.Image.Make"), "Kamerafabrik");
  EXPECT_NE(exif_value(read.meta.exif, "Exif.Image.Software").find("seed"), std::string::npos);
  // A name of another format the window writes is written in it.
  dialogs.save_answer = (folder.path() / "full.webp").string();
  key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  for (int i = 0; i < 3000 && shell.saving_full_size(); ++i) QTest::qWait(10);
  ASSERT_TRUE(read_whole_file(dialogs.save_answer, a));
  ASSERT_GT(a.size(), 12u);
  EXPECT_EQ(std::string(a.begin() + 8, a.begin() + 12), "WEBP");
  EXPECT_EQ(exif_value(decode_image(a.data(), a.size(), saved).meta.exif, "Exif.Image.Make"), "Kamerafabrik");
  EXPECT_EQ(shell.full_size_replays(), replays);
}

// B held shows the photo where the painting is, on the canvas and in the view.
TEST_F(ViewTest, HoldingBShowsThePhotoInThePaintingsPlace) {
  paint(300, 220);
  const QImage painted = shot();
  QCursor::setPos(canvas().mapToGlobal(QPoint(200, 200)));
  QTest::keyPress(&canvas(), Qt::Key_B);
  ASSERT_TRUE(canvas().showing_before());
  // The photo as the canvas has it, over the surface.
  const Image& surface = shell.session().canvas;
  Image photo = *shell.session().images.get(kPictureSlot);
  Image cropped(surface.width, surface.height, 3);
  for (int y = 0; y < surface.height; ++y)
    for (int x = 0; x < surface.width; ++x) std::copy_n(photo.at(x, y), 3, cropped.at(x, y));
  EXPECT_TRUE(shows_at(shot(), cropped, {2, 2}));
  QTest::keyRelease(&canvas(), Qt::Key_B);
  EXPECT_FALSE(canvas().showing_before());
  EXPECT_EQ(shot(), painted);

  // In the view, the photo at its own size where the painting is.
  QCursor::setPos(canvas().mapToGlobal(QPoint(-40, -40)));
  key(Qt::Key_1, Qt::ControlModifier);
  QTest::keyPress(&canvas(), Qt::Key_B);
  Image own;
  ASSERT_TRUE(decode_image_file((folder.path() / "photo.png").string(), own));
  EXPECT_TRUE(shows_at(shot(), own, canvas().view_point({0, 0}).toPoint()));
  QTest::keyRelease(&canvas(), Qt::Key_B);
  EXPECT_FALSE(canvas().showing_before());
}

// "Garder la forme de la photo": a 2:3 portrait shown at its shape, the rest
// dark, the mouse brought back to the surface; off, the stretch as always.
TEST_F(ViewTest, ThePhotosShapeFitsTheCanvasAndTheMouseLandsWhereItShows) {
  paint(120, 180);
  const Image& surface = shell.session().canvas;
  auto last_mouse = [this] {
    const auto j = parse_journal(shell.journal().text(), nullptr);
    for (auto it = j->steps.rbegin(); it != j->steps.rend(); ++it)
      if (it->kind == StepKind::Mouse) return QPoint(it->x, it->y);
    return QPoint(-1, -1);
  };
  const QPoint mid = canvas().rect().center();
  shell.set_keep_shape(true);
  const QImage kept = shot();
  const double scale = std::min((canvas().width() - 4) / 120.0, (canvas().height() - 4) / 180.0);
  const int left = static_cast<int>((canvas().width() - 120 * scale) / 2);
  EXPECT_EQ(kept.pixelColor(left - 3, mid.y()), QColor(24, 24, 24));
  EXPECT_EQ(kept.pixelColor(canvas().width() - left + 3, mid.y()), QColor(24, 24, 24));
  EXPECT_NE(kept.pixelColor(left + 3, mid.y()), QColor(24, 24, 24));
  // The preview shows the thumbnail at the photo's shape too.
  const QImage preview = control<QLabel>(kLogoImage)->pixmap().toImage();
  EXPECT_EQ(preview.pixelColor(2, 50), QColor(24, 24, 24));
  EXPECT_NE(preview.pixelColor(100, 50), QColor(24, 24, 24));

  // A click where the shape shows a point lands on that point of the surface.
  const QPoint at(left + static_cast<int>(30 * scale), mid.y());
  QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at);
  settle();
  const QPoint landed = last_mouse();
  EXPECT_NEAR(landed.x(), (at.x() - (canvas().width() - 120 * scale) / 2) * surface.width / (120 * scale), 1.0);
  EXPECT_NEAR(landed.y(), surface.height / 2.0, 1.0);

  shell.set_keep_shape(false);
  EXPECT_TRUE(shows_at(shot(), surface, {2, 2}));
  QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at);
  settle();
  EXPECT_EQ(last_mouse(), at - QPoint(2, 2));
}

}  // namespace
}  // namespace tl::test
