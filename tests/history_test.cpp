// The history without a window: its bounds (steps, snapshot bytes) forget the
// oldest steps and never the ones it can still go back to, and what it goes
// back to is what the session was, whichever snapshot it rebuilds from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "journal/history.h"
#include "journal/replay.h"
#include "journal/run_step.h"
#include "platform/image_codec.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// A session as the window has it, on a small canvas.
struct Rig {
  ReplayHost host{104, 84};
  Session s{host, 9};
  History history;
  explicit Rig(History::Limits limits) : history(limits) {
    host.attach(s);
    start_session(s);
    start_session_canvas(s);
    for (int f : {kStrokeCountField, kOpacityField, kSizeXField, kSizeYField})
      host.apply(journal_step(StepKind::Field, f, f == kStrokeCountField ? "40" : "12"));
    host.apply(journal_step(StepKind::Semi, 1));  // Draw is one short pass
    host.context.history = &history;
    history.start(s, host.context);
  }
  void run(const JournalStep& step, double seconds = 0) {
    replay_step(s, host, step);
    step_done(s, step, host.context, seconds);
  }
};

struct HistoryTest : ::testing::Test {
  fs::path dir = fs::path(::testing::TempDir()) / ("tl_history_" + std::to_string(::getpid()));
  std::string photo;
  void SetUp() override {
    fs::create_directories(dir);
    Image img(50, 40, 3);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
    photo = (dir / "photo.png").string();
    ASSERT_TRUE(encode_png_file(img, photo));
  }
  void TearDown() override { fs::remove_all(dir); }
};

// Draws of alternating styles and filters: each changes the canvas.
JournalStep nth_step(int i) {
  return i % 3 == 2 ? journal_step(StepKind::Post, 1 + i % 19) : journal_step(StepKind::Draw, i % 6);
}

TEST_F(HistoryTest, BoundsForgetTheOldestStepsAndGoBackExactlyAsFarAsTheyKeep) {
  struct Case {
    History::Limits limits;
    double seconds;  // what each step takes to run, as the history is told
  };
  const Case cases[] = {
      {{.steps = 7, .snapshot_bytes = std::size_t{1} << 40, .every = 3, .replay_seconds = 1e9}, 0},
      {{.steps = 100, .snapshot_bytes = std::size_t{1} << 40, .every = 100, .replay_seconds = 0.5}, 0.3},
      {{.steps = 100, .snapshot_bytes = 0, .every = 2, .replay_seconds = 1e9}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits.steps);
    Rig rig(c.limits);
    std::vector<Image> passed{rig.s.canvas};
    rig.run(load_step(photo));
    passed.push_back(rig.s.canvas);
    for (int i = 0; i < 20; ++i) {
      rig.run(nth_step(i), c.seconds);
      passed.push_back(rig.s.canvas);
      EXPECT_LE(rig.history.size(), static_cast<std::size_t>(c.limits.steps) + 1 + c.limits.every);
    }
    if (c.limits.snapshot_bytes == 0) {
      // Nothing fits: the history keeps only the snapshot it stands on and the steps after it.
      EXPECT_LE(rig.history.snapshots(), 2u);
    }
    const std::size_t kept = rig.history.position();
    EXPECT_EQ(kept + 1, rig.history.size());
    for (std::size_t back = 1; back <= kept; ++back) {
      rig.run(journal_step(StepKind::Undo));
      ASSERT_EQ(rig.s.canvas.pixels, passed[passed.size() - 1 - back].pixels) << back;
    }
    EXPECT_FALSE(rig.history.can_undo());
    const Image oldest = rig.s.canvas;
    rig.run(journal_step(StepKind::Undo));  // nothing more
    EXPECT_EQ(rig.s.canvas.pixels, oldest.pixels);
    while (rig.history.can_redo()) rig.run(journal_step(StepKind::Redo));
    EXPECT_EQ(rig.s.canvas.pixels, passed.back().pixels);
  }
}

TEST_F(HistoryTest, AStepAfterAnUndoForgetsTheStepsUndoneAndKeepsTheSettingsOfTheMoment) {
  Rig rig({});
  rig.run(load_step(photo));
  rig.run(journal_step(StepKind::Draw, 1));
  const Image first = rig.s.canvas;
  rig.run(journal_step(StepKind::Draw, 2));
  rig.run(journal_step(StepKind::Undo));
  EXPECT_EQ(rig.s.canvas.pixels, first.pixels);
  // A field typed after the undo paints the next Draw, and that Draw replaces the one undone.
  rig.run(journal_step(StepKind::Field, kStrokeCountField, "3"));
  rig.run(journal_step(StepKind::Draw, 1));
  const Image again = rig.s.canvas;
  EXPECT_FALSE(rig.history.can_redo());
  rig.run(journal_step(StepKind::Undo));
  EXPECT_EQ(rig.s.canvas.pixels, first.pixels);
  EXPECT_EQ(rig.host.field_text(kStrokeCountField), "3");
  rig.run(journal_step(StepKind::Redo));
  EXPECT_EQ(rig.s.canvas.pixels, again.pixels);

  // An undo across a resize refits what it brings back to the canvas as it is now.
  JournalStep resize = journal_step(StepKind::Resize);
  resize.x = 124;
  resize.y = 94;
  rig.run(resize);
  rig.run(journal_step(StepKind::Undo));
  EXPECT_EQ(rig.s.canvas.width, 120);
  EXPECT_EQ(rig.s.canvas.height, 90);
}

}  // namespace
}  // namespace tl::test
