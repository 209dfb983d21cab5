/*
 * Turns a choice in the font list into a refilled font table, and adds the installed families to
 * the session's sorted list.
 */
#include "paint/font_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include "paint/session.h"

namespace tl {

void reload_font_table(Session& session, std::string_view selected_family) {
  std::string& chosen = session.state.chosen_font_family;
  chosen = std::string(selected_family);
  if (chosen.empty()) {
    session.fonts.clear();
    return;
  }
  std::erase(chosen, '@');
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // Only this view is trimmed, so the recorded family keeps its outer blanks: "@ Arial " is
  // recorded as " Arial " and fills the table as "Arial".
  std::string_view name = chosen;
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  session.fonts.fill(name);
}

void fill_font_list(Session& session) {
  std::vector<std::string>& list = session.state.font_families;
  const std::vector<std::string> found = session.fonts.store().families();
  list.insert(list.end(), found.begin(), found.end());
  std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) { return less_ignoring_case(a, b); });
}

}  // namespace tl
