// The Draw command: dispatch by the current style index, the single-pass run of
// semi-automatic mode and "No Work".
#pragma once

#include "paint/session.h"
#include "styles/recipes.h"

namespace tl {

// Draw with the real painters and filters.
void run_style(Session& s);
// Draw through the given painters and filters (tests hand in recorders).
void run_style(Session& s, const RecipeOps& ops);
// The same over a w x h area, whether or not a picture is loaded.
void run_style_over(Session& s, int w, int h, const RecipeOps& ops);

// One pass of the style's painter with the counts and sizes typed into the fields.
void run_single_pass(Session& s, int style, int w, int h, const RecipeOps& ops);

// "No Work": the loaded picture copied onto the canvas. The automatic form
// snapshots before the copy, the single-pass form of Draw after it. By hand
// the single pass copies after the snapshot: the stroke's own, taken at its
// press, or one taken now, so that "Annule" brings back the painting.
void run_no_work(Session& s, bool single_pass, int w, int h, const RecipeOps& ops, bool by_hand = false);

}  // namespace tl
