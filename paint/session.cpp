#include "paint/session.h"

#include <algorithm>

namespace tl {

Session::Session(Host& h, std::uint64_t seed) : first_seed(seed), host(h), random(seed) { resize_canvas(); }

void Session::paint_at_size(int w, int h) {
  // Kept at 1 or more, because a positive full_w_ is what marks the full-size mode.
  full_w_ = std::max(w, 1);
  full_h_ = std::max(h, 1);
  // Assigned in place, as `scaled` refers to this object and follows it.
  scale = Scale::of_area(full_w_, full_h_);
  draw.set_stroke_width(scale.lenf(1));
  resize_canvas();
}

Workers& Session::workers() {
  // Asked for, not made: a pool the system let start smaller is kept.
  if (!workers_ || workers_asked_ != std::max(1, threads)) {
    draw.set_band_runner(nullptr);  // the drawing must not keep the old pool
    workers_.reset();
    workers_asked_ = std::max(1, threads);
    workers_ = std::make_unique<Workers>(threads);
  }
  return *workers_;
}

void Session::resize_canvas(Colour fill) {
  const int edge = at_full_size() ? 0 : kCanvasEdge;
  const int w = std::max(0, canvas_width() - edge);
  const int h = std::max(0, canvas_height() - edge);
  BandRunner* runner = band_runner();
  // Every byte is written below: a surface of the same size is kept.
  if (canvas.width != w || canvas.height != h || canvas.bytes_per_pixel != 3) canvas = Image(w, h, 3);
  // A fresh surface bears no paint.
  height.reset(w, h);
  height_undo = HeightPlane();
  in_parts(runner, h, [&](int y0, int y1) {
    const std::size_t end = static_cast<std::size_t>(y1) * canvas.stride();
    for (std::size_t i = static_cast<std::size_t>(y0) * canvas.stride(); i < end; i += 3) {
      canvas.pixels[i] = static_cast<std::uint8_t>(red_of(fill));
      canvas.pixels[i + 1] = static_cast<std::uint8_t>(green_of(fill));
      canvas.pixels[i + 2] = static_cast<std::uint8_t>(blue_of(fill));
    }
  });
}

}  // namespace tl
