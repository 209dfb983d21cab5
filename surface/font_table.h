// The font table: entry n (1..255) is the current family at n points, entry 0
// is always empty. Entries are made on first use, from the family and screen
// resolution recorded when the table was filled, so a lazy entry is the same
// font an eager one would have been. An empty entry is a font that draws
// nothing (a context whose font is nullptr uses the standard font instead).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/font_store.h"

namespace tl {

class Screen;

class FontTable {
 public:
  static constexpr int kEntries = 256;
  static constexpr int kLargest = kEntries - 1;
  // The family of a fresh table and the standard font of a new drawing context.
  static constexpr std::string_view kStartFamily = "Arial";
  static constexpr std::string_view kStandardFamily = "sans-serif";
  static constexpr int kStandardPoints = 10;

  // Filled with kStartFamily at the screen's resolution.
  explicit FontTable(Screen& screen);

  // Entry n, made now if it is due. Sizes above 255 take entry 255; sizes
  // below 1 are entry 0, which is empty. Never nullptr.
  const Font* entry(int n);
  // The family at n points for any n: entry(n) up to 255, larger sizes made on
  // first use and kept (paintings larger than the canvas ask for them).
  const Font* at_points(int n);
  // Entries 1..255 become `family` at n points; an empty family leaves them
  // empty. Like clear, it releases the old fonts: a context must not keep one.
  void fill(std::string_view family);
  // Every entry empty.
  void clear();
  // Makes every entry that is due now, as an eager start-up would.
  void make_all();
  const std::string& family() const { return family_; }
  int dots_per_inch() const { return dpi_; }

  // The font of a drawing context that has not been given one.
  const Font& standard_font();
  FontStore& store() { return store_; }

 private:
  Screen& screen_;
  FontStore store_;
  std::string family_;
  int dpi_ = 96;
  std::array<std::unique_ptr<Font>, kEntries> fonts_{};
  std::array<bool, kEntries> due_{};  // filled but not yet made
  std::map<int, std::unique_ptr<Font>> larger_;
  Font empty_;
  std::unique_ptr<Font> standard_;
  bool standard_tried_ = false;
};

}  // namespace tl
