// Painting by hand through the window's event path: presses and drags on the
// canvas run the chosen style's dab at the pointer.
#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QLineEdit>
#include <QTest>

#include "platform/image_codec.h"
#include "tests/app/shell_fixture.h"

namespace tl::test {
namespace {

class DabTest : public ShellTest {
 protected:
  void start_with_picture() {
    start();
    Image img(320, 240, 3);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>(60 + i % 150);
    const std::string path = (folder.path() / "photo.png").string();
    ASSERT_TRUE(encode_png_file(img, path));
    dialogs.open_answer = path;
    QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
    settle();
    ASSERT_TRUE(shell.session().images.has(kPictureSlot));
  }
  void choose_style(int row) {
    auto* list = control<ListControl>(kStyleList);
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    settle();
    ASSERT_EQ(shell.session().state.current_style, row);
  }
  void field(int n, const char* text) { control<QLineEdit>(n)->setText(text); }
  QWidget* canvas() { return shell.control(kCanvas); }
  // A move with the left button held (QTest's moves carry no buttons).
  void drag_to(QPoint p) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), canvas()->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(canvas(), &move);
    settle();
  }
};

TEST_F(DabTest, CrayonLaysFourPencilStrokesPerEvent) {
  start_with_picture();
  choose_style(33);
  field(kSizeXField, "10");
  field(kSizeYField, "10");
  Session& s = shell.session();
  const Image before = s.canvas;
  QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(300, 200));
  settle();
  for (int i = 1; i <= 3; ++i) {
    drag_to(QPoint(300 + 10 * i, 200));
    EXPECT_EQ(s.state.dab_stroke_count, 4);
    EXPECT_EQ(s.state.current_size_x, 1);
    EXPECT_GE(s.state.current_size_y, 1);
    EXPECT_LE(s.state.current_size_y, 40);
    EXPECT_EQ(s.state.pen_x, 298 + 10 * i);
  }
  EXPECT_NE(s.canvas.pixels, before.pixels);
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(330, 200));
  settle();
  EXPECT_FALSE(s.state.pen_down);
  // One snapshot for the whole press: "Annule" goes back to before it.
  QTest::mouseClick(shell.control(kUndoButton), Qt::LeftButton);
  settle();
  EXPECT_EQ(s.canvas.pixels, before.pixels);
}

TEST_F(DabTest, AquarelleOpacityAndOrvalisCounts) {
  start_with_picture();
  Session& s = shell.session();
  choose_style(6);
  field(kOpacityField, "255");
  QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(200, 200));
  settle();
  EXPECT_EQ(s.state.current_opacity, 26);
  EXPECT_EQ(s.state.current_size_x, 20);
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(200, 200));
  settle();
  choose_style(7);
  QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(200, 200));
  settle();
  EXPECT_EQ(s.state.dab_stroke_count, 1000);
  EXPECT_EQ(s.state.dab_refresh_interval, 300);
  EXPECT_EQ(s.state.phase, 3);
}

TEST_F(DabTest, NoPictureNothingPaintedAndListReleasesThePen) {
  start();
  Session& s = shell.session();
  choose_style(1);
  const Image before = s.canvas;
  QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(100, 100));
  drag_to(QPoint(120, 110));
  EXPECT_TRUE(s.state.pen_down);
  EXPECT_EQ(s.canvas.pixels, before.pixels);
  choose_style(2);
  EXPECT_FALSE(s.state.pen_down);
}

}  // namespace
}  // namespace tl::test
