// tachelune-window-shot: starts the window, optionally loads a picture and runs
// Draw with a style, then writes a screenshot of the window as PNG and prints
// the time Draw took. For looking at the window under Xvfb (scripts/screenshot).
//
//   tachelune-window-shot OUT.png [PICTURE [STYLE]]
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/shell.h"

namespace {

struct AnswerDialogs : tl::FileDialogs {
  std::string picture;
  std::string open_file(const tl::DialogRequest&) override { return picture; }
  std::string save_file(const tl::DialogRequest&) override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: tachelune-window-shot OUT.png [PICTURE [STYLE]]\n", stderr);
    return 2;
  }
  QApplication app(argc, argv);
  AnswerDialogs dialogs;
  tl::Shell shell(dialogs, 1);
  shell.tone_output = [](int, int) {};  // timings leave the tones out
  shell.start_up({});
  for (int i = 0; i < 20; ++i) shell.turn(10);

  if (argc >= 3) {
    dialogs.picture = argv[2];
    shell.post({tl::EventKind::Control, tl::kLoadButton, tl::ControlAction::Click});
    shell.turn(0);
  }
  if (argc >= 4) {
    const int style = std::atoi(argv[3]);
    auto* styles = shell.control_as<tl::ListControl>(tl::kStyleList);
    styles->setCurrentRow(style);
    shell.turn(0);
    const auto start = std::chrono::steady_clock::now();
    shell.post({tl::EventKind::Control, tl::kDrawButton, tl::ControlAction::Click});
    shell.turn(0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("style %d: Draw to \"%s\" in %.3f s on a %d x %d canvas\n", style,
                shell.control_as<QLabel>(tl::kStatusText)->text().toStdString().c_str(), took.count(),
                shell.canvas_width(), shell.canvas_height());
  }
  for (int i = 0; i < 10; ++i) shell.turn(10);
  QPixmap shot = shell.window().screen()->grabWindow(shell.window().winId());
  if (shot.isNull() || shot.width() < 10) shot = shell.window().grab();
  if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  shell.window().close();
  while (shell.turn(0)) {
  }
  return 0;
}
