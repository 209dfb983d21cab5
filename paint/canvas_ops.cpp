#include "paint/canvas_ops.h"

#include <algorithm>

#include "paint/picture.h"
#include "paint/stroke_loop.h"

namespace tl {

void take_undo_snapshot(Session& s) {
  if (!s.draw.begin_drawing(s.canvas_output())) return;
  s.state.drawing_active = true;
  s.draw.grab_region(kUndoSlot, 0, 0, s.canvas_width(), s.canvas_height());
  end_canvas(s);
}

void restore_undo_snapshot(Session& s) {
  begin_canvas(s);
  s.draw.draw_image(kUndoSlot, 0, 0);
  end_canvas(s);
}

void clear_canvas(Session& s) {
  begin_canvas(s);
  s.draw.fill_box(1, 1, s.canvas_width(), s.canvas_height(), pack_rgb(0, 0, 0));
  end_canvas(s);
}

void build_colour_grids(Session& s, int w, int h) {
  s.working_grid.dimension(w + 1, h + 1);
  s.source_grid.dimension(w + 1, h + 1);
  const Image* pic = s.images.get(kPictureSlot);
  if (!pic) return;
  // The read rule in the default mode gives red, green, blue and alpha 0; read the
  // bytes directly, inside the picture only (cells beyond it stay 0).
  s.state.drawing_active = true;
  const int bpp = pic->bytes_per_pixel;
  for (int x = 0; x < w && x < pic->width; ++x) {
    Colour* wc = s.working_grid.column(x);
    Colour* sc = s.source_grid.column(x);
    for (int y = 0; y < h && y < pic->height; ++y) {
      const std::uint8_t* p = pic->pixels.data() + (static_cast<std::size_t>(y) * pic->width + x) * bpp;
      wc[y] = sc[y] = pack_rgb(p[0], p[1], p[2]);
    }
  }
  s.state.drawing_active = false;
}

namespace {

void refit_grids(Session& s, const Image& decoded) {
  if (!decoded.empty()) {
    refit_picture(s, decoded);
    return;
  }
  s.working_grid.dimension(s.state.decoded_width + 1, s.state.decoded_height + 1);
  s.source_grid.dimension(s.state.decoded_width + 1, s.state.decoded_height + 1);
}

}  // namespace

void canvas_control_resized(Session& s, const Image& decoded) {
  SharedState& st = s.state;
  // A painting at its own size keeps its size whatever the window did; the
  // resize still stops a run where it stopped in the window.
  if (s.at_full_size()) {
    s.host.set_stop(true);
    return;
  }
  const bool drawing = st.drawing_active || s.draw.is_open();
  s.resize_pending_surface = drawing;
  s.resize_pending_grids = drawing;
  if (!drawing) {
    s.resize_canvas();
    clear_canvas(s);
    refit_grids(s, decoded);
  }
  st.paint_width = s.canvas_width();
  st.paint_height = s.canvas_height();
  s.host.set_stop(true);
}

bool apply_pending_resize(Session& s, const Image& decoded) {
  if (s.draw.is_open()) return false;
  const bool any = s.resize_pending_surface || s.resize_pending_grids;
  if (s.resize_pending_surface) {
    const Image old = s.canvas;
    s.resize_canvas();
    const int w = std::min(old.width, s.canvas.width);
    const int h = std::min(old.height, s.canvas.height);
    for (int y = 0; y < h; ++y) std::copy_n(old.at(0, y), static_cast<std::size_t>(w) * 3, s.canvas.at(0, y));
    s.resize_pending_surface = false;
  }
  if (s.resize_pending_grids) {
    refit_grids(s, decoded);
    s.resize_pending_grids = false;
  }
  return any;
}

}  // namespace tl
