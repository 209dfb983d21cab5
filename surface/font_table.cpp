/*
 * Holds one font family at many point sizes and makes each font only when it is asked for. Filling
 * just marks sizes 1 to 255 as due. A lookup clears the mark before it asks the store, so a size
 * the store could not make stays empty until the next fill.
 */
#include "surface/font_table.h"

#include <algorithm>

#include "surface/screen.h"

namespace tl {

FontTable::FontTable(Screen& screen) : screen_(screen) { fill(kStartFamily); }

const Font* FontTable::entry(int n) {
  if (n < 1) return &empty_;
  n = std::min(n, kLargest);
  const auto i = static_cast<std::size_t>(n);
  if (due_[i]) {
    due_[i] = false;
    fonts_[i] = store_.make_font(family_, n, dpi_);
  }
  return fonts_[i] ? fonts_[i].get() : &empty_;
}

const Font* FontTable::at_points(int n) {
  if (n <= kLargest) return entry(n);
  if (family_.empty()) return &empty_;
  std::unique_ptr<Font>& font = larger_[n];
  // A null result stays in the map as null, so a larger size that failed is tried again at each
  // call, unlike in entry.
  if (!font) font = store_.make_font(family_, n, dpi_);
  return font ? font.get() : &empty_;
}

void FontTable::fill(std::string_view family) {
  clear();
  family_ = std::string(family);
  dpi_ = screen_.dots_per_inch();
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
    standard_tried_ = true;
    standard_ = store_.make_font(kStandardFamily, kStandardPoints, screen_.dots_per_inch());
  }
  return standard_ ? *standard_ : empty_;
}

}  // namespace tl
