#include "styles/catalogue.h"

#include <array>
#include <cctype>

namespace tl {

namespace {

constexpr std::array<StyleEntry, kStyleCount> kCatalogue{{
    {0, "Impressionnism 1", 149},
    {1, "Croix ", 146},
    {2, "Croix creuse ", 147},
    {3, "Vermicelle ", 154},
    {4, "pointillisme", 150},
    {5, "Flocon", 148},
    {6, "Aquarelle", 144},
    {7, "Orvalis", 145},
    {8, "Pop_art", 152},
    {9, "Reel", 153},
    {10, "Pointillism floue ", 151},
    {11, "Brosse floue ", 155},
    {12, "Brosse 1 ", 156},
    {13, "Brosse 2 ", 157},
    {14, "Brosse 3 ", 158},
    {15, "Brosse 4 ", 159},
    {16, "Brosse 5 ", 160},
    {17, "Brosse 6 ", 161},
    {18, "Brosse 7 ", 162},
    {19, "Brosse 8 ", 163},
    {20, "Brosse 9 ", 164},
    {21, "Brosse 10 ", 165},
    {22, "Brosse 11 ", 166},
    {23, "Brosse 12 ", 167},
    {24, "Brosse 13 ", 168},
    {25, "Brosse 14 ", 169},
    {26, "Brosse 15 ", 170},
    {27, "Brosse 16 ", 171},
    {28, "Brosse 17 ", 172},
    {29, " Brosse 18 ", 173},
    {30, " Brosse 19 ", 174},
    {31, " Spirelle ", 175},
    {32, " Lettre ", 176},
    {33, " Crayon ", 177},
    {34, " Vielle ", 178},
    {35, "No Work", 153},
}};

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::span<const StyleEntry> style_catalogue() { return kCatalogue; }

const StyleEntry* style_entry(int index) {
  if (index < 0 || index >= kStyleCount) return nullptr;
  return &kCatalogue[static_cast<std::size_t>(index)];
}

std::optional<int> find_style(std::string_view label) {
  for (const StyleEntry& e : kCatalogue)
    if (e.label == label) return e.index;
  const std::string_view want = trimmed(label);
  if (want.empty()) return std::nullopt;
  for (const StyleEntry& e : kCatalogue)
    if (same_ignoring_case(trimmed(e.label), want)) return e.index;
  return std::nullopt;
}

}  // namespace tl
