#include "paint/canvas_ops.h"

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

}  // namespace tl
