#include "paint/canvas_ops.h"

#include <algorithm>

#include "paint/picture.h"
#include "platform/resize.h"
#include "paint/stroke_loop.h"

namespace tl {

void take_undo_snapshot(Session& s) {
  if (!s.draw.begin_drawing(s.canvas_output())) return;
  s.state.drawing_active = true;
  s.draw.grab_region(kUndoSlot, 0, 0, s.canvas_width(), s.canvas_height());
  s.undo_before_resize = Image();
  s.height_undo.copy_of(s.height, s.band_runner());
  end_canvas(s);
}

void restore_undo_snapshot(Session& s) {
  begin_canvas(s);
  s.draw.draw_image(kUndoSlot, 0, 0);
  end_canvas(s);
  if (s.height_undo.fits(s.height.width, s.height.height)) s.height = s.height_undo;
  else s.height.reset(s.canvas.width, s.canvas.height);
}

void clear_canvas(Session& s) {
  begin_canvas(s);
  s.draw.fill_box(1, 1, s.canvas_width(), s.canvas_height(), pack_rgb(0, 0, 0));
  end_canvas(s);
  s.height.reset(s.canvas.width, s.canvas.height);
}

namespace {

// Both grids over w x h cells of `pic` (cells beyond it stay 0), reaching `e`
// past the painting's edges, which take the edge's colours there.
void fill_grids(Session& s, ColourGrid& working, ColourGrid& source, const Image& pic, int w, int h, int e) {
  working.dimension(w + 1 + e, h + 1 + e);
  source.dimension(w + 1 + e, h + 1 + e);
  working.reach_back(e);
  source.reach_back(e);
  // The read rule in the default mode gives red, green, blue and alpha 0; read the
  // bytes directly, inside the picture only.
  const int bpp = pic.bytes_per_pixel;
  // Columns in runs of 16, so that the picture is read a row span at a time.
  in_parts(s.band_runner(), std::min(w, pic.width), [&](int x0, int x1) {
    for (int xt = x0; xt < x1; xt += 16)
      for (int y = 0; y < h && y < pic.height; ++y) {
        const std::uint8_t* row = pic.pixels.data() + static_cast<std::size_t>(y) * pic.width * bpp;
        for (int x = xt; x < std::min(xt + 16, x1); ++x) {
          const std::uint8_t* p = row + static_cast<std::size_t>(x) * bpp;
          working.column(x)[y] = source.column(x)[y] = pack_rgb(p[0], p[1], p[2]);
        }
      }
  });
  if (e > 0 && pic.width > 0 && pic.height > 0) {
    const int last_x = std::min(w, pic.width) - 1, last_y = std::min(h, pic.height) - 1;
    for (ColourGrid* grid : {&working, &source}) {
      for (int x = 0; x <= last_x; ++x) {
        Colour* column = grid->column(x);
        std::fill(column + last_y + 1, column + grid->rows(), column[last_y]);
      }
      for (int x = last_x + 1; x < grid->cols(); ++x) std::copy_n(grid->column(last_x), grid->rows(), grid->column(x));
    }
  }
}

}  // namespace

void build_colour_grids(Session& s, int w, int h) {
  const Image* pic = s.images.get(kPictureSlot);
  if (!pic) {
    const int e = s.overscan();
    for (ColourGrid* grid : {&s.working_grid, &s.source_grid}) {
      grid->dimension(w + 1 + e, h + 1 + e);
      grid->reach_back(e);
    }
    return;
  }
  s.state.drawing_active = true;
  // At another size than the canvas's, strokes take their colours from the
  // picture as a painting of the reference area holds it: where they are
  // drawn at random, the reference painting's own cell, so that the painting
  // decides on them as the preview does; elsewhere one reference pixel's
  // average wherever they land (a point of a larger picture is noisier, and
  // the painters' thresholds on colour would decide otherwise than on the
  // preview).
  const int rw = std::max(1, s.scale.ref(pic->width)), rh = std::max(1, s.scale.ref(pic->height));
  if ((rw != pic->width || rh != pic->height) && pic->bytes_per_pixel >= 3) {
    const Image small = resize_box_average(*pic, rw, rh, s.band_runner());
    ColourGrid working, source;
    fill_grids(s, working, source, small, rw, rh, kCanvasEdge);
    const Image as_on_canvas = resize_mitchell(small, pic->width, pic->height, s.band_runner());
    fill_grids(s, s.working_grid, s.source_grid, as_on_canvas, w, h, s.overscan());
    s.working_grid.set_reference(std::move(working));
    s.source_grid.set_reference(std::move(source));
  } else {
    fill_grids(s, s.working_grid, s.source_grid, *pic, w, h, s.overscan());
  }
  s.state.drawing_active = false;
}

namespace {

// Black from (1, 1) on, without opening a drawing.
void blacken(Image& img) {
  for (int y = 1; y < img.height; ++y) std::fill_n(img.at(1, y), static_cast<std::size_t>(img.width - 1) * 3, 0);
}

// The paint's thickness follows the painting when it is stretched to another
// size: the nearest pixel's, so that the ridges stay as high.
HeightPlane stretched(const HeightPlane& from, int w, int h) {
  HeightPlane out;
  if (from.v.empty()) return out;
  out.reset(w, h);
  for (int y = 0; y < out.height; ++y) {
    const std::uint16_t* src = from.row(static_cast<int>(static_cast<std::int64_t>(y) * from.height / out.height));
    std::uint16_t* dst = out.row(y);
    for (int x = 0; x < out.width; ++x) dst[x] = src[static_cast<std::int64_t>(x) * from.width / out.width];
  }
  return out;
}

// Each refit starts from the painting as it was before the first of a run of
// resizes (kept until something is drawn), so that dragging the window's edge
// does not blur it a little more at every step.
void refit_canvas(Session& s) {
  if (s.canvas_before_resize.empty()) s.canvas_before_resize = s.canvas;
  const Image& from = s.canvas_before_resize;
  const HeightPlane height = std::move(s.height), height_undo = std::move(s.height_undo);
  s.resize_canvas();
  s.height = stretched(height, s.canvas.width, s.canvas.height);
  s.height_undo = stretched(height_undo, s.canvas.width, s.canvas.height);
  if (s.canvas.empty()) return;
  if (from.empty()) {
    blacken(s.canvas);
    return;
  }
  s.canvas = resize_smooth(from, s.canvas.width, s.canvas.height);
}

// The undo slot holds a grab of the whole control: its surface part is
// refitted as the canvas is, the edge beyond it stays black as a grab leaves it.
void refit_undo_snapshot(Session& s) {
  Image* undo = s.images.get(kUndoSlot);
  if (!undo) return;
  if (s.undo_before_resize.empty()) s.undo_before_resize = *undo;
  const Image& from = s.undo_before_resize;
  const int fw = from.width - kCanvasEdge, fh = from.height - kCanvasEdge;
  Image refitted(s.canvas_width(), s.canvas_height(), from.bytes_per_pixel);
  const int w = std::min(s.canvas.width, refitted.width), h = std::min(s.canvas.height, refitted.height);
  if (fw > 0 && fh > 0 && w > 0 && h > 0) {
    Image surface(fw, fh, from.bytes_per_pixel);
    for (int y = 0; y < fh; ++y) std::copy_n(from.at(0, y), static_cast<std::size_t>(surface.stride()), surface.at(0, y));
    const Image fitted = resize_smooth(surface, w, h);
    for (int y = 0; y < h; ++y) std::copy_n(fitted.at(0, y), static_cast<std::size_t>(fitted.stride()), refitted.at(0, y));
  }
  s.images.put(kUndoSlot, std::move(refitted));
}

void refit_grids(Session& s, const Image& decoded) {
  if (!decoded.empty()) {
    refit_picture(s, decoded);
    return;
  }
  s.working_grid.dimension(s.state.decoded_width + 1, s.state.decoded_height + 1);
  s.source_grid.dimension(s.state.decoded_width + 1, s.state.decoded_height + 1);
}

}  // namespace

void canvas_control_resized(Session& s, const Image& decoded, bool running) {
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
    refit_canvas(s);
    refit_undo_snapshot(s);
    refit_grids(s, decoded);
  }
  st.paint_width = s.canvas_width();
  st.paint_height = s.canvas_height();
  if (running || drawing) {
    s.host.set_stop(true);
    s.stopped_by_resize = true;
  }
}

bool apply_pending_resize(Session& s, const Image& decoded) {
  if (s.draw.is_open()) return false;
  if (s.stopped_by_resize) {
    s.host.set_stop(false);
    s.stopped_by_resize = false;
  }
  const bool any = s.resize_pending_surface || s.resize_pending_grids;
  if (s.resize_pending_surface) {
    refit_canvas(s);
    refit_undo_snapshot(s);
    s.resize_pending_surface = false;
  }
  if (s.resize_pending_grids) {
    refit_grids(s, decoded);
    s.resize_pending_grids = false;
  }
  return any;
}

}  // namespace tl
