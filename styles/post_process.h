// The post-process list (control 11): one whole-canvas filter per entry, shared
// by the window and the headless renderer.
#pragma once

#include <functional>

#include <string_view>

#include "paint/session.h"
#include "styles/recipes.h"

namespace tl {

inline constexpr int kPostProcessCount = 20;

// The list's label of entry 0..19 (" OFF " ...), empty outside.
std::string_view post_process_label(int entry);
// The status text shown while entry 1..19 runs; empty for 0 and outside.
std::string_view post_process_status(int entry);

// Snapshot, pen up, stop cleared, the entry's filter over paint width x paint
// height with the opacity of field 16, then `select_off` (the window chooses
// " OFF " again) and the end beep. Entry 0 (and any entry outside the list)
// runs no filter but still snapshots and beeps.
void run_post_process_entry(Session& s, int entry, const std::function<void()>& select_off = {});
void run_post_process_entry(Session& s, int entry, const RecipeOps& ops, const std::function<void()>& select_off = {});

}  // namespace tl
