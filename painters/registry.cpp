/*
 * Turns a Painter value into its table row, through which a pass reaches its painter. The caller
 * takes the row from painter_entry and calls its paint pointer with the session and the PaintCall.
 * The rows adapt painters of differing signatures to that one form, so the table is constant and
 * built at compile time.
 */
#include <array>
#include <cstddef>

#include "painters/painters.h"

namespace tl {

namespace {

using enum Painter;

// A new painter needs its enumerator, a row at the same position and a larger size here. The
// lambdas capture nothing, which lets them convert to plain function pointers.
constexpr std::array<PainterEntry, 17> kPainters{{
    {BrushStamp, "brush-stamp",
     [](Session& s, const PaintCall& c) { paint_brush_stamps(s, c.args, c.dark_only, c.reference); }, false},
    {Cross, "cross", [](Session& s, const PaintCall& c) { paint_cross(s, c.args); }, false},
    {HollowCross, "hollow-cross", [](Session& s, const PaintCall& c) { paint_hollow_cross(s, c.args); }, false},
    {Impressionist, "impressionist", [](Session& s, const PaintCall& c) { paint_impressionist(s, c.args); }, false},
    {Vermicelli, "vermicelli", [](Session& s, const PaintCall& c) { paint_vermicelli(s, c.args); }, false},
    {PopArt, "pop-art", [](Session& s, const PaintCall& c) { paint_pop_art(s, c.args); }, false},
    {Watercolour, "watercolour", [](Session& s, const PaintCall& c) { paint_watercolour(s, c.args, c.underpainting); },
     true},
    {Spiral, "spiral", [](Session& s, const PaintCall& c) { paint_spirals(s, c.args); }, false},
    {Snowflake, "snowflake", [](Session& s, const PaintCall& c) { paint_snowflakes(s, c.args); }, false},
    {Pencil, "pencil", [](Session& s, const PaintCall& c) { paint_pencil(s, c.args); }, false},
    {Dot, "dot", [](Session& s, const PaintCall& c) { paint_dots(s, c.args); }, false},
    {BlurredDot, "blurred-dot", [](Session& s, const PaintCall& c) { paint_blurred_dots(s, c.args); }, false},
    {BlurredBrush, "blurred-brush", [](Session& s, const PaintCall& c) { paint_blurred_brush(s, c.args); }, false},
    {Realistic, "realistic", [](Session& s, const PaintCall& c) { paint_realistic(s, c.args); }, false},
    {OldPhoto, "old-photo", [](Session& s, const PaintCall& c) { paint_old_photo(s, c.args); }, false},
    {Letter, "letter", [](Session& s, const PaintCall& c) { paint_letters(s, c.args); }, false},
    {Flow, "flow", [](Session& s, const PaintCall& c) { paint_flow(s, c.args, c.flow); }, false},
}};

// The table is indexed by the enum: each row where its id says.
constexpr bool in_order() {
  // Swapping the spiral and snowflake rows would put id 8 at index 7 and fail here. A row left out
  // fails too: the unfilled last slot has id 0, not 16.
  for (std::size_t i = 0; i < kPainters.size(); ++i)
    if (static_cast<std::size_t>(kPainters[i].id) != i) return false;
  return true;
}
static_assert(in_order());

}  // namespace

// No range check: p must be a listed enumerator. The reference stays valid for the whole run.
const PainterEntry& painter_entry(Painter p) { return kPainters[static_cast<std::size_t>(p)]; }

}  // namespace tl
