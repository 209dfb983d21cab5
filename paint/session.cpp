#include "paint/session.h"

#include <algorithm>

namespace tl {

Session::Session(Host& h, std::uint64_t seed) : host(h), random(seed) { resize_canvas(); }

void Session::resize_canvas(Colour fill) {
  const int w = std::max(0, canvas_width() - 4);
  const int h = std::max(0, canvas_height() - 4);
  canvas = Image(w, h, 3);
  for (std::size_t i = 0; i < canvas.pixels.size(); i += 3) {
    canvas.pixels[i] = static_cast<std::uint8_t>(red_of(fill));
    canvas.pixels[i + 1] = static_cast<std::uint8_t>(green_of(fill));
    canvas.pixels[i + 2] = static_cast<std::uint8_t>(blue_of(fill));
  }
}

}  // namespace tl
