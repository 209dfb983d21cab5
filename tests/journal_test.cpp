// The journal: its lines read back as written, damaged lines named by number,
// pictures checked, and a replay that reproduces a session run directly,
// interruptions included.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "assets/embedded.h"
#include "paint/canvas_ops.h"
#include "paint/logo.h"
#include "paint/picture.h"
#include "platform/image_codec.h"
#include "hand/dab.h"
#include "styles/draw.h"
#include "render/job.h"
#include "journal/journal.h"
#include "styles/post_process.h"
#include "journal/replay.h"
#include "paint/stroke_sink.h"
#include "tests/fake_host.h"
#include "tests/film_reader.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

constexpr char kHeader[] = "tachelune-journal 1\nseed 5\ncanvas 104 84\ndpi 96\n";

struct JournalTest : ::testing::Test {
  fs::path dir = fs::path(::testing::TempDir()) / ("tl_journal_" + std::to_string(::getpid()));
  std::string photo;

  void SetUp() override {
    fs::create_directories(dir);
    Image img(60, 44, 3);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        std::uint8_t* p = img.at(x, y);
        p[0] = static_cast<std::uint8_t>(x * 4);
        p[1] = static_cast<std::uint8_t>(y * 5);
        p[2] = static_cast<std::uint8_t>(255 - x * 3);
      }
    photo = (dir / "a photo.png").string();
    ASSERT_TRUE(encode_png_file(img, photo));
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string load_line() {
    JournalRecorder r;
    r.command(load_step(photo));
    return r.lines().back() + "\n";
  }
};

TEST(Journal, LinesReadBackAsWritten) {
  const char* lines[] = {
      "field 20 15",
      "field 14 ",
      "field 22 a \\\\ b\\n c\\r",
      "stop 1",
      "semi 0",
      "resize 800 600",
      "penup",
      "annule",
      "draw 12",
      "@3 stop 1",
      "@3 field 16 90",
      "@7 resize 754 614",
      "@9 penup",
      "@12 annule",
      "clean",
      "load 1234 00000000deadbeef /tmp/a folder/pic.jpg",
      "load - - /gone.png",
      "post 19",
      "style 31",
      "font DejaVu Sans",
      "credits",
      "undo",
      "redo",
      "mouse down 10 20 1",
      "mouse move -3 700 1 0.25",
      "mouse up 10 20 0",
      "mouse other 1 2 3",
      "pressure size",
      "pressure none",
      // A click below a list's rows highlights none: the window records row -1.
      "style -1",
      "draw -1",
      "post -1",
  };
  std::string text = kHeader;
  for (const char* l : lines) text += std::string(l) + "\n";
  std::string error;
  const auto j = parse_journal(text, &error);
  ASSERT_TRUE(j) << error;
  EXPECT_EQ(j->seed, 5u);
  EXPECT_EQ(j->canvas_width, 104);
  std::vector<std::string> back;
  for (const JournalStep& s : j->steps) {
    back.push_back(journal_line(s));
    for (const JournalStep& c : s.during) back.push_back(journal_line(c));
  }
  EXPECT_EQ(back, std::vector<std::string>(std::begin(lines), std::end(lines)));
  EXPECT_EQ(j->steps[2].text, "a \\ b\n c\r");
  EXPECT_EQ(j->steps[10].text, "/tmp/a folder/pic.jpg");
  EXPECT_EQ(j->steps[8].during.size(), 5u);
  EXPECT_EQ(j->steps[8].during[2].line, 16);
}

TEST(Journal, DamagedLinesAreNamedByNumber) {
  const std::string h = kHeader;
  const std::pair<std::string, int> cases[] = {
      {"", 1},
      {"tachelune-journal 2\n", 1},
      {"tachelune-journal 1\nseed x\n", 2},
      {"tachelune-journal 1\ncanvas 10 10\n", 2},
      {"tachelune-journal 1\nseed 1\ncanvas 3 3\n", 3},
      {"tachelune-journal 1\nseed 1\ncanvas 50 50\n", 4},
      {h + "draw 0\nclean\npaint\n", 7},
      {h + "draw 0 extra\n", 5},
      {h + "draw\n", 5},
      {h + "stop 2\n", 5},
      {h + "@1 stop 1\n", 5},
      {h + "draw 0\n@0 stop 1\n", 6},
      {h + "draw 0\n@2 clean\n", 6},
      {h + "draw 0\n@5 stop 1\n@4 stop 0\n", 7},
      {h + "draw 0\nstop 1\n@2 stop 0\n", 7},
      {h + "field 20 \\x\n", 5},
      {h + "load 12 xyz /a.png\n", 5},
      {h + "mouse sideways 1 2 1\n", 5},
      {h + "mouse move 1 2 1 1.5\n", 5},
      {h + "resize 10\n", 5},
      {h + "pressure hard\n", 5},
      {h + "pressure\n", 5},
      {h + "draw 0", 5},
      // Sizes no screen shows, and a session that ends with no canvas.
      {"tachelune-journal 1\nseed 1\ncanvas 12000 12000\n", 3},
      {"tachelune-journal 1\nseed 1\ncanvas 16385 100\n", 3},
      {h + "resize 8000 8000\n", 5},
      {h + "draw 0\n@3 resize 20000 5\n", 6},
      {h + "clean\nresize 0 500\n", 6},
      {h + "draw 0\n@2 resize 4 4\nclean\n", 6},
      // Steps that name no style, entry, field or button.
      {h + "draw 40\n", 5},
      {h + "clean\ndraw 2147483647\n", 6},
      {h + "draw -2\n", 5},
      {h + "post -5\n", 5},
      {h + "post 22\n", 5},
      {h + "style 999999\n", 5},
      {h + "field 15 3\n", 5},
      {h + "draw 0\n@2 field 99 3\n", 6},
      {h + "mouse down 1 2 8\n", 5},
  };
  for (const auto& [text, line] : cases) {
    std::string error;
    EXPECT_FALSE(parse_journal(text, &error)) << text;
    EXPECT_EQ(error.rfind("line " + std::to_string(line) + ": ", 0), 0u) << text << " -> " << error;
  }
}

TEST(Journal, WhatAStepNamesIsSaid) {
  std::string error;
  EXPECT_FALSE(parse_journal(std::string(kHeader) + "clean\ndraw 40\n", &error));
  EXPECT_EQ(error, "line 6: draw 40 names no style (0 to 39)");
  EXPECT_FALSE(parse_journal(std::string(kHeader) + "post -5\n", &error));
  EXPECT_EQ(error, "line 5: post -5 names no post-process entry (0 to 21)");
}

// An editor may save a journal with a byte-order mark and CRLF line ends; it
// reads as the journal it was, an escaped carriage return in a text kept.
TEST(Journal, ByteOrderMarkAndCrlfLineEndsRead) {
  const std::string lf = std::string(kHeader) + "field 22 a\\rb\\r\nfield 14 \ndraw 3\n@2 stop 1\n";
  std::string crlf = "\xEF\xBB\xBF";
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string error;
  const auto a = parse_journal(lf, &error);
  ASSERT_TRUE(a) << error;
  const auto b = parse_journal(crlf, &error);
  ASSERT_TRUE(b) << error;
  ASSERT_EQ(b->steps.size(), a->steps.size());
  for (std::size_t i = 0; i < a->steps.size(); ++i) {
    EXPECT_EQ(journal_line(b->steps[i]), journal_line(a->steps[i]));
    EXPECT_EQ(b->steps[i].during.size(), a->steps[i].during.size());
  }
  EXPECT_EQ(b->steps[0].text, "a\rb\r");
  EXPECT_EQ(b->steps[1].text, "");
  // A byte-order mark anywhere else is no journal's.
  EXPECT_FALSE(parse_journal("tachelune-journal 1\n\xEF\xBB\xBFseed 5\n", &error));
}

TEST(Journal, CanvasSizesAreThoseOfAScreen) {
  const std::string h = "tachelune-journal 1\nseed 1\n";
  for (const char* ok : {"canvas 7680 4320\ndpi 96\n", "canvas 4320 7680\ndpi 96\n", "canvas 16384 2025\ndpi 96\n",
                         "canvas 90 90\ndpi 96\nresize 0 500\nresize 90 90\n"}) {
    std::string error;
    EXPECT_TRUE(parse_journal(h + ok, &error)) << ok << error;
  }
  std::string error;
  EXPECT_FALSE(parse_journal(h + "canvas 7680 4321\ndpi 96\n", &error));
  EXPECT_EQ(error,
            "line 3: a canvas of 7680 x 4321 is larger than a screen shows (at most 16384 a side and 7680 x 4320 pixels "
            "in all)");
  EXPECT_FALSE(parse_journal(h + "canvas 90 90\ndpi 96\nresize 0 500\n", &error));
  EXPECT_EQ(error, "line 5: the canvas ends empty (0 x 500)");
}

// A file that stops taking lines is said once; every line stays in memory.
TEST(Journal, RecorderSaysOnceWhenItsFileFailsAndKeepsRecording) {
  JournalRecorder rec;
  rec.start(1, 90, 90, 96, {});
  std::vector<std::string> said;
  rec.on_file_failure = [&](const std::string& why) { said.push_back(why); };
  ASSERT_TRUE(rec.open_file("/dev/full"));
  for (int i = 0; i < 5; ++i) rec.command(journal_step(StepKind::Clean));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "cannot write the journal: No space left on device");
  EXPECT_EQ(rec.lines().size(), 9u);
  ASSERT_TRUE(parse_journal(rec.text(), nullptr));
}

TEST(Journal, Fnv1aMatchesItsPublishedValues) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

TEST_F(JournalTest, PicturesMissingOrChangedAreRefused) {
  const std::string text = kHeader + load_line() + "draw 0\n";
  std::string error;
  const auto j = parse_journal(text, &error);
  ASSERT_TRUE(j) << error;
  EXPECT_EQ(check_journal_pictures(*j), "");

  std::ofstream(photo, std::ios::binary | std::ios::app) << "x";
  EXPECT_EQ(check_journal_pictures(*j), "line 5: the picture " + photo + " has changed since it was loaded");
  fs::remove(photo);
  EXPECT_EQ(check_journal_pictures(*j), "line 5: the picture " + photo + " is missing");
}

// A journal, and every picture it names, is read only as a regular file of a
// sensible size: nothing waits on a FIFO or reads a device for ever, and what
// the name is, is said.
TEST_F(JournalTest, OnlyRegularFilesAreReadAndWhatElseItIsIsSaid) {
  const std::string fifo = (dir / "fifo").string(), folder = (dir / "folder").string(), loop = (dir / "loop").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(folder);
  fs::create_symlink(loop, loop);
  const std::pair<std::string, std::string> pictures[] = {
      {"/dev/zero", "is a device, not a regular file"},
      {fifo, "is a FIFO, not a regular file"},
      {folder, "is a folder"},
      {loop, "cannot be read: too many levels of symbolic links"},
  };
  for (const auto& [name, said] : pictures) {
    const auto j = parse_journal(kHeader + ("load 10 00000000000000ff " + name + "\n"), nullptr);
    ASSERT_TRUE(j);
    EXPECT_EQ(check_journal_pictures(*j), "line 5: the picture " + name + " " + said);
  }

  const std::string large = (dir / "large.journal").string();
  {
    std::ofstream(large) << kHeader;
  }
  fs::resize_file(large, kMaxJournalBytes + 1);  // sparse: costs nothing to make
  const std::pair<std::string, std::string> journals[] = {
      {"/dev/zero", "is a device, not a regular file"},
      {fifo, "is a FIFO, not a regular file"},
      {folder, "is a folder"},
      {loop, "too many levels of symbolic links"},
      {large, "larger than a journal may be (64 MB)"},
  };
  for (const auto& [name, said] : journals) {
    std::string error;
    EXPECT_FALSE(read_journal_file(name, &error)) << name;
    EXPECT_EQ(error, said) << name;
  }
}

// The same session run straight on the core with a scripted host: what the
// journal's changes during a command stand for.
struct DirectRun {
  FakeHost host{104, 84};
  Session s{host, 5};
  int pumps = 0;
  Image decoded;
  std::function<void(int)> during;
  DirectRun() {
    load_embedded_pictures(s.images);
    draw_logo(s);
    s.resize_canvas();
    clear_canvas(s);
    s.working_grid.dimension(105, 85);
    s.source_grid.dimension(105, 85);
    host.on_pump = [this](int) {
      if (during) during(++pumps);
    };
  }
  void command(const std::function<void()>& run, std::function<void(int)> changes = {}) {
    pumps = 0;
    during = std::move(changes);
    run();
    during = {};
    apply_pending_resize(s, decoded);
  }
};

TEST_F(JournalTest, ReplayStopsResizesAndCancelsWhereTheSessionDid) {
  const std::string text = kHeader + std::string("field 14 1000\nfield 16 255\nfield 20 10\nfield 22 10\n") +
                           load_line() +
                           "style 1\n"
                           "draw 1\n@40 stop 1\n"
                           "mouse down 30 20 1\nmouse move 36 24 1\nmouse up 36 24 0\n"
                           "style 7\n"
                           "draw 7\n@25 resize 124 94\n@26 penup\n"
                           "style 36\n"
                           "draw 36\n@30 stop 1\n"
                           "mouse down 50 40 1\nmouse up 50 40 0\n"
                           "field 16 120\n"
                           "post 1\n@3 annule\n";
  std::string error;
  const auto j = parse_journal(text, &error);
  ASSERT_TRUE(j) << error;
  JournalReplay replay(*j);
  replay.run_to_end();

  DirectRun d;
  Session& s = d.s;
  d.command([&] { load_picture_file(s, photo, nullptr, &d.decoded); });
  s.state.current_style = 1;
  d.command([&] { draw_style(s, 1); }, [&](int k) {
    if (k == 40) d.host.stop = true;
  });
  const Image stopped = s.canvas;
  d.command([&] { canvas_mouse(s, CanvasMouse::LeftDown, 30, 20, 1); });
  d.command([&] { canvas_mouse(s, CanvasMouse::Move, 36, 24, 1); });
  d.command([&] { canvas_mouse(s, CanvasMouse::LeftUp, 36, 24, 0); });
  s.state.current_style = 7;
  d.command([&] { draw_style(s, 7); }, [&](int k) {
    if (k == 25) {
      d.host.width = 124;
      d.host.height = 94;
      canvas_control_resized(s, d.decoded, true);
    }
    if (k == 26) s.state.pen_down = false;
  });
  // A style that follows the picture's forms, stopped in its first layer, and its dab.
  s.state.current_style = 36;
  d.command([&] { draw_style(s, 36); }, [&](int k) {
    if (k == 30) d.host.stop = true;
  });
  d.command([&] { canvas_mouse(s, CanvasMouse::LeftDown, 50, 40, 1); });
  d.command([&] { canvas_mouse(s, CanvasMouse::LeftUp, 50, 40, 0); });
  d.host.fields[kOpacityField] = "120";
  d.host.cancel_at_pump = d.host.pumps + 3;
  d.command([&] { run_post_process_entry(s, 1); });

  EXPECT_EQ(replay.session().canvas.width, 120);
  EXPECT_EQ(replay.session().canvas.pixels, s.canvas.pixels);
  EXPECT_EQ(replay.session().working_grid, s.working_grid);

  // The stop reached the run: without it the first Draw paints on.
  JournalReplay through(*parse_journal(kHeader + load_line() + "style 1\ndraw 1\n", nullptr));
  through.run_to_end();
  EXPECT_NE(through.session().canvas.pixels, stopped.pixels);
}

// A colour filter stopped part way, on any number of threads, ends where the
// journal says: the window takes events per block of rows on several threads,
// the replay's blocks end where a change is due, and both count a take per row.
TEST_F(JournalTest, AFilterStoppedPartWayStopsAtTheSameRowOnAnyThreads) {
  const std::string start = kHeader + std::string("field 14 1000\nfield 16 255\nfield 20 10\nfield 22 10\n") +
                            load_line() + "draw 4\npost 19\n";
  auto replayed = [&](const std::string& text, int threads) {
    JournalReplay replay(*parse_journal(text, nullptr));
    replay.session().threads = threads;
    replay.run_to_end();
    return replay.session().canvas;
  };
  const Image whole = replayed(start, 1);
  const Image one = replayed(start + "@21 stop 1\n", 1);
  EXPECT_NE(one.pixels, whole.pixels) << "the stop reached the filter";
  for (const int threads : {2, 3, 7}) EXPECT_EQ(replayed(start + "@21 stop 1\n", threads).pixels, one.pixels) << threads;

  // The window on two threads stops after its first block of 64 rows: the
  // journal pins that stop at the 64th take, and a replay on one thread stops there.
  DirectRun d;
  Session& s = d.s;
  s.threads = 2;
  d.command([&] { load_picture_file(s, photo, nullptr, &d.decoded); });
  d.command([&] { draw_style(s, 4); });
  d.command([&] { run_post_process_entry(s, 19); }, [&](int take) {
    if (take == 1) d.host.stop = true;
  });
  EXPECT_EQ(s.canvas.pixels, replayed(start + "@64 stop 1\n", 1).pixels);
  EXPECT_NE(s.canvas.pixels, one.pixels);
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

// At the picture's size, a journal that goes back and forth paints what the
// session it lands on paints: the states the history rebuilds are painted at
// that size, at its scale, not at the canvas's.
TEST_F(JournalTest, UndoAndRedoAtThePicturesSizeLandOnThePaintingOfTheSessionTheyGoTo) {
  const std::string start = std::string(kHeader) + "field 14 200\nfield 16 255\nfield 20 10\nfield 22 10\n" + load_line();
  const std::string stroke = "mouse down 30 20 1\nmouse move 60 50 1\nmouse up 60 50 0\n";
  struct Case {
    const char* what;
    std::string session, same_as;
  };
  const Case cases[] = {
      {"a stroke undone", "draw 3\n" + stroke + "undo\n", "draw 3\n"},
      {"a Draw undone", "draw 3\nundo\n", ""},
      {"a stroke undone and redone", "draw 3\n" + stroke + "undo\nredo\n", "draw 3\n" + stroke},
      // The style chosen stays what the last Draw chose.
      {"two back, one forward, then on", "draw 12\npost 1\ndraw 3\nundo\nundo\nredo\n" + stroke,
       "draw 12\npost 1\nstyle 3\n" + stroke},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JournalReplay back(*parse_journal(start + c.session, nullptr), 60, 44);
    back.run_to_end();
    JournalReplay straight(*parse_journal(start + c.same_as, nullptr), 60, 44);
    straight.run_to_end();
    ASSERT_EQ(back.session().canvas.width, 60);
    EXPECT_EQ(back.session().canvas.pixels, straight.session().canvas.pixels);
    // What "Annule" would draw back and the colours the next Draw reads, too.
    const Image* undo_back = back.session().images.get(kUndoSlot);
    const Image* undo_straight = straight.session().images.get(kUndoSlot);
    ASSERT_EQ(undo_back != nullptr, undo_straight != nullptr);
    if (undo_back) {
      EXPECT_EQ(undo_back->pixels, undo_straight->pixels);
    }
    EXPECT_EQ(back.session().working_grid, straight.session().working_grid);
    EXPECT_EQ(Random(back.session().random).next(), Random(straight.session().random).next());
  }
}

// Hand strokes replayed at a picture's size on several threads, where the
// dabs of a run of mouse steps are laid together: the canvas, the paint's
// thickness and every frame a film would take are those of one thread, for
// painters that lay through the drawing and for those that reach the canvas
// themselves (stamps, ribbons, row work, the picture copied), and across a
// press's undo snapshot and the steps after the stroke.
TEST_F(JournalTest, HandStrokesReplayedOnAnyThreadsLayTheBytesOfOne) {
  auto strokes = [](int moves) {
    std::string text;
    for (int k = 0; k < 2; ++k) {
      text += "mouse down " + std::to_string(20 + 30 * k) + " 30 1\n";
      for (int i = 0; i < moves; ++i)
        text += "mouse move " + std::to_string(20 + 30 * k + 3 * i) + " " + std::to_string(30 + (i * 7) % 25) + " 1\n";
      text += "mouse up 60 40 0\nmouse move 70 45 0\n";
    }
    return text;
  };
  // A film that takes a frame every tenth stroke, as a digest of the canvas.
  struct Frames final : StrokeSink {
    std::vector<std::uint64_t> seen;
    std::int64_t strokes = 0;
    bool looks_at_next() const override { return strokes % 10 == 9; }
    void stroke_laid(const Session& s) override {
      if (strokes++ % 10 != 9) return;
      std::uint64_t h = 0;
      for (std::size_t i = 0; i + 8 <= s.canvas.pixels.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.canvas.pixels.data() + i, 8);
        h = (h ^ w) * 0x100000001b3ULL;
      }
      seen.push_back(h);
    }
  };
  // The flow painter traces its field anew at every dab: a short stroke.
  for (const int style : {0, 1, 4, 7, 9, 12, 32, 33, 35, 36}) {
    SCOPED_TRACE(style);
    const std::string stroke = strokes(style == 36 ? 2 : 10);
    const std::string text = std::string(kHeader) + "field 14 20\nfield 16 160\nfield 20 6\nfield 22 6\n" +
                             load_line() + "draw 1\nstyle " + std::to_string(style) + "\n" + stroke + "post 1\nannule\n" +
                             stroke;
    const auto journal = parse_journal(text, nullptr);
    ASSERT_TRUE(journal);
    auto replayed = [&](int threads, Frames* film) {
      JournalReplay r(*journal, 208, 168);
      r.session().threads = threads;
      r.session().stroke_sink = film;
      r.run_to_end();
      r.session().stroke_sink = nullptr;
      return std::make_pair(r.session().canvas, r.session().height);
    };
    // A film looks at the canvas after every stroke; without one the dabs
    // stay queued until the stroke's mouse steps end.
    Frames alone, filmed;
    const auto one = replayed(1, &alone);
    const auto banded = replayed(3, nullptr);
    EXPECT_EQ(banded.first.pixels, one.first.pixels);
    EXPECT_TRUE(banded.second == one.second);
    EXPECT_EQ(replayed(3, &filmed).first.pixels, one.first.pixels);
    EXPECT_EQ(filmed.seen, alone.seen);
  }
}

// The window's full-size save: the session repainted on another thread at the
// picture's size, written whole, or not at all when cancelled.
TEST_F(JournalTest, RepaintAtThePicturesSizeOnAnotherThreadOrCancelled) {
  const std::string text = std::string(kHeader) + "field 14 300\nfield 16 255\nfield 20 10\nfield 22 10\n" + load_line() +
                           "draw 12\npost 1\n";
  const auto journal = parse_journal(text, nullptr);
  ASSERT_TRUE(journal);
  const std::string out = (dir / "full.png").string();
  std::size_t done = 0, steps = 0;
  const ReplayWatch watch{{}, [&](std::size_t d, std::size_t all) { done = d, steps = all; }, {}};
  std::string result = "not run";
  std::thread([&] { result = repaint_at_picture_size(*journal, out, 2, watch); }).join();
  ASSERT_EQ(result, "");
  EXPECT_EQ(done, journal->steps.size());
  EXPECT_EQ(steps, journal->steps.size());
  Image painting;
  ASSERT_TRUE(decode_image_file(out, painting));
  EXPECT_EQ(painting.width, 60);
  EXPECT_EQ(painting.height, 44);
  // The same repaint as the renderer's replay at the picture's size.
  JournalReplay replay(*journal, 60, 44);
  replay.run_to_end();
  EXPECT_EQ(replay.session().canvas.pixels, painting.pixels);

  fs::remove(out);
  const ReplayWatch cancelled{[] { return true; }, {}, {}};
  EXPECT_EQ(repaint_at_picture_size(*journal, out, 1, cancelled), "cancelled");
  EXPECT_FALSE(fs::exists(out));

  // Filmed: the frames of the whole session at the picture's size, the last
  // one the repainted painting; nothing left behind when cancelled.
  const std::string film = (dir / "session.mp4").string();
  done = steps = 0;
  std::thread([&] { result = film_session(*journal, film, 2, watch, 2, 10); }).join();
  ASSERT_EQ(result, "");
  EXPECT_EQ(done, 2 * journal->steps.size());
  EXPECT_EQ(steps, 2 * journal->steps.size());
  const FilmRead read = read_film(film);
  ASSERT_TRUE(read.ok);
  ASSERT_EQ(read.frames.size(), 20u);
  EXPECT_EQ(read.frames.back().width, 60);
  EXPECT_EQ(read.frames.back().height, 44);
  // A tiny painting: H.264's halved colour planes cost a few levels here.
  EXPECT_LT(mean_difference(read.frames.back(), painting), 4.0);
  // The first frame is the canvas before the session painted.
  EXPECT_GT(mean_difference(read.frames.front(), painting), 10.0);
  fs::remove(film);
  EXPECT_EQ(film_session(*journal, film, 1, cancelled), "cancelled");
  EXPECT_FALSE(fs::exists(film));
}

}  // namespace
}  // namespace tl::test
