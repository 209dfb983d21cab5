// The window's journal: whatever a session does — loads, Draws stopped or
// resized part-way, hand strokes with the mouse or a pen at any pressure, the
// pressure mode, filters, Clean, "Annule", resizes, undo and redo — its
// replay gives the same canvas, byte for byte. The history goes back to every
// state the session passed through, and forward again. And a window killed
// mid-session leaves a journal that replays.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTabletEvent>
#include <QTimer>
#include <QtTest/QTest>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "platform/image_codec.h"
#include "journal/replay.h"
#include "tests/app/shell_fixture.h"

#ifndef TL_WINDOW_PATH
#error "TL_WINDOW_PATH names the tachelune binary"
#endif

namespace tl::test {
namespace {

// Writes a gradient PNG of w by h and returns its path as a string. The casts wrap the channels at
// 256: with tint 20, x = 39 gives 39 * 7 + 20 = 293, stored as 37. A failed write fails the test,
// but the path still comes back.
std::string write_picture(const std::filesystem::path& path, int w, int h, int tint) {
  Image img(w, h, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.at(x, y);
      p[0] = static_cast<std::uint8_t>(x * 7 + tint);
      p[1] = static_cast<std::uint8_t>(y * 5 + x);
      p[2] = static_cast<std::uint8_t>(tint * 3 - y * 2);
    }
  EXPECT_TRUE(encode_png_file(img, path.string()));
  return path.string();
}

// One random session, driven through the window's widgets and event queue.
class RandomSession {
 public:
  // Without resizes, each state the history goes back to is one the session passed through.
  RandomSession(std::uint32_t seed, const std::vector<std::string>& pictures, const ScratchFolder& folder,
                bool resizes = true)
      : rng_(seed), pictures_(pictures), resizes_(resizes), shell_(dialogs_, seed) {
    // Tones go to an empty function, so the session makes no sound.
    shell_.tone_output = [](int, int) {};
    shell_.start_up({folder.path(), folder.path() / "config"});
    // Below the window's smallest size: small canvases keep 200 sessions quick.
    shell_.window().setMinimumSize(0, 0);
    shell_.window().resize(pick(330, 420), pick(220, 300));
    settle();
  }

  // `after` runs once each command has settled.
  void run(int commands, const std::function<void()>& after = {}) {
    // The load comes first so that the commands after it have a picture to work on. With it,
    // `after` runs commands + 1 times: 9 for run(8).
    load();
    settle();
    if (after) after();
    for (int i = 0; i < commands; ++i) {
      // Sixteen equal chances. Draw and drag hold two cases each, so they come up twice as often
      // as the others; 15 falls through to redo.
      switch (pick(0, 15)) {
        case 0: load(); break;
        case 1:
        case 2: draw(); break;
        case 3:
        case 4: drag(); break;
        case 5: filter(); break;
        case 6: click(kCleanButton); break;
        case 7: click(kUndoButton); break;
        case 8: resize(); break;
        case 9: field(); break;
        case 10: tick(kSemiAutoCheck); break;
        case 11: pen_stroke(); break;
        case 12: shell_.set_pressure_mode(static_cast<PressureMode>(pick(0, 3))); break;
        case 13: choose_style(); break;
        case 14: undo(); break;
        default: redo(); break;
      }
      settle();
      if (after) after();
    }
  }

  Shell& shell() { return shell_; }
  // Ctrl+Z steps back through the history. It is not the same command as "Annule", which is the
  // click on kUndoButton in run.
  void undo() { key(Qt::Key_Z, Qt::ControlModifier); }
  // Either shortcut redoes, and the choice between them takes a number from rng_.
  void redo() {
    if (pick(0, 1))
      key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    else
      key(Qt::Key_Y, Qt::ControlModifier);
  }
  void key(Qt::Key k, Qt::KeyboardModifiers held) {
    QTest::keyClick(shell_.control(kCanvas), k, held);
    settle();
  }

 private:
  // Both ends are included, so an index into n items needs pick(0, n - 1). lo must not be greater
  // than hi.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // Qt's own events go first, because the widgets' handlers may add to the shell's queue; then the
  // shell takes turns until that queue is empty.
  void settle() {
    QApplication::processEvents();
    while (shell_.pending_events() > 0) shell_.turn(0);
  }
  // QPushButton::click() sends no mouse press or release, and does nothing on a disabled button.
  // The cast is unchecked, so the number must be that of a push button.
  void click(int control) { static_cast<QPushButton*>(shell_.control(control))->click(); }
  // This flips the box rather than setting it: a second tick takes the first one back.
  void tick(int control) { static_cast<QCheckBox*>(shell_.control(control))->click(); }
  void resize() {
    if (resizes_) shell_.window().resize(pick(330, 420), pick(220, 300));
  }
  // The answer must be in place before the click, since the dialog takes it from there. The list
  // of pictures must not be empty, or pick would get the range 0 to -1.
  void load() {
    dialogs_.open_answer = pictures_[static_cast<std::size_t>(pick(0, static_cast<int>(pictures_.size()) - 1))];
    click(kLoadButton);
  }
  // The row is selected first, then the Change event is posted by hand. It waits in the shell's
  // queue until the next settle.
  void choose(int list, int row) {
    shell_.control_as<ListControl>(list)->select_quietly(row);
    shell_.post({EventKind::Control, list, ControlAction::Change});
  }
  void choose_style() { choose(kStyleList, pick(0, 35)); }
  // Choosing the row is the whole command: the posted change is handled in interfere's settle,
  // after the disturbance has been set up.
  void filter() {
    choose(kPostProcessList, pick(0, 19));
    interfere();
  }
  void field() {
    const int fields[] = {kStrokeCountField, kSizeXField, kSizeYField, kOpacityField};
    const int f = fields[pick(0, 3)];
    // Opacities run up to 300, past what a byte holds, so large entries are tried along with
    // ordinary ones.
    const int value = f == kStrokeCountField ? pick(1, 300) : f == kOpacityField ? pick(0, 300) : pick(1, 30);
    shell_.control_as<QLineEdit>(f)->setText(QString::number(value));
  }
  // Draw, with something that reaches the window while it runs (or just after).
  void draw() {
    click(kDrawButton);
    interfere();
  }
  // Sets up at most one disturbance, 0 to 25 ms from now, then lets the command run. Case 6 leaves
  // it alone, and so does case 1 when resizes are off.
  void interfere() {
    const int ms = pick(0, 25);
    switch (pick(0, 6)) {
      case 0: QTimer::singleShot(ms, [this] { tick(kStopCheck); }); break;
      case 1:
        if (resizes_) QTimer::singleShot(ms, [this] { resize(); });
        break;
      case 2: QTimer::singleShot(ms, [this] { click(kUndoButton); }); break;
      case 3:
        QTimer::singleShot(ms, [this] {
          shell_.control_as<QLineEdit>(kStrokeCountField)->setText(QString::number(pick(1, 300)));
        });
        break;
      // Draw was started with click(), so this release reaches the button with no press before it.
      case 4: QTimer::singleShot(ms, [this] { QTest::mouseRelease(shell_.control(kDrawButton), Qt::LeftButton); }); break;
      // Likewise a pen release on the canvas with no pen press before it.
      case 5: QTimer::singleShot(ms, [this] { pen(QEvent::TabletRelease, {5, 5}, 0, Qt::LeftButton, Qt::NoButton); }); break;
      default: break;
    }
    settle();
    // Whatever is still to come arrives between commands.
    QTest::qWait(ms + 1);
  }
  void drag() {
    QWidget* canvas = shell_.control(kCanvas);
    const int w = std::max(1, canvas->width()), h = std::max(1, canvas->height());
    // w and h themselves can be picked, one past the last pixel, and up to four moves of 15 can
    // carry the pointer further out: strokes beyond the edge are part of the test.
    QPoint p(pick(0, w), pick(0, h));
    QTest::mousePress(canvas, Qt::LeftButton, {}, p);
    settle();
    for (int i = pick(1, 4); i > 0; --i) {
      p += QPoint(pick(-15, 15), pick(-15, 15));
      QMouseEvent move(QEvent::MouseMove, QPointF(p), canvas->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QApplication::sendEvent(canvas, &move);
      settle();
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, p);
  }

  void pen(QEvent::Type type, QPoint at, double pressure, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QWidget* canvas = shell_.control(kCanvas);
    QTabletEvent e(type, &stylus_, QPointF(at), canvas->mapToGlobal(QPointF(at)), pressure, 0, 0, 0, 0, 0,
                   Qt::NoModifier, button, buttons);
    QApplication::sendEvent(canvas, &e);
  }
  // Thousandths from 0 to 1, both ends included: a pick of 437 gives 0.437.
  double pressure() { return pick(0, 1000) / 1000.0; }
  void pen_stroke() {
    QWidget* canvas = shell_.control(kCanvas);
    QPoint p(pick(0, std::max(1, canvas->width())), pick(0, std::max(1, canvas->height())));
    // The press and every move take a new pressure, so it varies within one stroke; the release
    // reports 0.
    pen(QEvent::TabletPress, p, pressure(), Qt::LeftButton, Qt::LeftButton);
    settle();
    for (int i = pick(1, 4); i > 0; --i) {
      p += QPoint(pick(-15, 15), pick(-15, 15));
      pen(QEvent::TabletMove, p, pressure(), Qt::NoButton, Qt::LeftButton);
      settle();
    }
    pen(QEvent::TabletRelease, p, 0, Qt::LeftButton, Qt::NoButton);
  }

  QPointingDevice stylus_{QStringLiteral("pen"), 7, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                          QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3};
  std::mt19937 rng_;
  // A reference, not a copy: the caller's vector must outlive the session.
  const std::vector<std::string>& pictures_;
  bool resizes_;
  // Declared before shell_, which is constructed with it, so it is also destroyed after it.
  ScriptedDialogs dialogs_;
  Shell shell_;
};

// Text that does not parse fails the test with the parser's message, and the caller carries on
// with an empty journal.
Journal parsed(const std::string& text) {
  std::string error;
  auto j = parse_journal(text, &error);
  EXPECT_TRUE(j) << error;
  return j ? *j : Journal{};
}

// 200 random sessions, in four runs of 50 that the test runner can spread
// over the cores.
class WindowJournalSeeds : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(WindowJournalSeeds, ReplayGivesTheWindowsCanvasByteForByte) {
  ScratchFolder folder;
  const std::vector<std::string> pictures = {write_picture(folder.path() / "a.png", 40, 30, 20),
                                             write_picture(folder.path() / "b.png", 23, 41, 90)};
  for (std::uint32_t seed = GetParam(); seed < GetParam() + 50; ++seed) {
    RandomSession session(seed, pictures, folder);
    session.run(8);
    const std::string text = session.shell().journal().text();
    JournalReplay replay(parsed(text));
    replay.run_to_end();
    const Session& window = session.shell().session();
    const Session& again = replay.session();
    const bool same = window.canvas.width == again.canvas.width && window.canvas.height == again.canvas.height &&
                      window.canvas.pixels == again.canvas.pixels && window.working_grid == again.working_grid;
    ASSERT_TRUE(same) << "seed " << seed << ", journal:\n" << text;
  }
}

INSTANTIATE_TEST_SUITE_P(WindowJournal, WindowJournalSeeds, ::testing::Values(1u, 51u, 101u, 151u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& first) {
                           return "seeds" + std::to_string(first.param) + "to" + std::to_string(first.param + 49);
                         });

// A journal file that stops taking lines (here a full disk) is said once in
// the status text; the window goes on recording in memory.
TEST_F(ShellTest, AJournalFileThatFailsIsSaidOnceAndRecordingGoesOn) {
  start();
  auto* status = control<QLabel>(kStatusText);
  status->setText("Terminé !");
  std::string reason;
  // /dev/full opens normally and refuses every write for lack of space, so the opening succeeds
  // and the failure shows up with the first lines written.
  ASSERT_TRUE(shell.open_journal_file("/dev/full", &reason)) << reason;
  EXPECT_TRUE(status->text().startsWith(QString::fromUtf8("Journal non écrit : "))) << status->text().toStdString();
  EXPECT_TRUE(status->toolTip().contains(QStringLiteral("/dev/full")));
  const std::size_t before = shell.journal().lines().size();
  // The known text is put back so that a second notice would show by replacing it.
  status->setText("Terminé !");
  QTest::mouseClick(shell.control(kCleanButton), Qt::LeftButton);
  QTest::mouseClick(shell.control(kCleanButton), Qt::LeftButton);
  settle();
  EXPECT_EQ(status->text(), QString::fromUtf8("Terminé !"));
  EXPECT_EQ(shell.journal().lines().size(), before + 2);
  EXPECT_EQ(shell.journal().lines().back(), "clean");
}

// What the history gives back: the painting and everything it is painted from.
struct State {
  Image canvas, picture, snapshot;
  ColourGrid working, source;
  // Stands for the state of the random generator: the number it would give next.
  std::uint64_t next_draw = 0;
  bool operator==(const State& o) const {
    auto same = [](const Image& a, const Image& b) {
      return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
    };
    return same(canvas, o.canvas) && same(picture, o.picture) && same(snapshot, o.snapshot) && working == o.working &&
           source == o.source && next_draw == o.next_draw;
  }
};

// The generator is copied before the draw, so looking at the session does not advance it. An empty
// slot leaves a default Image, so having no picture is compared as well.
State state_of(const Session& s) {
  State st{s.canvas, {}, {}, s.working_grid, s.source_grid, Random(s.random).next()};
  if (const Image* p = s.images.get(kPictureSlot)) st.picture = *p;
  if (const Image* u = s.images.get(kUndoSlot)) st.snapshot = *u;
  return st;
}

TEST(WindowJournal, UndoneToTheStartAndRedoneToTheEndASessionPassesThroughItsStatesAgain) {
  ScratchFolder folder;
  const std::vector<std::string> pictures = {write_picture(folder.path() / "a.png", 40, 30, 20),
                                             write_picture(folder.path() / "b.png", 23, 41, 90)};
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    RandomSession session(seed, pictures, folder, false);
    Shell& shell = session.shell();
    // The state after each step of the history; one that two steps of a single
    // command (a Draw and an "Annule" just after it) passed by is not known.
    std::map<std::size_t, State> passed{{0, state_of(shell.session())}};
    // The journal's length when each state was first reached, and at each
    // undo or redo that came back to one: the replay at the picture's size
    // must pass through the same states there.
    std::map<std::size_t, std::size_t> lines_at{{0, shell.journal().lines().size()}};
    std::vector<std::pair<std::size_t, std::size_t>> came_back;  // (lines then, lines when first reached)
    std::size_t checked = 0;
    auto check = [&] {
      const auto known = passed.find(shell.history().position());
      if (known == passed.end()) return;
      ++checked;
      came_back.emplace_back(shell.journal().lines().size(), lines_at[known->first]);
      ASSERT_TRUE(state_of(shell.session()) == known->second) << "at step " << known->first;
    };
    std::size_t made = 0;
    session.run(14, [&] {
      const History& h = shell.history();
      if (h.made() == made) {
        check();  // an undo or a redo the random session chose
        return;
      }
      // New steps: the ones undone before them are forgotten.
      const std::size_t forgotten = h.position() - (h.made() - made) + 1;
      passed.erase(passed.lower_bound(forgotten), passed.end());
      lines_at.erase(lines_at.lower_bound(forgotten), lines_at.end());
      passed[h.position()] = state_of(shell.session());
      lines_at[h.position()] = shell.journal().lines().size();
      made = h.made();
    });
    const std::size_t end = shell.history().size() - 1;
    while (shell.history().can_undo()) {
      session.undo();
      check();
    }
    EXPECT_EQ(shell.history().position(), 0u);
    while (shell.history().can_redo()) {
      session.redo();
      check();
    }
    EXPECT_EQ(shell.history().position(), end);
    EXPECT_GE(checked, end);
    // And the journal, undo and redo included, replays to the same canvas.
    const Journal journal = parsed(shell.journal().text());
    JournalReplay replay(journal);
    replay.run_to_end();
    EXPECT_EQ(replay.session().canvas.pixels, shell.session().canvas.pixels);

    // At the picture's size, each undo or redo lands on the painting the
    // journal had when that state was first reached.
    const auto [w, h] = last_picture_size(journal);
    ASSERT_GT(w, 0);
    std::map<std::size_t, State> full;  // after the journal's first N lines
    for (const auto& [then, first] : came_back) {
      full.try_emplace(then);
      full.try_emplace(first);
    }
    JournalReplay at_size(journal, w, h);
    for (auto& [lines, st] : full) {
      while (!at_size.at_end() && journal.steps[at_size.position()].line <= static_cast<int>(lines)) at_size.step();
      st = state_of(at_size.session());
    }
    for (const auto& [then, first] : came_back)
      ASSERT_TRUE(full[then] == full[first]) << "after line " << then << ", as after line " << first;
    EXPECT_EQ(at_size.session().canvas.width, w);
  }
}

TEST(WindowJournal, AWindowKilledMidSessionLeavesAJournalThatReplays) {
  ScratchFolder folder;
  const std::string picture = write_picture(folder.path() / "c.png", 50, 40, 60);
  const std::string journal = (folder.path() / "session.journal").string();
  const pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    // The child moves to the scratch folder, so files the window writes by relative path land
    // there. It leaves through _exit, which skips the exit handlers and buffered output copied
    // from the test process.
    if (chdir(folder.path().c_str()) != 0) _exit(126);
    // Qt's offscreen platform lets the window run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(TL_WINDOW_PATH, TL_WINDOW_PATH, "--journal", journal.c_str(), picture.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // A file that does not exist yet reads as an empty string, so the loop below can poll from the
  // start. It gives up after 3000 waits of 10 ms, about 30 seconds.
  auto slurp = [&] {
    std::ifstream in(journal, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The picture named on the command line is loaded as "Load_image" would.
  for (int i = 0; i < 3000 && slurp().find("load ") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // SIGKILL cannot be caught, so the window gets no chance to write anything on its way out: what
  // the journal holds now is what had already reached the file.
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Shows that the window was still running. A child that had already exited, with 127 after a
  // failed execl for example, would still accept the kill but report a normal exit here.
  EXPECT_TRUE(WIFSIGNALED(status));

  const std::string text = slurp();
  const Journal j = parsed(text);
  ASSERT_EQ(check_journal_pictures(j), "");
  ASSERT_FALSE(j.steps.empty());
  EXPECT_EQ(j.steps.back().kind, StepKind::Load);
  EXPECT_EQ(j.steps.back().text, picture);
  JournalReplay replay(j);
  replay.run_to_end();
  EXPECT_TRUE(replay.session().images.has(kPictureSlot));
  // 50 is the width c.png was written with, so the replay did decode that picture.
  EXPECT_EQ(replay.session().state.decoded_width, 50);
}

}  // namespace
}  // namespace tl::test
