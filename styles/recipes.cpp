#include "styles/recipes.h"

#include <array>
#include <cstdint>

#include "paint/stroke_loop.h"

namespace tl {

namespace {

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
  Pass pass = paint(p, 0, size_x, size_y, refresh, opacity);
  pass.area_divisor = divisor;
  return pass;
}
constexpr Pass brush(int count, int size_x, int size_y, int refresh, int opacity, int dark_only = 0,
                     Colour reference = 0) {
  Pass pass = paint(Painter::BrushStamp, count, size_x, size_y, refresh, opacity);
  pass.dark_only = dark_only;
  pass.reference = reference;
  return pass;
}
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
constexpr Pass nested(const Recipe* r) {
  Pass pass;
  pass.kind = PassKind::Nested;
  pass.nested = r;
  return pass;
}
constexpr Pass with_underpainting(Pass p, const Recipe* r) {
  p.nested = r;
  return p;
}
constexpr Pass only(PassKind kind) {
  Pass pass;
  pass.kind = kind;
  return pass;
}
// Step 8 of " Spirelle ": `count` strokes at a size s in [size_x, size_y], then
// `count` more at a size in [1, s].
constexpr Pass spirelle_squares(int count, int smallest, int largest, int refresh, int opacity) {
  Pass pass = brush(count, smallest, largest, refresh, opacity);
  pass.kind = PassKind::SpirelleSquares;
  return pass;
}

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
constexpr Recipe kNoWork{true, kNoWorkRows};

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

constexpr Row kCroixRows[] = {
    row("Phase 1/7", 1, paint(Cross, 400, 100, 100, 20, 255), kBeep),
    row("Phase 2/7", 2, paint(Cross, 600, 50, 50, 40, 180), kBeep),
    row("Phase 3/7", 3, paint(Cross, 3000, 20, 20, 20, 150), kBeep),
    row("Phase 4/7", 4, paint(Cross, 4000, 10, 10, 20, 100), kBeep),
    row("Phase 5/7", 5, paint(Cross, 8000, 4, 4, 20, 80), kBeep),
    row("Phase 6/7", 6, paint(Cross, 10000, 2, 2, 20, 50), kBeep),
    row("Phase 7/7", 7, paint(Cross, 20000, 1, 1, 800, 20), kNone),
};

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
constexpr Recipe kPointillisme{true, kPointillismeRows};

constexpr Row kAquarelleRows[] = {
    row("Phase 1", 1, with_underpainting(paint(Watercolour, 90000, 10, 3, 600, 25), &kPointillisme), kNone),
};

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

constexpr Row kVielleRows[] = {
    row("Reel", 1, paint(Realistic, 4000, 20, 20, 20, 3), kBeep),
    row("vielle", 1, paint_per_area(OldPhoto, 80, 1, 40, 20, 255), kBeep),
    row("Style impress", 3, paint(Impressionist, 180, 8, 4, 20, 80), kBeep),
    row("Edge Orvalis", 1, edge(), kBeep),
    row("Process Sepia", kKeep, filter(kToSepia, 255), kNone),
    row("Process light ++", kKeep, filter(kLightPlus, 255), kBeep),
};

constexpr Recipe kImpressionism{true, kImpressionismRows};
constexpr Recipe kCroix{true, kCroixRows};
constexpr Recipe kCroixCreuse{true, kCroixCreuseRows};
constexpr Recipe kVermicelle{true, kVermicelleRows};
constexpr Recipe kFlocon{true, kFloconRows};
constexpr Recipe kAquarelle{true, kAquarelleRows};
constexpr Recipe kOrvalis{true, kOrvalisRows};
constexpr Recipe kPopArt{true, kPopArtRows};
constexpr Recipe kReel{true, kReelRows};
constexpr Recipe kPointillismFloue{false, kPointillismFloueRows};
constexpr Recipe kBrosseFloue{false, kBrosseFloueRows};
constexpr Recipe kBrush{false, kBrushRows};
constexpr Recipe kSpirelle{false, kSpirelleRows, true};
constexpr Recipe kLettre{true, kLettreRows};
constexpr Recipe kCrayon{true, kCrayonRows};
constexpr Recipe kVielle{true, kVielleRows};

using S = SingleSetting;
constexpr StyleRecipe kBrushStyle{&kBrush, BrushStamp, 600, S::PhaseZero, nullptr};

constexpr std::array<StyleRecipe, 36> kStyles{{
    {&kImpressionism, Impressionist, 20, S::None, nullptr},
    {&kCroix, Cross, 20, S::None, nullptr},
    {&kCroixCreuse, HollowCross, 20, S::None, nullptr},
    {&kVermicelle, Vermicelli, 20, S::RandomPhase, nullptr},
    {&kPointillisme, Dot, 20, S::None, nullptr},
    {&kFlocon, Snowflake, 20, S::None, nullptr},
    {&kAquarelle, Watercolour, 600, S::None, nullptr},
    {&kOrvalis, Spiral, 1000, S::OneSpiral, nullptr},
    {&kPopArt, PopArt, 20, S::None, nullptr},
    {&kReel, Realistic, 100, S::None, nullptr},
    {&kPointillismFloue, BlurredDot, 300, S::None, nullptr},
    {&kBrosseFloue, BlurredBrush, 600, S::PhaseZeroEndBeep, nullptr},
    kBrushStyle, kBrushStyle, kBrushStyle, kBrushStyle, kBrushStyle, kBrushStyle, kBrushStyle,  // 12..18
    kBrushStyle, kBrushStyle, kBrushStyle, kBrushStyle, kBrushStyle, kBrushStyle, kBrushStyle,  // 19..25
    kBrushStyle, kBrushStyle, kBrushStyle, kBrushStyle, kBrushStyle,                            // 26..30
    {&kSpirelle, BrushStamp, 600, S::Spirelle, "Spirelle"},
    {&kLettre, Letter, 20, S::None, nullptr},
    {&kCrayon, Pencil, 20, S::SizeXOne, nullptr},
    {&kVielle, OldPhoto, 20, S::SizeXOne, nullptr},
    {&kNoWork, Cross, 0, S::None, nullptr},
}};

void play(Session& s, After then, const RecipeOps& ops) {
  switch (then) {
    case After::Nothing: break;
    case After::PhaseBeep: s.host.tone(kPhaseBeepHz, kPhaseBeepMs); break;
    case After::EndBeep: s.host.tone(kEndBeepHz, kEndBeepMs); break;
    case After::ShortHighBeep: s.host.tone(880, 50); break;
    case After::LongPhaseBeep: s.host.tone(440, 100); break;
    case After::Snapshot: ops.snapshot(s); break;
  }
}

void run_paint(Session& s, const Pass& p, int count, int size_x, int size_y, int w, int h, const RecipeOps& ops) {
  PaintCall call;
  call.painter = p.painter;
  call.args = PainterArgs{w, h, count, size_x, size_y, p.refresh, p.opacity};
  call.dark_only = p.dark_only;
  call.reference = p.reference;
  if (p.nested) {
    const Recipe* under = p.nested;
    call.underpainting = [under, &ops](Session& ss, int ww, int hh) { run_recipe(ss, *under, ww, hh, ops); };
  }
  ops.paint(s, call);
}

void run_pass(Session& s, const Pass& p, int w, int h, const RecipeOps& ops) {
  switch (p.kind) {
    case PassKind::None: break;
    case PassKind::Paint: {
      // W * H / divisor with the product in 64 bits, then the painters' 32-bit count.
      const int count = p.area_divisor
                            ? static_cast<std::int32_t>(static_cast<std::int64_t>(w) * h / p.area_divisor)
                            : p.count;
      run_paint(s, p, count, p.size_x, p.size_y, w, h, ops);
      break;
    }
    case PassKind::ColourFilter: ops.colour_filter(s, p.mode, w, h, p.opacity); break;
    case PassKind::Edge: ops.edge_filter(s, w, h, 1, 0, 2000); break;
    case PassKind::CopyPicture: copy_picture_to_canvas(s); break;
    case PassKind::Nested: run_recipe(s, *p.nested, w, h, ops); break;
    case PassKind::SpirelleSquares: {
      const int big = s.random.random_range(p.size_x, p.size_y);
      run_paint(s, p, p.count, big, big, w, h, ops);
      const int small = s.random.random_range(1, big);
      run_paint(s, p, p.count, small, small, w, h, ops);
      break;
    }
  }
}

void run_row(Session& s, const Row& r, int w, int h, const RecipeOps& ops) {
  if (r.text) s.host.set_status(r.text);
  if (r.phase != kKeep) s.state.phase = r.phase;
  if (r.style != kKeep) s.state.current_style = r.style;
  if (r.tint) s.state.tint_mode = r.tint;
  if (r.snapshot) ops.snapshot(s);
  run_pass(s, r.pass, w, h, ops);
  play(s, r.then, ops);
}

}  // namespace

std::string_view painter_name(Painter p) {
  switch (p) {
    case BrushStamp: return "brush-stamp";
    case Cross: return "cross";
    case HollowCross: return "hollow-cross";
    case Impressionist: return "impressionist";
    case Vermicelli: return "vermicelli";
    case PopArt: return "pop-art";
    case Watercolour: return "watercolour";
    case Spiral: return "spiral";
    case Snowflake: return "snowflake";
    case Pencil: return "pencil";
    case Dot: return "dot";
    case BlurredDot: return "blurred-dot";
    case BlurredBrush: return "blurred-brush";
    case Realistic: return "realistic";
    case OldPhoto: return "old-photo";
    case Letter: return "letter";
  }
  return "?";
}

const StyleRecipe* style_recipe(int index) {
  if (index < 0 || index >= static_cast<int>(kStyles.size())) return nullptr;
  return &kStyles[static_cast<std::size_t>(index)];
}

void run_recipe(Session& s, const Recipe& r, int w, int h, const RecipeOps& ops) {
  if (r.snapshot_first) ops.snapshot(s);
  for (const Row& row : r.rows)
    for (int i = 0; i < row.times; ++i) run_row(s, row, w, h, ops);
  if (r.blank_before_end) s.host.set_status("");
  s.host.tone(kEndBeepHz, kEndBeepMs);
  s.host.set_status(kDoneText);
}

void copy_picture_to_canvas(Session& s) {
  begin_canvas(s);
  s.draw.draw_image(kPictureSlot, 0, 0);
  end_canvas(s);
}

}  // namespace tl
