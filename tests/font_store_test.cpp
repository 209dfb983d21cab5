// The font store, the font table and its rebuild, the family list. Relies on
// fonts-liberation being installed (the setup script installs it), and for the
// other faces' configuration on fonts-liberation2, fonts-dejavu and fonts-noto-core.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "paint/font_list.h"
#include "surface/font_table.h"
#include "paint/session.h"
#include "platform/pinned_face.h"
#include "surface/text.h"
#include "tests/fake_host.h"

namespace tl {
namespace {

using test::FakeHost;

// Everything that makes two fonts draw the same: sizes, cell and a few glyphs.
void expect_same_font(const Font& a, const Font& b) {
  // Two empty fonts could agree on everything below, so both must hold a face first. A fatal
  // failure here leaves only this helper; the calling test carries on.
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(a.family(), b.family());
  EXPECT_EQ(a.points(), b.points());
  EXPECT_EQ(a.pixel_size(), b.pixel_size());
  EXPECT_EQ(a.ascent(), b.ascent());
  EXPECT_EQ(a.descent(), b.descent());
  // A capital, a letter that reaches below the baseline and a character outside Latin-1, so that
  // offsets and coverage are compared over different shapes.
  for (char32_t c : {U'A', U'g', U'\u20AC'}) {
    const Glyph& ga = a.glyph(c);
    const Glyph& gb = b.glyph(c);
    EXPECT_EQ(ga.advance, gb.advance);
    EXPECT_EQ(ga.left, gb.left);
    EXPECT_EQ(ga.top, gb.top);
    EXPECT_EQ(ga.coverage, gb.coverage);
  }
}

TEST(FontStore, ArialIsLiberationSans) {
  FontStore store;
  auto font = store.make_font("Arial", 12, 96);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->family(), "Liberation Sans");
  EXPECT_TRUE(font->pinned());
  EXPECT_EQ(font->points(), 12);
  EXPECT_EQ(font->pixel_size(), 16);  // 12 * 96 / 72
  EXPECT_GT(font->ascent(), 0);
  EXPECT_GT(font->descent(), 0);
  EXPECT_GE(font->cell_height(), font->pixel_size());
  // Case and blanks of the name do not matter, as in fontconfig; the family
  // by its own name is fontconfig's file, here the same version as the pinned face.
  auto same = store.make_font("liberation sans", 12, 96);
  ASSERT_NE(same, nullptr);
  EXPECT_FALSE(same->pinned());
  expect_same_font(*font, *same);
}

// FONTCONFIG_FILE for a scope: a store reads it when it first needs fontconfig.
class ScopedFontconfigFile {
 public:
  explicit ScopedFontconfigFile(const char* file) {
    if (const char* before = std::getenv("FONTCONFIG_FILE")) saved_ = before;
    ::setenv("FONTCONFIG_FILE", file, 1);
  }
  ~ScopedFontconfigFile() {
    if (saved_) ::setenv("FONTCONFIG_FILE", saved_->c_str(), 1);
    else ::unsetenv("FONTCONFIG_FILE");
  }
  ScopedFontconfigFile(const ScopedFontconfigFile&) = delete;
  ScopedFontconfigFile& operator=(const ScopedFontconfigFile&) = delete;

 private:
  std::optional<std::string> saved_;
};

// With version 2 of Liberation beside version 1, and DejaVu and Noto Sans also
// claiming "Liberation Sans" and "Arial", the start family and the standard font
// still draw as version 1's file, which the tests' own configuration holds; a
// family picked from the list is whatever fontconfig answers there.
TEST(FontStore, StartAndStandardFacesArePinnedWhateverElseIsInstalled) {
  FontStore tests_own;
  const auto version_1 = tests_own.make_font("Liberation Sans", 20, 96);
  ASSERT_NE(version_1, nullptr);
  ASSERT_FALSE(version_1->pinned());
  const std::size_t tests_own_families = tests_own.families().size();

  const ScopedFontconfigFile other_faces(TL_OTHER_FACES_FONTCONFIG);
  FontStore crowded;
  for (const char* name : {"Arial", "arial", "sans-serif", "Sans"}) {
    const auto font = crowded.make_font(name, 20, 96);
    ASSERT_NE(font, nullptr) << name;
    EXPECT_TRUE(font->pinned()) << name;
    EXPECT_EQ(font->path(), kPinnedFacePath) << name;
    expect_same_font(*version_1, *font);
  }
  const auto picked = crowded.make_font("Liberation Sans", 20, 96);
  ASSERT_NE(picked, nullptr);
  EXPECT_FALSE(picked->pinned());
  EXPECT_NE(picked->path(), version_1->path());
  EXPECT_GT(crowded.families().size(), tests_own_families);
}

// The pinned file is the one the goldens were painted with; another file there,
// or none, is said.
TEST(FontStore, ThePinnedFileIsKnownByItsBytes) {
  EXPECT_EQ(pinned_face_problem(), "");
  std::ifstream in(kPinnedFacePath, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(is_pinned_face(bytes));
  bytes[bytes.size() / 2] ^= 1;
  EXPECT_FALSE(is_pinned_face(bytes));
  bytes.pop_back();
  EXPECT_FALSE(is_pinned_face(bytes));
}

TEST(FontStore, UnknownFamilyOrBadSizeMakesNoFont) {
  FontStore store;
  // Fontconfig offers its closest face for a name it does not know. The store must return null
  // here instead of passing that substitute on, yet still accept Liberation Sans for Arial.
  EXPECT_EQ(store.make_font("No Such Family Anywhere", 12, 96), nullptr);
  EXPECT_EQ(store.make_font("", 12, 96), nullptr);
  EXPECT_EQ(store.make_font("Arial", 0, 96), nullptr);
  EXPECT_EQ(store.make_font("Arial", -3, 96), nullptr);
  // A generic name has no face of its own: fontconfig's choice stands.
  EXPECT_NE(store.make_font("sans-serif", 12, 96), nullptr);
}

TEST(FontStore, PixelSizeFollowsTheResolution) {
  FontStore store;
  struct Case {
    int points, dpi, pixels;
  };
  // Pixels are points * dpi / 72, rounded: 10 pt at 96 dpi is 13.33 and gives 13. The last case, 1
  // pt at 50 dpi, is 0.69; cutting off the fraction would give a font of 0 pixels.
  for (Case c : {Case{12, 96, 16}, Case{10, 96, 13}, Case{1, 96, 1}, Case{12, 120, 20}, Case{255, 96, 340},
                 Case{1, 50, 1}}) {
    auto font = store.make_font("Arial", c.points, c.dpi);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->pixel_size(), c.pixels) << c.points << " pt at " << c.dpi << " dpi";
  }
}

TEST(FontStore, GlyphsAreGreyAntialiasedAndCached) {
  FontStore store;
  // 40 points are 53 pixels here, large enough for the strokes of the O to hold fully covered
  // pixels as well as partly covered ones at their edges.
  auto font = store.make_font("Arial", 40, 96);
  ASSERT_NE(font, nullptr);
  const Glyph& o = font->glyph(U'O');
  ASSERT_GT(o.width, 0);
  // Coverage is one byte per pixel, row after row with no padding, so its size is exactly width *
  // rows.
  ASSERT_EQ(o.coverage.size(), static_cast<std::size_t>(o.width) * static_cast<std::size_t>(o.rows));
  EXPECT_GT(o.advance, 0);
  const bool full = std::any_of(o.coverage.begin(), o.coverage.end(), [](std::uint8_t k) { return k == 255; });
  const bool partial = std::any_of(o.coverage.begin(), o.coverage.end(), [](std::uint8_t k) { return k > 0 && k < 255; });
  EXPECT_TRUE(full);
  EXPECT_TRUE(partial);
  // The addresses are compared, not the contents: a second request must return the same stored
  // glyph.
  EXPECT_EQ(&font->glyph(U'O'), &o);
  const Glyph& euro = font->glyph(U'\u20AC');
  EXPECT_GT(euro.width, 0);
  EXPECT_EQ(&font->glyph(U'\u20AC'), &euro);
  // A space has an advance and no ink.
  const Glyph& space = font->glyph(U' ');
  EXPECT_GT(space.advance, 0);
  // This holds for an empty bitmap as well as for one made of zeros, so either form of a blank
  // glyph passes.
  EXPECT_TRUE(std::all_of(space.coverage.begin(), space.coverage.end(), [](std::uint8_t k) { return k == 0; }));
}

TEST(FontStore, FamiliesAreSortedWithoutRegardToCaseAndUnique) {
  FontStore store;
  const std::vector<std::string> families = store.families();
  ASSERT_FALSE(families.empty());
  EXPECT_NE(std::find(families.begin(), families.end(), "Liberation Sans"), families.end());
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end(),
                             [](const std::string& a, const std::string& b) { return less_ignoring_case(a, b); }));
  // Looking at neighbours is enough, since sorting puts equal names side by side. Names that
  // differ only in case count as different here.
  EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
}

TEST(FontStore, LessIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  // Comparing plain bytes would put "Z" before "a"; ignoring case must not. Names equal but for
  // case fall back to their bytes, so "DejaVu" precedes "dejavu" and the order stays definite.
  // Equal strings give false, as std::sort requires of a comparison.
  for (Case c : {Case{"abc", "ABD", true}, Case{"ABD", "abc", false}, Case{"a", "B", true}, Case{"B", "a", false},
                 Case{"Z", "a", false}, Case{"ab", "ABC", true}, Case{"@Arial", "Arial", true}, Case{"x", "x", false},
                 Case{"DejaVu", "dejavu", true}, Case{"dejavu", "DejaVu", false}}) {
    EXPECT_EQ(less_ignoring_case(c.a, c.b), c.less) << c.a << " < " << c.b;
  }
}

TEST(FontTable, StartsWithArialAtNPointsAndEntryZeroEmpty) {
  FakeHost host;
  Session s(host, 1);
  EXPECT_EQ(s.fonts.family(), "Arial");
  const Font* twelve = s.fonts.entry(12);
  ASSERT_FALSE(twelve->empty());
  EXPECT_EQ(twelve->points(), 12);
  EXPECT_EQ(twelve->family(), "Liberation Sans");
  EXPECT_EQ(s.fonts.entry(12), twelve);  // made once
  EXPECT_TRUE(s.fonts.entry(0)->empty());
  EXPECT_EQ(s.fonts.entry(1)->points(), 1);
  EXPECT_EQ(s.fonts.entry(255)->points(), 255);
  EXPECT_TRUE(s.state.chosen_font_family.empty());  // the start-up family is not a choice
}

// Above the table: the largest entry; below 1: the empty entry 0.
TEST(FontTable, SizesOutsideTheTable) {
  FakeHost host;
  Session s(host, 1);
  const Font* largest = s.fonts.entry(255);
  EXPECT_EQ(s.fonts.entry(256), largest);
  EXPECT_EQ(s.fonts.entry(100000), largest);
  EXPECT_EQ(s.fonts.entry(INT32_MAX), largest);
  for (int n : {0, -1, -255, INT32_MIN}) {
    // Sizes below 1 give a pointer to an empty font, never null, so the result can be handed to
    // set_font unchecked.
    ASSERT_NE(s.fonts.entry(n), nullptr);
    EXPECT_TRUE(s.fonts.entry(n)->empty()) << n;
  }
}

TEST(FontTable, LazyEntriesEqualEagerOnesEvenIfTheResolutionChangesLater) {
  FakeHost eager_host, lazy_host;
  Session eager(eager_host, 1), lazy(lazy_host, 1);
  eager.fonts.make_all();
  // The screen changes after the table was filled: lazy entries keep the filling's resolution.
  lazy_host.dpi = 144;
  // The helper compares pixel sizes, so a lazy entry made at the new resolution would fail: 12
  // points at 144 dpi are 24 pixels.
  for (int n : {1, 6, 12, 20, 100, 255}) expect_same_font(*eager.fonts.entry(n), *lazy.fonts.entry(n));
  // A rebuild takes the resolution of its own moment.
  reload_font_table(lazy, "Arial");
  // Entry 12 was already made in the loop above, so this also shows that a rebuild discards
  // finished entries. 12 * 144 / 72 = 24.
  EXPECT_EQ(lazy.fonts.entry(12)->pixel_size(), 24);
}

TEST(FontTable, ReloadRecordsTheChoiceWithoutAtAndTrimsTheName) {
  FakeHost host;
  Session s(host, 1);
  // Two forms of the name come out of this: the recorded choice loses only the "@" and keeps its
  // blanks, while the table looks up the name with the blanks trimmed too.
  reload_font_table(s, "@ Liberation Serif\t ");
  EXPECT_EQ(s.state.chosen_font_family, " Liberation Serif\t ");
  EXPECT_EQ(s.fonts.family(), "Liberation Serif");
  EXPECT_EQ(s.fonts.entry(30)->family(), "Liberation Serif");
  EXPECT_EQ(s.fonts.entry(30)->points(), 30);
  EXPECT_TRUE(s.fonts.entry(0)->empty());

  // An empty name is a choice as well: it replaces the recorded family and empties the table
  // instead of leaving Liberation Serif in place.
  reload_font_table(s, "");
  EXPECT_EQ(s.state.chosen_font_family, "");
  for (int n : {1, 12, 255}) EXPECT_TRUE(s.fonts.entry(n)->empty()) << n;
}

TEST(FontTable, UnknownFamilyLeavesEveryEntryEmptyAndDrawsNothing) {
  FakeHost host;
  Session s(host, 1);
  reload_font_table(s, "No Such Family Anywhere");
  EXPECT_EQ(s.state.chosen_font_family, "No Such Family Anywhere");
  for (int n : {1, 12, 100, 255}) EXPECT_TRUE(s.fonts.entry(n)->empty()) << n;

  ASSERT_TRUE(s.draw.begin_drawing(s.canvas_output()));
  const auto before = s.canvas.pixels;
  s.draw.set_font(s.fonts.entry(40));
  for (int mode : {0, 1, 17}) {
    s.draw.set_draw_mode(mode);
    // The text starts at 10, 10, so a result of 10 means the position has not moved: an empty font
    // has no advance.
    EXPECT_EQ(s.draw.draw_text(10, 10, "W", pack_rgba(255, 0, 0, 255)), 10);
  }
  EXPECT_EQ(s.draw.text_width("W"), 0);
  EXPECT_EQ(s.draw.text_height("W"), 0);
  s.draw.end_drawing();
  // Compared after end_drawing, so that anything written while finishing the drawing would count
  // too.
  EXPECT_EQ(s.canvas.pixels, before);
}

TEST(FontList, FillAppendsTheInstalledFamiliesAndSortsWithoutRegardToCase) {
  FakeHost host;
  Session s(host, 1);
  // Entered in the wrong order and meant to end up at opposite ends, these show that the whole
  // list is sorted, not just the appended part, and that earlier entries are kept.
  s.state.font_families = {"zz last", "AAA first"};
  fill_font_list(s);
  const auto& list = s.state.font_families;
  EXPECT_EQ(list.size(), s.fonts.store().families().size() + 2);
  EXPECT_EQ(list.front(), "AAA first");
  EXPECT_EQ(list.back(), "zz last");
  EXPECT_NE(std::find(list.begin(), list.end(), "Liberation Serif"), list.end());
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                             [](const std::string& a, const std::string& b) { return less_ignoring_case(a, b); }));
}

// Each session has its own FreeType library and table: two threads drawing
// text at once give what one thread gives, and a rebuild in one leaves the other.
TEST(FontTable, TwoSessionsShareNothing) {
  auto paint = [](Session& s) {
    s.draw.begin_drawing(s.canvas_output());
    s.draw.set_draw_mode(17);
    for (int i = 0; i < 300; ++i) {
      // Sizes run from 6 to 45 and then repeat, so each thread makes its table entries while the
      // other is drawing, and later rounds reuse them.
      s.draw.set_font(s.fonts.entry(6 + i % 40));
      s.draw.draw_text(s.random.random_upto(150), s.random.random_upto(80), cp1252_text(s.random.random_range(33, 128)),
                       pack_rgba(s.random.random_upto(255), 40, 200, 128));
    }
    s.draw.end_drawing();
    return s.canvas.pixels;
  };
  FakeHost ref_host;
  // The same seed, 7, as both threaded sessions, so all three draw the same characters at the same
  // places and their pixels can be compared byte for byte.
  Session reference(ref_host, 7);
  const ZeroedVector<std::uint8_t> expected = paint(reference);

  FakeHost h1, h2;
  Session a(h1, 7), b(h2, 7);
  ZeroedVector<std::uint8_t> got_a, got_b;
  std::thread ta([&] { got_a = paint(a); });
  std::thread tb([&] { got_b = paint(b); });
  // Both threads must have finished before their results are read or session a is rebuilt.
  ta.join();
  tb.join();
  EXPECT_EQ(got_a, expected);
  EXPECT_EQ(got_b, expected);

  reload_font_table(a, "Liberation Mono");
  EXPECT_EQ(a.fonts.entry(12)->family(), "Liberation Mono");
  EXPECT_EQ(b.fonts.entry(12)->family(), "Liberation Sans");
  EXPECT_TRUE(b.state.chosen_font_family.empty());
}

}  // namespace
}  // namespace tl
