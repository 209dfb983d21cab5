// Finding an entry of a list (the styles, the post-process entries) by what a
// user typed: the label itself, or the label without its surrounding blanks and
// letter case; failing that, the labels a few typing slips away.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace tl {

struct LabelMatch {
  std::optional<int> index;
  std::vector<int> nearest;  // when nothing matched: the closest entries, if any are close
};

LabelMatch match_label(const std::vector<std::string_view>& labels, std::string_view typed);

std::vector<std::string_view> style_labels();
std::vector<std::string_view> post_process_labels();

}  // namespace tl
