#include "render/timelapse.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "assets/embedded.h"
#include "paint/canvas_ops.h"
#include "paint/picture.h"
#include "styles/catalogue.h"
#include "styles/draw.h"
#include "styles/post_process.h"
#include "render/stroke_count.h"
#include "tests/fake_host.h"
#include "tests/film_reader.h"

namespace tl::test {
namespace {

// Keeps every frame in memory, as a film would receive them.
struct FrameRecorder final : FilmWriter {
  std::vector<Image> frames;
  bool finished = false;
  bool add_frame(const Image& frame, std::string*) override {
    frames.push_back(frame);
    return true;
  }
  bool finish(std::string*) override { return finished = true; }
};

struct StrokeCounter final : StrokeSink {
  std::int64_t strokes = 0;
  void stroke_laid(const Session&) override { ++strokes; }
  bool looks_at_next() const override { return false; }
};

// A sky, a hill and a sun, as the golden checksums use.
Image landscape(int w, int h) {
  Image img(w, h, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.at(x, y);
      const bool sun = (x - 70) * (x - 70) + (y - 20) * (y - 20) < 120, hill = y > 50 + (x - 50) * (x - 50) / 90;
      p[0] = static_cast<std::uint8_t>(sun ? 250 : hill ? 20 + x / 4 : 90 + y);
      p[1] = static_cast<std::uint8_t>(sun ? 220 : hill ? 60 + y / 2 : 140 + y);
      p[2] = static_cast<std::uint8_t>(sun ? 60 : hill ? 15 : 230);
    }
  return img;
}

struct Painting {
  FakeHost host;
  Session s;
  explicit Painting(int style, int w = 100, int h = 80) : host(w, h), s(host, 5) {
    load_embedded_pictures(s.images);
    s.images.put(kPictureSlot, landscape(w, h));
    build_colour_grids(s, w, h);
    s.state.current_style = style;
  }
  void paint(std::span<const int> posts = {}) {
    run_style(s);
    for (int entry : posts) run_post_process_entry(s, entry);
  }
  // Paints with a film of `frames` frames at `fps` watching.
  std::vector<Image> film(int frames, int fps, std::span<const int> posts = {}) {
    FrameRecorder film;
    Timelapse lapse(film, frames, fps, count_strokes(s, s.state.current_style, posts));
    lapse.start(s);
    s.stroke_sink = &lapse;
    paint(posts);
    s.stroke_sink = nullptr;
    EXPECT_TRUE(lapse.finish(s));
    EXPECT_TRUE(film.finished);
    return film.frames;
  }
};

// Pixel (0, 0)'s red holds the strokes laid so far, so each frame tells when it was taken.
TEST(Timelapse, FramesAtEvenlySpacedStrokesThenTheFinishedPaintingHeld) {
  const struct {
    int frames, fps;
    std::int64_t foreseen, laid;
    std::vector<int> taken_at;
  } cases[] = {
      // 8 frames at 2 a second: 3 held, 5 spread over the 10 strokes.
      {8, 2, 10, 10, {0, 2, 4, 6, 8, 10, 10, 10}},
      {8, 2, 10, 5, {0, 2, 4, 5, 5, 5, 5, 5}},       // stopped early: the rest from the canvas as left
      {8, 2, 10, 20, {0, 2, 4, 6, 8, 20, 20, 20}},   // more than foreseen: the last frames still show the end
      {6, 2, 2, 2, {0, 0, 1, 2, 2, 2}},              // fewer strokes than frames
      {4, 30, 0, 0, {0, 0, 0, 0}},                   // nothing to lay; the hold leaves the first frame blank
      {2, 1, 100, 100, {0, 100}},
  };
  for (const auto& c : cases) {
    FakeHost host(8, 8);
    Session s(host, 1);
    FrameRecorder film;
    Timelapse lapse(film, c.frames, c.fps, c.foreseen);
    lapse.start(s);
    for (std::int64_t n = 1; n <= c.laid; ++n) {
      s.canvas.at(0, 0)[0] = static_cast<std::uint8_t>(n);
      lapse.stroke_laid(s);
    }
    ASSERT_TRUE(lapse.finish(s));
    std::vector<int> taken_at;
    for (const Image& f : film.frames) taken_at.push_back(f.pixels[0] == 255 ? 0 : f.pixels[0]);
    EXPECT_EQ(taken_at, c.taken_at) << c.frames << " frames, " << c.laid << " of " << c.foreseen << " strokes";
  }
}

TEST(Timelapse, FirstFrameBlankLastThePaintingSameSeedSameFrames) {
  for (int style : {1, 12, 35}) {
    Painting plain(style);
    plain.paint();
    Painting a(style), b(style);
    const Image blank = a.s.canvas;
    const std::vector<Image> frames = a.film(40, 10), again = b.film(40, 10);
    ASSERT_EQ(frames.size(), 40u);
    EXPECT_EQ(frames.front().pixels, blank.pixels) << style;
    // Watching changes nothing: the painting is the one painted without a film.
    EXPECT_EQ(a.s.canvas.pixels, plain.s.canvas.pixels) << style;
    for (std::size_t i = 40 - 15; i < 40; ++i) EXPECT_EQ(frames[i].pixels, a.s.canvas.pixels) << style << " frame " << i;
    // Frames before the hold show the painting under way.
    EXPECT_NE(frames[40 - 16].pixels, a.s.canvas.pixels) << style;
    ASSERT_EQ(again.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(again[i].pixels, frames[i].pixels) << style << " frame " << i;
  }
}

// The count that spreads the frames is the count the painting lays, for every
// recipe, the single-pass run and the post-process entries.
TEST(CountStrokes, ForeseesWhatThePaintingLays) {
  struct Case {
    int style;
    bool semi_auto;
    std::vector<int> posts;
  };
  std::vector<Case> cases;
  std::set<const Recipe*> recipes;  // the brush styles share one
  for (const StyleEntry& e : style_catalogue())
    if (recipes.insert(e.automatic).second) cases.push_back({e.index, false, {}});
  for (int style : {4, 6, 7, 10, 35, 36}) cases.push_back({style, true, {}});
  cases.push_back({0, false, {0, 1, 2, 19}});
  for (const Case& c : cases) {
    Painting run(c.style, 40, 30);
    run.host.semi_auto = c.semi_auto;
    run.host.fields[kStrokeCountField] = "300";
    const std::int64_t foreseen = count_strokes(run.s, run.s.state.current_style, c.posts);
    StrokeCounter counter;
    run.s.stroke_sink = &counter;
    run.paint(c.posts);
    EXPECT_EQ(foreseen, counter.strokes) << "style " << c.style << (c.semi_auto ? " semi-auto" : "");
  }
}

// The frames of a painting at its picture's size, on `threads`, with a host
// that shows nothing (as the renderer's): the queues are laid only when a
// frame is due.
std::vector<Image> film_at_size(int style, int threads) {
  FakeHost host(750, 610);
  host.shows = false;
  Session s(host, 5);
  s.threads = threads;
  load_embedded_pictures(s.images);
  EXPECT_TRUE(use_picture_at_size(s, landscape(150, 110), 150, 110));
  s.state.current_style = style;
  FrameRecorder film;
  Timelapse lapse(film, 24, 8, count_strokes(s, s.state.current_style, {}));
  lapse.start(s);
  s.stroke_sink = &lapse;
  run_style(s);
  s.stroke_sink = nullptr;
  EXPECT_TRUE(lapse.finish(s));
  return film.frames;
}

// Shapes queued for the bands (12), stamps (33) and flow strokes (36).
TEST(Timelapse, FramesAtAPicturesSizeAreTheSameOnAnyThreads) {
  for (const int style : {12, 33, 36}) {
    const std::vector<Image> one = film_at_size(style, 1), three = film_at_size(style, 3);
    ASSERT_EQ(three.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) EXPECT_TRUE(three[i].pixels == one[i].pixels) << style << " frame " << i;
    // Half the film is the held painting: a quarter in, it is under way.
    EXPECT_TRUE(one[one.size() / 4].pixels != one.back().pixels) << style;
  }
}

TEST(Timelapse, Mp4OfAPaintingEndsOnThePainting) {
  const std::string name = (std::filesystem::path(::testing::TempDir()) /
                            ("tl_timelapse_" + std::to_string(::getpid()) + ".mp4"))
                               .string();
  Painting run(9);
  std::string reason;
  const FilmSize size = fit_film_size(run.s.canvas.width, run.s.canvas.height);
  auto film = open_film(name, size, 10, &reason);
  ASSERT_TRUE(film) << reason;
  Timelapse lapse(*film, 30, 10, count_strokes(run.s, run.s.state.current_style, {}));
  lapse.start(run.s);
  run.s.stroke_sink = &lapse;
  run.paint();
  ASSERT_TRUE(lapse.finish(run.s, &reason)) << reason;

  const FilmRead read = read_film(name);
  std::filesystem::remove(name);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.codec, "h264");
  EXPECT_EQ(read.pixel_format, AV_PIX_FMT_YUV420P);
  ASSERT_EQ(read.frames.size(), 30u);
  EXPECT_EQ(read.frames.back().width, size.width);
  EXPECT_EQ(read.frames.back().height, size.height);
  // The canvas is 96 x 76: the film's size, so the frames compare pixel for pixel.
  ASSERT_EQ(size, (FilmSize{96, 76}));
  EXPECT_LT(mean_difference(read.frames.back(), run.s.canvas), 4.0);
  EXPECT_GT(mean_difference(read.frames.front(), run.s.canvas), 20.0);
}

}  // namespace
}  // namespace tl::test
