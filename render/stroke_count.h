// How many strokes a painting will report to a stroke sink, known before it is
// painted, so that a time-lapse can spread its frames evenly over the run.
#pragma once

#include <cstdint>
#include <span>

#include "paint/session.h"

namespace tl {

// The strokes that Draw with `style`, with the session's picture, fields and
// modes, and then the post-process entries will lay. Counted by running the same
// recipes in a scratch session whose painters and filters only count; `s` is
// left as it was.
std::int64_t count_strokes(Session& s, int style, std::span<const int> post_entries);

}  // namespace tl
