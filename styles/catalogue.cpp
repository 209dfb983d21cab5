// The data of the styles: the recipes' rows as the style sheets print them
// (and those of the styles that follow the picture's forms), then the style
// table, one row per style.
#include "styles/catalogue.h"

#include <array>

#include "styles/labels.h"

namespace tl {

namespace {

// The base of the painter passes: other helpers start from it and change what differs. Fields it
// does not set, such as area_divisor and dark_only, keep the defaults of Pass.
constexpr Pass paint(Painter p, int count, int size_x, int size_y, int refresh, int opacity) {
  Pass pass;
  pass.kind = PassKind::Paint;
  pass.painter = p;
  pass.count = count;
  pass.size_x = size_x;
  pass.size_y = size_y;
  pass.refresh = refresh;
  pass.opacity = opacity;
  return pass;
}
// A pass whose stroke count is W * H / divisor.
constexpr Pass paint_per_area(Painter p, int divisor, int size_x, int size_y, int refresh, int opacity) {
  // The count is passed as 0 and the divisor kept, because a constant table cannot know the
  // surface. With divisor 60, 600 x 400 gives 240000 / 60 = 4000 strokes; four times the area
  // gives four times as many.
  Pass pass = paint(p, 0, size_x, size_y, refresh, opacity);
  pass.area_divisor = divisor;
  return pass;
}
// The stamp is not named here: a row sets it through with_style, or the style index in force picks
// it. Among the tables below, just the sixth phase of kBrushRows passes dark_only and a reference
// colour; the other brush rows leave both at 0.
constexpr Pass brush(int count, int size_x, int size_y, int refresh, int opacity, int dark_only = 0,
                     Colour reference = 0) {
  Pass pass = paint(Painter::BrushStamp, count, size_x, size_y, refresh, opacity);
  pass.dark_only = dark_only;
  pass.reference = reference;
  return pass;
}
// Works on the whole canvas, so it has no stroke count or sizes. The count made for a film takes
// each run as one stroke, so a filter row repeated three times adds 3.
constexpr Pass filter(int mode, int opacity) {
  Pass pass;
  pass.kind = PassKind::ColourFilter;
  pass.mode = mode;
  pass.opacity = opacity;
  return pass;
}
constexpr Pass edge() {
  Pass pass;
  pass.kind = PassKind::Edge;
  return pass;
}
// Keeps the address and not a copy, so the recipe has to be a constant that outlives the rows and
// stands above them, as kNoWork does for kCrayonRows.
constexpr Pass nested(const Recipe* r) {
  Pass pass;
  pass.kind = PassKind::Nested;
  pass.nested = r;
  return pass;
}
// Fills the same pointer as nested but leaves the kind at Paint, so the pass still paints with its
// own painter and the recipe goes along with it. The pass comes in by value, so the caller's own
// stays unchanged.
constexpr Pass with_underpainting(Pass p, const Recipe* r) {
  p.nested = r;
  return p;
}
// For kinds that need no numbers: CopyPicture, and None, whose rows are there for their sound
// alone.
constexpr Pass only(PassKind kind) {
  Pass pass;
  pass.kind = kind;
  return pass;
}
// Step 8 of " Spirelle ": `count` strokes at a size s in [size_x, size_y], then
// `count` more at a size in [1, s].
constexpr Pass spirelle_squares(int count, int smallest, int largest, int refresh, int opacity) {
  // Here size_x and size_y are the two ends of a range, not a width and a height.
  // spirelle_squares(3, 5, 128, 150, 100) means three strokes at a size s from 5 to 128, then
  // three from 1 to s, six in all.
  Pass pass = brush(count, smallest, largest, refresh, opacity);
  pass.kind = PassKind::SpirelleSquares;
  return pass;
}

// A layer of a flow style: brushes `width` wide laying strokes up to `length`
// long (reference lengths) where the canvas differs from the picture by more
// than `threshold`, in a loop of W * H / `area_per_step` steps.
constexpr Pass flow(const FlowLook& look, int width, int length, int opacity, int threshold, int area_per_step) {
  // Width and length travel in size_x and size_y, and the refresh is 50 for every flow layer. With
  // area_per_step 800, a 640 x 480 surface gives 307200 / 800 = 384 steps; a smaller number means
  // more steps.
  Pass pass = paint_per_area(Painter::Flow, area_per_step, width, length, 50, opacity);
  // The address of the look is kept, so it must be a lasting constant and not a temporary. The
  // whole flow part is replaced here, which is why first_flow and finish_flow set their flags
  // after this call.
  pass.flow = {.look = &look, .threshold = threshold, .first = false, .planned = true};
  return pass;
}
// The first layer tones the canvas, paints everywhere, then again where the
// paint is still further than `threshold` from the picture.
constexpr Pass first_flow(const FlowLook& look, int width, int length, int opacity, int threshold, int area_per_step) {
  Pass pass = flow(look, width, length, opacity, threshold, area_per_step);
  pass.flow.first = true;
  return pass;
}

// The finishing layer: brushes `width` wide laying strokes up to `length` long
// along the picture's fine forms wherever it has them.
constexpr Pass finish_flow(const FlowLook& look, int width, int length, int opacity, int area_per_step) {
  Pass pass = flow(look, width, length, opacity, 0, area_per_step);
  pass.flow.finish = true;
  return pass;
}

// A null text leaves the shown text as it is, and kKeep leaves the phase number. Text and number
// are separate settings: one row of " Lettre " shows 8/8 and sets 7. Repeats, snapshots, styles
// and tints are chained on afterwards.
constexpr Row row(const char* text, int phase, Pass pass, After then) {
  Row r;
  r.text = text;
  r.phase = phase;
  r.pass = pass;
  r.then = then;
  return r;
}

constexpr After kBeep = After::PhaseBeep;
constexpr After kNone = After::Nothing;
using enum Painter;

// Style 35 "No Work", also the first step of " Crayon ".
constexpr Row kNoWorkRows[] = {
    row(nullptr, kKeep, only(PassKind::CopyPicture), kNone),
};
constexpr Recipe kNoWork{.rows = kNoWorkRows, .snapshot_first = true};

// Style 0 "Impressionnism 1": the first phase keeps Draw's "Phase 1/9".
constexpr Row kImpressionismRows[] = {
    row(nullptr, 1, paint(Impressionist, 500, 100, 100, 20, 255), kBeep),
    row("Phase 2/9", 2, paint(Impressionist, 1200, 50, 50, 40, 200), kBeep),
    row("Phase 3/9", 3, paint(Impressionist, 4000, 15, 15, 80, 200), kBeep),
    row("Phase 4/9", 4, paint(Impressionist, 3800, 10, 10, 100, 220), kBeep),
    row("Phase 5/9", 5, paint(Impressionist, 8000, 8, 8, 300, 220), kBeep),
    row("Phase 6/9", 6, paint(Impressionist, 15000, 2, 2, 500, 255), kBeep),
    row("Phase 7/9", 7, paint(Impressionist, 17000, 3, 3, 500, 180), kBeep),
    row("Phase 8/9", 8, paint(Impressionist, 15000, 2, 3, 500, 150), kBeep),
    row("Phase 9/9", 9, paint(Impressionist, 15000, 1, 1, 600, 255), kNone),
};

// Style 5 "Flocon": the same shape as style 0.
constexpr Row kFloconRows[] = {
    row(nullptr, 1, paint(Snowflake, 1500, 100, 100, 20, 255), kBeep),
    row("Phase 2/9", 2, paint(Snowflake, 1200, 50, 50, 40, 255), kBeep),
    row("Phase 3/9", 3, paint(Snowflake, 2400, 30, 30, 80, 255), kBeep),
    row("Phase 4/9", 4, paint(Snowflake, 13800, 20, 20, 100, 255), kBeep),
    row("Phase 5/9", 5, paint(Snowflake, 15800, 10, 10, 300, 255), kBeep),
    row("Phase 6/9", 6, paint(Snowflake, 16500, 8, 8, 500, 255), kBeep),
    row("Phase 7/9", 7, paint(Snowflake, 17000, 5, 5, 500, 255), kBeep),
    row("Phase 8/9", 8, paint(Snowflake, 19500, 3, 3, 500, 255), kBeep),
    row("Phase 9/9", 9, paint(Snowflake, 300, 2, 2, 600, 255), kNone),
};

// Each phase lays more strokes than the one before, smaller and less opaque, so the last 20000 at
// opacity 20 change the colours little. The counts add up to 46000; a film with 255 frames of
// build-up takes one about every 180 strokes.
constexpr Row kCroixRows[] = {
    row("Phase 1/7", 1, paint(Cross, 400, 100, 100, 20, 255), kBeep),
    row("Phase 2/7", 2, paint(Cross, 600, 50, 50, 40, 180), kBeep),
    row("Phase 3/7", 3, paint(Cross, 3000, 20, 20, 20, 150), kBeep),
    row("Phase 4/7", 4, paint(Cross, 4000, 10, 10, 20, 100), kBeep),
    row("Phase 5/7", 5, paint(Cross, 8000, 4, 4, 20, 80), kBeep),
    row("Phase 6/7", 6, paint(Cross, 10000, 2, 2, 20, 50), kBeep),
    row("Phase 7/7", 7, paint(Cross, 20000, 1, 1, 800, 20), kNone),
};

// Sizes and refreshes are those of kCroixRows, but no opacity falls below 180 and the last phase
// lays 50000 strokes instead of 20000, which makes 76000 in all.
constexpr Row kCroixCreuseRows[] = {
    row("Phase 1/7", 1, paint(HollowCross, 400, 100, 100, 20, 255), kBeep),
    row("Phase 2/7", 2, paint(HollowCross, 600, 50, 50, 40, 255), kBeep),
    row("Phase 3/7", 3, paint(HollowCross, 3000, 20, 20, 20, 200), kBeep),
    row("Phase 4/7", 4, paint(HollowCross, 4000, 10, 10, 20, 180), kBeep),
    row("Phase 5/7", 5, paint(HollowCross, 8000, 4, 4, 20, 180), kBeep),
    row("Phase 6/7", 6, paint(HollowCross, 10000, 2, 2, 20, 190), kBeep),
    row("Phase 7/7", 7, paint(HollowCross, 50000, 1, 1, 800, 255), kNone),
};

// Phases 5 and 6 are the same pass; the painter tells them apart by the phase number.
constexpr Row kVermicelleRows[] = {
    row("Phase 1/7", 1, paint(Vermicelli, 40, 100, 100, 20, 255), kBeep),
    row("Phase 2/7", 2, paint(Vermicelli, 60, 50, 50, 40, 200), kBeep),
    row("Phase 3/7", 3, paint(Vermicelli, 300, 4, 4, 20, 180), kBeep),
    row("Phase 4/7", 4, paint(Vermicelli, 9000, 3, 3, 20, 255), kBeep),
    row("Phase 5/7", 5, paint(Vermicelli, 9800, 1, 1, 20, 255), kBeep),
    row("Phase 6/7", 6, paint(Vermicelli, 9800, 1, 1, 20, 255), kBeep),
    row("Phase 7/7", 7, paint(Vermicelli, 50000, 1, 1, 800, 200), kNone),
};

// Style 4 "pointillisme" opens with a longer tone; "Aquarelle" runs it as its underpainting.
constexpr Row kPointillismeRows[] = {
    row(nullptr, kKeep, only(PassKind::None), After::LongPhaseBeep),
    row("Phase 1/7", 1, paint(Dot, 8000, 10, 10, 20, 255), kBeep),
    row("Phase 2/7", 2, paint(Dot, 1900, 8, 8, 40, 255), kBeep),
    row("Phase 3/7", 3, paint(Dot, 3400, 6, 6, 80, 200), kBeep),
    row("Phase 4/7", 4, paint(Dot, 3800, 4, 4, 100, 200), kBeep),
    row("Phase 5/7", 5, paint(Dot, 5800, 3, 3, 300, 150), kBeep),
    row("Phase 6/7", 6, paint(Dot, 9500, 2, 2, 500, 180), kBeep),
    row("Phase 7/7", 7, paint(Dot, 7000, 1, 1, 500, 255), kNone),
};
// The painted rows add up to 39400 dots; the opening row lays none. kAquarelleRows and the
// underpainting field of style 6 both point here, so an edit changes "Aquarelle" along with this
// style.
constexpr Recipe kPointillisme{.rows = kPointillismeRows, .snapshot_first = true};

// Faint strokes, opacity 25 of 255, over the dots of kPointillisme. The film's count includes the
// dots when the pen is up and semi-automatic is unticked; without them the frames would fall due
// too early in the run.
constexpr Row kAquarelleRows[] = {
    row("Phase 1", 1, with_underpainting(paint(Watercolour, 90000, 10, 3, 600, 25), &kPointillisme), kNone),
};

// The spirals go from few and broad to many and narrow: 200, then 2000, then 32000. The fourth
// phase lays no spirals; it is an edge pass over the finished ones, so it belongs after them.
constexpr Row kOrvalisRows[] = {
    row("Phase 1/4", 1, paint(Spiral, 200, 128, 32, 20, 0), kBeep),
    row("Phase 2/4", 2, paint(Spiral, 2000, 24, 128, 20, 0), kBeep),
    row("Phase 3/4", 3, paint(Spiral, 32000, 4, 64, 20, 0), kBeep),
    row("Phase 4/4", 4, edge(), kNone),
};

// Style 8 "Pop_art": a phase beep before the first phase.
constexpr Row kPopArtRows[] = {
    row(nullptr, kKeep, only(PassKind::None), kBeep),
    row("Phase 1/8", 1, paint(PopArt, 500, 100, 10, 20, 255), kBeep),
    row("Phase 2/8", 2, paint(PopArt, 3000, 50, 50, 40, 200), kBeep),
    row("Phase 3/8", 3, paint(PopArt, 3000, 10, 10, 80, 190), kBeep),
    row("Phase 4/8", 4, paint(PopArt, 3800, 5, 5, 100, 150), kBeep),
    row("Phase 5/8", 5, paint(PopArt, 5800, 4, 4, 300, 130), kBeep),
    row("Phase 6/8", 6, paint(PopArt, 12000, 3, 3, 500, 125), kBeep),
    row("Phase 7/8", 7, paint(PopArt, 12000, 3, 3, 500, 100), kBeep),
    row("Phase 8/8", 8, paint(PopArt, 80000, 4, 1, 500, 80), kNone),
    row("Process Contrast ++", kKeep, filter(kContrastPlus, 255), kNone).repeated(3),
    row("Process Light ++", kKeep, filter(kLightPlus, 125), kBeep).repeated(3),
};

constexpr Row kReelRows[] = {
    row("Phase 1/1", 1, paint(Realistic, 10000, 10, 10, 100, 255), kNone),
};

// Style 10: an opening pass with no strokes lays the picture when the phase
// number left by the previous run is 1; the snapshot comes after it.
constexpr Row kPointillismFloueRows[] = {
    row(nullptr, kKeep, paint(BlurredDot, 0, 7, 7, 300, 0), After::Snapshot),
    row("Phase 1/3", 2, paint(BlurredDot, 800, 7, 7, 300, 255), kBeep),
    row("Phase 2/3", 3, paint(BlurredDot, 5000, 7, 7, 300, 255), kBeep),
    row("Phase 3/3", 4, paint(BlurredDot, 32000, 7, 7, 300, 255), kNone),
};

// Style 11: the snapshot after the text.
constexpr Row kBrosseFloueRows[] = {
    row("Phase 1", 1, paint(BlurredBrush, 15000, 60, 60, 600, 32), kNone).with_snapshot(),
};

// Styles 12 to 30: the style index picks the stamp. Phase 5 sets 4 like phase 4.
constexpr Row kBrushRows[] = {
    row("Phase 1/6", 1, brush(250, 128, 128, 50, 255), kBeep).with_snapshot(),
    row("Phase 2/6", 2, brush(800, 128, 64, 50, 200), kBeep).with_snapshot(),
    row("Phase 3/6", 3, brush(600, 32, 64, 50, 180), kBeep).with_snapshot(),
    row("Phase 4/6", 4, brush(4000, 32, 32, 50, 130), kBeep).with_snapshot(),
    row("Phase 5/6", 4, brush(10000, 16, 16, 50, 100), kBeep).with_snapshot(),
    row("Phase 6/6", 5, brush(20000, 16, 16, 50, 100, 1, pack_rgb(10, 10, 10)), kBeep).with_snapshot(),
    row("back Black ", kKeep, filter(kBackBlack, 90), kBeep),
};

// The first three phases name the stamps of styles 28, 16 and 12, and the squares that of style
// 30. A recipe can leave such an index behind, so draw_style sets it for each painting. Snapshots
// sit on the rows, which is why kSpirelle leaves out snapshot_first. Go by the phase numbers, not
// the texts: the row that says 6/6 sets 5.
constexpr Row kSpirelleRows[] = {
    row("Phase 1/4", 1, brush(500, 128, 128, 600, 255), kBeep).with_style(28).with_snapshot(),
    row("Phase 2/4", 2, brush(190, 128, 63, 150, 200), kBeep).with_style(16).with_snapshot(),
    row("Phase 3/4", 3, brush(250, 32, 64, 150, 255), kBeep).with_style(12).with_snapshot(),
    row("Phase 4/4", 4, brush(190, 64, 64, 150, 190), kBeep).with_snapshot(),
    row("Phase Edge ORVALIS", 0, edge(), kBeep).with_snapshot().repeated(2),
    row("Phase reel", 0, paint(Realistic, 2000, 10, 10, 150, 3), After::ShortHighBeep),
    row("Phase 6/6", 5, spirelle_squares(3, 5, 128, 150, 100), kBeep)
        .with_style(30)
        .with_tint("Spirelle2")
        .with_snapshot(),
    row("back Black ", kKeep, filter(kBackBlack, 128), kBeep).repeated(2),
    row("Process Light ++", kKeep, filter(kLightPlus, 128), kBeep).repeated(2),
    row("Process Contrast ++", kKeep, filter(kContrastPlus, 255), kNone),
};

// " Lettre ": five painter phases whose texts count eight.
constexpr Row kLettreRows[] = {
    row("Phase 1/8", 1, paint(Letter, 1500, 100, 100, 20, 255), kBeep),
    row("Phase 2/8", 2, paint(Letter, 1200, 50, 50, 40, 128), kBeep),
    row("Phase 3/8", 3, paint(Letter, 2400, 30, 30, 80, 128), kBeep),
    row("Phase 4/8", 4, paint(Letter, 13800, 20, 20, 100, 200), kBeep),
    row("Phase 8/8", 7, paint(Letter, 60000, 6, 6, 500, 255), kNone),
    row("Process Light ++", kKeep, filter(kLightPlus, 255), kNone),
    row("Process Contrast ++", kKeep, filter(kContrastPlus, 255), kNone),
};

// " Crayon ": the stamps take whatever tint mode is current.
constexpr Row kCrayonRows[] = {
    row("Reel", 1, nested(&kNoWork), kBeep),
    row("Process only Black", 1, filter(kOnlyBlack, 255), kBeep),
    row("Edge Orvalis", 1, edge(), kBeep),
    row("Style Brosse", kKeep, brush(500, 50, 50, 50, 255), kBeep).with_style(23),
    row(nullptr, kKeep, brush(3000, 25, 20, 50, 255), kBeep).with_style(23),
    row("Crayon", 1, paint_per_area(Pencil, 60, 1, 20, 20, 40), kBeep),
    row("Edge Orvalis", 1, edge(), kBeep),
    row("back Black ", kKeep, filter(kBackBlack, 90), kBeep),
    row("Process Contrast ++", kKeep, filter(kContrastPlus, 255), kNone).repeated(2),
    row("Process light ++", kKeep, filter(kLightPlus, 255), kBeep),
};

// Sepia comes after the painting and the edges, so it tones what all of them left; a painter row
// added below it would keep its own colours. The old-photo row follows the area: 800 x 600 gives
// 480000 / 80 = 6000 strokes.
constexpr Row kVielleRows[] = {
    row("Reel", 1, paint(Realistic, 4000, 20, 20, 20, 3), kBeep),
    row("vielle", 1, paint_per_area(OldPhoto, 80, 1, 40, 20, 255), kBeep),
    row("Style impress", 3, paint(Impressionist, 180, 8, 4, 20, 80), kBeep),
    row("Edge Orvalis", 1, edge(), kBeep),
    row("Process Sepia", kKeep, filter(kToSepia, 255), kNone),
    row("Process light ++", kKeep, filter(kLightPlus, 255), kBeep),
};

// The styles that follow the picture's forms: a look each, then its layers
// from the broadest brush to the finest. Where the picture has no direction
// (a wall, a sky, a blurred ground) every look lays long, broad strokes that
// cross, as a painter fills a ground.
// The oil: thick, bristle-combed paint lit by the relief pass at the end.
constexpr FlowLook kOilLook{
    .dab = 1.2, .coherence = 0.25, .turn = 0.45,
    .blur = 0.5, .flow_scale = 1.0, .colour_stop = 45, .pickup = 0.25, .width_jitter = 0.2, .bristle = 1.3,
    .streak = 0.22, .grain = 5, .dry = 0.35, .broken = 0, .soft = 0.12, .taper = 0.35, .relief = 0.2,
    .body = 0.9, .furrows = 0.6, .flat_length = 0.8, .flat_width = 1.6, .cross = 0.55};
// The watercolour: transparent glazes over white paper, each filtering what
// lies beneath, pigment gathered at the edges and settled in the paper's
// grain; no body at all.
constexpr FlowLook kWashLook{
    .ground = pack_rgb(250, 248, 242), .ground_mix = 1, .dab = 1.0, .coherence = 0.3, .turn = 0.5,
    .blur = 0.6, .flow_scale = 1.2, .colour_stop = 35, .pickup = 0.5, .width_jitter = 0.25, .bristle = 2.5,
    .streak = 0, .grain = 8, .dry = 0.1, .broken = 0, .soft = 0.35, .taper = 0.2, .edge_darkening = 1.5,
    .wobble = 0.3, .granulation = 0.04, .glazes = 3, .body = 0, .flat_length = 0.9, .flat_width = 1.8, .cross = 0.5,
    .glaze = 0.5, .bloom = 0.3};
// The first wash lies flat, as even over the paper as the picture is; the
// glazes over it filter what it left.
constexpr FlowLook without_glaze(FlowLook look) {
  look.glaze = 0;
  return look;
}
constexpr FlowLook kFirstWashLook = without_glaze(kWashLook);
// The dry brush: a nearly empty brush dragged over toned paper, its bristles
// breaking into marks over the grain.
constexpr FlowLook kDryLook{
    .ground = pack_rgb(236, 229, 214), .ground_mix = 1, .dab = 1.5, .coherence = 0.2, .turn = 0.3,
    .blur = 0.5, .flow_scale = 1.0, .colour_stop = 50, .pickup = 0.15, .width_jitter = 0.15, .bristle = 1.2,
    .streak = 0.3, .grain = 30, .dry = 0.5, .broken = 0.2, .soft = 0.05, .taper = 0.1,
    .body = 0.15, .furrows = 0.9, .flat_length = 0.8, .flat_width = 1.4, .cross = 0.4};

// The finishing strokes, thin, along the fine forms wherever the picture has a
// direction: the oil's and the dry brush's streaked; the wash's transparent,
// without a mark of the bristles, drying darker along their sides, so that the
// washes beneath show through.
constexpr FlowLook kOilFinishLook{
    .dab = 1.2, .coherence = 0.08, .turn = 0.5,
    .blur = 0.5, .flow_scale = 1.0, .colour_stop = 45, .pickup = 0.25, .width_jitter = 0.2, .bristle = 1.0,
    .streak = 0.5, .grain = 5, .dry = 0.35, .broken = 0, .soft = 0.12, .taper = 0.35, .relief = 0.2, .smear = 1,
    .body = 0.9, .furrows = 0.6};
constexpr FlowLook kWashFinishLook{
    .ground = pack_rgb(250, 248, 242), .coherence = 0.08, .turn = 0.5,
    .blur = 0.5, .flow_scale = 1.0, .colour_stop = 35, .pickup = 0.5, .width_jitter = 0.5, .bristle = 1.0,
    .streak = 0, .grain = 8, .dry = 0, .broken = 0, .soft = 0.3, .taper = 0.5, .edge_darkening = 1,
    .wobble = 0.15, .open_ends = 0.5, .body = 0, .glaze = 0.35};
constexpr FlowLook kDryFinishLook{
    .ground = pack_rgb(236, 229, 214), .coherence = 0.08, .turn = 0.4,
    .blur = 0.5, .flow_scale = 1.0, .colour_stop = 50, .pickup = 0.15, .width_jitter = 0.15, .bristle = 1.0,
    .streak = 0.3, .grain = 30, .dry = 0.5, .broken = 0.2, .soft = 0.05, .taper = 0.1, .body = 0.15, .furrows = 0.9};

// The palette knife: wide, flat slabs of thick paint with sharp edges and a
// ridge along each, short and nearly straight, no bristles; lit strongly.
constexpr FlowLook kKnifeLook{
    .dab = 2.5, .coherence = 0.25, .turn = 0.3,
    .blur = 0.6, .flow_scale = 1.2, .colour_stop = 60, .pickup = 0.08, .width_jitter = 0.35, .bristle = 1.3,
    .streak = 0, .grain = 5, .dry = 0, .broken = 0, .soft = 0.03, .taper = 0.5, .body = 1.2, .furrows = 0,
    .crown = 0, .squeeze = 0.25, .feather = 0.35, .flat_length = 0.8, .flat_width = 1.3, .cross = 0.1, .mix = 0.2};
constexpr FlowLook kKnifeFinishLook{
    .dab = 1.5, .coherence = 0.1, .turn = 0.3,
    .blur = 0.5, .flow_scale = 1.0, .colour_stop = 40, .pickup = 0.08, .width_jitter = 0.3, .bristle = 1.3,
    .streak = 0, .grain = 5, .dry = 0, .broken = 0, .soft = 0.03, .taper = 0.15, .smear = 0.5, .body = 1.0,
    .furrows = 0, .crown = 0, .squeeze = 0.25, .feather = 0.35};

constexpr Pass relief(int opacity) {
  Pass pass;
  pass.kind = PassKind::Relief;
  pass.opacity = opacity;
  return pass;
}
constexpr Pass toile(int opacity, bool paper) {
  Pass pass;
  pass.kind = PassKind::Toile;
  pass.opacity = opacity;
  pass.mode = paper ? 1 : 0;
  return pass;
}

constexpr Row kOilRows[] = {
    row("Phase 1/6", 1, first_flow(kOilLook, 40, 160, 255, 20, 800), kBeep),
    row("Phase 2/6", 2, flow(kOilLook, 20, 100, 255, 18, 200), kBeep),
    row("Phase 3/6", 3, flow(kOilLook, 10, 60, 255, 16, 80), kBeep),
    row("Phase 4/6", 4, flow(kOilLook, 5, 30, 255, 14, 30), kBeep),
    row("Phase 5/6", 5, flow(kOilLook, 3, 16, 255, 12, 12), kBeep),
    row("Phase 6/6", 6, finish_flow(kOilFinishLook, 3, 20, 160, 12), kNone),
    row(nullptr, kKeep, relief(100), kNone),
};
// Washes see-through, each layer glazing where the last left the paper too light.
constexpr Row kWashRows[] = {
    row("Phase 1/6", 1, first_flow(kFirstWashLook, 48, 140, 255, 20, 1000), kBeep),
    row("Phase 2/6", 2, flow(kWashLook, 24, 90, 150, 26, 250), kBeep),
    row("Phase 3/6", 3, flow(kWashLook, 12, 50, 150, 24, 100), kBeep),
    row("Phase 4/6", 4, flow(kWashLook, 6, 26, 150, 22, 40), kBeep),
    row("Phase 5/6", 5, flow(kWashLook, 3, 14, 150, 22, 15), kBeep),
    row("Phase 6/6", 6, finish_flow(kWashFinishLook, 4, 24, 110, 16), kNone),
    row(nullptr, kKeep, toile(150, true), kNone),
};
// High thresholds: the paper stays in the broken strokes' gaps.
constexpr Row kDryRows[] = {
    row("Phase 1/6", 1, first_flow(kDryLook, 32, 140, 255, 45, 600), kBeep),
    row("Phase 2/6", 2, flow(kDryLook, 16, 90, 255, 38, 160), kBeep),
    row("Phase 3/6", 3, flow(kDryLook, 8, 50, 255, 34, 60), kBeep),
    row("Phase 4/6", 4, flow(kDryLook, 4, 26, 255, 30, 24), kBeep),
    row("Phase 5/6", 5, flow(kDryLook, 2, 14, 255, 22, 10), kBeep),
    row("Phase 6/6", 6, finish_flow(kDryFinishLook, 2, 20, 200, 10), kNone),
    row(nullptr, kKeep, toile(255, true), kNone),
    row(nullptr, kKeep, relief(60), kNone),
};

// Few, broad slabs: a knife does not go over the fine detail the brushes do.
constexpr Row kKnifeRows[] = {
    row("Phase 1/5", 1, first_flow(kKnifeLook, 56, 180, 255, 30, 1000), kBeep),
    row("Phase 2/5", 2, flow(kKnifeLook, 32, 120, 255, 28, 300), kBeep),
    row("Phase 3/5", 3, flow(kKnifeLook, 18, 80, 255, 26, 100), kBeep),
    row("Phase 4/5", 4, flow(kKnifeLook, 11, 50, 255, 26, 40), kBeep),
    row("Phase 5/5", 5, finish_flow(kKnifeFinishLook, 5, 40, 200, 10), kNone),
    row(nullptr, kKeep, relief(90), kNone),
};

constexpr Recipe kImpressionism{.rows = kImpressionismRows, .snapshot_first = true};
constexpr Recipe kCroix{.rows = kCroixRows, .snapshot_first = true};
constexpr Recipe kCroixCreuse{.rows = kCroixCreuseRows, .snapshot_first = true};
constexpr Recipe kVermicelle{.rows = kVermicelleRows, .snapshot_first = true};
constexpr Recipe kFlocon{.rows = kFloconRows, .snapshot_first = true};
constexpr Recipe kAquarelle{.rows = kAquarelleRows, .snapshot_first = true};
constexpr Recipe kOrvalis{.rows = kOrvalisRows, .snapshot_first = true};
constexpr Recipe kPopArt{.rows = kPopArtRows, .snapshot_first = true};
constexpr Recipe kReel{.rows = kReelRows, .snapshot_first = true};
constexpr Recipe kPointillismFloue{.rows = kPointillismFloueRows};
constexpr Recipe kBrosseFloue{.rows = kBrosseFloueRows};
constexpr Recipe kBrush{.rows = kBrushRows};
constexpr Recipe kSpirelle{.rows = kSpirelleRows, .blank_before_end = true};
constexpr Recipe kLettre{.rows = kLettreRows, .snapshot_first = true};
constexpr Recipe kCrayon{.rows = kCrayonRows, .snapshot_first = true};
constexpr Recipe kVielle{.rows = kVielleRows, .snapshot_first = true};
constexpr Recipe kOil{.rows = kOilRows, .snapshot_first = true};
constexpr Recipe kWash{.rows = kWashRows, .snapshot_first = true};
constexpr Recipe kDry{.rows = kDryRows, .snapshot_first = true};
constexpr Recipe kKnife{.rows = kKnifeRows, .snapshot_first = true};

using enum DabSize;
using enum DabPhase;
using S = SingleSetting;

// Shared by the brush styles and " Spirelle ", so a change here reaches twenty styles.
constexpr Dab kBrushDab{.count = 1, .size = Random, .factor = 4, .phase = Zero};

// The entries made here differ in index, label and thumbnail alone. The index does the work, since
// it picks the stamp: renumbering one of these styles would change its brush.
constexpr StyleEntry brush_style(int index, std::string_view label, int thumbnail_slot) {
  return {.index = index, .label = label, .thumbnail_slot = thumbnail_slot, .automatic = &kBrush,
          .painter = BrushStamp, .single_refresh = 600, .setting = S::PhaseZero, .dab = kBrushDab};
}

// A flow style: one stroke per dab, as wide and as long as the size fields say.
constexpr StyleEntry flow_style(int index, std::string_view label, int thumbnail_slot, const Recipe* recipe,
                                const FlowLook* look) {
  // The recipe's passes hold their own looks for the automatic run; flow_look is the entry's, and
  // the table gives it the layer look, not the finishing one. Recipe and look are separate
  // arguments, so keep each pair together: kOil with kOilLook.
  return {.index = index, .label = label, .thumbnail_slot = thumbnail_slot, .automatic = recipe, .painter = Flow,
          .single_refresh = 20, .dab = {.count = 1, .size = Fields, .phase = Zero}, .flow_look = look};
}

constexpr std::array<StyleEntry, kStyleCount> kStyles{{
    {.index = 0, .label = "Impressionnism 1", .thumbnail_slot = 149, .automatic = &kImpressionism,
     .painter = Impressionist, .single_refresh = 20, .dab = {.count = 10, .size = FieldsUnlessTablet}},
    {.index = 1, .label = "Croix ", .thumbnail_slot = 146, .automatic = &kCroix,
     .painter = Cross, .single_refresh = 20, .dab = {.count = 10, .size = Random}},
    {.index = 2, .label = "Croix creuse ", .thumbnail_slot = 147, .automatic = &kCroixCreuse,
     .painter = HollowCross, .single_refresh = 20, .dab = {.count = 10, .size = Random}},
    {.index = 3, .label = "Vermicelle ", .thumbnail_slot = 154, .automatic = &kVermicelle,
     .painter = Vermicelli, .single_refresh = 20, .setting = S::RandomPhase,
     .dab = {.count = 5, .size = RandomHalf, .phase = OneToSeven}},
    {.index = 4, .label = "pointillisme", .thumbnail_slot = 150, .automatic = &kPointillisme,
     .painter = Dot, .single_refresh = 20, .dab = {.count = 1, .size = Random}},
    {.index = 5, .label = "Flocon", .thumbnail_slot = 148, .automatic = &kFlocon,
     .painter = Snowflake, .single_refresh = 20, .dab = {.count = 10, .size = Random, .factor = 2}},
    {.index = 6, .label = "Aquarelle", .thumbnail_slot = 144, .automatic = &kAquarelle,
     .painter = Watercolour, .single_refresh = 600, .underpainting = &kPointillisme,
     .dab = {.count = 10, .size = FieldsUnlessTablet, .factor = 2, .opacity = DabOpacity::TenthPlusOne}},
    {.index = 7, .label = "Orvalis", .thumbnail_slot = 145, .automatic = &kOrvalis,
     .painter = Spiral, .single_refresh = 1000, .setting = S::OneSpiral,
     .dab = {.count = 1000, .size = Fields, .phase = Three, .refresh = 300}},
    {.index = 8, .label = "Pop_art", .thumbnail_slot = 152, .automatic = &kPopArt,
     .painter = PopArt, .single_refresh = 20, .dab = {.count = 2, .size = Random, .phase = Zero}},
    {.index = 9, .label = "Reel", .thumbnail_slot = 153, .automatic = &kReel,
     .painter = Realistic, .single_refresh = 100, .dab = {.count = 1, .size = Fields, .phase = One}},
    {.index = 10, .label = "Pointillism floue ", .thumbnail_slot = 151, .automatic = &kPointillismFloue,
     .painter = BlurredDot, .single_refresh = 300,
     .dab = {.count = 10, .size = Random, .phase = Zero, .painter_refresh = 300}},
    {.index = 11, .label = "Brosse floue ", .thumbnail_slot = 155, .automatic = &kBrosseFloue,
     .painter = BlurredBrush, .single_refresh = 600, .setting = S::PhaseZeroEndBeep,
     .dab = {.count = 1, .size = Fields, .phase = Zero}},
    brush_style(12, "Brosse 1 ", 156),
    brush_style(13, "Brosse 2 ", 157),
    brush_style(14, "Brosse 3 ", 158),
    brush_style(15, "Brosse 4 ", 159),
    brush_style(16, "Brosse 5 ", 160),
    brush_style(17, "Brosse 6 ", 161),
    brush_style(18, "Brosse 7 ", 162),
    brush_style(19, "Brosse 8 ", 163),
    brush_style(20, "Brosse 9 ", 164),
    brush_style(21, "Brosse 10 ", 165),
    brush_style(22, "Brosse 11 ", 166),
    brush_style(23, "Brosse 12 ", 167),
    brush_style(24, "Brosse 13 ", 168),
    brush_style(25, "Brosse 14 ", 169),
    brush_style(26, "Brosse 15 ", 170),
    brush_style(27, "Brosse 16 ", 171),
    brush_style(28, "Brosse 17 ", 172),
    brush_style(29, " Brosse 18 ", 173),
    brush_style(30, " Brosse 19 ", 174),
    {.index = kSpirelleStyle, .label = " Spirelle ", .thumbnail_slot = 175, .automatic = &kSpirelle,
     .painter = BrushStamp, .single_refresh = 600, .setting = S::Spirelle, .preset_tint = "Spirelle",
     .dab = kBrushDab},
    {.index = kLettreStyle, .label = " Lettre ", .thumbnail_slot = 176, .automatic = &kLettre,
     .painter = Letter, .single_refresh = 20, .dab = {.count = 100, .size = Random, .factor = 4, .phase = Zero}},
    {.index = kCrayonStyle, .label = " Crayon ", .thumbnail_slot = 177, .automatic = &kCrayon,
     .painter = Pencil, .single_refresh = 20, .setting = S::SizeXOne,
     .dab = {.count = 4, .size = OneByRandom, .factor = 4, .phase = Zero}},
    {.index = 34, .label = " Vielle ", .thumbnail_slot = 178, .automatic = &kVielle,
     .painter = OldPhoto, .single_refresh = 20, .setting = S::SizeXOne,
     .dab = {.count = 1, .size = OneByRandom, .factor = 4, .phase = Zero}},
    // The painter is never called: the single-pass run and the dab copy the picture.
    {.index = kNoWorkStyle, .label = "No Work", .thumbnail_slot = 153, .automatic = &kNoWork,
     .painter = Cross, .single_refresh = 0,
     .dab = {.count = 1, .size = OneByRandom, .factor = 4, .phase = Zero}},
    flow_style(36, "Huile au fil", 179, &kOil, &kOilLook),
    flow_style(37, "Lavis au fil", 180, &kWash, &kWashLook),
    flow_style(38, "Brosse sèche au fil", 181, &kDry, &kDryLook),
    flow_style(39, "Couteau au fil", 182, &kKnife, &kKnifeLook),
}};

// Compares every entry with its position while compiling. If styles 3 and 4 changed places,
// position 3 would hold index 4 and the static_assert would stop the build; style_entry relies on
// this, as it takes an entry by position without searching.
constexpr bool numbered_in_order() {
  for (int i = 0; i < kStyleCount; ++i)
    if (kStyles[static_cast<std::size_t>(i)].index != i) return false;
  return true;
}
static_assert(numbered_in_order());

}  // namespace

std::span<const StyleEntry> style_catalogue() { return kStyles; }

// Callers must be ready for null: -1 and 39, one past the last style, both give it. The range is
// checked on the int before the cast, so a negative index cannot turn into a huge one.
const StyleEntry* style_entry(int index) {
  if (index < 0 || index >= kStyleCount) return nullptr;
  return &kStyles[static_cast<std::size_t>(index)];
}

// Passes on the index that match_label reports, or nothing when it has none. It is used as a style
// index, so style_labels() has to follow the catalogue's order.
std::optional<int> find_style(std::string_view label) { return match_label(style_labels(), label).index; }

}  // namespace tl
