// The post-process list (control 11): one whole-canvas filter per entry, shared
// by the window and the headless renderer.
#pragma once

#include <functional>
#include <iterator>

#include <string_view>

#include "paint/session.h"
#include "styles/recipes.h"

namespace tl {

// What an entry runs over the whole canvas.
enum class PostRun {
  Nothing,  // " OFF "
  Edge,     // the edge filter's entry
  ColourMode,  // a colour adjustment mode
  Relief,   // the paint's thickness lit
  Toile,    // a canvas weave (a paper's grain under a wash) under the thin paint
};

// One row per entry of the list, in its order: the window's list, the
// renderer's --post and --list-posts, the journal's range and the library's
// list all follow from it.
struct PostProcessEntry {
  std::string_view label;
  std::string_view status;  // shown while it runs
  PostRun run;
  int mode = 0;  // the colour adjustment mode
};

inline constexpr PostProcessEntry kPostProcessEntries[] = {
    {" OFF ", "", PostRun::Nothing},
    {" EDGE Orvalis ", "Process Edge Orvalis", PostRun::Edge},
    {" Light ++ ", "Process Light ++", PostRun::ColourMode, 1},
    {" Light -- ", "Process Light --", PostRun::ColourMode, 2},
    {" Contrast ++ ", "Process Contrast ++", PostRun::ColourMode, 3},
    {" Contrast -- ", "Process Contrast --", PostRun::ColourMode, 4},
    {" Grey level ", "Process Grey Level", PostRun::ColourMode, 5},
    {" only black ", "Process only black", PostRun::ColourMode, 6},
    {" only color ", "Process only color", PostRun::ColourMode, 7},
    {" Rouge ++ ", "Process rouge ++", PostRun::ColourMode, 8},
    {" vert ++ ", "Process Vert ++", PostRun::ColourMode, 9},
    {" bleu ++ ", "Process bleu ++", PostRun::ColourMode, 10},
    {" jaune ++ ", "Process jaune ++", PostRun::ColourMode, 11},
    {" Rouge -- ", "Process rouge --", PostRun::ColourMode, 12},
    {" vert -- ", "Process Vert --", PostRun::ColourMode, 13},
    {" bleu -- ", "Process bleu --", PostRun::ColourMode, 14},
    {" jaune -- ", "Process jaune --", PostRun::ColourMode, 15},
    {" to Sepia ", "To Sepia ", PostRun::ColourMode, 16},
    {" Back Black ", "Back Black", PostRun::ColourMode, 17},
    {" Negatif ", "Negatif", PostRun::ColourMode, 18},
    {" Relief ", "Process Relief", PostRun::Relief},
    {" Toile ", "Process Toile", PostRun::Toile},
};

inline constexpr int kPostProcessCount = static_cast<int>(std::size(kPostProcessEntries));
inline constexpr int kReliefEntry = 20, kToileEntry = 21;
static_assert(kPostProcessEntries[kReliefEntry].run == PostRun::Relief && kPostProcessEntries[kToileEntry].run == PostRun::Toile);

// The list's label of entry 0..21 (" OFF " ...), empty outside.
std::string_view post_process_label(int entry);
// The status text shown while entry 1..21 runs; empty for 0 and outside.
std::string_view post_process_status(int entry);

// Snapshot, pen up, stop cleared, the entry's filter over paint width x paint
// height with the opacity of field 16, then `select_off` (the window chooses
// " OFF " again) and the end beep. Entry 0 (and any entry outside the list)
// runs no filter but still snapshots and beeps.
void run_post_process_entry(Session& s, int entry, const std::function<void()>& select_off = {});
void run_post_process_entry(Session& s, int entry, const RecipeOps& ops, const std::function<void()>& select_off = {});

}  // namespace tl
