// The recipe operations bound to the real painters and filters, and the entry
// points that use them.
#include "filters/filters.h"
#include "paint/canvas_ops.h"
#include "painters/painters.h"
#include "styles/draw.h"
#include "styles/post_process.h"
#include "styles/recipes.h"

namespace tl {

const RecipeOps& default_recipe_ops() {
  static const RecipeOps ops{
      [](Session& s, const PaintCall& c) { painter_entry(c.painter).paint(s, c); },
      apply_colour_filter,
      apply_edge_filter,
      take_undo_snapshot,
      run_edge_entry,
      apply_relief,
      apply_toile,
  };
  return ops;
}

void run_style(Session& s) { run_style(s, default_recipe_ops()); }

void run_post_process_entry(Session& s, int entry, const std::function<void()>& select_off) {
  run_post_process_entry(s, entry, default_recipe_ops(), select_off);
}

}  // namespace tl
