// The recipe operations bound to the real painters and filters, and the entry
// points that use them.
#include "filters/filters.h"
#include "paint/canvas_ops.h"
#include "painters/painters.h"
#include "styles/draw.h"
#include "styles/post_process.h"
#include "styles/recipes.h"

namespace tl {

namespace {

// Most painters need only the numeric arguments; brush stamps, watercolour and flow also take
// their extras from the call. With no default case, a painter value not listed here paints
// nothing, so a new painter needs its own line.
void paint_with(Session& s, const PaintCall& c) {
  switch (c.painter) {
    case Painter::BrushStamp: paint_brush_stamps(s, c.args, c.dark_only, c.reference); break;
    case Painter::Cross: paint_cross(s, c.args); break;
    case Painter::HollowCross: paint_hollow_cross(s, c.args); break;
    case Painter::Impressionist: paint_impressionist(s, c.args); break;
    case Painter::Vermicelli: paint_vermicelli(s, c.args); break;
    case Painter::PopArt: paint_pop_art(s, c.args); break;
    // The underpainting is handed over uncalled, which leaves it to the painter whether and when
    // to run it.
    case Painter::Watercolour: paint_watercolour(s, c.args, c.underpainting); break;
    case Painter::Spiral: paint_spirals(s, c.args); break;
    case Painter::Snowflake: paint_snowflakes(s, c.args); break;
    case Painter::Pencil: paint_pencil(s, c.args); break;
    case Painter::Dot: paint_dots(s, c.args); break;
    case Painter::BlurredDot: paint_blurred_dots(s, c.args); break;
    case Painter::BlurredBrush: paint_blurred_brush(s, c.args); break;
    case Painter::Realistic: paint_realistic(s, c.args); break;
    case Painter::OldPhoto: paint_old_photo(s, c.args); break;
    case Painter::Letter: paint_letters(s, c.args); break;
    case Painter::Flow: paint_flow(s, c.args, c.flow); break;
  }
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may hold the
// reference. The entries are matched to the members of RecipeOps by position and must follow their
// declaration order.
const RecipeOps& default_recipe_ops() {
  static const RecipeOps ops{
      paint_with,
      apply_colour_filter,
      apply_edge_filter,
      take_undo_snapshot,
      run_edge_entry,
  };
  return ops;
}

void run_style(Session& s) { run_style(s, default_recipe_ops()); }

void run_post_process_entry(Session& s, int entry, const std::function<void()>& select_off) {
  run_post_process_entry(s, entry, default_recipe_ops(), select_off);
}

}  // namespace tl
