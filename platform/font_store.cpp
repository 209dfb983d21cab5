// A face is opened from the file's bytes, read once per store, so the 255
// sizes of the font table cost one file read and one small FreeType face each.
#include "platform/font_store.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/pinned_face.h"

namespace tl {

namespace font_detail {

struct Library {
  FT_Library ft = nullptr;
  Library() {
    if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
  }
  ~Library() {
    if (ft) FT_Done_FreeType(ft);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

struct FaceFile {
  std::vector<FT_Byte> bytes;
};

}  // namespace font_detail

namespace {

FT_Face as_face(void* face) { return static_cast<FT_Face>(face); }

// Rounds up: units * pixels / units_per_em.
int scale_up(long units, int pixels, long units_per_em) {
  if (units <= 0 || units_per_em <= 0) return 0;
  return static_cast<int>((units * pixels + units_per_em - 1) / units_per_em);
}

// Family names compare as fontconfig compares them: blanks and ASCII case ignored.
bool same_family(std::string_view a, std::string_view b) {
  auto squeeze = [](std::string_view s) {
    std::string out;
    for (char c : s)
      if (c != ' ') out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
  };
  return squeeze(a) == squeeze(b);
}

// fontconfig's generic names have no face of their own: whatever it picks stands.
bool is_generic(std::string_view family) {
  for (std::string_view g : {"sans-serif", "sans", "serif", "monospace", "mono", "cursive", "fantasy", "system-ui",
                             "emoji", "math"})
    if (same_family(family, g)) return true;
  return false;
}

// The start family and the standard font: the pinned face, never fontconfig's
// ranking of whatever else is installed under the same names. Other families
// keep fontconfig's answer.
bool is_pinned_name(std::string_view family) {
  for (std::string_view name : {"Arial", "sans-serif", "sans"})
    if (same_family(family, name)) return true;
  return false;
}

bool is_english_or_unnamed(FcPattern* font, int i) {
  FcChar8* lang = nullptr;
  if (FcPatternGetString(font, FC_FAMILYLANG, i, &lang) != FcResultMatch) return true;
  return FcStrCmpIgnoreCase(lang, reinterpret_cast<const FcChar8*>("en")) == 0;
}

}  // namespace

Font::~Font() {
  if (face_) FT_Done_Face(as_face(face_));
}

const Glyph& Font::glyph(char32_t code) const {
  if (code < low_.size()) {
    auto& slot = low_[code];
    if (!slot) slot = std::make_unique<Glyph>(render(code));
    return *slot;
  }
  auto it = high_.find(code);
  if (it == high_.end()) it = high_.emplace(code, render(code)).first;
  return it->second;
}

// Light hinting keeps the shapes close to the design while snapping heights to
// the pixel grid; coverage is FreeType's 256-level grey.
Glyph Font::render(char32_t code) const {
  Glyph g;
  if (!face_) return g;
  FT_Face face = as_face(face_);
  FT_ULong charcode = code;
  // Symbol fonts map their 256 codes to the private range at 0xF000.
  if (face->charmap && face->charmap->encoding == FT_ENCODING_MS_SYMBOL && code < 256) charcode = 0xF000u + code;
  const FT_UInt index = FT_Get_Char_Index(face, charcode);
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bm = slot->bitmap;
  const bool grey = bm.pixel_mode == FT_PIXEL_MODE_GRAY;
  const bool mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
  if ((!grey && !mono) || bm.width == 0 || bm.rows == 0) return g;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.rows = static_cast<int>(bm.rows);
  g.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows));
  const int pitch = std::abs(bm.pitch);
  const int levels = grey ? std::max(2, static_cast<int>(bm.num_grays)) : 2;
  for (int r = 0; r < g.rows; ++r) {
    const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(r) * pitch;
    std::uint8_t* dst = g.coverage.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(g.width);
    for (int c = 0; c < g.width; ++c) {
      int k;
      if (mono) k = (src[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0;
      else k = levels == 256 ? src[c] : src[c] * 255 / (levels - 1);
      dst[c] = static_cast<std::uint8_t>(k);
    }
  }
  return g;
}

FontStore::FontStore() : library_(std::make_shared<font_detail::Library>()) {}

FontStore::~FontStore() {
  if (config_) FcConfigDestroy(static_cast<FcConfig*>(config_));
}

// A configuration of our own rather than fontconfig's process-wide default:
// nothing is shared between stores, and all of it is released with the store.
void* FontStore::config() {
  if (!config_tried_) {
    config_tried_ = true;
    config_ = FcInitLoadConfigAndFonts();
  }
  return config_;
}

// The family's name after fontconfig's substitution, with every name bound
// strongly to it (the metric-compatible aliases: "Arial" gives "Liberation
// Sans"), is what may answer; the weakly bound generic fallbacks may not, or
// every unknown name would find some sans-serif face. A generic name itself
// ("serif") takes fontconfig's choice.
std::optional<FontStore::Location> FontStore::locate(std::string_view family) {
  if (is_pinned_name(family)) {
    if (!pinned_found_) {
      const auto file = load_file(kPinnedFacePath);
      pinned_found_ = file && is_pinned_face(file->bytes);
    }
    // Without the pinned file, the name it stands for, as fontconfig answers it.
    if (*pinned_found_) return Location{kPinnedFacePath, 0, "Liberation Sans", true};
    return locate("Liberation Sans");
  }
  if (auto it = located_.find(family); it != located_.end()) return it->second;
  std::optional<Location> found;
  const std::string name(family);
  FcConfig* fc = static_cast<FcConfig*>(config());
  FcPattern* pattern = fc ? FcPatternCreate() : nullptr;
  if (pattern && !name.empty()) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(fc, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    std::vector<std::string> accepted;
    FcValue value;
    FcValueBinding binding;
    for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i)
      if (binding != FcValueBindingWeak && value.type == FcTypeString)
        accepted.emplace_back(reinterpret_cast<const char*>(value.u.s));
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(fc, pattern, &result);
    if (match) {
      FcChar8* matched_family = nullptr;
      bool answers = is_generic(name);
      for (int i = 0; !answers && FcPatternGetString(match, FC_FAMILY, i, &matched_family) == FcResultMatch; ++i)
        for (const std::string& a : accepted)
          if (same_family(reinterpret_cast<const char*>(matched_family), a)) answers = true;
      FcChar8* file = nullptr;
      FcChar8* first_family = nullptr;
      int index = 0;
      if (answers && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
          FcPatternGetString(match, FC_FAMILY, 0, &first_family) == FcResultMatch) {
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        found = Location{reinterpret_cast<const char*>(file), index, reinterpret_cast<const char*>(first_family)};
      }
      FcPatternDestroy(match);
    }
  }
  if (pattern) FcPatternDestroy(pattern);
  located_.emplace(name, found);
  return found;
}

std::shared_ptr<const font_detail::FaceFile> FontStore::load_file(const std::string& path) {
  if (auto it = files_.find(path); it != files_.end()) return it->second;
  std::shared_ptr<font_detail::FaceFile> file;
  std::ifstream in(path, std::ios::binary);
  if (in) {
    file = std::make_shared<font_detail::FaceFile>();
    file->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (file->bytes.empty()) file.reset();
  }
  files_.emplace(path, file);
  return file;
}

std::unique_ptr<Font> FontStore::make_font(std::string_view family, int points, int dpi) {
  if (!library_->ft || points < 1 || dpi < 1) return nullptr;
  const std::optional<Location> where = locate(family);
  if (!where) return nullptr;
  std::shared_ptr<const font_detail::FaceFile> file = load_file(where->path);
  if (!file) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library_->ft, file->bytes.data(), static_cast<FT_Long>(file->bytes.size()), where->index,
                         &face) != 0)
    return nullptr;
  if (!face->charmap) FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
  const int pixels = std::max(1, static_cast<int>(static_cast<long long>(points) * dpi / 72));
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  auto font = std::make_unique<Font>();
  font->library_ = library_;
  font->file_ = std::move(file);
  font->face_ = face;
  font->family_ = where->pinned ? (face->family_name ? face->family_name : "") : where->family;
  font->path_ = where->path;
  font->pinned_ = where->pinned;
  font->points_ = points;
  font->pixel_size_ = pixels;
  // The cell spans the face's Windows ascent and descent where it has them
  // (what metric-compatible faces match), else the horizontal header's.
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (FT_IS_SCALABLE(face)) {
    long asc = face->ascender, desc = -static_cast<long>(face->descender);
    if (os2 && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0) {
      asc = os2->usWinAscent;
      desc = os2->usWinDescent;
    }
    font->ascent_ = scale_up(asc, pixels, face->units_per_EM);
    font->descent_ = scale_up(desc, pixels, face->units_per_EM);
  } else {
    font->ascent_ = static_cast<int>(face->size->metrics.ascender >> 6);
    font->descent_ = static_cast<int>(-face->size->metrics.descender >> 6);
  }
  if (font->cell_height() <= 0) font->ascent_ = pixels;
  return font;
}

std::vector<std::string> FontStore::families() {
  std::set<std::string> names;
  FcConfig* fc = static_cast<FcConfig*>(config());
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr);
  FcFontSet* fonts = fc && pattern && objects ? FcFontList(fc, pattern, objects) : nullptr;
  if (fonts) {
    for (int f = 0; f < fonts->nfont; ++f) {
      FcPattern* font = fonts->fonts[f];
      FcChar8* family = nullptr;
      bool any = false;
      for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        if (!is_english_or_unnamed(font, i)) continue;
        names.emplace(reinterpret_cast<const char*>(family));
        any = true;
      }
      if (!any && FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch)
        names.emplace(reinterpret_cast<const char*>(family));
    }
    FcFontSetDestroy(fonts);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  std::vector<std::string> list(names.begin(), names.end());
  std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) { return less_ignoring_case(a, b); });
  return list;
}

bool less_ignoring_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(lower(a[i])), y = static_cast<unsigned char>(lower(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace tl
