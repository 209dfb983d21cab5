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
#include "surface/text.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "surface/font_table.h"
#include "surface/drawing.h"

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

// A rectangle of surface pixels, [x0, x1) x [y0, y1).
struct Box {
  std::int64_t x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  Box within(const Box& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

// The glyphs of a text and their pen positions from the cell's left edge. The
// first glyph stands apart so that one letter, the usual case, allocates nothing.
struct Placed {
  const Glyph* glyph;
  std::int64_t pen;
};
struct Placement {
  Placed first;
  std::vector<Placed> more;
  std::int64_t width;
};

Placement place_glyphs(const Font& font, std::string_view text) {
  std::size_t i = 0;
  Placement p{{&font.glyph(next_character(text, i)), 0}, {}, 0};
  p.width = p.first.glyph->advance;
  while (i < text.size()) {
    const Glyph& g = font.glyph(next_character(text, i));
    p.more.push_back({&g, p.width});
    p.width += g.advance;
  }
  return p;
}

// The coverage of the placed glyphs over the clipped cell: one glyph's own
// bitmap, or several glyphs' summed (saturating) into `mask`.
Coverage coverage_of(const Placement& placed, std::int64_t x, std::int64_t baseline, const Box& cell,
                     std::vector<std::uint8_t>& mask) {
  constexpr std::int64_t kFar = std::int64_t{1} << 30;
  if (placed.more.empty()) {
    const Glyph& g = *placed.first.glyph;
    const std::int64_t gx = x + g.left, gy = baseline - g.top;
    if (g.width > 0 && gx > -kFar && gx < kFar && gy > -kFar && gy < kFar)
      return Coverage{g.coverage.data(), static_cast<int>(gx), static_cast<int>(gy), g.width, g.rows};
    return Coverage{};
  }
  const int mw = static_cast<int>(cell.x1 - cell.x0), mh = static_cast<int>(cell.y1 - cell.y0);
  mask.assign(static_cast<std::size_t>(mw) * static_cast<std::size_t>(mh), 0);
  auto add = [&](const Placed& p) {
    const Glyph& g = *p.glyph;
    const std::int64_t gx = x + p.pen + g.left, gy = baseline - g.top;
    const Box b = Box{gx, gy, gx + g.width, gy + g.rows}.within(cell);
    for (std::int64_t py = b.y0; py < b.y1; ++py) {
      const std::uint8_t* src = g.coverage.data() + (py - gy) * g.width + (b.x0 - gx);
      std::uint8_t* dst = mask.data() + (py - cell.y0) * mw + (b.x0 - cell.x0);
      for (std::int64_t px = b.x0; px < b.x1; ++px, ++src, ++dst) *dst = static_cast<std::uint8_t>(std::min(255, *dst + *src));
    }
  };
  add(placed.first);
  for (const Placed& p : placed.more) add(p);
  return Coverage{mask.data(), static_cast<int>(cell.x0), static_cast<int>(cell.y0), mw, mh};
}

// Calls f(pixel, px, py, k) for every pixel of `box` whose coverage k is not 0;
// the box lies within the surface and the coverage's rectangle.
template <class F>
void for_each_covered(Image& surface, const Coverage& cover, const Box& box, F f) {
  const int bpp = surface.bytes_per_pixel;
  for (std::int64_t py = box.y0; py < box.y1; ++py) {
    const std::uint8_t* k = cover.data + (py - cover.y) * cover.width + (box.x0 - cover.x);
    std::uint8_t* p = surface.at(static_cast<int>(box.x0), static_cast<int>(py));
    for (std::int64_t px = box.x0; px < box.x1; ++px, ++k, p += bpp)
      if (*k != 0) f(p, px, py, std::uint32_t{*k});
  }
}

// Mode 17 on a 3-byte surface in one colour, the letter painter's case: the
// alpha rule without its general dispatch.
void write_alpha_blend3(Image& surface, const Coverage& cover, const Box& box, Colour c) {
  const std::uint32_t A = alpha_of(c);
  if (A == 0) return;
  for_each_covered(surface, cover, box, [&](std::uint8_t* p, std::int64_t, std::int64_t, std::uint32_t k) {
    const std::uint32_t a = k * A / 255u;
    if (a != 0) blend_rgb(p, c, a);
  });
}

// The alpha bits: the write rule with the colour's alpha scaled by the coverage.
template <class ColourAt>
void write_alpha_rule(Image& surface, const Coverage& cover, const Box& box, std::int32_t mode, ColourAt colour_at) {
  const bool four = surface.bytes_per_pixel == 4;
  for_each_covered(surface, cover, box, [&](std::uint8_t* p, std::int64_t px, std::int64_t py, std::uint32_t k) {
    const Colour v = colour_at(px, py);
    const Colour scaled = (v & 0x00FFFFFFu) | (k * alpha_of(v) / 255u) << 24;
    if (four) write_pixel4(p, scaled, mode);
    else write_pixel3(p, scaled, mode);
  });
}

// Transparent text: the colour blended over the pixel by the coverage.
template <class ColourAt>
void write_transparent(Image& surface, const Coverage& cover, const Box& box, ColourAt colour_at) {
  for_each_covered(surface, cover, box, [&](std::uint8_t* p, std::int64_t px, std::int64_t py, std::uint32_t k) {
    blend_rgb(p, colour_at(px, py), k);
  });
}

// Opaque cell: every pixel of it, the colour blended over the back colour by
// the coverage (uncovered ones in the back colour).
template <class ColourAt>
void write_opaque(Image& surface, const Coverage& cover, const Box& cell, Colour back, ColourAt colour_at) {
  const int bpp = surface.bytes_per_pixel;
  for (std::int64_t py = cell.y0; py < cell.y1; ++py) {
    std::uint8_t* p = surface.at(static_cast<int>(cell.x0), static_cast<int>(py));
    for (std::int64_t px = cell.x0; px < cell.x1; ++px, p += bpp) {
      const std::uint32_t k = static_cast<std::uint32_t>(cover.at(static_cast<int>(px), static_cast<int>(py)));
      put_rgb(p, blend_colour(back, k ? colour_at(px, py) : 0, k));
    }
  }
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
  const Placement placed = place_glyphs(font, text);
  const int result = saturate(x + placed.width);
  const Box cell = Box{x, y, x + placed.width, std::int64_t{y} + font.cell_height()}.within(
      {0, 0, surface_->width, surface_->height});
  if (cell.empty()) return result;
  std::vector<std::uint8_t> mask;
  const Coverage cover = coverage_of(placed, x, std::int64_t{y} + font.ascent(), cell, mask);

  const bool gradient = (mode_ & kModeGradient) != 0;
  const std::int32_t alpha_bits = mode_ & (kModeAlphaBlend | kModeAlphaChannel);
  const bool opaque = alpha_bits == 0 && !(mode_ & kModeTransparentText);
  // Only covered pixels change: the coverage's rectangle within the clipped cell.
  const Box covered = Box{cover.x, cover.y, std::int64_t{cover.x} + cover.width, std::int64_t{cover.y} + cover.height}.within(cell);
  if (!gradient) {
    // One colour throughout: the text is laid in the bands like a shape, with
    // its own copy of the coverage.
    std::vector<std::uint8_t> own;
    if (cover.data == mask.data()) own = std::move(mask);
    else if (cover.data) own.assign(cover.data, cover.data + static_cast<std::size_t>(cover.width) * static_cast<std::size_t>(cover.height));
    lay_rows(
        [own = std::move(own), cover, cell, covered, mode = mode_, back = back_, alpha_bits, opaque, c](Image& s, int y0, int y1) {
          Coverage k = cover;
          k.data = own.data();
          const Box rows{std::numeric_limits<int>::min(), y0, std::numeric_limits<int>::max(), y1};
          auto colour_at = [c](std::int64_t, std::int64_t) { return c; };
          if (opaque) write_opaque(s, k, cell.within(rows), back, colour_at);
          else if (alpha_bits == kModeAlphaBlend && s.bytes_per_pixel == 3) write_alpha_blend3(s, k, covered.within(rows), c);
          else if (alpha_bits != 0) write_alpha_rule(s, k, covered.within(rows), mode, colour_at);
          else write_transparent(s, k, covered.within(rows), colour_at);
        },
        (cell.x1 - cell.x0) * (cell.y1 - cell.y0), static_cast<int>(cell.y0), static_cast<int>(cell.y1 - 1));
    return result;
  }
  flush();
  auto colour_at = [&](std::int64_t px, std::int64_t py) { return gradient_colour(static_cast<int>(px), static_cast<int>(py)); };
  if (opaque) {
    write_opaque(*surface_, cover, cell, back_, colour_at);
    return result;
  }
  if (alpha_bits != 0)
    write_alpha_rule(*surface_, cover, covered, mode_, colour_at);
  else
    write_transparent(*surface_, cover, covered, colour_at);
  return result;
}

}  // namespace tl
