// The painters. Each lays `count` strokes on the canvas through the shared
// frame of stroke_loop.h; sizes, opacity and refresh as PainterArgs says.
#pragma once

#include <functional>
#include <string_view>

#include "paint/stroke_loop.h"

namespace tl {

// Brush stamps (styles 12..31 and within " Crayon "): stamp by the current style index.
void paint_brush_stamps(Session& s, const PainterArgs& a, int dark_only, Colour reference);
void tint_stamp(Session& s, int slot, Colour v);
int colour_distance(Colour a, Colour b);

// Ellipse and box painters.
void paint_cross(Session& s, const PainterArgs& a);
void paint_hollow_cross(Session& s, const PainterArgs& a);
void paint_impressionist(Session& s, const PainterArgs& a);
void paint_vermicelli(Session& s, const PainterArgs& a);
void paint_pop_art(Session& s, const PainterArgs& a);
// The watercolour painter runs the "pointillisme" recipe as its underpainting;
// the recipes hand it in (the painters know nothing of recipes).
using RecipeCall = std::function<void(Session&, int w, int h)>;
void paint_watercolour(Session& s, const PainterArgs& a, const RecipeCall& pointillism_recipe);

// Line and trail painters.
void paint_spirals(Session& s, const PainterArgs& a);
void paint_snowflakes(Session& s, const PainterArgs& a);
void paint_pencil(Session& s, const PainterArgs& a);

// Dot, blob and letter painters.
void paint_dots(Session& s, const PainterArgs& a);
void paint_blurred_dots(Session& s, const PainterArgs& a);
void paint_blurred_brush(Session& s, const PainterArgs& a);
void paint_realistic(Session& s, const PainterArgs& a);
void paint_old_photo(Session& s, const PainterArgs& a);
void paint_letters(Session& s, const PainterArgs& a);

// The flow painter (flow_painter.cpp): strokes that follow the picture's forms.
// How its paint looks, as data in the style table; lengths are in brush radii
// unless said otherwise, amounts 0..1.
struct FlowLook {
  Colour ground = 0;          // the paper's tone
  double ground_mix = 0;      // the canvas before the first layer: the picture blurred at the first brush's
                              // scale (0) to the paper (1)
  double dab = 1.2;           // stroke length where the picture has no direction
  double coherence = 0.25;    // below it a place has no direction
  double turn = 0.5;          // largest bend between two steps of half a radius, radians
  double blur = 0.5;          // the picture and canvas are compared blurred at this many radii
  double flow_scale = 1.0;    // the direction field is smoothed over this many radii
  double cover = 1.2;         // a stroke spares later cells of its layer this close to its centre line (radii)
  double colour_stop = 40;    // a stroke ends where the picture differs this much from its colour
  double pickup = 0.3;        // share of the picture's colour the brush takes up every step
  double width_jitter = 0.2;  // stroke width varies by this share
  double bristle = 1.3;       // bristle spacing, reference pixels
  double streak = 0.25;       // brightness contrast between bristles
  double grain = 4;           // length of a bristle's streak before it changes, reference pixels
  double dry = 0.3;           // how far the brush runs dry along the stroke
  double broken = 0;          // share of bristles that leave no paint even when loaded
  double soft = 0.15;         // width of the soft edge
  double taper = 0.4;         // the tail narrows by this share
  double relief = 0;          // impasto: light and shade of the ridges
  double edge_darkening = 0;  // wash: pigment gathered at the edges
  double wobble = 0;          // wash: the edge wanders by this share of the width
  double granulation = 0;     // wash: pigment settling in the paper's grain
  double open_ends = 0;       // wash: the darkened edge runs along the sides only (1) or round the ends too (0)
  double smear = 0;           // finish: a stroke's colour from the picture (0) to the paint it drags (1)
  int glazes = 1;             // times a layer after the first goes over the places still too far from the picture
  double body = 0.6;          // the paint's thickness along the middle of a loaded stroke, in brush radii
                              // (of at most four reference pixels)
  double furrows = 0.5;       // how deep the bristles comb the paint, a share of its thickness
  double crown = 1;           // the paint rounded across a stroke (1) or flat as a knife leaves it (0)
  double squeeze = 0;         // a ridge of paint pushed out along both edges, a share of the thickness
  double feather = 0;         // the thickness rises over this share of the stroke and falls over as much at its end
  // Where the picture has no direction: strokes this share of the layer's
  // longest, this many times as wide, crossing at +- `cross` radians about
  // the picture's broad lines (or the horizontal).
  double flat_length = 0;
  double flat_width = 1;
  double cross = 0;
  // A glaze: this share of the paint filters what lies beneath (a product,
  // darker where two overlap) instead of covering it.
  double glaze = 0;
  // Wet in wet: this share of the strokes leaves a bloom, a pale patch with a
  // darker ragged rim, about the stroke's width.
  double bloom = 0;
  double mix = 0;             // each stroke's paint lighter or darker than the picture by up to this share
};
// One layer of a flow style. A layer plans its strokes where the canvas still
// differs from the picture by more than `threshold` (mean colour distance,
// both blurred at the brush's scale), all of them for the first; args.size_x
// is the brush's width, args.size_y its longest stroke (reference lengths),
// and the loop's `count` steps lay the planned strokes evenly. Unplanned (a
// hand dab, the single-pass run) it lays `count` strokes at the usual
// positions, each following the picture's forms; without a look, the oil's.
// A finishing layer (`finish`) goes over every place where the picture has a
// direction at the scale of its fine forms, whatever the error, with strokes
// along that direction: the last marks a painter leaves, following the forms.
struct FlowLayer {
  const FlowLook* look = nullptr;
  int threshold = 0;
  bool first = false;
  bool planned = false;
  bool finish = false;
};
void paint_flow(Session& s, const PainterArgs& a, const FlowLayer& layer);

enum class Painter {
  BrushStamp,
  Cross,
  HollowCross,
  Impressionist,
  Vermicelli,
  PopArt,
  Watercolour,
  Spiral,
  Snowflake,
  Pencil,
  Dot,
  BlurredDot,
  BlurredBrush,
  Realistic,
  OldPhoto,
  Letter,
  Flow,
};

// One painter pass as the recipe hands it over.
struct PaintCall {
  Painter painter = Painter::Cross;
  PainterArgs args;
  int dark_only = 0;     // brush-stamp only
  Colour reference = 0;  // brush-stamp only
  // The underpainting of a painter that lays one (the "pointillisme" recipe); empty otherwise.
  RecipeCall underpainting;
  FlowLayer flow;  // flow painter only
};

// Each painter once: its name in listings, how a pass calls it, and whether it
// lays an underpainting before its own strokes.
struct PainterEntry {
  Painter id;
  std::string_view name;
  void (*paint)(Session&, const PaintCall&);
  bool lays_underpainting;
};
const PainterEntry& painter_entry(Painter p);
inline std::string_view painter_name(Painter p) { return painter_entry(p).name; }
// The automatic run: not a hand dab, not semi-automatic mode. An underpainting
// is laid only then.
inline bool automatic_run(Session& s) { return !s.state.pen_down && !s.host.semi_auto_checked(); }

}  // namespace tl
