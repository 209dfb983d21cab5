// The loop and the commands: shortcuts, the opacity clamp, the lists, the
// canvas's press snapshot, pumping during a run, closing.
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "paint/stroke_loop.h"
#include "platform/image_codec.h"
#include "tests/app/shell_fixture.h"

namespace tl::test {
namespace {

struct ShortcutCase {
  Qt::Key key;
  const char* size_x;
  const char* size_y;
  const char* opacity;
  const char* want_x;
  const char* want_y;
  const char* want_opacity;
};

TEST_F(ShellTest, ArrowKeysChangeTheFieldsEvenWhenHidden) {
  start();
  const ShortcutCase cases[] = {
      {Qt::Key_Right, "10", "10", "250", "10", "10", "255"},
      {Qt::Key_Right, "10", "10", "100", "10", "10", "110"},
      {Qt::Key_Right, "10", "10", "300", "10", "10", "255"},
      {Qt::Key_Right, "10", "10", "", "10", "10", "10"},
      {Qt::Key_Left, "10", "10", "5", "10", "10", "1"},
      {Qt::Key_Left, "10", "10", "100", "10", "10", "90"},
      {Qt::Key_Down, "1", "1", "255", "1", "1", "255"},
      {Qt::Key_Down, "7", "3", "255", "6", "2", "255"},
      {Qt::Key_Up, "10", "10", "255", "11", "11", "255"},
      {Qt::Key_Up, "abc", "", "255", "1", "1", "255"},
  };
  // Whichever control has the focus: a hidden field, the style list, the canvas.
  const int targets[] = {kOpacityField, kStyleList, kCanvas};
  int round = 0;
  for (const ShortcutCase& c : cases) {
    SCOPED_TRACE(round);
    control<QLineEdit>(kSizeXField)->setText(c.size_x);
    control<QLineEdit>(kSizeYField)->setText(c.size_y);
    control<QLineEdit>(kOpacityField)->setText(c.opacity);
    settle();
    QTest::keyClick(shell.control(targets[round++ % 3]), c.key);
    settle();
    EXPECT_EQ(control<QLineEdit>(kSizeXField)->text().toStdString(), c.want_x);
    EXPECT_EQ(control<QLineEdit>(kSizeYField)->text().toStdString(), c.want_y);
    EXPECT_EQ(control<QLineEdit>(kOpacityField)->text().toStdString(), c.want_opacity);
  }
  EXPECT_FALSE(shell.control(kOpacityField)->isVisibleTo(&shell.window()));
  EXPECT_EQ(shell.session().state.current_size_x, 1);
  EXPECT_EQ(shell.session().state.current_size_y, 1);
}

TEST_F(ShellTest, EveryTurnKeepsTheOpacityWithinRange) {
  start();
  SharedState& st = shell.session().state;
  for (auto [before, after] : {std::pair{300, 255}, {-5, 0}, {128, 128}}) {
    st.current_opacity = before;
    shell.turn(0);
    EXPECT_EQ(st.current_opacity, after);
  }
  // The field keeps what was typed.
  control<QLineEdit>(kOpacityField)->setText("300");
  shell.turn(0);
  EXPECT_EQ(control<QLineEdit>(kOpacityField)->text(), "300");
}

TEST_F(ShellTest, SemiAutoCheckboxShowsAndHidesTheFields) {
  start();
  QTest::mouseClick(shell.control(kSemiAutoCheck), Qt::LeftButton, {}, QPoint(8, 15));
  settle();
  EXPECT_TRUE(shell.session().state.semi_auto);
  for (int n : {14, 15, 16, 17, 19, 20, 21, 22}) EXPECT_TRUE(shell.control(n)->isVisibleTo(&shell.window())) << n;
  QTest::mouseClick(shell.control(kSemiAutoCheck), Qt::LeftButton, {}, QPoint(8, 15));
  settle();
  EXPECT_FALSE(shell.session().state.semi_auto);
  for (int n : {14, 15, 16, 17, 19, 20, 21, 22}) EXPECT_FALSE(shell.control(n)->isVisibleTo(&shell.window())) << n;
}

TEST_F(ShellTest, StyleListChoosesTheStyleAndShowsFontsOnlyForLettre) {
  start();
  auto* list = control<ListControl>(kStyleList);
  SharedState& st = shell.session().state;
  st.pen_down = true;
  click_row(list, 32);
  settle();
  EXPECT_EQ(st.current_style, 32);
  EXPECT_FALSE(st.pen_down);
  EXPECT_TRUE(shell.control(kFontList)->isVisibleTo(&shell.window()));
  click_row(list, 12);
  settle();
  EXPECT_EQ(st.current_style, 12);
  EXPECT_FALSE(shell.control(kFontList)->isVisibleTo(&shell.window()));

  // Right and middle clicks choose nothing: the highlight stays with the style.
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    list->scrollToItem(list->item(32));
    QTest::mouseClick(list->viewport(), button, {}, list->visualItemRect(list->item(32)).center());
    QTest::mouseDClick(list->viewport(), button, {}, list->visualItemRect(list->item(32)).center());
    QTest::mouseRelease(list->viewport(), button, {}, list->visualItemRect(list->item(32)).center());
    settle();
    EXPECT_EQ(list->selected_row(), 12);
    EXPECT_EQ(st.current_style, 12);
  }

  // A click beside the entries leaves nothing chosen.
  click_row(list, 32);
  settle();
  list->scrollToBottom();
  QPoint empty(-1, -1);
  for (int y = list->viewport()->height() - 1; y >= 0 && empty.x() < 0; --y) {
    for (int x = list->viewport()->width() - 1; x >= 0; --x) {
      if (!list->indexAt(QPoint(x, y)).isValid()) {
        empty = QPoint(x, y);
        break;
      }
    }
  }
  ASSERT_GE(empty.x(), 0) << "no empty area in the style list";
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, empty);
  settle();
  EXPECT_EQ(list->selected_row(), -1);
  EXPECT_EQ(st.current_style, -1);
  EXPECT_FALSE(shell.control(kFontList)->isVisibleTo(&shell.window()));
}

TEST_F(ShellTest, FontListHoldsTheFamiliesAndAChoiceRebuildsTheTable) {
  start();
  auto* fonts = control<QComboBox>(kFontList);
  const auto& families = shell.session().state.font_families;
  ASSERT_EQ(fonts->count(), static_cast<int>(families.size()));
  ASSERT_GT(fonts->count(), 0) << "no font installed";
  for (int i = 1; i < fonts->count(); ++i) {
    EXPECT_LE(fonts->itemText(i - 1).compare(fonts->itemText(i), Qt::CaseInsensitive), 0) << i;
  }
  EXPECT_EQ(fonts->currentIndex(), 0);
  EXPECT_EQ(shell.session().state.chosen_font_family, "");  // creation chose nothing
  const int last = fonts->count() - 1;
  fonts->setCurrentIndex(last);
  emit fonts->activated(last);
  settle();
  EXPECT_EQ(shell.session().state.chosen_font_family, fonts->itemText(last).remove('@').toStdString());
}

TEST_F(ShellTest, MascotWritesTheCreditsInGreenAtTheLeft) {
  start();
  Session& s = shell.session();
  QTest::mouseClick(shell.control(kMascotButton), Qt::LeftButton);
  settle();
  // Antialiased green text: count the pixels of each of the five lines.
  int leftmost = s.canvas.width;
  for (int line = 0; line < 5; ++line) {
    int green = 0;
    for (int y = 20 + 30 * line; y < 50 + 30 * line; ++y) {
      for (int x = 0; x < s.canvas.width; ++x) {
        const std::uint8_t* p = s.canvas.at(x, y);
        if (p[0] == 0 && p[2] == 0 && p[1] > 100) {
          ++green;
          leftmost = std::min(leftmost, x);
        }
      }
    }
    EXPECT_GT(green, 100) << line;
  }
  EXPECT_GE(leftmost, 10);
  EXPECT_LT(leftmost, 14);
}

TEST_F(ShellTest, PostProcessChoiceSnapshotsBeepsOnceAndReselectsOff) {
  start();
  Session& s = shell.session();
  auto* list = control<ListControl>(kPostProcessList);
  control<QCheckBox>(kStopCheck)->setChecked(true);
  s.state.pen_down = true;
  ASSERT_FALSE(s.images.has(kUndoSlot));
  int row_at_beep = -2;
  shell.tone_output = [&](int hz, int ms) {
    tones.push_back({hz, ms});
    row_at_beep = list->selected_row();
  };
  click_row(list, 2);  // " Light ++ "
  settle();
  EXPECT_TRUE(s.images.has(kUndoSlot));
  EXPECT_EQ(tones, (std::vector<Tone>{{880, 100}}));
  EXPECT_EQ(row_at_beep, 0);  // " OFF " is chosen again before the beep
  EXPECT_EQ(list->selected_row(), 0);
  EXPECT_EQ(control<QLabel>(kStatusText)->text(), "Process Light ++");
  EXPECT_FALSE(control<QCheckBox>(kStopCheck)->isChecked());
  EXPECT_FALSE(s.state.pen_down);
  EXPECT_EQ(s.state.current_opacity, 255);

  // " OFF " again, already chosen: snapshot and beep, nothing else.
  control<QLabel>(kStatusText)->setText("kept");
  s.images.free(kUndoSlot);
  click_row(list, 0);
  settle();
  EXPECT_TRUE(s.images.has(kUndoSlot));
  EXPECT_EQ(tones.size(), 2u);
  EXPECT_EQ(control<QLabel>(kStatusText)->text(), "kept");
  EXPECT_EQ(shell.pending_events(), 0u);
}

// A picture-like canvas: a gradient, so that every filter changes it.
void paint_gradient(Session& s) {
  begin_canvas(s);
  for (int y = 0; y < s.canvas.height; ++y) {
    for (int x = 0; x < s.canvas.width; ++x) {
      std::uint8_t* p = s.canvas.at(x, y);
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x + y);
    }
  }
  end_canvas(s);
  s.state.paint_width = s.canvas_width();
  s.state.paint_height = s.canvas_height();
}

TEST_F(ShellTest, AnnuleAfterAFilterBringsBackTheCanvas) {
  start();
  Session& s = shell.session();
  paint_gradient(s);
  const Image before = s.canvas;
  click_row(control<ListControl>(kPostProcessList), 2);  // " Light ++ "
  settle();
  ASSERT_NE(s.canvas.pixels, before.pixels);
  QTest::mouseClick(shell.control(kUndoButton), Qt::LeftButton);
  settle();
  EXPECT_EQ(s.canvas.pixels, before.pixels);
}

// A left click left in Qt's queue, as a real one waits there until the next pump.
void post_click(QWidget* target, QPointF at) {
  QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, target->mapToGlobal(at),
                                                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, target->mapToGlobal(at),
                                                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

TEST_F(ShellTest, AnnulePressedDuringTheEdgeFilterStopsItWithoutUndoing) {
  start();
  Session& s = shell.session();
  paint_gradient(s);
  // The presses wait in Qt's queue and reach the shell during the filter's pumps:
  // "Annule", then "Clean" behind it.
  for (int button : {kUndoButton, kCleanButton}) post_click(shell.control(button), QPointF(10, 10));
  click_row(control<ListControl>(kPostProcessList), 1);  // " EDGE Orvalis "
  ASSERT_EQ(shell.pending_events(), 1u);
  shell.turn(0);  // the filter: "Annule" arrives, stops it and is taken
  EXPECT_EQ(control<QLabel>(kStatusText)->text(), "Phase Edge ORVALIS");
  EXPECT_FALSE(s.draw.is_open());
  EXPECT_FALSE(s.state.drawing_active);
  ASSERT_EQ(shell.pending_events(), 1u);  // only "Clean", which was behind it
  const Image after_filter = s.canvas;
  shell.turn(0);
  EXPECT_NE(s.canvas.pixels, after_filter.pixels);
  EXPECT_EQ(s.canvas.at(5, 5)[0], 0);  // cleared, not restored
}

TEST_F(ShellTest, CanvasPressTakesOneSnapshotAndReleaseLowersThePen) {
  start();
  Session& s = shell.session();
  QWidget* canvas = shell.control(kCanvas);
  QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(52, 42));
  settle();
  EXPECT_TRUE(s.state.press_snapshot);
  EXPECT_TRUE(s.state.pen_down);
  ASSERT_TRUE(s.images.has(kUndoSlot));
  // Paint between the press and the next move: no second snapshot replaces the first.
  begin_canvas(s);
  s.draw.fill_box(1, 1, 100, 100, pack_rgb(9, 9, 9));
  end_canvas(s);
  QTest::mouseMove(canvas, QPoint(60, 50));
  settle();
  EXPECT_EQ(s.images.get(kUndoSlot)->at(5, 5)[0], 0);
  EXPECT_EQ(s.state.pen_x, 58);  // the dab follows the mouse, even with no picture loaded
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(60, 50));
  settle();
  EXPECT_FALSE(s.state.press_snapshot);
  EXPECT_FALSE(s.state.pen_down);
  // "Annule" brings back the canvas as it was at the press.
  QTest::mouseClick(shell.control(kUndoButton), Qt::LeftButton);
  settle();
  EXPECT_EQ(s.canvas.at(5, 5)[0], 0);
}

TEST_F(ShellTest, CanvasReportsSurfaceCoordinatesAndButtons) {
  start();
  SharedState& st = shell.session().state;
  QTest::mousePress(shell.control(kCanvas), Qt::LeftButton, {}, QPoint(12, 7));
  settle();
  EXPECT_EQ(st.pen_x, 10);
  EXPECT_EQ(st.pen_y, 5);
  EXPECT_TRUE(st.pen_down);
  QTest::mouseRelease(shell.control(kCanvas), Qt::LeftButton, {}, QPoint(12, 7));
  settle();
  QTest::mousePress(shell.control(kCanvas), Qt::RightButton, {}, QPoint(30, 30));
  settle();
  EXPECT_FALSE(st.pen_down);  // right button: no dab
  EXPECT_EQ(st.pen_x, 10);
  // QTest remembers held buttons across tests.
  QTest::mouseRelease(shell.control(kCanvas), Qt::RightButton, {}, QPoint(30, 30));
}

TEST_F(ShellTest, PumpDiscardsCommandsAndTakesAnnuleWhenWatched) {
  start();
  shell.post({EventKind::Control, kDrawButton, ControlAction::Click});
  shell.post({EventKind::Control, kUndoButton, ControlAction::Click});
  shell.post({EventKind::Control, kCleanButton, ControlAction::Click});
  EXPECT_TRUE(shell.pump_events(true));  // "Draw" discarded, "Annule" taken
  EXPECT_EQ(shell.pending_events(), 1u);
  EXPECT_FALSE(shell.pump_events(true));  // watched again: only "Clean", discarded
  EXPECT_EQ(shell.pending_events(), 0u);
  shell.post({EventKind::Control, kUndoButton, ControlAction::Click});
  std::this_thread::sleep_for(std::chrono::milliseconds(25));  // pumps are at most every 10 ms, on a clock of a few ms
  EXPECT_FALSE(shell.pump_events(false));  // not watched: "Annule" is discarded like the rest
  EXPECT_EQ(shell.pending_events(), 0u);
  shell.post({EventKind::Control, kDrawButton, ControlAction::Click});
  std::this_thread::sleep_for(std::chrono::milliseconds(25));  // pumps are at most every 10 ms, on a clock of a few ms
  EXPECT_FALSE(shell.pump_events(false));
  EXPECT_EQ(shell.pending_events(), 0u);
}

TEST_F(ShellTest, ProgressBarOfARunWithoutStrokesIsEmpty) {
  start();
  auto* bar = control<QProgressBar>(kProgressBar);
  shell.set_progress_range(0, 100);
  shell.set_progress(80);
  shell.turn(0);
  EXPECT_EQ(bar->value(), 80);
  shell.set_progress_range(0, 0);  // a stroke count of 0; the position stays 80
  shell.turn(0);
  EXPECT_EQ(bar->value(), bar->minimum());
  EXPECT_GT(bar->maximum(), bar->minimum());  // not Qt's "busy" bar
}

TEST_F(ShellTest, StopCheckboxClickedDuringARunIsSeen) {
  start();
  Session& s = shell.session();
  int strokes = 0;
  shell.post({EventKind::Control, kDrawButton, ControlAction::Click});
  PainterArgs a;
  a.count = 1000000;
  a.refresh = 1000;
  run_strokes(s, a, [] {}, [&](int n) {
    ++strokes;
    if (n != 50) return;
    // The click waits in Qt's queue, as a real one would, until the next pump.
    post_click(shell.control(kStopCheck), QPointF(8, 15));
    std::this_thread::sleep_for(std::chrono::milliseconds(25));  // past the pump interval on a clock of a few ms
  });
  EXPECT_TRUE(control<QCheckBox>(kStopCheck)->isChecked());
  EXPECT_EQ(strokes, 50);
  EXPECT_EQ(shell.pending_events(), 0u);  // the Draw press was discarded
}

TEST_F(ShellTest, ClosingEndsTheLoop) {
  start();
  shell.post({EventKind::Control, kCleanButton, ControlAction::Click});
  shell.window().close();
  EXPECT_TRUE(shell.turn(0));   // the queued command first
  EXPECT_FALSE(shell.turn(0));  // then the close event
  EXPECT_TRUE(shell.window().isVisible());  // still there for the preferences
}

// The mascot's credits: a step that changes the canvas and reads no picture.
Image credits(Shell& shell, std::function<void()> settle) {
  QTest::mouseClick(shell.control(kMascotButton), Qt::LeftButton);
  settle();
  return shell.session().canvas;
}

TEST_F(ShellTest, DesktopShortcutsRunTheirCommandsWhateverHasTheFocus) {
  start();
  Session& s = shell.session();
  // Ctrl+O asks for a picture as "Load_image" does, Ctrl+S for a file as "Sauve" does.
  QTest::keyClick(shell.control(kStyleList), Qt::Key_O, Qt::ControlModifier);
  settle();
  ASSERT_EQ(dialogs.opened.size(), 1u);
  EXPECT_EQ(dialogs.opened[0].title, "Load Picture");
  QTest::keyClick(shell.control(kOpacityField), Qt::Key_S, Qt::ControlModifier);
  settle();
  ASSERT_EQ(dialogs.saved.size(), 1u);
  EXPECT_EQ(dialogs.saved[0].title, "SavePicture");

  // Undo and redo, from a field too, where Ctrl+Z would otherwise undo the typing.
  const Image before = s.canvas;
  const Image after = credits(shell, [this] { settle(); });
  ASSERT_NE(after.pixels, before.pixels);
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers held;
    const Image& gives;
  };
  const Key keys[] = {{Qt::Key_Z, Qt::ControlModifier, before},
                      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, after},
                      {Qt::Key_Z, Qt::ControlModifier, before},
                      {Qt::Key_Y, Qt::ControlModifier, after},
                      {Qt::Key_Y, Qt::ControlModifier, after}};  // nothing more to redo
  for (const Key& k : keys) {
    QTest::keyClick(shell.control(kSizeXField), k.key, k.held);
    settle();
    EXPECT_EQ(s.canvas.pixels, k.gives.pixels);
  }
  EXPECT_EQ(control<QLineEdit>(kSizeXField)->text(), "10");
  const std::string journal = shell.journal().text();
  EXPECT_NE(journal.find("credits\nundo\nredo\nundo\nredo\nredo\n"), std::string::npos) << journal;

  // Ctrl+Q closes as the close box does: the loop ends, the preferences are written.
  QTest::keyClick(shell.control(kCanvas), Qt::Key_Q, Qt::ControlModifier);
  int turns = 0;
  while (shell.turn(0)) ASSERT_LT(++turns, 10);
  EXPECT_TRUE(shell.shut_down());
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "Velmora.prefs"));
}

TEST_F(ShellTest, AnnuleKeepsItsOneStepMeaningBesideTheHistory) {
  start();
  Session& s = shell.session();
  const Image start_canvas = s.canvas;
  dialogs.open_answer = (folder.path() / "photo.png").string();
  Image photo(100, 80, 3);
  std::fill(photo.pixels.begin(), photo.pixels.end(), std::uint8_t{90});
  ASSERT_TRUE(encode_png_file(photo, dialogs.open_answer));
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  click_row(control<ListControl>(kStyleList), 35);  // "No Work": its snapshot is the start canvas
  QTest::mouseClick(shell.control(kDrawButton), Qt::LeftButton);
  settle();
  const Image picture = s.canvas;
  const Image with_credits = credits(shell, [this] { settle(); });
  // "Annule" draws the last snapshot back, whatever came after it.
  QTest::mouseClick(shell.control(kUndoButton), Qt::LeftButton);
  settle();
  EXPECT_EQ(s.canvas.pixels, start_canvas.pixels);
  // "Annule" is a step of the history like any other.
  QTest::keyClick(shell.control(kCanvas), Qt::Key_Z, Qt::ControlModifier);
  settle();
  EXPECT_EQ(s.canvas.pixels, with_credits.pixels);
  QTest::keyClick(shell.control(kCanvas), Qt::Key_Z, Qt::ControlModifier);
  settle();
  EXPECT_EQ(s.canvas.pixels, picture.pixels);
}

// The menu a right click opens on the canvas, as a user sees it.
QMenu* open_canvas_menu(Shell& shell) {
  const QPoint at(50, 50);
  QContextMenuEvent e(QContextMenuEvent::Mouse, at, shell.control(kCanvas)->mapToGlobal(at));
  QApplication::sendEvent(shell.control(kCanvas), &e);
  QApplication::processEvents();
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

TEST_F(ShellTest, TheCanvasMenuListsTheCommandsWithTheirKeys) {
  start();
  QMenu* menu = open_canvas_menu(shell);
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> shown;
  std::map<std::string, QAction*> by_text;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator() && a->text().isEmpty()) continue;
    const QString keys = a->shortcut().toString(QKeySequence::PortableText);
    shown.push_back((a->text() + (keys.isEmpty() ? "" : " " + keys)).toStdString());
    by_text[a->text().toStdString()] = a;
    if (!keys.isEmpty()) {
      EXPECT_TRUE(a->isShortcutVisibleInContextMenu()) << shown.back();
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Annuler Ctrl+Z", "Refaire Ctrl+Shift+Z", "Charger une image Ctrl+O",
                                             "Sauver la peinture Ctrl+S",
                                             "Sauver à la taille de l'image Ctrl+Shift+S", "Filmer la séance Ctrl+T",
                                             "Taille réelle Ctrl+1", "Peinture entière Ctrl+0", "Avant / après B",
                                             "Garder la forme de la photo", "Pression du stylet", "Taille et transparence",
                                             "Taille seule", "Transparence seule", "Sans effet"}));
  EXPECT_EQ(by_text["Refaire"]->shortcuts().size(), 2);  // Ctrl+Y too
  // Nothing to undo yet; after a step, "Annuler" undoes it.
  EXPECT_FALSE(by_text["Annuler"]->isEnabled());
  menu->close();
  const Image before = shell.session().canvas;
  credits(shell, [this] { settle(); });
  menu = open_canvas_menu(shell);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(by_text["Annuler"]->isEnabled());
  EXPECT_FALSE(by_text["Refaire"]->isEnabled());
  by_text["Annuler"]->trigger();
  menu->close();
  settle();
  EXPECT_EQ(shell.session().canvas.pixels, before.pixels);
}

TEST_F(ShellTest, APictureDroppedOnTheWindowLoadsAsIfChosen) {
  start();
  Image img(64, 48, 3);
  const std::string path = (folder.path() / "dropped.png").string();
  ASSERT_TRUE(encode_png_file(img, path));
  auto drag = [this](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&shell.window(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&shell.window(), &drop);
    settle();
    return true;
  };
  // Several files, or an address that is not a file: not taken.
  EXPECT_FALSE(drag({QUrl::fromLocalFile(QString::fromStdString(path)), QUrl::fromLocalFile("/tmp/other.png")}));
  EXPECT_FALSE(drag({QUrl("https://example.org/a.png")}));
  EXPECT_FALSE(shell.session().images.has(kPictureSlot));
  ASSERT_TRUE(drag({QUrl::fromLocalFile(QString::fromStdString(path))}));
  const Session& s = shell.session();
  EXPECT_EQ(s.state.decoded_width, 64);
  EXPECT_EQ(s.state.picture_path, path);
  EXPECT_TRUE(dialogs.opened.empty());
  EXPECT_EQ(control<QLabel>(kLogoImage)->pixmap().size(), QSize(200, 100));
  EXPECT_NE(shell.journal().text().find(" " + path + "\n"), std::string::npos);
}

TEST_F(ShellTest, ALongLoadShowsTheBusyCursorUntilItEnds) {
  start();
  const std::string big = (folder.path() / "big.png").string();
  ASSERT_TRUE(encode_png_file(Image(1600, 1200, 3), big));
  shell.busy_cursor_after = std::chrono::milliseconds(1);  // a load of this size takes longer
  dialogs.open_answer = big;
  QTest::keyClick(shell.control(kCanvas), Qt::Key_O, Qt::ControlModifier);
  settle();
  EXPECT_EQ(shell.session().state.decoded_width, 1600);
  EXPECT_EQ(shell.busy_cursors_shown(), 1);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(TimeLeft, ShownForRunsOfAboutTwoSecondsOrMore) {
  struct Case {
    double elapsed, done;
    const char* said;
  };
  const Case cases[] = {
      {0.5, 0.1, ""},               // too early to tell
      {1.0, 0.25, "reste 3 s"},     // a 4-second run
      {1.5, 0.9, ""},               // a run of 1.7 s
      {1.5, 0.0, ""},               // nothing laid yet
      {2.0, 1.0, ""},               // done
      {30.0, 0.2, "reste 2 min 00"},
      {10.0, 0.1, "reste 1 min 30"},
      {1.2, 0.5, "reste 2 s"},      // 1.2 s left, rounded up
  };
  for (const Case& c : cases) EXPECT_EQ(time_left_text(c.elapsed, c.done), c.said) << c.elapsed << " " << c.done;
}

TEST_F(ShellTest, ALongDrawShowsTheTimeLeftBesideItsPhase) {
  start();
  dialogs.open_answer = (folder.path() / "photo.png").string();
  ASSERT_TRUE(encode_png_file(Image(100, 80, 3), dialogs.open_answer));
  QTest::mouseClick(shell.control(kLoadButton), Qt::LeftButton);
  control<QCheckBox>(kSemiAutoCheck)->click();
  control<QLineEdit>(kStrokeCountField)->setText("9999999");
  settle();
  auto* status = control<QLabel>(kStatusText);
  QString during;
  // Seen while the single pass runs, then stopped.
  QTimer::singleShot(1500, [&] { during = status->text(); });
  QTimer::singleShot(1600, [&] { control<QCheckBox>(kStopCheck)->click(); });
  QTest::mouseClick(shell.control(kDrawButton), Qt::LeftButton);
  settle();
  EXPECT_TRUE(during.startsWith(QString::fromUtf8("Phase 1/9 · reste "))) << during.toStdString();
  // The time left goes with the run; the hint of the full-size save follows the Draw.
  EXPECT_EQ(status->text(), QString::fromUtf8("Terminé ! · Ctrl+Maj+S : sauver en taille réelle"));
}

}  // namespace
}  // namespace tl::test
