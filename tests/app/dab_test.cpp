// Painting by hand through the window's event path: presses and drags on the
// canvas, with a mouse or a pen, run the chosen style's dab at the pointer.
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <fstream>
#include <iterator>

#include <QProgressBar>

#include "platform/image_codec.h"
#include "styles/catalogue.h"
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

  // Press at the first point, moves to the others, release at the last.
  const std::vector<QPoint> kStroke = {{300, 200}, {312, 204}, {330, 215}, {345, 230}};
  void mouse_stroke() {
    QTest::mousePress(canvas(), Qt::LeftButton, {}, kStroke.front());
    settle();
    for (std::size_t i = 1; i < kStroke.size(); ++i) drag_to(kStroke[i]);
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, kStroke.back());
    settle();
  }
  // One tablet event; Qt would turn one left untaken into a mouse event too.
  void pen_event(const QPointingDevice& device, QEvent::Type type, QPoint at, double pressure, Qt::MouseButton button,
                 Qt::MouseButtons buttons) {
    QTabletEvent e(type, &device, QPointF(at), canvas()->mapToGlobal(QPointF(at)), pressure, 0, 0, 0, 0, 0,
                   Qt::NoModifier, button, buttons);
    QApplication::sendEvent(canvas(), &e);
    EXPECT_TRUE(e.isAccepted());
    settle();
  }
  void pen_stroke(const QPointingDevice& device, double pressure) {
    pen_event(device, QEvent::TabletPress, kStroke.front(), pressure, Qt::LeftButton, Qt::LeftButton);
    for (std::size_t i = 1; i < kStroke.size(); ++i) {
      pen_event(device, QEvent::TabletMove, kStroke[i], pressure, Qt::NoButton, Qt::LeftButton);
    }
    pen_event(device, QEvent::TabletRelease, kStroke.back(), 0, Qt::LeftButton, Qt::NoButton);
  }
  // The choice of the canvas's context menu, as a user makes it.
  void choose_pressure(const char* text) {
    const QPoint at(50, 50);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, canvas()->mapToGlobal(at));
    QApplication::sendEvent(canvas(), &e);
    QApplication::processEvents();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->text() == QLatin1String(text)) chosen = a;
    }
    ASSERT_NE(chosen, nullptr) << text;
    chosen->trigger();
    menu->close();
    settle();
  }
  // A stylus, with or without pressure, or its eraser end.
  static QPointingDevice stylus(QPointingDevice::PointerType type, bool pressure) {
    QInputDevice::Capabilities caps = QInputDevice::Capability::Position;
    if (pressure) caps |= QInputDevice::Capability::Pressure;
    return {QStringLiteral("pen"), 7, QInputDevice::DeviceType::Stylus, type, caps, 1, 3};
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

TEST_F(DabTest, AFinishedStrokeLeavesTheProgressBarEmpty) {
  start_with_picture();
  choose_style(kCrayonStyle);
  auto* bar = control<QProgressBar>(kProgressBar);
  QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(300, 200));
  settle();
  EXPECT_EQ(bar->maximum(), 4);
  EXPECT_EQ(bar->value(), 4);  // the dab's own strokes, while the button is held
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(300, 200));
  settle();
  EXPECT_EQ(bar->value(), bar->minimum());
}

// " Crayon " ends its Draw on the index of a brush, " Spirelle " on another:
// the hand paints the style the list shows all the same.
TEST_F(DabTest, AfterADrawThatMovesTheIndexTheHandPaintsTheHighlightedStyle) {
  start_with_picture();
  Session& s = shell.session();
  for (auto [style, left_at] : {std::pair{kCrayonStyle, 23}, {kSpirelleStyle, 30}}) {
    SCOPED_TRACE(style);
    choose_style(style);
    QTest::mouseClick(shell.control(kDrawButton), Qt::LeftButton);
    settle();
    QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(200, 200));
    settle();
    // The row of the dab table, and the stamp a brush dab takes, follow the index.
    EXPECT_EQ(s.state.current_style, style);
    EXPECT_NE(s.state.current_style, left_at);
    EXPECT_EQ(s.state.dab_stroke_count, style_entry(style)->dab.count);
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(200, 200));
    settle();
  }
}

// "No Work" by hand in the semi-automatic mode copies the picture at every
// dab; "Annule" then goes back to the painting, not to the picture.
TEST_F(DabTest, NoWorkByHandLeavesThePaintingForAnnule) {
  start_with_picture();
  Session& s = shell.session();
  choose_style(1);
  QTest::mouseClick(shell.control(kDrawButton), Qt::LeftButton);
  settle();
  const Image painting = s.canvas;
  control<QCheckBox>(kSemiAutoCheck)->click();
  choose_style(kNoWorkStyle);
  mouse_stroke();
  EXPECT_NE(s.canvas.pixels, painting.pixels);  // the picture
  QTest::mouseClick(shell.control(kUndoButton), Qt::LeftButton);
  settle();
  EXPECT_EQ(s.canvas.pixels, painting.pixels);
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

TEST_F(DabTest, FullPressureAndUnreportedPressurePaintAsTheMouse) {
  start_with_picture();
  Session& s = shell.session();
  const auto pen = stylus(QPointingDevice::PointerType::Pen, true);
  const auto no_pressure = stylus(QPointingDevice::PointerType::Pen, false);
  struct Case {
    int style;
    const QPointingDevice* device;
    double pressure;
  };
  // One row of each kind of size: random, twice the field with a tenth of the
  // opacity, random up to half the field, a brush stamp.
  const Case cases[] = {{1, &pen, 1.0}, {6, &pen, 1.0}, {3, &no_pressure, 0.3}, {12, &no_pressure, 0.3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    choose_style(c.style);
    const Image before = s.canvas;
    const SharedState state = s.state;
    const Random draws = s.random;
    mouse_stroke();
    const Image by_mouse = s.canvas;
    ASSERT_NE(by_mouse.pixels, before.pixels);
    QTest::mouseClick(shell.control(kUndoButton), Qt::LeftButton);
    settle();
    ASSERT_EQ(s.canvas.pixels, before.pixels);
    s.state = state;
    s.random = draws;
    pen_stroke(*c.device, c.pressure);
    EXPECT_EQ(s.canvas.pixels, by_mouse.pixels);
    EXPECT_FALSE(s.state.pen_down);
    EXPECT_FALSE(s.state.press_snapshot);
    // One snapshot for the whole stroke.
    QTest::mouseClick(shell.control(kUndoButton), Qt::LeftButton);
    settle();
    EXPECT_EQ(s.canvas.pixels, before.pixels);
  }
}

// The pixels a dab changed and by how much in all.
struct Change {
  int pixels = 0;
  long sum = 0;
};
Change change(const Image& before, const Image& after) {
  Change c;
  for (std::size_t i = 0; i < before.pixels.size(); i += 3) {
    int d = 0;
    for (std::size_t k = i; k < i + 3; ++k) d += std::abs(before.pixels[k] - after.pixels[k]);
    c.pixels += d > 0;
    c.sum += d;
  }
  return c;
}

TEST_F(DabTest, HalfPressureGivesSmallerFainterDabs) {
  start_with_picture();
  Session& s = shell.session();
  const auto pen = stylus(QPointingDevice::PointerType::Pen, true);
  choose_style(1);  // crosses blended at the dab's opacity
  const Image before = s.canvas;
  const SharedState state = s.state;
  const Random draws = s.random;
  Change at[2];
  const double pressures[2] = {1.0, 0.5};
  for (int i = 0; i < 2; ++i) {
    s.canvas = before;
    s.state = state;
    s.random = draws;
    pen_event(pen, QEvent::TabletPress, QPoint(300, 200), pressures[i], Qt::LeftButton, Qt::LeftButton);
    at[i] = change(before, s.canvas);
    pen_event(pen, QEvent::TabletRelease, QPoint(300, 200), 0, Qt::LeftButton, Qt::NoButton);
  }
  EXPECT_EQ(s.state.current_opacity, 157);
  EXPECT_LT(at[1].pixels, at[0].pixels);
  EXPECT_LT(static_cast<double>(at[1].sum) / at[1].pixels, static_cast<double>(at[0].sum) / at[0].pixels);
}

TEST_F(DabTest, EachPressureChoiceScalesItsOwnValues) {
  start_with_picture();
  Session& s = shell.session();
  const auto pen = stylus(QPointingDevice::PointerType::Pen, true);
  choose_style(0);  // sizes straight from the fields "10", opacity "255"
  struct Case {
    const char* choice;
    PressureMode mode;
    int size, opacity;  // at pressure 0.5
  };
  const Case cases[] = {
      {"Taille seule", PressureMode::SizeOnly, 6, 255},
      {"Transparence seule", PressureMode::OpacityOnly, 10, 157},
      {"Sans effet", PressureMode::Off, 10, 255},
      {"Taille et transparence", PressureMode::SizeAndOpacity, 6, 157},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    choose_pressure(c.choice);
    EXPECT_EQ(shell.pressure_mode(), c.mode);
    pen_event(pen, QEvent::TabletPress, QPoint(200, 200), 0.5, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(s.state.current_size_x, c.size);
    EXPECT_EQ(s.state.current_size_y, c.size);
    EXPECT_EQ(s.state.current_opacity, c.opacity);
    pen_event(pen, QEvent::TabletRelease, QPoint(200, 200), 0, Qt::LeftButton, Qt::NoButton);
  }
}

TEST_F(DabTest, TheEraserEndDoesNothing) {
  start_with_picture();
  Session& s = shell.session();
  const auto eraser = stylus(QPointingDevice::PointerType::Eraser, true);
  choose_style(1);
  const Image before = s.canvas;
  const Random draws = s.random;
  pen_stroke(eraser, 1.0);
  EXPECT_EQ(s.canvas.pixels, before.pixels);
  EXPECT_EQ(s.random.next(), Random(draws).next());
  EXPECT_FALSE(s.state.pen_down);
  EXPECT_FALSE(s.state.press_snapshot);
}

TEST_F(DabTest, PressureChoiceReadBackAfterARestart) {
  start();
  choose_pressure("Transparence seule");
  shell.window().close();
  while (shell.turn(0)) {
  }
  const auto written = shell.shut_down();
  ASSERT_TRUE(written);
  std::ifstream in(*written, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(text.ends_with("\r\n[Path]\r\nchemin image = \r\n[Pen]\r\nPressure = opacity\r\n")) << text;

  Shell again{dialogs, 1};
  again.start_up({folder.path(), folder.path() / "config"});
  EXPECT_EQ(again.pressure_mode(), PressureMode::OpacityOnly);
  for (QAction* a : again.canvas_menu().actions()) {
    if (a->isCheckable()) {
      EXPECT_EQ(a->isChecked(), a->text() == "Transparence seule") << a->text().toStdString();
    }
  }
}

}  // namespace
}  // namespace tl::test
