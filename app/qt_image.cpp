/*
 * Wraps the pixels in a QImage without copying, then copies or converts that; anything but 4 bytes
 * per pixel is read as packed RGB.
 */
#include "app/qt_image.h"

#include <QImage>

namespace tl {

QImage to_qimage(const Image& image, bool opaque) {
  if (image.empty()) return {};
  if (image.bytes_per_pixel != 4) {
    return QImage(image.pixels.data(), image.width, image.height, image.stride(), QImage::Format_RGB888).copy();
  }
  // Borrows the pixels, so it must never be returned itself.
  const QImage view(image.pixels.data(), image.width, image.height, image.stride(), QImage::Format_RGBA8888);
  // Dropping alpha keeps each pixel's colour as stored (no premultiplication).
  return opaque ? view.convertToFormat(QImage::Format_RGB32) : view.copy();
}

QPixmap to_pixmap(const Image* image, bool opaque) {
  return image ? QPixmap::fromImage(to_qimage(*image, opaque)) : QPixmap();
}

}  // namespace tl
