/*
 * Turns Qt events into calls through std::function hooks, which are tested first, so an unset hook
 * is skipped. The window hands on closes, resizes and single-file drops. The canvas folds mouse
 * and pen into one on_mouse call with surface coordinates, a button mask and a pressure. The list
 * reports a press through on_event once its selection has settled, so the handler can read
 * selected_row(). The canvas holds a plain pointer to its surface, so the image must stay alive
 * while it is set.
 */
#include "app/widgets.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTabletEvent>
#include <qdrawutil.h>

namespace tl {

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {
  setAcceptDrops(true);
}

std::string dropped_file(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  return urls.front().toLocalFile().toStdString();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
  // Qt sends the later drop only if the drag was accepted here, so both handlers use the same
  // test.
  if (!dropped_file(e->mimeData()).empty()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
  const std::string path = dropped_file(e->mimeData());
  if (path.empty()) return;
  e->acceptProposedAction();
  if (on_drop) on_drop(path);
}

void MainWindow::closeEvent(QCloseEvent* e) {
  // An ignored close event leaves the window open, so close() by itself amounts to a call of
  // on_close.
  e->ignore();
  if (on_close) on_close();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (on_resize) on_resize();
}

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background);
}

CanvasView::CanvasView(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt would send moves only while a button is held.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CanvasView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  qDrawShadePanel(&p, rect(), palette(), true, kEdge);
  const QRect inside = rect().adjusted(kEdge, kEdge, -kEdge, -kEdge);
  if (!surface_ || surface_->empty()) {
    p.fillRect(inside, Qt::black);
    return;
  }
  // A view of the surface's bytes, no copy: the surface outlives the paint.
  const QImage view(surface_->pixels.data(), surface_->width, surface_->height, surface_->stride(),
                    QImage::Format_RGB888);
  // A surface larger than the control would otherwise paint over the right and bottom edge.
  p.setClipRect(inside);
  p.drawImage(QPoint(kEdge, kEdge), view);
}

void CanvasView::report(ControlAction action, QMouseEvent* e) {
  // Takes the edge off, so (2, 2) in the control is surface pixel (0, 0); on the edge itself the
  // result can be negative. The mask keeps left (1), right (2) and middle (4).
  const QPoint at = e->position().toPoint();
  if (on_mouse) on_mouse(action, at.x() - kEdge, at.y() - kEdge, static_cast<int>(e->buttons() & 7), 1.0);
}

void CanvasView::mousePressEvent(QMouseEvent* e) {
  report(e->button() == Qt::LeftButton ? ControlAction::LeftDown : ControlAction::OtherMouse, e);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt sends the second press of a quick pair as a double click, so it has to count as a press or
  // that stroke would be lost.
  report(e->button() == Qt::LeftButton ? ControlAction::LeftDown : ControlAction::OtherMouse, e);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* e) {
  report(e->button() == Qt::LeftButton ? ControlAction::LeftUp : ControlAction::OtherMouse, e);
}

void CanvasView::mouseMoveEvent(QMouseEvent* e) {
  // While the left button is held the cursor stays on the canvas.
  if (e->buttons() & Qt::LeftButton) {
    const QPoint at = e->position().toPoint();
    // The inner max keeps the upper bound from falling below 0 in an empty control, which
    // std::clamp requires.
    const QPoint kept(std::clamp(at.x(), 0, std::max(0, width() - 1)), std::clamp(at.y(), 0, std::max(0, height() - 1)));
    if (kept != at) QCursor::setPos(mapToGlobal(kept));
  }
  report(ControlAction::MouseMove, e);
}

void CanvasView::tabletEvent(QTabletEvent* e) {
  // Other pointers (a puck) are left to Qt, which turns them into mouse events.
  const auto type = e->pointerType();
  if (type != QPointingDevice::PointerType::Pen && type != QPointingDevice::PointerType::Eraser) {
    // An ignored tablet event is what makes Qt produce the mouse event.
    e->ignore();
    return;
  }
  // Taken, so Qt makes no mouse event of it as well: each pen event paints once.
  e->accept();
  if (type == QPointingDevice::PointerType::Eraser) return;
  const bool left = e->button() == Qt::LeftButton;
  ControlAction action = ControlAction::MouseMove;
  if (e->type() == QEvent::TabletPress) action = left ? ControlAction::LeftDown : ControlAction::OtherMouse;
  if (e->type() == QEvent::TabletRelease) action = left ? ControlAction::LeftUp : ControlAction::OtherMouse;
  const QPointingDevice* device = e->pointingDevice();
  // A pen without a pressure sensor paints at full pressure, like the mouse.
  const bool has_pressure = device && device->capabilities().testFlag(QInputDevice::Capability::Pressure);
  const QPoint at = e->position().toPoint();
  if (on_mouse) {
    on_mouse(action, at.x() - kEdge, at.y() - kEdge, static_cast<int>(e->buttons() & 7),
             has_pressure ? e->pressure() : 1.0);
  }
}

ListControl::ListControl(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    if (!in_press_ && on_event) on_event();
  });
}

void ListControl::select_quietly(int row) {
  const QSignalBlocker quiet(this);
  if (row < 0) {
    // Selection and current row are separate in Qt, so both are cleared.
    clearSelection();
    setCurrentRow(-1);
  } else {
    setCurrentRow(row);
  }
  viewport()->update();
}

int ListControl::selected_row() const {
  const QList<QListWidgetItem*> chosen = selectedItems();
  return chosen.isEmpty() ? -1 : row(chosen.front());
}

void ListControl::mousePressEvent(QMouseEvent* e) {
  // Other buttons would move the highlight without the command that goes with
  // it, leaving the list showing one style while Draw paints another.
  if (e->button() != Qt::LeftButton) return;
  // Qt may change the selection inside the base call; the flag mutes that signal so the press is
  // reported once, below.
  in_press_ = true;
  QListWidget::mousePressEvent(e);
  in_press_ = false;
  if (!indexAt(e->position().toPoint()).isValid()) select_quietly(-1);
  if (on_event) on_event();
}

void ListControl::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) QListWidget::mouseDoubleClickEvent(e);
}

}  // namespace tl
