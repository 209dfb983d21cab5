// Window 0 and its controls: numbers, texts, places, visibility, the canvas,
// and what a resize does.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "app/layout.h"
#include "journal/replay.h"
#include "paint/canvas_ops.h"
#include "paint/stroke_loop.h"
#include "platform/image_codec.h"
#include "platform/resize.h"
#include "styles/catalogue.h"
#include "tests/app/shell_fixture.h"

namespace tl::test {
namespace {

struct Expected {
  int number;
  int x, y, w, h;
  const char* text;  // nullptr: not a text control
  bool visible;
};

// The default window, inner size 1050 x 760: R = 920.
const Expected kDefault[] = {
    {7, 5, 2, 150, 40, "Tachelune", true},
    {8, 5, 40, 150, 30, "Wacom Ready ;)", true},
    {26, 190, 5, 64, 64, nullptr, true},
    {4, 10, 90, 150, 30, "", true},
    {3, 10, 140, 150, 30, "Load_image", true},
    {27, 10, 170, 130, 30, nullptr, false},
    {10, 10, 200, 150, 40, "Styles", true},
    {9, 10, 230, 140, 200, nullptr, true},
    {12, 790, 10, 150, 40, "Post Process", true},
    {11, 790, 30, 180, 80, nullptr, true},
    {23, 10, 440, 130, 30, "stop Process", true},
    {1, 10, 480, 100, 30, "Draw", true},
    {6, 10, 510, 150, 15, nullptr, true},
    {2, 10, 540, 100, 30, "Clean", true},
    {13, 920, 140, 130, 30, "Mode semi-auto", true},
    {15, 920, 170, 80, 30, "Nb de coup", false},
    {14, 1010, 170, 40, 30, "1000", false},
    {17, 920, 210, 100, 30, "Transparence (0-255)", false},
    {16, 1010, 210, 40, 30, "255", false},
    {19, 920, 250, 80, 15, "Taille_x", false},
    {20, 970, 250, 40, 20, "10", false},
    {21, 920, 290, 80, 15, "Taille_y", false},
    {22, 970, 290, 40, 20, "10", false},
    {24, 920, 330, 130, 30, "Annule", true},
    {5, 920, 420, 130, 30, "Sauve", true},
    {25, 570, 10, 150, 300, nullptr, true},
    {0, 170, 120, 750, 610, nullptr, true},
};

QString text_of(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  return {};
}

Colour pixel(const Image& img, int x, int y) {
  const std::uint8_t* p = img.at(x, y);
  return pack_rgb(p[0], p[1], p[2]);
}

TEST_F(ShellTest, DefaultWindowHasEveryControlInPlace) {
  start();
  EXPECT_EQ(shell.window().windowTitle(), "Tachelune Version 1.14");
  EXPECT_EQ(shell.window().size(), QSize(1050, 760));
  for (const Expected& e : kDefault) {
    SCOPED_TRACE(e.number);
    QWidget* w = shell.control(e.number);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), QRect(e.x, e.y, e.w, e.h));
    EXPECT_EQ(w->isVisibleTo(&shell.window()), e.visible);
    if (e.text) {
      EXPECT_EQ(text_of(w).toStdString(), e.text);
    }
  }
  EXPECT_EQ(shell.control(18), nullptr);
  EXPECT_EQ(control<QLabel>(kTitleLabel)->font().pointSize(), 20);
  EXPECT_EQ(control<QLabel>(kTabletLabel)->font().pointSize(), 10);
  EXPECT_EQ(control<QLabel>(kStylesLabel)->font().pointSize(), 10);
  EXPECT_EQ(control<QLabel>(kTitleLabel)->palette().color(QPalette::Window), QColor(29, 52, 26));
  EXPECT_EQ(control<QLabel>(kTitleLabel)->palette().color(QPalette::WindowText), QColor(107, 207, 115));
  EXPECT_FALSE(control<QCheckBox>(kStopCheck)->isChecked());
  EXPECT_FALSE(control<QCheckBox>(kSemiAutoCheck)->isChecked());
  EXPECT_EQ(control<QProgressBar>(kProgressBar)->value(), 0);
  // The logo: two lines of white text on black, shown in control 25.
  const Image* logo = shell.session().images.get(kLogoSlot);
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->width, 150);
  EXPECT_EQ(logo->height, 100);
  EXPECT_FALSE(control<QLabel>(kLogoImage)->pixmap().isNull());
}

TEST_F(ShellTest, ListsHoldTheirEntries) {
  start();
  auto* styles = control<ListControl>(kStyleList);
  ASSERT_EQ(styles->count(), 40);
  EXPECT_EQ(styles->item(0)->text(), "Impressionnism 1");
  EXPECT_EQ(styles->item(29)->text(), " Brosse 18 ");
  EXPECT_EQ(styles->item(32)->text(), " Lettre ");
  EXPECT_EQ(styles->item(35)->text(), "No Work");
  EXPECT_EQ(styles->item(38)->text(), "Brosse sèche au fil");
  EXPECT_EQ(styles->item(39)->text(), "Couteau au fil");
  EXPECT_EQ(styles->selected_row(), 0);
  EXPECT_EQ(styles->viewMode(), QListView::IconMode);
  auto* post = control<ListControl>(kPostProcessList);
  ASSERT_EQ(post->count(), 22);
  EXPECT_EQ(post->item(0)->text(), " OFF ");
  EXPECT_EQ(post->item(1)->text(), " EDGE Orvalis ");
  EXPECT_EQ(post->item(19)->text(), " Negatif ");
  EXPECT_EQ(post->item(20)->text(), " Relief ");
  EXPECT_EQ(post->item(21)->text(), " Toile ");
  EXPECT_EQ(post->selected_row(), -1);
  // Every style shows a thumbnail, a copy of its slot; styles 9 and 35 share one.
  for (int i = 0; i < 40; ++i) EXPECT_FALSE(styles->item(i)->icon().isNull()) << i;
  EXPECT_FALSE(control<QAbstractButton>(kMascotButton)->icon().isNull());
  const Image* mascot = shell.session().images.get(kMascotSlot);
  ASSERT_NE(mascot, nullptr);
  EXPECT_EQ(mascot->width, 64);
}

TEST_F(ShellTest, CanvasStartsBlackWithAWhiteTopRowAndLeftColumn) {
  start();
  const Image& c = shell.session().canvas;
  ASSERT_EQ(c.width, 746);
  ASSERT_EQ(c.height, 606);
  EXPECT_EQ(pixel(c, 0, 0), pack_rgb(255, 255, 255));
  EXPECT_EQ(pixel(c, 745, 0), pack_rgb(255, 255, 255));
  EXPECT_EQ(pixel(c, 0, 605), pack_rgb(255, 255, 255));
  EXPECT_EQ(pixel(c, 1, 1), pack_rgb(0, 0, 0));
  EXPECT_EQ(pixel(c, 745, 605), pack_rgb(0, 0, 0));
  EXPECT_EQ(shell.session().working_grid.cols(), 751);
  EXPECT_EQ(shell.session().working_grid.rows(), 611);
  EXPECT_EQ(shell.session().state.current_size_x, 10);
  EXPECT_EQ(shell.session().state.current_size_y, 10);
}

TEST_F(ShellTest, StopCheckboxShowsTheWindowColourBehindItsText) {
  start();
  auto* stop = control<QCheckBox>(kStopCheck);
  const QColor window(29, 52, 26);
  EXPECT_EQ(stop->palette().color(QPalette::Button), window);
  // The back as painted: a corner, far from the box and the text.
  const QImage shot = stop->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(shot.width() - 2, 1)), window);
  EXPECT_EQ(QColor(shot.pixel(shot.width() - 2, shot.height() - 2)), window);
}

void resize_window(Shell& shell, int w, int h) {
  shell.window().resize(w, h);
  QApplication::processEvents();
}

// A square of colour on the canvas, and the snapshot "Annule" goes back to.
void paint_square(Session& s, Colour c) {
  begin_canvas(s);
  s.draw.fill_box(100, 100, 300, 250, c);
  end_canvas(s);
}

TEST_F(ShellTest, WideningMovesTheRightColumnAndRefitsThePainting) {
  start();
  Session& s = shell.session();
  s.state.decoded_width = 320;
  s.state.decoded_height = 240;
  paint_square(s, pack_rgb(200, 0, 0));
  const Image before = s.canvas;
  control<QCheckBox>(kSemiAutoCheck)->click();
  settle();

  resize_window(shell, 1150, 760);
  settle();
  for (const Expected& e : kDefault) {
    SCOPED_TRACE(e.number);
    const bool moves = e.number == 5 || (e.number >= 11 && e.number <= 17) || (e.number >= 19 && e.number <= 22) ||
                       e.number == 24 || e.number == 25;
    const int width = e.number == kCanvas ? e.w + 100 : e.w;
    EXPECT_EQ(shell.control(e.number)->geometry(), QRect(e.x + (moves ? 100 : 0), e.y, width, e.h));
  }
  // The painting is stretched to the new surface, as the picture is.
  ASSERT_EQ(s.canvas.width, 846);
  EXPECT_EQ(s.canvas.pixels, resize_smooth(before, 846, 606).pixels);
  EXPECT_EQ(pixel(s.canvas, 200 * 846 / 746, 200), pack_rgb(200, 0, 0));
  EXPECT_EQ(s.working_grid.cols(), 321);
  EXPECT_EQ(s.source_grid.rows(), 241);
  EXPECT_EQ(s.state.paint_width, 850);
  EXPECT_EQ(s.state.paint_height, 610);
  // The semi-automatic mode survives the resize.
  EXPECT_TRUE(control<QCheckBox>(kSemiAutoCheck)->isChecked());
  EXPECT_TRUE(shell.control(kOpacityField)->isVisibleTo(&shell.window()));
}

// The top left w x h of an image.
Image corner(const Image& img, int w, int h) {
  Image out(w, h, img.bytes_per_pixel);
  for (int y = 0; y < h; ++y) std::copy_n(img.at(0, y), static_cast<std::size_t>(out.stride()), out.at(0, y));
  return out;
}

TEST_F(ShellTest, AResizeKeepsThePaintingTheSnapshotAndHandPainting) {
  start();
  Session& s = shell.session();
  dialogs.open_answer = (folder.path() / "photo.png").string();
  Image photo(320, 240, 3);
  for (int y = 0; y < photo.height; ++y)
    for (int x = 0; x < photo.width; ++x) {
      std::uint8_t* p = photo.at(x, y);
      p[0] = static_cast<std::uint8_t>(x * 3);
      p[1] = static_cast<std::uint8_t>(y * 4);
      p[2] = static_cast<std::uint8_t>(x ^ y);
    }
  ASSERT_TRUE(encode_png_file(photo, dialogs.open_answer));
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  click_row(control<ListControl>(kStyleList), kNoWorkStyle);
  // "No Work" twice: the painting is the picture, and so is the snapshot.
  for (int i = 0; i < 2; ++i) QTest::mouseClick(shell.control(kDrawButton), Qt::LeftButton);
  settle();
  const Image painting = s.canvas;
  const Image snapshot = *s.images.get(kUndoSlot);

  // A drag of the window's edge: each step refits from the painting as it was,
  // so coming back to the first size gives it back exactly.
  for (QSize size : {QSize(900, 700), QSize(1000, 620), QSize(1200, 800), QSize(1050, 760)}) {
    resize_window(shell, size.width(), size.height());
  }
  settle();
  EXPECT_EQ(s.canvas.pixels, painting.pixels);
  EXPECT_EQ(s.images.get(kUndoSlot)->pixels, snapshot.pixels);
  resize_window(shell, 900, 700);
  settle();
  ASSERT_EQ(s.canvas.width, 596);
  ASSERT_EQ(s.canvas.height, 546);
  EXPECT_EQ(s.canvas.pixels, resize_smooth(painting, 596, 546).pixels);
  EXPECT_FALSE(control<QCheckBox>(kStopCheck)->isChecked());  // nothing ran: nothing to stop

  // "Annule" brings the whole snapshot back at the new size, not its corner.
  QTest::mouseClick(shell.control(kCleanButton), Qt::LeftButton);
  QTest::mouseClick(shell.control(kUndoButton), Qt::LeftButton);
  settle();
  EXPECT_EQ(s.canvas.pixels, resize_smooth(corner(snapshot, 746, 606), 596, 546).pixels);

  // Hand painting works after the resize.
  click_row(control<ListControl>(kStyleList), 1);
  settle();
  const Image before_stroke = s.canvas;
  QWidget* canvas = shell.control(kCanvas);
  QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(300, 300));
  settle();
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(300, 300));
  settle();
  EXPECT_NE(s.canvas.pixels, before_stroke.pixels);

  // The replay resizes, refits and paints alike.
  JournalReplay replay(*parse_journal(shell.journal().text(), nullptr));
  replay.run_to_end();
  EXPECT_EQ(replay.session().canvas.pixels, s.canvas.pixels);
}

TEST_F(ShellTest, ResizeDuringADrawingKeepsThePaintingUntilTheCommandEnds) {
  start();
  Session& s = shell.session();
  begin_canvas(s);  // a painter is running
  s.draw.fill_box(10, 10, 20, 20, pack_rgb(200, 0, 0));
  resize_window(shell, 1100, 800);
  EXPECT_TRUE(control<QCheckBox>(kStopCheck)->isChecked());
  EXPECT_EQ(shell.canvas_width(), 800);
  EXPECT_EQ(s.canvas.width, 746);  // the open drawing keeps its surface
  end_canvas(s);
  shell.turn(0);  // the command returns to the loop
  // The stop went with the run it stopped: hand painting goes on.
  EXPECT_FALSE(control<QCheckBox>(kStopCheck)->isChecked());
  EXPECT_EQ(s.canvas.width, 796);
  EXPECT_EQ(s.canvas.height, 646);
  EXPECT_EQ(pixel(s.canvas, 16, 16), pack_rgb(200, 0, 0));  // refitted, not cleared
}

TEST_F(ShellTest, AtTheSmallestSizeEveryControlStaysInsideAndItsTextShowsWhole) {
  start();
  control<QCheckBox>(kSemiAutoCheck)->click();  // the fields and their labels shown
  settle();
  const QSize smallest(kMinWindowWidth, kMinWindowHeight);
  for (QSize asked : {QSize(1050, 760), smallest, QSize(700, 500)}) {
    SCOPED_TRACE(asked.width());
    resize_window(shell, asked.width(), asked.height());
    settle();
    const QSize got = shell.window().size();
    EXPECT_EQ(got, asked.expandedTo(smallest));
    const QRect inside(QPoint(0, 0), got);
    for (int n = 0; n < 28; ++n) {
      QWidget* w = shell.control(n);
      if (!w || !w->isVisibleTo(&shell.window())) continue;
      SCOPED_TRACE(n);
      EXPECT_TRUE(inside.contains(w->geometry())) << w->geometry().x() << "," << w->geometry().y();
      if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
        EXPECT_TRUE(shows_whole(l)) << l->text().toStdString();
      }
      if (auto* f = qobject_cast<QLineEdit*>(w)) {
        EXPECT_TRUE(shows_whole(f)) << f->text().toStdString();
      }
    }
    // The preview clears the mascot.
    EXPECT_FALSE(shell.control(kLogoImage)->geometry().intersects(shell.control(kMascotButton)->geometry()));
  }
  // Fields hold three digits whole (four for the stroke count).
  for (auto [field, text] : {std::pair{kStrokeCountField, "9999"}, {kOpacityField, "255"}, {kSizeXField, "100"},
                             {kSizeYField, "100"}}) {
    control<QLineEdit>(field)->setText(text);
    EXPECT_TRUE(shows_whole(control<QLineEdit>(field))) << text;
  }
}

}  // namespace
}  // namespace tl::test
