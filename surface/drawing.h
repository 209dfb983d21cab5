// The drawing context: every pixel the program changes goes through here.
// One context is open at a time, on the canvas or on an image slot; each
// begin_drawing starts again in mode 0 with opaque white in front and opaque
// black at the back, the standard font and no gradient.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/band_runner.h"
#include "surface/colour.h"
#include "surface/height.h"
#include "platform/image.h"

namespace tl {

class Font;
class FontTable;
class Screen;
class ImageStore;

// What a context draws on: the canvas surface or the image in a slot.
struct Output {
  enum class Kind { None, Canvas, Slot };
  Kind kind = Kind::None;
  int slot = 0;
};

class Drawing {
 public:
  // The canvas and the slots it draws on, the fonts of its text, and the screen
  // told when the canvas changed.
  Drawing(Image& canvas, ImageStore& images, FontTable& fonts, Screen& screen)
      : canvas_(canvas), images_(images), fonts_(fonts), screen_(screen) {}
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

  // With a runner of several threads, boxes, ellipses, lines and points laid on
  // the canvas are queued and laid in bands of rows, one band a thread, each
  // band applying every queued shape in order: a pixel sees the shapes that
  // touch it in the order they were drawn, so the bytes are those of one
  // thread. Anything else that reads or writes the canvas lays the queue first.
  void set_band_runner(BandRunner* runner) {
    BandRunner* use = runner && runner->threads() > 1 ? runner : nullptr;
    if (use == runner_) return;
    flush();
    runner_ = use;
  }
  // Lays what is queued.
  void flush() const;
  // While held, closing a canvas context leaves its queue queued (unless it
  // holds row work) and the next canvas context goes on with it, so that many
  // short passes (a hand stroke's dabs) are laid together in bands. Whoever
  // holds it lays it (flush, or hold_queue(false)) before anything reaches the
  // canvas or its height plane other than through this drawing.
  void hold_queue(bool hold) {
    if (!hold) flush();
    held_ = hold;
  }

  // Non-zero on success; 0 when there is no output (empty slot) or it cannot be opened.
  int begin_drawing(Output output);
  // Closes the context; on the canvas the screen is asked to show the surface.
  void end_drawing();
  // The open context started again as begin_drawing on its output would start
  // it, without laying the queue or showing the surface: a refresh of the
  // canvas that nobody looks at.
  void restart_drawing() {
    if (surface_) reset_state();
  }
  bool is_open() const { return surface_ != nullptr; }
  // The surface of the open context (nullptr when none), for bulk work on the buffer.
  Image* surface() {
    flush();
    return surface_;
  }
  // Whether (x, y) lies on the open surface, without laying the queue.
  bool covers(int x, int y) const {
    return surface_ && x >= 0 && y >= 0 && x < surface_->width && y < surface_->height;
  }
  // The open surface's bytes per pixel (0 with none), without laying the queue:
  // enough to choose how to draw, as the queue changes pixels only.
  int surface_bytes_per_pixel() const { return surface_ ? surface_->bytes_per_pixel : 0; }
  bool on_canvas() const { return output_.kind == Output::Kind::Canvas; }

  void set_draw_mode(std::int32_t mode) { mode_ = mode; }
  std::int32_t draw_mode() const { return mode_; }
  void set_front_colour(Colour c) { front_ = c; }
  void set_back_colour(Colour c) { back_ = c; }
  Colour front_colour() const { return front_; }
  Colour back_colour() const { return back_; }
  void set_font(const Font* font) { font_ = font; }
  const Font* font() const { return font_; }
  void set_circular_gradient(int cx, int cy, int r);

  void fill_box(int x, int y, int w, int h, Colour c);
  void fill_box_front(int x, int y, int w, int h) { fill_box(x, y, w, h, front_); }
  void fill_ellipse(int cx, int cy, int rx, int ry, Colour c);
  void fill_ellipse_front(int cx, int cy, int rx, int ry) { fill_ellipse(cx, cy, rx, ry, front_); }
  void fill_circle(int cx, int cy, int r, Colour c) { fill_ellipse(cx, cy, r, r, c); }
  void draw_line(int x1, int y1, int x2, int y2, Colour c);
  // Defined only on the surface; outside it does nothing (plot) or yields 0 (read_pixel).
  void plot(int x, int y, Colour c) {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->width || y >= surface_->height) return;
    if (queued(Shape::Point, x, y, 0, 0, c)) return;
    if (y < clip_y0_ || y >= clip_y1_) return;
    std::uint8_t* p = surface_->at(x, y);
    if (probe_) {
      if (x != probe_x_) return;
      p = probe_;
    }
    if (mode_ & kModeGradient) c = gradient_colour(x, y);
    if (surface_->bytes_per_pixel == 4) write_pixel4(p, c, mode_);
    else write_pixel3(p, c, mode_);
    if (coat_plane_) coat_span(y, x, x, c);
  }
  // The pixel as the queued shapes will leave it: they are worked out over that
  // one pixel and stay queued, so a painter reading after each stroke does not
  // lay each stroke alone.
  Colour read_pixel(int x, int y) const;

  // Bulk work on the buffer, in order with the shapes: rows(surface, y0, y1)
  // must change rows [y0, y1) only, and is called once a band when shapes are
  // queued, else at once over the whole surface. What it reads must stay as it
  // is until the queue is laid (end_drawing at the latest). `pixels`, about
  // how many it touches, lets a little work be laid at once, without the
  // bands; a work that changes only rows [first_row, last_row] says so, and
  // the bands that miss them pass it.
  using RowWork = std::function<void(Image& surface, int y0, int y1)>;
  void lay_rows(RowWork rows, std::int64_t pixels = kLayAlonePixels, int first_row = std::numeric_limits<int>::min(),
                int last_row = std::numeric_limits<int>::max());

  void draw_image(int slot, int x, int y);
  void draw_image_alpha(int slot, int x, int y, int a);
  void grab_region(int slot, int x, int y, int w, int h);

  // Text in the context's font (cell top-left at (x, y)); returns x + the text's width.
  int draw_text(int x, int y, std::string_view text, Colour c);
  int draw_text_front(int x, int y, std::string_view text) { return draw_text(x, y, text, front_); }
  int text_width(std::string_view text) const;
  int text_height(std::string_view text) const;

  // Writes one row span [x0, x1] of row y (already clipped) under the mode.
  void write_span(int y, int x0, int x1, Colour c);

  // Width in pixels of lines and outlines, 1 unless a painting is made at
  // another scale, where it is the scale's own, fractions kept. At 1 they are
  // one pixel wide; past it lines and ellipse outlines are bands of the real
  // width, whole widths alternating along them, so that a thin stroke keeps
  // its weight between two whole widths (box outlines take the nearest whole
  // one). It belongs to the painting, not to a context: begin_drawing
  // leaves it as it is.
  void set_stroke_width(double w) { stroke_width_ = w < 1 ? 1.0 : w; }
  double stroke_width() const { return stroke_width_; }

  // While a painter lays strokes, what it draws on the canvas also lays paint
  // of `level` thickness on `plane` (spans and points), and a stamp drawn with
  // draw_image_alpha its own alpha; nullptr turns that off. The plane must
  // have the canvas's size, or nothing is deposited.
  void set_coat(HeightPlane* plane, std::uint16_t level) {
    coat_plane_ = plane;
    coat_ = level;
  }
  HeightPlane* coat_plane() const { return coat_plane_; }
  std::uint16_t coat_level() const { return coat_; }

 private:
  // A shape waiting for the bands, with the state it was drawn in.
  enum class Shape : std::uint8_t { Box, Ellipse, Line, Point, Rows };
  struct Queued {
    Shape shape;
    int a, b, c, d;
    Colour colour, front, back;
    std::int32_t mode;
    bool has_gradient;
    int grad_cx, grad_cy, grad_r;
    double stroke_width;
    HeightPlane* coat_plane;
    std::uint16_t coat;
    // The box no pixel the shape writes lies outside (inclusive), so that a
    // band or a probe passes a shape that cannot reach it at a glance.
    std::int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    // About how many pixels it touches.
    std::int64_t pixels = 0;
  };
  // Queues the shape when shapes are queued (on the canvas, with a runner).
  bool queued(Shape shape, int a, int b, int c, int d, Colour colour, std::int64_t pixels = 0) {
    if (!runner_ || in_band_ || !on_canvas()) return false;
    if (shape != Shape::Rows) {
      pixels = pixels_of(shape, a, b, c, d);
      // Small shapes are not worth their place in the queue: while those
      // drawn of late are, they are laid at once, as on one thread, after
      // what is queued.
      if (!worth_queueing(pixels)) return false;
    }
    queue_.push_back({shape, a, b, c, d, colour, front_, back_, mode_, has_gradient_, grad_cx_, grad_cy_, grad_r_,
                      stroke_width_, coat_plane_, coat_});
    bound(queue_.back());
    queue_.back().pixels = pixels;
    rows_of_.push_back(rows_of(queue_.back()));
    queued_pixels_ += pixels + kShapeCost;
    if (queue_.size() >= kQueueLength || queued_pixels_ >= kQueuePixels) flush();
    return true;
  }
  // The mean pixels of the last kRecent or so shapes (times kRecent), and
  // the mean below which they are laid at once.
  std::int64_t recent_ = 0;
  // The reads of late, decaying with each shape as recent_ does: kRecent
  // times the reads a shape. One read a shape asks about a thousand pixels
  // more of it.
  mutable std::int64_t reads_ = 0;
  static constexpr std::int64_t kReadCost = 16;
  // Counts a shape of `pixels` in the mean; whether it goes to the queue
  // (else the queue is laid, and the shape is the caller's to lay at once).
  bool worth_queueing(std::int64_t pixels) {
    recent_ += pixels - recent_ / kRecent;
    reads_ -= reads_ / kRecent;
    // A painter that reads the canvas after its strokes reads pixels the
    // bands have just written on other cores, each read a trip between
    // caches: its strokes must be larger to be worth the bands.
    if (recent_ >= (kWorthQueueing + reads_ * kReadCost) * kRecent) return true;
    if (!queue_.empty()) flush();
    return false;
  }
  // Queues work on the rows [first_row, last_row], at once.
  void queue_rows(RowWork rows, std::int64_t pixels, int first_row, int last_row);
  static constexpr std::int64_t kRecent = 64;
  static constexpr std::int64_t kWorthQueueing = 128;
  // A queue is laid once it holds this many shapes or this much work: enough
  // for every thread to take a share of a flush of small shapes.
  static constexpr std::size_t kQueueLength = 8192;
  static constexpr std::int64_t kQueuePixels = std::int64_t{1} << 21;
  // The work of a shape beyond its pixels (its walk, its clipping), counted
  // in pixels: a queue of thousands of dots is worth the bands.
  static constexpr std::int64_t kShapeCost = 48;
  // A queue of less work than this is laid by the caller alone: waking the
  // bands for it would cost more than they save (a painting that reads the
  // canvas after each stroke flushes tens of thousands of times).
  static constexpr std::int64_t kLayAlonePixels = 32768;
  // A band's (or a probe's) context laying one queued shape in its state.
  void lay(const Queued& q);
  // About how many pixels a shape drawn now touches, within the surface.
  std::int64_t pixels_of(Shape shape, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) const;
  // Sets q's box.
  void bound(Queued& q) const;
  // A queue of this many pixels a part: a few shapes are laid on a few
  // threads, since every part walks every shape that reaches it.
  static constexpr std::int64_t kPixelsPerPart = 32768;

  // The state every context starts in.
  void reset_state() {
    mode_ = 0;
    front_ = 0xFFFFFFFFu;
    back_ = 0xFF000000u;
    font_ = nullptr;
    has_gradient_ = false;
  }
  Colour gradient_colour(int x, int y) const;
  bool wide() const { return stroke_width_ > 1.0; }
  // Outlines and lines when wide(): every covered pixel written once.
  void wide_ellipse_outline(std::int64_t cx, std::int64_t cy, std::int64_t rx, std::int64_t ry, Colour c);
  void wide_box_outline(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Colour c);
  void wide_line(int x1, int y1, int x2, int y2, Colour c);
  void line(int x1, int y1, int x2, int y2, Colour c);
  const Font& font_in_use() const;
  // The coat under a span just written in colour c (its alpha under blending).
  void coat_span(int y, int x0, int x1, Colour c);
  bool coats() const {
    return coat_plane_ && !probe_ && on_canvas() && coat_plane_->fits(surface_->width, surface_->height);
  }

  Image& canvas_;
  ImageStore& images_;
  FontTable& fonts_;
  Screen& screen_;
  std::vector<std::int64_t> span_scratch_;
  Output output_;
  Image* surface_ = nullptr;
  std::int32_t mode_ = 0;
  Colour front_ = 0xFFFFFFFFu;
  Colour back_ = 0xFF000000u;
  const Font* font_ = nullptr;
  bool has_gradient_ = false;
  int grad_cx_ = 0, grad_cy_ = 0, grad_r_ = 1;
  double stroke_width_ = 1.0;
  HeightPlane* coat_plane_ = nullptr;
  std::uint16_t coat_ = 0;
  BandRunner* runner_ = nullptr;
  // Shapes for the canvas (only the canvas's are queued), laid on it in order.
  mutable std::vector<Queued> queue_;
  mutable std::vector<RowWork> row_work_;  // a Rows shape's work: row_work_[a]
  mutable std::int64_t queued_pixels_ = 0;
  // Each queued shape's rows [first, last] clamped to the surface, apart, so
  // that a band passes the shapes that miss it in a short scan.
  struct RowSpan {
    std::int32_t first, last;
  };
  mutable std::vector<RowSpan> rows_of_;
  RowSpan rows_of(const Queued& q) const {
    const std::int64_t h = canvas_.height;
    return {static_cast<std::int32_t>(std::clamp<std::int64_t>(q.y0, -1, h)),
            static_cast<std::int32_t>(std::clamp<std::int64_t>(q.y1, -1, h))};
  }
  // For read_pixel, the queued shapes whose box meets each tile of the
  // surface, in their order, made as reads come (a painting that reads after
  // every stroke passes thousands of shapes); shapes over many tiles are
  // listed apart, for every tile.
  struct Tiles {
    // A shape's place in the queue and its box within the surface.
    struct Entry {
      std::uint32_t index;
      std::int32_t x0, y0, x1, y1;
    };
    int size = 0, across = 0, down = 0;
    std::vector<std::vector<Entry>> tile;
    std::vector<Entry> wide;
    std::vector<std::uint32_t> touched;
    std::size_t indexed = 0;
  };
  mutable Tiles tiles_;
  // The context a read works the shapes out in, kept for its scratch.
  mutable std::unique_ptr<Drawing> probe_context_;
  static constexpr int kWideTiles = 16;
  // A read whose tile holds more shapes than this lays the queue instead.
  static constexpr std::size_t kProbeShapes = 32;
  void index_queue() const;
  void clear_index() const;
  // Lays the queue, of `pixels` in all, on the bands.
  void lay_queue(std::int64_t pixels) const;
  // A band's rows [clip_y0_, clip_y1_): only a band's own context has them narrower.
  int clip_y0_ = 0, clip_y1_ = 2147483647;
  bool in_band_ = false;
  bool held_ = false;  // see hold_queue
  // A context working out one pixel: writes to column probe_x_ of its one row
  // go to probe_, all others nowhere.
  std::uint8_t* probe_ = nullptr;
  int probe_x_ = 0;
};

}  // namespace tl
