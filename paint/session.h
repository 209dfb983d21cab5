// One painting session: the shared state record, the image slots, the font table, the canvas
// surface, the two colour grids, the random generator and the drawing context.
// Every painter, filter and recipe receives it by reference; two sessions in one
// process share nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "paint/colour_grid.h"
#include "surface/font_table.h"
#include "paint/host.h"
#include "paint/ids.h"
#include "paint/scale.h"
#include "paint/scaled_drawing.h"
#include "paint/stroke_placer.h"
#include "paint/stroke_sink.h"
#include "paint/workers.h"
#include "surface/drawing.h"
#include "platform/image.h"
#include "surface/random.h"
#include "platform/image_store.h"
#include "tachelune/version.h"

namespace tl {

// The canvas control's sunken edge, 2 pixels on every side: the control is this
// much wider and taller than the surface it shows.
inline constexpr int kCanvasEdge = 4;
inline constexpr Colour kWindowColour = 0x1A341D;
inline constexpr Colour kTextColour = 0x73CF6B;

// The values every part of the program reads and writes, with their start-up values.
struct SharedState {
  std::string version_text = "Version " + std::string(kVersion);
  int window_x = 0;
  int window_y = 0;
  int window_width = 1050;
  int window_height = 760;
  Colour window_colour = kWindowColour;
  Colour text_colour = kTextColour;
  int current_style = 0;
  int phase = 0;
  std::string tint_mode;
  bool semi_auto = false;
  int paint_width = 0;
  int paint_height = 0;
  int current_opacity = 0;
  int current_size_x = 0;
  int current_size_y = 0;
  int dab_stroke_count = 0;
  int dab_refresh_interval = 0;
  int pen_x = 0;
  int pen_y = 0;
  bool pen_down = false;
  bool press_snapshot = false;
  bool tablet_available = false;
  bool tablet_active = false;
  bool drawing_active = false;
  std::string picture_path;
  std::string save_path;
  int decoded_width = 0;
  int decoded_height = 0;
  int picture_thumbnail = 0;  // slot of the 200 x 100 copy of the loaded picture; 0 before any
  std::string chosen_font_family;
  std::vector<std::string> font_families;
};

class Session {
 public:
  // The canvas surface is made white at the host's canvas size less 4. The seed
  // comes from the caller: the front ends pick a fresh one, tests a fixed one.
  Session(Host& host, std::uint64_t seed);
  Session(const Session&) = delete;
  // The seed the session started with, which the saved painting names.
  std::uint64_t first_seed = 0;
  Session& operator=(const Session&) = delete;

  Host& host;
  SharedState state;
  ImageStore images;
  // The last picture loaded's colour profile and metadata, for the saves.
  PictureMeta picture_meta;
  Image canvas;  // 3 bytes per pixel, no alpha
  // The paint's thickness at the canvas's size, and as it was at the undo
  // snapshot ("Annule" brings both back).
  HeightPlane height, height_undo;
  ColourGrid working_grid;
  ColourGrid source_grid;
  Random random;
  // Entries 1..255 "Arial" at n points, made on first use.
  FontTable fonts{host};
  Drawing draw{canvas, images, fonts, host};
  // progress_tick's counter: starts at 0 and outlives every run.
  int tick_counter = 0;
  // 1 on the canvas; set with the size by paint_at_size.
  Scale scale;
  // The drawing in reference lengths, at this scale: what painters draw with.
  ScaledDrawing scaled{draw, scale, fonts};
  // Told of every stroke laid (see stroke_sink.h); none most of the time.
  StrokeSink* stroke_sink = nullptr;
  // Moves the strokes of a clip's frame (see stroke_placer.h); none for a picture.
  StrokePlacer* placer = nullptr;
  // Threads that lay the strokes of a painting at another scale (paint/bands.h).
  int threads = 1;
  // The threads themselves, started at the first use and kept (again when
  // `threads` has changed).
  Workers& workers();
  // The workers when there are several threads, for work cut into bands; else none.
  BandRunner* band_runner() { return threads > 1 ? &workers() : nullptr; }
  // A resize while a drawing was open: the surface and the grids follow once the command has ended.
  bool resize_pending_surface = false;
  bool resize_pending_grids = false;
  // A resize ticked "stop Process" to stop the command under way; the tick goes
  // with the command, unless the user ticked the box meanwhile.
  bool stopped_by_resize = false;
  // The painting and the undo snapshot as they were before the first of a run
  // of resizes; each refit starts from them. Empty once something new is drawn.
  Image canvas_before_resize;
  Image undo_before_resize;

  // The canvas control's outer size, or the painting's size at full size.
  int canvas_width() const { return full_w_ > 0 ? full_w_ : host.canvas_width(); }
  int canvas_height() const { return full_h_ > 0 ? full_h_ : host.canvas_height(); }
  // Paints from now on on a surface of exactly w x h (no edge, whatever the
  // host's canvas), at the scale of that area; the surface is made white.
  void paint_at_size(int w, int h);
  bool at_full_size() const { return full_w_ > 0; }
  // How far strokes reach past a painting's edges. On the canvas they are
  // placed over the control, which is kCanvasEdge larger than its surface, and
  // reach past its right and bottom edges; a painting has no control, and
  // reaches as far past all four, so that its edges are covered as well as its
  // middle, not notched with black.
  std::int32_t overscan() const { return at_full_size() ? scaled.len(kCanvasEdge) : 0; }
  Output canvas_output() const { return {Output::Kind::Canvas, 0}; }
  // No output when the slot is empty.
  Output image_output(int slot) const {
    return images.has(slot) ? Output{Output::Kind::Slot, slot} : Output{};
  }
  // Remakes the canvas surface at the host's canvas size less 4 (at full size,
  // the size itself), filled with `fill`.
  void resize_canvas(Colour fill = pack_rgb(255, 255, 255));

 private:
  int full_w_ = 0, full_h_ = 0;
  std::unique_ptr<Workers> workers_;
  int workers_asked_ = 0;  // the pool's, as workers_ is: no snapshot keeps it
};

}  // namespace tl
