// The text cell: as wide as the sum of the advances, as high as the font's
// ascent + descent, its top-left corner at (x, y), baseline at y + ascent.
// Glyph coverage outside the cell is dropped. Three ways to lay coverage k:
//   opaque cell (no bit 16, bit 1 clear): v' = ((255 - k) * Vb + V * k) / 255
//   transparent text (no bit 16, bit 1):  v' = (V * k + (255 - k) * v) / 255
//   alpha bits (16 or 8):                 the write rule with A' = k * A / 255,
//                                         which on a 3-byte surface is
//                                         v' = (v * (255 - A') + V * A') / 255;
// the first two leave a 4-byte surface's alpha byte alone. With the alpha
// bits the cell's background is never touched, bit 1 or not.
#include "paint/surface/text.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "paint/font_table.h"
#include "paint/surface/drawing.h"

namespace tl {

namespace {

// Windows-1252 codes 128..159.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t kReplacement = 0xFFFD;

// Coverage over a rectangle of surface pixels; 0 outside it.
struct Coverage {
  const std::uint8_t* data = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
  int at(int px, int py) const {
    const int cx = px - x, cy = py - y;
    if (cx < 0 || cy < 0 || cx >= width || cy >= height) return 0;
    return data[static_cast<std::size_t>(cy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(cx)];
  }
};

int saturate(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

char32_t cp1252_to_unicode(int code) {
  if (code < 0 || code > 255) return kReplacement;
  if (code >= 128 && code < 160) return kCp1252High[code - 128];
  return static_cast<char32_t>(code);
}

std::string utf8_of(char32_t c) {
  std::string s;
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

char32_t next_character(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  char32_t c;
  char32_t least;
  if ((b0 & 0xE0) == 0xC0) { extra = 1; c = b0 & 0x1Fu; least = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; c = b0 & 0x0Fu; least = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; c = b0 & 0x07u; least = 0x10000; }
  else { ++i; return kReplacement; }
  if (i + static_cast<std::size_t>(extra) >= text.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char b = byte(i + static_cast<std::size_t>(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3Fu);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += static_cast<std::size_t>(extra) + 1;
  return c;
}

const Font& Drawing::font_in_use() const { return font_ ? *font_ : fonts_.standard_font(); }

int Drawing::text_width(std::string_view text) const {
  if (text.empty()) return 0;
  const Font& font = font_in_use();
  if (font.empty()) return 0;
  std::int64_t width = 0;
  for (std::size_t i = 0; i < text.size();) width += font.glyph(next_character(text, i)).advance;
  return saturate(width);
}

int Drawing::text_height(std::string_view text) const {
  if (text.empty()) return 0;
  return font_in_use().cell_height();
}

int Drawing::draw_text(int x, int y, std::string_view text, Colour c) {
  if (!surface_ || text.empty()) return x;
  const Font& font = font_in_use();
  if (font.empty()) return x;

  // The glyphs and their pen positions from the cell's left edge.
  struct Placed {
    const Glyph* glyph;
    std::int64_t pen;
  };
  std::size_t i = 0;
  Placed first{&font.glyph(next_character(text, i)), 0};
  std::vector<Placed> more;
  std::int64_t width = first.glyph->advance;
  while (i < text.size()) {
    const Glyph& g = font.glyph(next_character(text, i));
    more.push_back({&g, width});
    width += g.advance;
  }
  const int result = saturate(x + width);
  const std::int64_t height = font.cell_height();
  const std::int64_t W = surface_->width, H = surface_->height;
  // The cell clipped to the surface: [cx0, cx1) x [cy0, cy1).
  const std::int64_t cx0 = std::max<std::int64_t>(x, 0), cx1 = std::min<std::int64_t>(x + width, W);
  const std::int64_t cy0 = std::max<std::int64_t>(y, 0), cy1 = std::min<std::int64_t>(y + height, H);
  if (cx0 >= cx1 || cy0 >= cy1) return result;
  const std::int64_t baseline = static_cast<std::int64_t>(y) + font.ascent();

  Coverage cover;
  std::vector<std::uint8_t> mask;
  if (more.empty()) {
    const Glyph& g = *first.glyph;
    const std::int64_t gx = x + g.left, gy = baseline - g.top;
    if (g.width > 0 && gx > -(std::int64_t{1} << 30) && gx < (std::int64_t{1} << 30) && gy > -(std::int64_t{1} << 30) &&
        gy < (std::int64_t{1} << 30))
      cover = Coverage{g.coverage.data(), static_cast<int>(gx), static_cast<int>(gy), g.width, g.rows};
  } else {
    // Several glyphs: their coverage summed (saturating) over the clipped cell.
    const int mw = static_cast<int>(cx1 - cx0), mh = static_cast<int>(cy1 - cy0);
    mask.assign(static_cast<std::size_t>(mw) * static_cast<std::size_t>(mh), 0);
    more.insert(more.begin(), first);
    for (const Placed& p : more) {
      const Glyph& g = *p.glyph;
      const std::int64_t gx = x + p.pen + g.left, gy = baseline - g.top;
      const std::int64_t x0 = std::max(gx, cx0), x1 = std::min<std::int64_t>(gx + g.width, cx1);
      const std::int64_t y0 = std::max(gy, cy0), y1 = std::min<std::int64_t>(gy + g.rows, cy1);
      for (std::int64_t py = y0; py < y1; ++py) {
        const std::uint8_t* src = g.coverage.data() + (py - gy) * g.width + (x0 - gx);
        std::uint8_t* dst = mask.data() + (py - cy0) * mw + (x0 - cx0);
        for (std::int64_t px = x0; px < x1; ++px, ++src, ++dst) *dst = static_cast<std::uint8_t>(std::min(255, *dst + *src));
      }
    }
    cover = Coverage{mask.data(), static_cast<int>(cx0), static_cast<int>(cy0), mw, mh};
  }

  const int bpp = surface_->bytes_per_pixel;
  const bool gradient = (mode_ & kModeGradient) != 0;
  const bool alpha_rule = (mode_ & (kModeAlphaBlend | kModeAlphaChannel)) != 0;
  const bool transparent = alpha_rule || (mode_ & kModeTransparentText) != 0;
  auto colour_at = [&](std::int64_t px, std::int64_t py) {
    return gradient ? gradient_colour(static_cast<int>(px), static_cast<int>(py)) : c;
  };

  if (transparent) {
    // Only covered pixels change: walk the coverage inside the clipped cell.
    const std::int64_t x0 = std::max<std::int64_t>(cover.x, cx0), x1 = std::min<std::int64_t>(std::int64_t{cover.x} + cover.width, cx1);
    const std::int64_t y0 = std::max<std::int64_t>(cover.y, cy0), y1 = std::min<std::int64_t>(std::int64_t{cover.y} + cover.height, cy1);
    if (bpp == 3 && !gradient && (mode_ & (kModeAlphaBlend | kModeAlphaChannel)) == kModeAlphaBlend) {
      // The letter painter's case, mode 17 on the canvas, without the general dispatch.
      const std::uint32_t A = alpha_of(c);
      if (A == 0) return result;
      for (std::int64_t py = y0; py < y1; ++py) {
        const std::uint8_t* k = cover.data + (py - cover.y) * cover.width + (x0 - cover.x);
        std::uint8_t* p = surface_->at(static_cast<int>(x0), static_cast<int>(py));
        for (std::int64_t px = x0; px < x1; ++px, ++k, p += 3) {
          const std::uint32_t a = *k * A / 255u;
          if (a != 0) blend_rgb(p, c, a);
        }
      }
      return result;
    }
    for (std::int64_t py = y0; py < y1; ++py) {
      const std::uint8_t* k = cover.data + (py - cover.y) * cover.width + (x0 - cover.x);
      std::uint8_t* p = surface_->at(static_cast<int>(x0), static_cast<int>(py));
      for (std::int64_t px = x0; px < x1; ++px, ++k, p += bpp) {
        const std::uint32_t cov = *k;
        if (cov == 0) continue;
        const Colour v = colour_at(px, py);
        if (alpha_rule) {
          const std::uint32_t a = cov * alpha_of(v) / 255u;
          const Colour scaled = (v & 0x00FFFFFFu) | (a << 24);
          if (bpp == 4) write_pixel4(p, scaled, mode_);
          else write_pixel3(p, scaled, mode_);
        } else {
          blend_rgb(p, v, cov);
        }
      }
    }
    return result;
  }

  // Opaque cell: every pixel of it, uncovered ones in the back colour.
  for (std::int64_t py = cy0; py < cy1; ++py) {
    std::uint8_t* p = surface_->at(static_cast<int>(cx0), static_cast<int>(py));
    for (std::int64_t px = cx0; px < cx1; ++px, p += bpp) {
      const std::uint32_t cov = static_cast<std::uint32_t>(cover.at(static_cast<int>(px), static_cast<int>(py)));
      put_rgb(p, blend_colour(back_, cov ? colour_at(px, py) : 0, cov));
    }
  }
  return result;
}

}  // namespace tl
