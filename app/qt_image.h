// Image slots shown by Qt controls: a deep copy, so the slot may change after.
#pragma once

#include <QPixmap>

#include "platform/image.h"

namespace tl {

// `opaque` ignores an alpha channel, as an image control shows a 32-bit image.
QImage to_qimage(const Image& image, bool opaque = false);
QPixmap to_pixmap(const Image* image, bool opaque = false);  // null pixmap for an empty slot

}  // namespace tl
