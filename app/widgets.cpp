/*
 * Passes window, mouse, pen and list events to the program through function hooks, and paints the
 * canvas either as its surface or as a zoomed view. CanvasView has two modes, told apart by
 * view_w_. Outside the view, mouse and pen events go through report to on_mouse in surface pixels;
 * inside it they pan or zoom and paint nothing. Entering, zooming and panning end in keep_in_view,
 * which clamps the centre, asks for a repaint and calls on_view_changed. Images are held as
 * borrowed pointers, so each has to outlive its use here.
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
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <qdrawutil.h>

namespace tl {

// CustomizeWindowHint drops Qt's default title-bar hints, which leaves the window without minimise
// and maximise buttons.
MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {
  setAcceptDrops(true);
}

// An empty result doubles as the refusal: dragEnterEvent and dropEvent both test it, so they agree
// on what is taken.
std::string dropped_file(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  return urls.front().toLocalFile().toStdString();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (!dropped_file(e->mimeData()).empty()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
  const std::string path = dropped_file(e->mimeData());
  if (path.empty()) return;
  e->acceptProposedAction();
  if (on_drop) on_drop(path);
}

void MainWindow::closeEvent(QCloseEvent* e) {
  // Ignored before the hook runs, so Qt leaves the window open even when no hook is set.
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
  setMouseTracking(true);
  // Qt no longer erases before a paint, so a pixel that paintEvent leaves undrawn may keep old
  // content.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

namespace {

// Around the photo's shape and the view's painting.
const QColor kDark(24, 24, 24);
constexpr double kMinZoom = 1.0 / 64, kMaxZoom = 32;

// A view of an image's bytes, no copy: the image outlives the paint.
QImage view_of(const Image& img) {
  // The stride is given because QImage would otherwise assume rows padded to 4 bytes, which could
  // skew a 3-byte image.
  return QImage(img.pixels.data(), img.width, img.height, img.stride(),
                img.bytes_per_pixel == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
}

bool shows(const Image* img) { return img && !img->empty() && img->bytes_per_pixel >= 3; }

}  // namespace

QRect CanvasView::inside() const { return rect().adjusted(kEdge, kEdge, -kEdge, -kEdge); }

// One size of zero or less clears both, so testing shape_w_ alone is enough elsewhere.
void CanvasView::set_shape(int w, int h) {
  shape_w_ = w > 0 && h > 0 ? w : 0;
  shape_h_ = w > 0 && h > 0 ? h : 0;
  update();
}

void CanvasView::show_before(bool shown) {
  if (before_ == shown) return;
  before_ = shown;
  update();
}

// The smaller of the two ratios fits the shape. In a 750 x 610 room a 4000 x 3000 photo gets
// 0.1875, so 750 x 562.5, with 23.75 pixels left above and below.
QRectF CanvasView::shape_rect() const {
  const QRectF room = inside();
  if (shape_w_ <= 0 || room.isEmpty()) return room;
  const double scale = std::min(room.width() / shape_w_, room.height() / shape_h_);
  const QSizeF size(shape_w_ * scale, shape_h_ * scale);
  return QRectF(room.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// Undoes the fit of shape_rect, each axis with its own scale; without a shape it just takes off
// the edge. Nothing is clamped, so a point beside the shape gives a position outside the surface.
QPointF CanvasView::surface_point(QPointF at) const {
  if (shape_w_ <= 0 || !surface_ || surface_->empty()) return at - QPointF(kEdge, kEdge);
  const QRectF shown = shape_rect();
  return {(at.x() - shown.x()) * surface_->width / shown.width(), (at.y() - shown.y()) * surface_->height / shown.height()};
}

void CanvasView::view_actual_size(int w, int h, QPoint at) {
  QPointF centre(w / 2.0, h / 2.0);
  if (rect().contains(at) && surface_ && !surface_->empty()) {
    // Read before zoom_ and centre_ change. In the view, the point comes out in painting pixels
    // already; outside it is a surface pixel and is scaled up: x 375 on a 750-wide surface is 2000
    // in a 4000-wide painting.
    const QPointF on = in_view() ? centre_ + (QPointF(at) - QRectF(rect()).center()) / zoom_ : surface_point(at);
    const double sx = in_view() ? 1.0 : static_cast<double>(w) / surface_->width;
    const double sy = in_view() ? 1.0 : static_cast<double>(h) / surface_->height;
    centre = QPointF(on.x() * sx, on.y() * sy);
  }
  view_w_ = w;
  view_h_ = h;
  zoom_ = 1;
  centre_ = centre;
  keep_in_view();
}

// Both sizes must be above zero, as they divide. A small picture is enlarged to fit.
void CanvasView::view_whole(int w, int h) {
  view_w_ = w;
  view_h_ = h;
  const QRect room = inside();
  zoom_ = std::clamp(std::min(static_cast<double>(room.width()) / w, static_cast<double>(room.height()) / h), kMinZoom,
                     kMaxZoom);
  centre_ = QPointF(w / 2.0, h / 2.0);
  keep_in_view();
}

void CanvasView::leave_view() {
  view_w_ = view_h_ = 0;
  painting_ = nullptr;
  panning_ = false;
  note_.clear();
  update();
}

// The pointer is kept, not the pixels: pass nullptr or another image before the old one is freed.
void CanvasView::set_painting(const Image* painting) {
  painting_ = painting;
  update();
}

void CanvasView::set_note(const QString& note) {
  // The shell sends the note at each tick of its repaint timer; unchanged text costs no paint.
  if (note_ == note) return;
  note_ = note;
  update();
}

QPointF CanvasView::view_point(QPointF painting_point) const {
  return QRectF(rect()).center() + (painting_point - centre_) * zoom_;
}

void CanvasView::zoom_about(QPointF at, double factor) {
  if (!in_view()) return;
  const QPointF mid = QRectF(rect()).center();
  const QPointF under = centre_ + (at - mid) / zoom_;
  zoom_ = std::clamp(zoom_ * factor, kMinZoom, kMaxZoom);
  // Uses the clamped zoom, so at a limit nothing drifts. From zoom 1, centre 1000 and a pointer
  // 100 right of the middle, the point is 1100; at 1.25 the centre becomes 1100 - 80 = 1020.
  centre_ = under - (at - mid) / zoom_;
  keep_in_view();
}

// The middle of the control stays over the painting: it cannot be panned away.
void CanvasView::keep_in_view() {
  centre_.setX(std::clamp(centre_.x(), 0.0, static_cast<double>(view_w_)));
  centre_.setY(std::clamp(centre_.y(), 0.0, static_cast<double>(view_h_)));
  update();
  if (on_view_changed) on_view_changed();
}

void CanvasView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  qDrawShadePanel(&p, rect(), palette(), true, kEdge);
  const QRect room = inside();
  // The part drawn below reaches a little past the room and would otherwise cover the edge.
  p.setClipRect(room);
  const Image* photo = before_ && photo_on_canvas ? photo_on_canvas() : nullptr;
  if (in_view()) {
    p.fillRect(room, kDark);
    const Image* own = before_ && photo_own_size ? photo_own_size() : nullptr;
    // Falls back to the canvas-sized image when the full-size one is absent; either is stretched
    // to view_w_ x view_h_.
    const Image* shown = before_ ? (shows(own) ? own : photo) : (shows(painting_) ? painting_ : surface_);
    if (shows(shown)) {
      // Only the part that shows, in the image's own pixels: Qt converts what
      // it draws, and a whole painting of 24 megapixels is 96 MB each time.
      const double sx = static_cast<double>(shown->width) / view_w_, sy = static_cast<double>(shown->height) / view_h_;
      const QPointF from = (QPointF(room.topLeft()) - view_point({0, 0})) / zoom_;
      // QRect's bottomRight is the last pixel inside, hence the one added to reach the far border.
      const QPointF to = (QPointF(room.bottomRight()) + QPointF(1, 1) - view_point({0, 0})) / zoom_;
      // Rounded outwards with a pixel to spare, so partly visible pixels are drawn and blending
      // has neighbours. With sx 0.1875, painting x 1000 to 1750 gives columns 186 up to 330, not
      // included.
      const int x0 = std::clamp(static_cast<int>(std::floor(from.x() * sx)) - 1, 0, shown->width);
      const int y0 = std::clamp(static_cast<int>(std::floor(from.y() * sy)) - 1, 0, shown->height);
      const int x1 = std::clamp(static_cast<int>(std::ceil(to.x() * sx)) + 1, 0, shown->width);
      const int y1 = std::clamp(static_cast<int>(std::ceil(to.y() * sy)) + 1, 0, shown->height);
      if (x1 > x0 && y1 > y0) {
        const QImage part(shown->pixels.data() + static_cast<std::size_t>(y0) * shown->stride() +
                              static_cast<std::size_t>(x0) * shown->bytes_per_pixel,
                          x1 - x0, y1 - y0, shown->stride(),
                          shown->bytes_per_pixel == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        // Computed back from the rounded columns and rows, so the part lands where the whole image
        // would have put it.
        const QRectF target(view_point({x0 / sx, y0 / sy}), QSizeF((x1 - x0) / sx * zoom_, (y1 - y0) / sy * zoom_));
        // Enlarged, each pixel stays a square; shrunk, the pixels are blended.
        p.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1 || (shown != painting_ && shown != own));
        p.drawImage(target, part);
      }
    }
    if (!note_.isEmpty()) {
      const QRect box = p.fontMetrics().boundingRect(note_).adjusted(-6, -3, 6, 3);
      const QRect placed(room.topLeft() + QPoint(6, 6), box.size());
      p.fillRect(placed, QColor(0, 0, 0, 170));
      p.setPen(Qt::white);
      p.drawText(placed, Qt::AlignCenter, note_);
    }
    return;
  }
  const Image* shown = before_ ? photo : surface_;
  if (!shows(shown)) {
    p.fillRect(room, Qt::black);
    return;
  }
  if (shape_w_ > 0) {
    p.fillRect(room, kDark);
    // The whole surface (or the photo as the surface has it) in the shape's rectangle.
    const QRectF source(0, 0, surface_ && !surface_->empty() ? surface_->width : shown->width,
                        surface_ && !surface_->empty() ? surface_->height : shown->height);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(shape_rect(), view_of(*shown), source);
    return;
  }
  p.drawImage(QPoint(kEdge, kEdge), view_of(*shown));
}

void CanvasView::report(ControlAction action, QPointF at, int buttons, double pressure) {
  if (!on_mouse) return;
  // Stretched, the control's pixel less the edge, as it always was.
  const QPoint on = shape_w_ > 0 ? surface_point(at).toPoint() : at.toPoint() - QPoint(kEdge, kEdge);
  on_mouse(action, on.x(), on.y(), buttons, pressure);
}

void CanvasView::mousePressEvent(QMouseEvent* e) {
  if (in_view()) {
    // A drag pans; the context menu still comes with the right button.
    if (e->button() == Qt::LeftButton || e->button() == Qt::MiddleButton || space_held_) {
      panning_ = true;
      pan_from_ = e->position();
    }
    return;
  }
  // The mask keeps Qt's left (1), right (2) and middle (4) bits.
  report(e->button() == Qt::LeftButton ? ControlAction::LeftDown : ControlAction::OtherMouse, e->position(),
         static_cast<int>(e->buttons() & 7), 1.0);
}

// Qt sends a double click in place of the second press; without this a quick second dab would lose
// its press.
void CanvasView::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void CanvasView::mouseReleaseEvent(QMouseEvent* e) {
  if (in_view()) {
    if (!(e->buttons() & (Qt::LeftButton | Qt::MiddleButton))) panning_ = false;
    return;
  }
  report(e->button() == Qt::LeftButton ? ControlAction::LeftUp : ControlAction::OtherMouse, e->position(),
         static_cast<int>(e->buttons() & 7), 1.0);
}

void CanvasView::mouseMoveEvent(QMouseEvent* e) {
  if (in_view()) {
    if (panning_) {
      // Subtracted so the painting follows the hand: 100 pixels to the right at zoom 2 move the
      // centre 50 painting pixels to the left.
      centre_ -= (e->position() - pan_from_) / zoom_;
      pan_from_ = e->position();
      keep_in_view();
    }
    return;
  }
  // While the left button is held the cursor stays on the canvas.
  if (e->buttons() & Qt::LeftButton) {
    const QPoint at = e->position().toPoint();
    const QPoint kept(std::clamp(at.x(), 0, std::max(0, width() - 1)), std::clamp(at.y(), 0, std::max(0, height() - 1)));
    // Moved back only when it has left, and the report below still carries the position before the
    // correction.
    if (kept != at) QCursor::setPos(mapToGlobal(kept));
  }
  report(ControlAction::MouseMove, e->position(), static_cast<int>(e->buttons() & 7), 1.0);
}

void CanvasView::wheelEvent(QWheelEvent* e) {
  if (!in_view()) {
    e->ignore();
    return;
  }
  // 1.25 times a notch (120 eighths of a degree); a touchpad's smaller steps in proportion.
  zoom_about(e->position(), std::pow(1.25, e->angleDelta().y() / 120.0));
  e->accept();
}

void CanvasView::tabletEvent(QTabletEvent* e) {
  // Other pointers (a puck) are left to Qt, which turns them into mouse events.
  const auto type = e->pointerType();
  if (type != QPointingDevice::PointerType::Pen && type != QPointingDevice::PointerType::Eraser) {
    e->ignore();
    return;
  }
  // In the view the pen pans as the mouse does.
  if (in_view()) {
    e->ignore();
    return;
  }
  // Taken, so Qt makes no mouse event of it as well: each pen event paints once.
  e->accept();
  // Returns after the accept, so the eraser does not come back as a mouse event.
  if (type == QPointingDevice::PointerType::Eraser) return;
  const bool left = e->button() == Qt::LeftButton;
  ControlAction action = ControlAction::MouseMove;
  if (e->type() == QEvent::TabletPress) action = left ? ControlAction::LeftDown : ControlAction::OtherMouse;
  if (e->type() == QEvent::TabletRelease) action = left ? ControlAction::LeftUp : ControlAction::OtherMouse;
  const QPointingDevice* device = e->pointingDevice();
  // A pen without a pressure sensor paints at full pressure, like the mouse.
  const bool has_pressure = device && device->capabilities().testFlag(QInputDevice::Capability::Pressure);
  report(action, e->position(), static_cast<int>(e->buttons() & 7), has_pressure ? e->pressure() : 1.0);
}

ListControl::ListControl(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    // During a press mousePressEvent reports by itself; without the flag a press that changes the
    // selection would count twice.
    if (!in_press_ && on_event) on_event();
  });
}

void ListControl::select_quietly(int row) {
  const QSignalBlocker quiet(this);
  if (row < 0) {
    clearSelection();
    // Qt keeps the current row apart from the selection, so both are cleared.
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
  in_press_ = true;
  QListWidget::mousePressEvent(e);
  in_press_ = false;
  if (!indexAt(e->position().toPoint()).isValid()) select_quietly(-1);
  // Outside any test of change, so a press on the row already chosen reports too.
  if (on_event) on_event();
}

void ListControl::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) QListWidget::mouseDoubleClickEvent(e);
}

}  // namespace tl
