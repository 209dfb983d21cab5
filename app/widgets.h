// The few widgets that need more than Qt gives: the main window's hooks, the
// canvas control and a list that reports every click, even on its empty area.
#pragma once

#include <QListWidget>
#include <QWidget>
#include <functional>
#include <string>

#include "app/events.h"
#include "platform/image.h"

namespace tl {

// Window 0. Closing it is a request the loop answers; the window stays until
// shut-down has read its geometry. A file dropped on it is handed on.
class MainWindow : public QWidget {
 public:
  MainWindow();
  std::function<void()> on_close;
  std::function<void()> on_resize;
  std::function<void(const std::string& path)> on_drop;
  QColor background;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
};

// The one local file a drag carries; empty for anything else (several files, a web address, text).
std::string dropped_file(const QMimeData* data);

// Control 0: the canvas surface inside a 2-pixel sunken edge. A pen's tip
// reports as the mouse would, with its pressure; its eraser end does nothing.
class CanvasView : public QWidget {
 public:
  static constexpr int kEdge = 2;
  explicit CanvasView(QWidget* parent);
  void set_surface(const Image* surface) { surface_ = surface; }
  std::function<void(ControlAction, int x, int y, int buttons, double pressure)> on_mouse;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void tabletEvent(QTabletEvent* e) override;

 private:
  void report(ControlAction action, QMouseEvent* e);
  const Image* surface_ = nullptr;
};

// A list whose every left press is one command, whatever it changed: a press on
// the entry already chosen runs again, a press on the empty area leaves nothing
// selected. Keyboard moves report a change.
class ListControl : public QListWidget {
 public:
  explicit ListControl(QWidget* parent);
  std::function<void()> on_event;
  // Selects `row` (-1: none) without reporting it, as a program's own change.
  void select_quietly(int row);
  int selected_row() const;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  bool in_press_ = false;
};

}  // namespace tl
