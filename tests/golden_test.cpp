// Golden regression: every style of the style sheets painted with a fixed seed on a small fixture
// must give the canvas whose checksum is stored in tests/golden/styles.txt.
//
// After an intended change, rewrite the table and review it as a diff:
//   TL_UPDATE_GOLDEN=1 build/dev/tests/tachelune_tests --gtest_filter='Golden.*'
// On a mismatch the actual canvas is written as a PNG beside the test's temp files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "assets/embedded.h"
#include "paint/canvas_ops.h"
#include "platform/image_codec.h"
#include "styles/catalogue.h"
#include "styles/draw.h"
#include "tests/fake_host.h"

namespace tl::test {
namespace {

constexpr std::uint64_t kGoldenSeed = 20240611;
constexpr int kCanvasW = 100, kCanvasH = 80;
const char kTable[] = TL_SOURCE_DIR "/tests/golden/styles.txt";

// Sky gradient, a dark hill and a bright sun: light, dark and edges for every painter.
Image fixture() {
  Image img(kCanvasW, kCanvasH, 3);
  for (int y = 0; y < kCanvasH; ++y)
    for (int x = 0; x < kCanvasW; ++x) {
      std::uint8_t* p = img.at(x, y);
      const int hill = 50 + (x - 50) * (x - 50) / 90;
      const int dx = x - 70, dy = y - 20;
      if (dx * dx + dy * dy < 120) {
        p[0] = 250, p[1] = 220, p[2] = 60;
      } else if (y > hill) {
        p[0] = static_cast<std::uint8_t>(20 + x / 4), p[1] = static_cast<std::uint8_t>(60 + y / 2), p[2] = 15;
      } else {
        p[0] = static_cast<std::uint8_t>(90 + y), p[1] = static_cast<std::uint8_t>(140 + y), p[2] = 230;
      }
    }
  return img;
}

std::string checksum(const Image& img) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (std::uint8_t b : img.pixels) h = (h ^ b) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::string paint_style(int style, Image* canvas_out) {
  FakeHost host(kCanvasW, kCanvasH);
  Session s(host, kGoldenSeed);
  load_embedded_pictures(s.images);
  s.images.put(kPictureSlot, fixture());
  build_colour_grids(s, kCanvasW, kCanvasH);
  s.state.current_style = style;
  run_style(s);
  if (canvas_out) *canvas_out = s.canvas;
  return checksum(s.canvas);
}

std::map<int, std::string> read_table() {
  std::map<int, std::string> rows;
  std::ifstream in(kTable);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int style;
    std::string sum;
    if (fields >> style >> sum) rows[style] = sum;
  }
  return rows;
}

TEST(Golden, EveryStyleMatchesItsStoredChecksum) {
  const bool update = std::getenv("TL_UPDATE_GOLDEN") != nullptr;
  const std::map<int, std::string> stored = read_table();
  std::ostringstream table;
  table << "# style checksum label: FNV-1a of the canvas after Draw, seed " << kGoldenSeed << ", " << kCanvasW << "x"
        << kCanvasH << " fixture\n";
  for (const StyleEntry& e : style_catalogue()) {
    // The styles that follow the picture's forms have tests of their own.
    if (e.index >= kFirstFlowStyle) continue;
    Image canvas;
    const std::string sum = paint_style(e.index, &canvas);
    table << e.index << " " << sum << " \"" << e.label << "\"\n";
    if (update) continue;
    auto it = stored.find(e.index);
    if (it == stored.end() || it->second != sum) {
      const std::string actual =
          (std::filesystem::path(::testing::TempDir()) / ("golden_style_" + std::to_string(e.index) + ".png")).string();
      encode_png_file(canvas, actual);
      ADD_FAILURE() << "style " << e.index << " \"" << e.label << "\": checksum " << sum << ", stored "
                    << (it == stored.end() ? "none" : it->second) << "; actual canvas in " << actual;
    }
  }
  if (update) {
    std::ofstream(kTable) << table.str();
    GTEST_SKIP() << "rewrote " << kTable;
  }
}

TEST(Golden, SameSeedPaintsTheSameCanvasTwice) {
  for (int style : {0, 7, 31, 33}) EXPECT_EQ(paint_style(style, nullptr), paint_style(style, nullptr)) << style;
}

// With the real painters and filters: a tick of "stop Process" in phase 2 of
// "Pop_art" freezes the canvas, while the texts and tones run to "Terminé !".
TEST(RealRun, StopInPhaseTwoFreezesTheCanvas) {
  FakeHost host(kCanvasW, kCanvasH);
  Session s(host, kGoldenSeed);
  s.images.put(kPictureSlot, fixture());
  build_colour_grids(s, kCanvasW, kCanvasH);
  s.state.current_style = 8;
  Image at_stop;
  host.on_pump = [&](int) {
    if (s.state.phase == 2 && !host.stop) {
      host.stop = true;
      at_stop = s.canvas;
    }
  };
  run_style(s);
  ASSERT_FALSE(at_stop.empty());
  EXPECT_TRUE(s.canvas.pixels == at_stop.pixels);
  ASSERT_FALSE(host.statuses.empty());
  EXPECT_EQ(host.statuses.back(), "Terminé !");
  EXPECT_EQ(host.statuses.size(), 1u + 8u + 6u + 1u);  // Draw's, eight phases, six filters, the end
  EXPECT_EQ(host.tones.size(), 1u + 7u + 3u + 1u);
}

// "Aquarelle" with the real watercolour painter runs the whole "pointillisme" recipe first.
TEST(RealRun, AquarelleRunsPointillismeFirst) {
  FakeHost host(kCanvasW, kCanvasH);
  Session s(host, kGoldenSeed);
  s.images.put(kPictureSlot, fixture());
  build_colour_grids(s, kCanvasW, kCanvasH);
  s.state.current_style = 6;
  run_style(s);
  const std::vector<std::string> expected = {"Phase 1/9", "Phase 1", "Phase 1/7", "Phase 2/7", "Phase 3/7",
                                             "Phase 4/7", "Phase 5/7", "Phase 6/7", "Phase 7/7", "Terminé !",
                                             "Aquarellisation !", "Terminé !"};
  EXPECT_EQ(host.statuses, expected);
  EXPECT_EQ(s.state.phase, 7);
  using T = FakeHost::Tone;
  std::vector<T> tones = {{440, 100}};
  for (int i = 0; i < 6; ++i) tones.push_back({440, 50});
  tones.push_back({880, 100});
  tones.push_back({880, 100});
  EXPECT_EQ(host.tones, tones);
}

}  // namespace
}  // namespace tl::test
