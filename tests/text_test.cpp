// The text operations: the three ways of laying coverage, checked pixel by
// pixel against coverage read back from the font store (so no particular
// font's shapes are assumed), the cell, the return value and clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "surface/font_table.h"
#include "paint/logo.h"
#include "paint/session.h"
#include "surface/text.h"
#include "tests/fake_host.h"

namespace tl {
namespace {

using test::FakeHost;

// The cell's coverage by its definition: each glyph's bitmap placed at its pen
// position on the baseline, summed and saturated, cut to the cell.
struct CellCoverage {
  int width = 0, height = 0;
  std::vector<int> k;
  int at(int cx, int cy) const {
    // The -1 keeps "outside" apart from "inside with no ink" (0). Opaque text paints the back
    // colour at 0 but must leave pixels at -1 alone.
    if (cx < 0 || cy < 0 || cx >= width || cy >= height) return -1;  // outside the cell
    return k[static_cast<std::size_t>(cy * width + cx)];
  }
};

CellCoverage cell_coverage(const Font& font, std::string_view text) {
  CellCoverage cell;
  // Glyphs are placed in a second pass because the width of the cell is known only once every
  // advance has been added. The pointers are used after this loop, so the font must keep its
  // glyphs in place while others are looked up.
  std::vector<std::pair<const Glyph*, int>> placed;
  for (std::size_t i = 0; i < text.size();) {
    // next_character moves i past the character it reads; the loop has no other step.
    const Glyph& g = font.glyph(next_character(text, i));
    placed.emplace_back(&g, cell.width);
    cell.width += g.advance;
  }
  cell.height = font.cell_height();
  cell.k.assign(static_cast<std::size_t>(cell.width * cell.height), 0);
  for (auto [g, pen] : placed)
    for (int r = 0; r < g->rows; ++r)
      for (int c = 0; c < g->width; ++c) {
        // The baseline lies ascent rows below the cell's top and a glyph starts top rows above it.
        // With ascent 24 and top 20, the glyph's first row is cell row 4.
        const int cx = pen + g->left + c, cy = font.ascent() - g->top + r;
        // A glyph may reach beyond its advance or above the cell, for instance with a negative
        // left; that part is dropped, not wrapped into another row.
        if (cx < 0 || cy < 0 || cx >= cell.width || cy >= cell.height) continue;
        int& k = cell.k[static_cast<std::size_t>(cy * cell.width + cx)];
        // Where neighbouring glyphs overlap their coverage adds up and stops at 255: 200 and 100
        // give 255.
        k = std::min(255, k + g->coverage[static_cast<std::size_t>(r * g->width + c)]);
      }
  return cell;
}

// A surface whose bytes all differ in a known way, alpha included.
void fill_pattern(Image& image) {
  // Values run from 0 to 250 and start 11, 48, 85; the sequence repeats after 251 bytes, which is
  // no multiple of 3 or 4, so a write shifted by a pixel or a channel shows.
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>((i * 37 + 11) % 251);
}

// Three bytes per pixel selects the session's canvas and four an image slot, which also has an
// alpha byte to watch.
struct ModeCase {
  const char* name;
  int mode;
  int bytes_per_pixel;
  int x, y;  // cell corner, partly off the surface in some cases
  const char* text;
};

class TextModes : public ::testing::TestWithParam<ModeCase> {};

// Text and back colours with distinct components and a non-trivial alpha.
constexpr Colour kColour = pack_rgba(200, 90, 17, 150);
constexpr Colour kBack = pack_rgba(12, 240, 77, 33);

TEST_P(TextModes, EveryPixelFollowsItsFormula) {
  const ModeCase& p = GetParam();
  FakeHost host(124, 84);  // 120 x 80 surface
  Session s(host, 1);
  constexpr int kSlot = 500;
  if (p.bytes_per_pixel == 4) s.images.put(kSlot, Image(120, 80, 4));
  Image& surface = p.bytes_per_pixel == 4 ? *s.images.get(kSlot) : s.canvas;
  fill_pattern(surface);
  // Taken before drawing, since the expected values blend with the old pixels and surface refers
  // to the very image being drawn on.
  const Image before = surface;

  ASSERT_TRUE(s.draw.begin_drawing(p.bytes_per_pixel == 4 ? s.image_output(kSlot) : s.canvas_output()));
  const Font* font = s.fonts.entry(30);
  s.draw.set_font(font);
  s.draw.set_draw_mode(p.mode);
  s.draw.set_back_colour(kBack);
  const CellCoverage cell = cell_coverage(*font, p.text);
  ASSERT_GT(cell.width, 0);
  // The returned x counts the whole cell, also where it is clipped: a start at -9 gives the cell's
  // width less 9.
  EXPECT_EQ(s.draw.draw_text(p.x, p.y, p.text, kColour), p.x + cell.width);
  s.draw.end_drawing();

  int inked = 0;
  const std::uint32_t A = static_cast<std::uint32_t>(alpha_of(kColour));
  for (int y = 0; y < surface.height; ++y)
    for (int x = 0; x < surface.width; ++x) {
      const int k = cell.at(x - p.x, y - p.y);
      const std::uint8_t* v = before.at(x, y);
      const std::uint8_t* got = surface.at(x, y);
      for (int ch = 0; ch < 3; ++ch) {
        const std::uint32_t V = (kColour >> (8 * ch)) & 255u, Vb = (kBack >> (8 * ch)) & 255u;
        std::uint32_t want = v[ch];
        if (k >= 0) {
          const std::uint32_t K = static_cast<std::uint32_t>(k);
          // With V 200, Vb 12 and K 128 this is (127 * 12 + 200 * 128) / 255 = 106, rounded down.
          // K 0 gives the back colour, so the whole cell is filled; in the next mode K 0 keeps the
          // old pixel.
          if (p.mode == 0) want = ((255 - K) * Vb + V * K) / 255;
          else if (p.mode == 1) want = (V * K + (255 - K) * v[ch]) / 255;
          else {
            // Coverage is scaled by alpha and rounded down first, then the blend is rounded down
            // again; merging the divisions could change results by one. K 128 with A 150 gives 75,
            // and V 200 over an old 11 then gives 66.
            const std::uint32_t k2 = K * A / 255;
            want = (v[ch] * (255 - k2) + V * k2) / 255;
          }
        }
        ASSERT_EQ(got[ch], want) << "pixel " << x << "," << y << " channel " << ch << " coverage " << k;
      }
      if (p.bytes_per_pixel == 4) {
        ASSERT_EQ(got[3], v[3]) << "alpha byte of " << x << "," << y;
      }
      if (k > 0) ++inked;
    }
  // Without this a case clipped wholly off the surface would pass with no glyph pixel compared.
  EXPECT_GT(inked, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Text, TextModes,
    ::testing::Values(ModeCase{"OpaqueCanvas", 0, 3, 10, 12, "W"}, ModeCase{"OpaqueImage", 0, 4, 10, 12, "W"},
                      ModeCase{"TransparentCanvas", 1, 3, 10, 12, "W"},
                      ModeCase{"TransparentImage", 1, 4, 10, 12, "W"},
                      ModeCase{"AlphaBlendCanvas", 17, 3, 10, 12, "W"},
                      ModeCase{"OpaqueClippedTopLeft", 0, 3, -9, -11, "Wg"},
                      ModeCase{"TransparentClippedRight", 1, 3, 95, 60, "Ag"},
                      ModeCase{"AlphaBlendClippedBottom", 17, 3, 60, 62, "g\xE2\x82\xAC"},
                      ModeCase{"SeveralGlyphsOpaque", 0, 4, 3, 20, "AVA fij"},
                      ModeCase{"SeveralGlyphsAlphaBlend", 17, 3, 3, 20, "AVA fij"}),
    [](const ::testing::TestParamInfo<ModeCase>& param) { return std::string(param.param.name); });

// In mode 17 the glyph's alpha is its coverage scaled by the colour's alpha:
// alpha 0 changes nothing and alpha 255 lays the coverage itself.
TEST(Text, AlphaBlendEnds) {
  FakeHost host(124, 84);
  Session s(host, 1);
  fill_pattern(s.canvas);
  const Image before = s.canvas;
  ASSERT_TRUE(s.draw.begin_drawing(s.canvas_output()));
  s.draw.set_font(s.fonts.entry(30));
  s.draw.set_draw_mode(17);
  s.draw.draw_text(10, 10, "M", pack_rgba(255, 255, 255, 0));
  EXPECT_EQ(s.canvas.pixels, before.pixels);

  s.draw.set_draw_mode(1);
  s.draw.draw_text(10, 10, "M", pack_rgb(255, 255, 255));
  const Image transparent = s.canvas;
  // Puts the pattern back while the context stays open, so that both modes draw over the same
  // pixels.
  s.canvas = before;
  s.draw.set_draw_mode(17);
  s.draw.draw_text(10, 10, "M", pack_rgba(255, 255, 255, 255));
  // With alpha 255 the scaled coverage is K * 255 / 255 = K, which turns the mode 17 formula into
  // that of mode 1.
  EXPECT_EQ(s.canvas.pixels, transparent.pixels);
  s.draw.end_drawing();
}

TEST(Text, MeasuresAndEmptyText) {
  FakeHost host;
  Session s(host, 1);
  ASSERT_TRUE(s.draw.begin_drawing(s.canvas_output()));
  const Font* font = s.fonts.entry(20);
  s.draw.set_font(font);
  const int ab = font->glyph(U'A').advance + font->glyph(U'b').advance;
  EXPECT_EQ(s.draw.text_width("Ab"), ab);
  EXPECT_EQ(s.draw.text_height("Ab"), font->ascent() + font->descent());
  // Height comes from the font and not from the glyphs, so a full stop is as tall as a capital.
  // Only empty text measures 0.
  EXPECT_EQ(s.draw.text_height("."), font->cell_height());
  EXPECT_EQ(s.draw.draw_text(7, 3, "Ab", pack_rgb(1, 2, 3)), 7 + ab);
  // Wholly off the surface: nothing drawn, still x + width.
  const auto before = s.canvas.pixels;
  EXPECT_EQ(s.draw.draw_text(-1000, 5, "Ab", pack_rgb(1, 2, 3)), -1000 + ab);
  EXPECT_EQ(s.draw.draw_text(5, 5000, "Ab", pack_rgb(1, 2, 3)), 5 + ab);
  // The sum x + width would overflow here; the result is held at INT32_MAX.
  EXPECT_EQ(s.draw.draw_text(INT32_MAX - 2, 5, "Ab", pack_rgb(1, 2, 3)), INT32_MAX);

  EXPECT_EQ(s.draw.text_width(""), 0);
  EXPECT_EQ(s.draw.text_height(""), 0);
  for (int mode : {0, 1, 17}) {
    s.draw.set_draw_mode(mode);
    EXPECT_EQ(s.draw.draw_text(9, 9, "", pack_rgb(1, 2, 3)), 9);
  }
  s.draw.end_drawing();
  // The copy was taken after the one visible draw, so this covers the off-surface and the empty
  // draws together.
  EXPECT_EQ(s.canvas.pixels, before);
}

// A new context has no font of its own: the standard font draws, and an empty
// table entry chosen afterwards draws nothing.
TEST(Text, StandardFontAndEmptyFont) {
  FakeHost host;
  Session s(host, 1);
  ASSERT_TRUE(s.draw.begin_drawing(s.canvas_output()));
  EXPECT_EQ(s.draw.font(), nullptr);
  const Font& standard = s.fonts.standard_font();
  ASSERT_FALSE(standard.empty());
  EXPECT_EQ(standard.points(), FontTable::kStandardPoints);
  // Measuring falls back to the standard font as well, although font() still reports null.
  EXPECT_EQ(s.draw.text_width("Tachelune"), cell_coverage(standard, "Tachelune").width);
  EXPECT_EQ(s.draw.text_height("Tachelune"), standard.cell_height());

  s.draw.set_font(s.fonts.entry(0));
  const auto before = s.canvas.pixels;
  // A chosen font that is empty does not fall back to the standard one: the width is 0 and x comes
  // back unchanged.
  EXPECT_EQ(s.draw.draw_text(4, 4, "Tachelune", pack_rgb(0, 0, 0)), 4);
  EXPECT_EQ(s.draw.text_width("Tachelune"), 0);
  EXPECT_EQ(s.canvas.pixels, before);

  // The font goes with the context.
  s.draw.end_drawing();
  ASSERT_TRUE(s.draw.begin_drawing(s.canvas_output()));
  EXPECT_EQ(s.draw.font(), nullptr);
  s.draw.end_drawing();
}

TEST(Text, Cp1252Codes) {
  struct Case {
    int code;
    char32_t unicode;
    const char* utf8;
  };
  // Codes 128 to 159 differ from Unicode, as 0x8A giving U+0160 shows; the unassigned 0x81 keeps
  // its own value, and codes outside 0 to 255 give U+FFFD.
  for (Case c : {Case{33, U'!', "!"}, Case{65, U'A', "A"}, Case{126, U'~', "~"}, Case{127, U'\x7F', "\x7F"},
                 Case{128, U'\u20AC', "\xE2\x82\xAC"}, Case{0x8A, U'\u0160', "\xC5\xA0"},
                 Case{0x81, U'\x81', "\xC2\x81"}, Case{0x9F, U'\u0178', "\xC5\xB8"}, Case{0xE9, U'\u00E9', "\xC3\xA9"},
                 Case{256, U'\uFFFD', "\xEF\xBF\xBD"}, Case{-1, U'\uFFFD', "\xEF\xBF\xBD"}}) {
    EXPECT_EQ(cp1252_to_unicode(c.code), c.unicode) << c.code;
    EXPECT_EQ(cp1252_text(c.code), c.utf8) << c.code;
    std::size_t i = 0;
    const std::string text = cp1252_text(c.code);
    EXPECT_EQ(next_character(text, i), c.unicode) << c.code;
    // Ending exactly at the size shows that the text held one character and that all its bytes
    // were read.
    EXPECT_EQ(i, text.size());
  }
}

TEST(Text, MalformedUtf8GivesOneReplacementPerByte) {
  struct Case {
    std::string text;
    std::u32string chars;
  };
  // A cut-off sequence, an overlong form and an encoded surrogate each give one U+FFFD for every
  // byte, so three bytes of surrogate give three. The valid four-byte sequence gives a single
  // character.
  for (const Case& c : {Case{"a\xFF" "b", U"a\uFFFDb"}, Case{"\xE2\x82", U"\uFFFD\uFFFD"},
                        Case{"\xC0\xAF", U"\uFFFD\uFFFD"}, Case{"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
                        Case{"\xF0\x9F\x8E\xA8", U"\U0001F3A8"}}) {
    std::u32string got;
    for (std::size_t i = 0; i < c.text.size();) got += next_character(c.text, i);
    EXPECT_EQ(got, c.chars);
  }
}

// The logo: a black 150 x 100 image whose two text cells hold white text on
// black, alpha bytes untouched (0).
TEST(Logo, TwoLinesWhiteOnBlack) {
  FakeHost host;
  Session s(host, 1);
  draw_logo(s);
  const Image* logo = s.images.get(kLogoSlot);
  ASSERT_NE(logo, nullptr);
  ASSERT_EQ(logo->width, 150);
  ASSERT_EQ(logo->height, 100);
  ASSERT_EQ(logo->bytes_per_pixel, 4);
  EXPECT_FALSE(s.state.drawing_active);
  EXPECT_FALSE(s.draw.is_open());

  const Font& font = s.fonts.standard_font();
  const CellCoverage first = cell_coverage(font, "Tachelune");
  const CellCoverage second = cell_coverage(font, s.state.version_text);
  int lit = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 150; ++x) {
      // The lines' cells start at (1, 15) and (1, 50). Outside a cell the coverage is -1, so the
      // maximum picks the cell that holds the pixel; -1 from both means plain black.
      int k = std::max(first.at(x - 1, y - 15), second.at(x - 1, y - 50));
      if (k < 0) k = 0;
      const std::uint8_t* p = logo->at(x, y);
      // White over black gives 255 * k / 255 = k, so each colour byte equals the coverage itself.
      ASSERT_EQ(p[0], k) << x << "," << y;
      ASSERT_EQ(p[1], k);
      ASSERT_EQ(p[2], k);
      ASSERT_EQ(p[3], 0);
      lit += k > 0;
    }
  EXPECT_GT(lit, 100);
}

}  // namespace
}  // namespace tl
