#include "render/stroke_count.h"

#include <algorithm>

#include "styles/draw.h"
#include "styles/post_process.h"

namespace tl {

namespace {

// Reads the fields and modes of the real window; everything else it ignores.
// Its canvas is the smallest there is: only the counts matter.
class CountingHost final : public Host {
 public:
  explicit CountingHost(Host& real) : Host(5, 5), real_(real) {}
  bool stop_ticked() override { return false; }
  std::string field_text(int control) override { return real_.field_text(control); }
  bool semi_auto_checked() override { return real_.semi_auto_checked(); }

 private:
  Host& real_;
};

// Also the scratch session's sink: what the recipes lay themselves (the
// picture copied onto the canvas) counts through it.
struct Counter final : StrokeSink {
  std::int64_t strokes = 0;
  void stroke_laid(const Session&) override { ++strokes; }
  bool looks_at_next() const override { return false; }
};

RecipeOps counting_ops(Counter& counter) {
  RecipeOps ops;
  ops.paint = [&counter](Session& s, const PaintCall& c) {
    if (painter_entry(c.painter).lays_underpainting && c.underpainting && automatic_run(s))
      c.underpainting(s, c.args.width, c.args.height);
    counter.strokes += std::max(0, c.args.count);
  };
  // A whole-canvas pass is one stroke.
  ops.colour_filter = [&counter](Session&, int, int, int, int) { ++counter.strokes; };
  ops.edge_filter = [&counter](Session&, int, int, int, int, int) { ++counter.strokes; };
  ops.edge_entry = [&counter](Session&, int, int) { ++counter.strokes; };
  ops.relief = [&counter](Session&, int) { ++counter.strokes; };
  ops.toile = [&counter](Session&, int, bool) { ++counter.strokes; };
  ops.snapshot = [](Session&) {};
  return ops;
}

}  // namespace

std::int64_t count_strokes(Session& s, int style, std::span<const int> post_entries) {
  CountingHost host(s.host);
  Session scratch(host, 0);
  scratch.state = s.state;
  scratch.state.current_style = style;
  scratch.scale = s.scale;  // the counts that follow the area read it
  Counter counter;
  scratch.stroke_sink = &counter;
  const RecipeOps ops = counting_ops(counter);
  if (const Image* picture = s.images.get(kPictureSlot)) run_style_over(scratch, picture->width, picture->height, ops);
  for (int entry : post_entries) run_post_process_entry(scratch, entry, ops);
  return counter.strokes;
}

}  // namespace tl
