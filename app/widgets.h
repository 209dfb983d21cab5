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
//
// Besides the surface as it is, the control can show it at the photo's own
// shape (fitted, the rest dark: the mouse positions are brought back to the
// surface), the photo in its place ("before"), and a view of the painting at
// the picture's own size, zoomed and panned, where the mouse paints nothing.
class CanvasView : public QWidget {
 public:
  static constexpr int kEdge = 2;
  explicit CanvasView(QWidget* parent);
  void set_surface(const Image* surface) { surface_ = surface; }
  std::function<void(ControlAction, int x, int y, int buttons, double pressure)> on_mouse;

  // The surface fitted at the shape of a w x h picture; 0 x 0: stretched over
  // the whole control, as always.
  void set_shape(int w, int h);
  bool keeps_shape() const { return shape_w_ > 0; }
  // The photo: as the canvas has it (stretched to the control), and at its own
  // size (none: the canvas's, enlarged). Asked for at each paint.
  std::function<const Image*()> photo_on_canvas, photo_own_size;
  void show_before(bool shown);
  bool showing_before() const { return before_; }

  // The view of a w x h painting: at 100 %, centred on what is under `at` (a
  // point of the control; outside it, the middle of the painting), or whole.
  void view_actual_size(int w, int h, QPoint at);
  void view_whole(int w, int h);
  void leave_view();
  bool in_view() const { return view_w_ > 0; }
  double zoom() const { return zoom_; }
  // The painting at its own size; none: the canvas enlarged in its place.
  void set_painting(const Image* painting);
  // A line over the view (what it shows, how far the painting is).
  void set_note(const QString& note);
  // Keeps the point under `at` where it is.
  void zoom_about(QPointF at, double factor);
  // Where a point of the painting shows in the control.
  QPointF view_point(QPointF painting_point) const;
  // Space held: a drag pans, whatever the button.
  void set_space_held(bool held) { space_held_ = held; }
  // The zoom or the place changed.
  std::function<void()> on_view_changed;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void tabletEvent(QTabletEvent* e) override;

 private:
  void report(ControlAction action, QPointF at, int buttons, double pressure);
  QRect inside() const;
  // Where the surface shows at the photo's shape.
  QRectF shape_rect() const;
  // A point of the control on the surface, in its pixels.
  QPointF surface_point(QPointF at) const;
  void keep_in_view();
  const Image* surface_ = nullptr;
  int shape_w_ = 0, shape_h_ = 0;
  bool before_ = false;
  int view_w_ = 0, view_h_ = 0;
  double zoom_ = 1;
  QPointF centre_;  // the painting's point at the middle of the control
  const Image* painting_ = nullptr;
  QString note_;
  bool space_held_ = false, panning_ = false;
  QPointF pan_from_;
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
