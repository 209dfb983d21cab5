/*
 * Hands out one family's fonts by point size and makes them on demand. fill() sets the family and
 * marks sizes 1 to kLargest as due; entry() makes a due size on its first request, and at_points()
 * keeps larger sizes apart. A font that could not be made is replaced by the shared empty one, so
 * callers get no null pointer.
 */
#include "paint/font_table.h"

#include <algorithm>

#include "paint/host.h"
#include "paint/session.h"

namespace tl {

FontTable::FontTable(Host& host) : host_(host) { fill(kStartFamily); }

const Font* FontTable::entry(int n) {
  if (n < 1) return &empty_;
  n = std::min(n, kLargest);
  const auto i = static_cast<std::size_t>(n);
  if (due_[i]) {
    // Cleared before the attempt, so a size that fails stays empty until the next fill().
    due_[i] = false;
    fonts_[i] = store_.make_font(family_, n, dpi_);
  }
  return fonts_[i] ? fonts_[i].get() : &empty_;
}

const Font* FontTable::at_points(int n) {
  if (n <= kLargest) return entry(n);
  if (family_.empty()) return &empty_;
  std::unique_ptr<Font>& font = larger_[n];
  // A failed size leaves null here and is tried again on the next request, unlike in entry().
  if (!font) font = store_.make_font(family_, n, dpi_);
  return font ? font.get() : &empty_;
}

void FontTable::fill(std::string_view family) {
  // Destroys the fonts made so far: pointers from entry() and at_points() must not be kept across
  // a refill.
  clear();
  family_ = std::string(family);
  dpi_ = host_.dots_per_inch();
  if (family_.empty()) return;
  for (int n = 1; n <= kLargest; ++n) due_[static_cast<std::size_t>(n)] = true;
}

void FontTable::clear() {
  for (auto& f : fonts_) f.reset();
  larger_.clear();
  due_.fill(false);
  family_.clear();
}

void FontTable::make_all() {
  for (int n = 1; n <= kLargest; ++n) entry(n);
}

const Font& FontTable::standard_font() {
  if (!standard_tried_) {
    // One attempt is final: fill() and clear() leave this font and its flag alone.
    standard_tried_ = true;
    standard_ = store_.make_font(kStandardFamily, kStandardPoints, host_.dots_per_inch());
  }
  return standard_ ? *standard_ : empty_;
}

void reload_font_table(Session& session, std::string_view selected_family) {
  std::string& chosen = session.state.chosen_font_family;
  chosen = std::string(selected_family);
  if (chosen.empty()) {
    session.fonts.clear();
    return;
  }
  std::erase(chosen, '@');
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // Trimmed after the "@" is gone, so that blanks behind a leading one go too.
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
