// Fonts by family name and size: fontconfig finds the file (with its own
// aliases), except that "Arial" and the default are the pinned face
// (platform/pinned_face.h) on every machine, so that a seed paints the
// same picture anywhere; FreeType renders grey antialiased coverage. Each store
// owns its FreeType library and its fontconfig configuration (loaded on first
// need), so sessions share nothing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tl {

namespace font_detail {
struct Library;
struct FaceFile;
}  // namespace font_detail

// One rendered character. The bitmap's top-left pixel lies `left` pixels right
// of the pen and `top` pixels above the baseline.
struct Glyph {
  int advance = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  std::vector<std::uint8_t> coverage;  // width * rows, 0..255, rows top-down
};

// A face at one pixel size. A default-made Font is empty: it has no glyphs,
// measures nothing and draws nothing.
class Font {
 public:
  Font() = default;
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  bool empty() const { return face_ == nullptr; }
  // The face's family as fontconfig matched it, or the pinned face's own
  // ("Liberation Sans" for "Arial").
  const std::string& family() const { return family_; }
  // The pinned face, or else the file fontconfig gave.
  bool pinned() const { return pinned_; }
  const std::string& path() const { return path_; }
  int points() const { return points_; }
  // The em height in pixels: points * dpi / 72.
  int pixel_size() const { return pixel_size_; }
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  int cell_height() const { return ascent_ + descent_; }

  // Rendered on first request and kept; the reference stays valid for the font's life.
  const Glyph& glyph(char32_t code) const;

 private:
  friend class FontStore;
  Glyph render(char32_t code) const;

  std::shared_ptr<font_detail::Library> library_;
  std::shared_ptr<const font_detail::FaceFile> file_;
  void* face_ = nullptr;  // FT_Face, kept opaque so users need no FreeType headers
  std::string family_;
  std::string path_;
  bool pinned_ = false;
  int points_ = 0;
  int pixel_size_ = 0;
  int ascent_ = 0;
  int descent_ = 0;
  // Latin-1 codes in an array (the letter painter's hot path), the rest in a map.
  mutable std::array<std::unique_ptr<Glyph>, 256> low_{};
  mutable std::unordered_map<char32_t, Glyph> high_;
};

class FontStore {
 public:
  FontStore();
  ~FontStore();
  FontStore(const FontStore&) = delete;
  FontStore& operator=(const FontStore&) = delete;

  // The family at `points` points, normal weight, upright; nullptr when no
  // installed face answers to the name (fontconfig's own aliases count, its
  // generic last-resort fallback does not) or the face cannot be opened.
  // "Arial", "sans-serif" and "sans" are the pinned face, whatever is installed.
  std::unique_ptr<Font> make_font(std::string_view family, int points, int dpi);

  // Every installed family name, once each, sorted without regard to case.
  std::vector<std::string> families();

 private:
  struct Location {
    std::string path;
    int index = 0;
    std::string family;
    bool pinned = false;
  };
  std::optional<Location> locate(std::string_view family);
  std::shared_ptr<const font_detail::FaceFile> load_file(const std::string& path);

  void* config();  // FcConfig*, nullptr when fontconfig cannot start

  std::shared_ptr<font_detail::Library> library_;
  void* config_ = nullptr;
  std::optional<bool> pinned_found_;  // whether the pinned file is there, once looked at
  bool config_tried_ = false;
  std::map<std::string, std::optional<Location>, std::less<>> located_;
  std::map<std::string, std::shared_ptr<const font_detail::FaceFile>, std::less<>> files_;
};

// Orders names ascending, ignoring ASCII letter case; exact order breaks ties.
bool less_ignoring_case(std::string_view a, std::string_view b);

}  // namespace tl
