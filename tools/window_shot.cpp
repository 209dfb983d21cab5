// tachelune-window-shot: starts the window, optionally loads a picture and runs
// Draw with a style, then writes a screenshot of the window as PNG and prints
// the time Draw took. For looking at the window under Xvfb (scripts/screenshot).
//
//   tachelune-window-shot [--size WxH] [--semi-auto] [--menu] [--full-size-save FILE]
//                         [--view actual|whole] [--before] [--keep-shape] [--film FILE]
//                         [--dialog load|save|replace] OUT.png [PICTURE [STYLE [RUNS]]]
//
// --size sets the window's inner size (the smallest it takes is its minimum),
// --semi-auto ticks "Mode semi-auto" so that its fields show, --menu opens the
// canvas's context menu before the shot. --full-size-save saves the session at
// the picture's size after the Draws (Ctrl+Shift+S), prints how long it took
// and the longest the window went without taking its events, and shoots the
// window half-way through. --view opens the view of the painting at the
// picture's size (Ctrl+1 at 100 %, Ctrl+0 whole) once the picture is loaded,
// and prints how long after the last Draw's end its painting was ready;
// --before shoots with B held, --keep-shape with the photo's shape kept;
// --film films the session (Ctrl+T) to FILE after the rest. --dialog shoots the
// whole screen instead, with Qt's load or save dialog open (or the question
// before a save over the picture itself), after the rest.
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell.h"
#include "journal/run_step.h"
#include "paint/picture.h"
#include "render/job.h"

namespace {

// The same run without a window: what the headless renderer's Host does
// (nothing to pump, nothing to show), on a canvas of the window's size.
class StatusHost : public tl::Host {
 public:
  StatusHost(int w, int h) : Host(w, h) {}
  void set_status(std::string_view text) override { status = text; }
  std::string field_text(int control) override {
    switch (control) {
      case tl::kStrokeCountField: return "1000";
      case tl::kOpacityField: return "255";
      default: return "10";
    }
  }
  std::string status;
};

double headless_draw_seconds(const std::string& picture, int style, int w, int h, std::string& status) {
  StatusHost host(w, h);
  tl::Session s(host, 1);
  tl::start_session(s);
  tl::start_session_canvas(s);
  tl::load_picture_file(s, picture);
  const auto start = std::chrono::steady_clock::now();
  tl::draw_style(s, style);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  status = host.status;
  return took.count();
}

// The answers the run gives, but for the one dialog to be shown (`shown`:
// "load", "save" or "replace"), which is Qt's own: shot whole screen once it
// has settled, then cancelled.
struct AnswerDialogs : tl::FileDialogs {
  std::string picture, save, shown;
  QString shot_path;
  bool shot = false;
  std::string open_file(const tl::DialogRequest& r) override {
    if (shown != "load") return picture;
    shoot_later();
    return tl::QtFileDialogs().open_file(r);
  }
  std::string save_file(const tl::DialogRequest& r) override {
    if (shown != "save") return save;
    shoot_later();
    return tl::QtFileDialogs().save_file(r);
  }
  bool confirm(const std::string& title, const std::string& question) override {
    if (shown != "replace") return false;
    shoot_later();
    return tl::QtFileDialogs().confirm(title, question);
  }
  void shoot_later() {
    QTimer::singleShot(1500, [this] {
      shot = QGuiApplication::primaryScreen()->grabWindow(0).save(shot_path, "PNG");
      if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    });
  }
};

QPixmap shoot(tl::Shell& shell) {
  const QRect frame = shell.window().geometry();
  QPixmap shot = shell.window().screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (shot.isNull() || shot.width() < 10) shot = shell.window().grab();
  return shot;
}

std::string status_of(tl::Shell& shell) { return shell.control_as<QLabel>(tl::kStatusText)->text().toStdString(); }

// Ctrl+Shift+S to the end, the event loop turned as the application would.
// The shot is taken at the first progress that shows the time left.
void save_full_size(tl::Shell& shell, QPixmap& shot) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  shell.post({tl::EventKind::Shortcut, tl::kShortcutSaveFullSize});
  double longest = 0;
  auto last = Clock::now();
  std::vector<std::string> seen;
  while (true) {
    shell.turn(10);
    const auto now = Clock::now();
    longest = std::max(longest, std::chrono::duration<double>(now - last).count());
    last = now;
    const std::string status = status_of(shell);
    if (seen.empty() || seen.back() != status) seen.push_back(status);
    if (shot.isNull() && status.find("reste") != std::string::npos) shot = shoot(shell);
    if (!shell.saving_full_size() && std::chrono::duration<double>(now - start).count() > 0.05) break;
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("full-size save: %.2f s to \"%s\"; the longest turn of the event loop %.3f s; %zu status texts, "
              "from \"%s\"\n",
              took, status_of(shell).c_str(), longest, seen.size(), seen.empty() ? "" : seen.front().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int width = 0, height = 0;
  bool semi_auto = false, menu = false, before = false, keep_shape = false;
  std::string full_size_file, view, film_file, dialog;
  while (argc >= 2 && std::string(argv[1]).starts_with("--")) {
    const std::string option = argv[1];
    if (option == "--size" && argc >= 3 && std::sscanf(argv[2], "%dx%d", &width, &height) == 2) {
      argv += 2;
      argc -= 2;
    } else if (option == "--full-size-save" && argc >= 3) {
      full_size_file = argv[2];
      argv += 2;
      argc -= 2;
    } else if ((option == "--view" || option == "--film") && argc >= 3) {
      (option == "--view" ? view : film_file) = argv[2];
      argv += 2;
      argc -= 2;
    } else if (option == "--dialog" && argc >= 3) {
      dialog = argv[2];
      argv += 2;
      argc -= 2;
    } else if (option == "--semi-auto" || option == "--menu" || option == "--before" || option == "--keep-shape") {
      (option == "--menu" ? menu : option == "--before" ? before : option == "--keep-shape" ? keep_shape : semi_auto) =
          true;
      ++argv;
      --argc;
    } else {
      argc = 0;
    }
  }
  if (argc < 2) {
    std::fputs("usage: tachelune-window-shot [--size WxH] [--semi-auto] [--menu] [--full-size-save FILE] "
               "[--view actual|whole] [--before] [--keep-shape] [--film FILE] [--dialog load|save|replace] "
               "OUT.png [PICTURE [STYLE [RUNS]]]\n",
               stderr);
    return 2;
  }
  AnswerDialogs dialogs;
  tl::Shell shell(dialogs, 1);
  shell.tone_output = [](int, int) {};  // timings leave the tones out
  shell.start_up({});
  if (width > 0 && height > 0) shell.window().resize(width, height);
  if (semi_auto) shell.control_as<QCheckBox>(tl::kSemiAutoCheck)->click();
  if (keep_shape) shell.set_keep_shape(true);
  for (int i = 0; i < 20; ++i) shell.turn(10);

  if (argc >= 3) {
    dialogs.picture = argv[2];
    shell.post({tl::EventKind::Control, tl::kLoadButton, tl::ControlAction::Click});
    shell.turn(0);
  }
  if (!view.empty()) {
    QCursor::setPos(shell.control(tl::kCanvas)->mapToGlobal(QPoint(-50, -50)));  // 100 %: the painting's middle
    shell.post({tl::EventKind::Shortcut, view == "whole" ? tl::kShortcutWholeView : tl::kShortcutActualSize});
    shell.turn(0);
  }
  if (argc >= 4) {
    const int style = std::atoi(argv[3]);
    auto* styles = shell.control_as<tl::ListControl>(tl::kStyleList);
    styles->setCurrentRow(style);
    shell.turn(0);
    // Draws of a few tens of ms vary by half from one run to the next on a shared
    // machine: alternate windowless and window runs and compare the medians.
    const int runs = argc >= 5 ? std::max(1, std::atoi(argv[4])) : 7;
    std::vector<double> window, headless;
    std::string status;
    headless_draw_seconds(argv[2], style, shell.canvas_width(), shell.canvas_height(), status);  // first touch of memory
    for (int i = 0; i < runs; ++i) {
      headless.push_back(headless_draw_seconds(argv[2], style, shell.canvas_width(), shell.canvas_height(), status));
      const auto start = std::chrono::steady_clock::now();
      shell.post({tl::EventKind::Control, tl::kDrawButton, tl::ControlAction::Click});
      shell.turn(0);
      window.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    const double w = median(window), h = median(headless);
    std::printf("style %d on a %d x %d canvas, median of %d Draws: window %.3f s to \"%s\", headless %.3f s to \"%s\"; "
                "window / headless = %.2f\n",
                style, shell.canvas_width(), shell.canvas_height(), runs, w,
                shell.control_as<QLabel>(tl::kStatusText)->text().toStdString().c_str(), h, status.c_str(),
                h > 0 ? w / h : 0.0);
  }
  if (!view.empty() && argc >= 4) {
    // From the last Draw's end: the view's repaint starts then.
    const auto start = std::chrono::steady_clock::now();
    while (!shell.full_size_painting() && std::chrono::steady_clock::now() - start < std::chrono::minutes(10))
      shell.turn(10);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const tl::Image* painting = shell.full_size_painting();
    std::printf("full-size view: %d x %d ready %.2f s after the Draw's end; status \"%s\"\n",
                painting ? painting->width : 0, painting ? painting->height : 0, took, status_of(shell).c_str());
  }
  if (!film_file.empty()) {
    dialogs.save = film_file;
    const auto start = std::chrono::steady_clock::now();
    shell.post({tl::EventKind::Shortcut, tl::kShortcutFilm});
    shell.turn(0);
    while (shell.saving_full_size()) shell.turn(10);
    // The view's repaint, given up for the film, runs again after it.
    while (!view.empty() && shell.repainting_full_size()) shell.turn(10);
    std::printf("film: %.2f s to \"%s\"\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                status_of(shell).c_str());
  }
  if (!dialog.empty()) {
    // The screen with the dialog over the window, in place of the window's shot.
    dialogs.shown = dialog;
    dialogs.shot_path = QString::fromLocal8Bit(argv[1]);
    if (dialog == "replace") dialogs.save = argc >= 3 ? argv[2] : "";
    shell.post({tl::EventKind::Control, dialog == "load" ? tl::kLoadButton : tl::kSaveButton, tl::ControlAction::Click});
    shell.turn(0);
    for (int i = 0; i < 10; ++i) shell.turn(10);
    shell.window().close();
    while (shell.turn(0)) {
    }
    if (!dialogs.shot) std::fprintf(stderr, "no %s dialog was shown\n", dialog.c_str());
    return dialogs.shot ? 0 : 1;
  }
  if (before) shell.show_before(true);
  QPixmap shot;
  if (!full_size_file.empty()) {
    dialogs.save = full_size_file;
    save_full_size(shell, shot);
  }
  if (menu) {
    QWidget* canvas = shell.control(tl::kCanvas);
    const QPoint at(canvas->width() / 2, canvas->height() / 2);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, canvas->mapToGlobal(at));
    QApplication::sendEvent(canvas, &e);
  }
  for (int i = 0; i < 10; ++i) shell.turn(10);
  // The window with what is open over it (the menu).
  if (shot.isNull()) shot = shoot(shell);
  if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  shell.window().close();
  while (shell.turn(0)) {
  }
  return 0;
}
