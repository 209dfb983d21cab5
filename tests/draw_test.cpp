// Draw's frame: no picture, unknown styles, the single-pass run and its clamps,
// "No Work" in both forms, stopping, and the post-process entries.
#include <gtest/gtest.h>

#include <sstream>

#include "paint/canvas_ops.h"
#include "styles/catalogue.h"
#include "styles/draw.h"
#include "styles/post_process.h"
#include "tests/recipe_recorder.h"

namespace tl::test {
namespace {

// The rigs seed their session with this, so a test can start its own Random from the same value
// and predict what a style will draw.
constexpr std::uint64_t kSeed = 11;

// Picture 600 x 400 on a 700 x 500 canvas control: sizes of W or more become 700.
struct Rig {
  // The host is declared first because the session and the recording operations are both built
  // from it, and members are initialised in declaration order.
  RecordingHost host{700, 500};
  Session session{host, kSeed};
  RecipeOps ops = recording_ops(host);
  Rig() { session.images.put(kPictureSlot, Image(600, 400, 3)); }
  // Clears the log first, so the returned text covers this run only. The rest of the session
  // carries over between calls, except current_style, which is set from the argument.
  std::string draw(int style) {
    host.log.clear();
    session.state.current_style = style;
    run_style(session, ops);
    return joined(host.log);
  }
};

// The stop flag staying true shows that the run returns before the point where it would clear it.
// The paint size is not taken either, and only the progress bar changes, from 42 to 0.
TEST(Draw, WithoutPictureOnlyResetsTheProgressBar) {
  Rig rig;
  rig.session.images.free(kPictureSlot);
  rig.host.stop = true;
  rig.host.progress = 42;
  EXPECT_EQ(rig.draw(0), "");
  EXPECT_EQ(rig.host.progress, 0);
  EXPECT_TRUE(rig.host.stop);
  EXPECT_EQ(rig.session.state.paint_width, 0);
}

// The picture's size is already stored by the time the style is looked up, so it is set even for
// an unknown style. No snapshot is taken and no closing text is shown.
TEST(Draw, StyleOutsideTheCatalogueShowsPhaseOneOnly) {
  for (int style : {-1, kStyleCount, 1000}) {
    Rig rig;
    EXPECT_EQ(rig.draw(style), "text:Phase 1/9\n");
    EXPECT_EQ(rig.session.state.paint_width, 600);
    EXPECT_EQ(rig.session.state.paint_height, 400);
    EXPECT_EQ(rig.host.progress, 0);
  }
}

// The four strings are typed into the host's fields as text. expected_pass is the recorder's line
// for the resulting call: painter name, count, size x, size y, a fourth number and opacity, then
// the phase after "p".
struct SingleCase {
  int style;
  const char* count;
  const char* size_x;
  const char* size_y;
  const char* opacity;
  std::string expected_pass;
  int phase_after;  // -1: the random phase the style draws
};

TEST(Draw, SinglePassRunsOnePassWithTheFieldValues) {
  // Replays the session's generator to learn the phase a style will pick. It works because that
  // pick is the first number taken from the seed, so an earlier random draw in the run would break
  // both expectations. Two generators are needed since the two styles run in separate rigs.
  Random r(kSeed);
  const int vermicelli_phase = r.random_upto(9);
  Random r2(kSeed);
  const int spiral_phase = r2.random_range(2, 3);
  const SingleCase cases[] = {
      // 0 or text gives size 1; W (600) or H (400) or more gives the canvas control's size.
      {0, "1000", "0", "abc", "300", "impressionist 1000,1,1,20,300 p5", 5},
      {1, "12", "600", "399", "255", "cross 12,700,399,20,255 p5", 5},
      {2, "-4", "-3", "400", "9", "hollow-cross -4,1,500,20,9 p5", 5},
      {3, "1000", "10", "10", "255", "vermicelli 1000,10,10,20,255 p" + std::to_string(vermicelli_phase), -1},
      {4, "1000", "10", "10", "255", "dot 1000,10,10,20,255 p5", 5},
      {5, "1000", "10", "10", "255", "snowflake 1000,10,10,20,255 p5", 5},
      // In semi-automatic mode the watercolour painter skips its underpainting.
      {6, "1000", "10", "10", "255", "watercolour 1000,10,10,600,255 p5", 5},
      {7, "1000", "10", "10", "255", "spiral 1,10,10,1000,255 p" + std::to_string(spiral_phase), -1},
      {8, "1000", "10", "10", "255", "pop-art 1000,10,10,20,255 p5", 5},
      {9, "1000", "10", "10", "255", "realistic 1000,10,10,100,255 p5", 5},
      {10, "1000", "10", "10", "255", "blurred-dot 1000,10,10,300,255 p5", 5},
      {11, "1000", "10", "10", "255", "blurred-brush 1000,10,10,600,255 p0", 0},
      {12, "1000", "10", "10", "255", "brush-stamp 1000,10,10,600,255 p0 s12 t''", 0},
      {29, "1000", "10", "10", "255", "brush-stamp 1000,10,10,600,255 p0 s29 t''", 0},
      {31, "1000", "10", "10", "255", "brush-stamp 1000,10,10,600,255 p0 s28 t'Spirelle'", 0},
      {32, "1000", "9999", "10", "255", "letter 1000,700,10,20,255 p5", 5},
      {33, "1000", "50", "10", "255", "pencil 1000,1,10,20,255 p5", 5},
      {34, "1000", "700", "10", "255", "old-photo 1000,1,10,20,255 p5", 5},
  };
  for (const SingleCase& c : cases) {
    // A new rig for every case restarts the generator at kSeed, which the vermicelli and spiral
    // phases rely on.
    Rig rig;
    rig.host.semi_auto = true;
    // Phase 5 and the tint below are leftovers planted on purpose. Styles that keep the phase must
    // log p5, and the brush stamps must replace the tint: styles 12 and 29 log an empty one, and
    // style 31 logs its own.
    rig.session.state.phase = 5;
    rig.session.state.tint_mode = "Spirelle2";
    rig.host.fields[kStrokeCountField] = c.count;
    rig.host.fields[kSizeXField] = c.size_x;
    rig.host.fields[kSizeYField] = c.size_y;
    rig.host.fields[kOpacityField] = c.opacity;
    std::string expected = "text:Phase 1/9\nsnap\n" + c.expected_pass + "\ntext:Terminé !\n";
    if (c.style == 11) expected += "END\ntext:Terminé !\n";  // the only single pass with a tone
    EXPECT_EQ(rig.draw(c.style), expected) << "style " << c.style;
    if (c.phase_after >= 0) {
      EXPECT_EQ(rig.session.state.phase, c.phase_after) << "style " << c.style;
    }
  }
}

// Style 31 is painted as brush 28 plus a tint, and the session keeps that rewritten style after
// the run instead of returning to 31.
TEST(Draw, SinglePassOfSpirelleLeavesStyle28AndItsTint) {
  Rig rig;
  rig.host.semi_auto = true;
  rig.draw(kSpirelleStyle);
  EXPECT_EQ(rig.session.state.current_style, 28);
  EXPECT_EQ(rig.session.state.tint_mode, "Spirelle");
}

// A red picture on a white canvas, with the real snapshot.
struct NoWorkRig : Rig {
  NoWorkRig() {
    Image red(600, 400, 3);
    // Steps by whole pixels and sets only the first byte, which gives pure red. Green then tells
    // the two states apart: 0 where the picture was copied, 255 where the canvas is still white.
    for (std::size_t i = 0; i < red.pixels.size(); i += 3) red.pixels[i] = 255;
    session.images.put(kPictureSlot, red);
    // Logs the same line as the recorder but also takes a real snapshot, so that undo can be
    // tested. The lambda holds this rig's address, so a rig must not be copied or moved.
    ops.snapshot = [this](Session& s) {
      host.log.push_back("snap");
      take_undo_snapshot(s);
    };
  }
  std::uint8_t green_at(int x, int y) { return session.canvas.at(x, y)[1]; }
};

TEST(Draw, NoWorkSnapshotsBeforeTheCopyInTheAutomaticRun) {
  NoWorkRig rig;
  EXPECT_EQ(rig.draw(kNoWorkStyle), "text:Phase 1/9\nsnap\nEND\ntext:Terminé !\n");
  EXPECT_EQ(rig.green_at(10, 10), 0);  // the picture was copied
  restore_undo_snapshot(rig.session);
  EXPECT_EQ(rig.green_at(10, 10), 255);  // "Annule" brings back the white canvas
}

// Here the snapshot comes after the copy, so undo returns to the picture and not to the white
// canvas. The log also lacks the END tone of the automatic run.
TEST(Draw, NoWorkSnapshotsAfterTheCopyInTheSinglePassRun) {
  NoWorkRig rig;
  rig.host.semi_auto = true;
  EXPECT_EQ(rig.draw(kNoWorkStyle), "text:Phase 1/9\nsnap\ntext:Terminé !\n");
  restore_undo_snapshot(rig.session);
  EXPECT_EQ(rig.green_at(10, 10), 0);  // "Annule" keeps the copied picture
}

TEST(Draw, StopDuringPhaseTwoLetsTheRestOfTheSheetPassQuickly) {
  Rig rig;
  rig.host.stop = true;  // Draw clears it when it starts
  // A copy taken before paint is replaced. The wrapper calls the recorder through it, since
  // calling rig.ops.paint from inside itself would never return.
  const RecipeOps recorder = rig.ops;
  rig.ops.paint = [&](Session& s, const PaintCall& c) {
    recorder.paint(s, c);
    // Set after the call has been recorded, so the phase 2 pass is logged as running and only the
    // passes after it are marked as stopped.
    if (s.state.phase == 2) rig.host.stop = true;  // ticked while phase 2 paints
  };
  const std::string log = rig.draw(8);
  // The rest of the sheet as recorded unstopped, every pass after phase 2 stopped.
  std::istringstream rest{std::string(kPopArtLog.substr(kPopArtLog.find("text:Phase 2/8")))};
  // Builds the expected text from the unstopped log. Pop-art lines whose phase is not 2 gain "
  // (stopped)", while the texts and other lines must still appear unchanged and in the same order.
  std::string expected_tail;
  for (std::string line; std::getline(rest, line);)
    expected_tail += line + (line.starts_with("pop-art") && !line.ends_with(" p2") ? " (stopped)\n" : "\n");
  ASSERT_NE(log.find("pop-art 500,100,10,20,255 p1\n"), std::string::npos) << log;  // phase 1 ran unstopped
  ASSERT_NE(log.find("text:Phase 2/8"), std::string::npos);
  EXPECT_EQ(log.substr(log.find("text:Phase 2/8")), expected_tail);
  EXPECT_EQ(rig.host.progress, 0);
}

// Entries 2 to 19 that appear here log a filter number one below their own, so entry 7 gives
// filter 6, followed by the opacity from the field. Entries 1, 20 and 21 have operations of their
// own, and 0 and 22 run nothing between the snapshot and the tone.
TEST(PostProcess, EntriesRunTheirFilterBetweenSnapshotAndEndBeep) {
  struct Case {
    int entry;
    std::string expected;
  };
  const Case cases[] = {
      {0, "snap\nEND\n"},
      {1, "snap\ntext:Process Edge Orvalis\nedge entry 600x400\nEND\n"},
      {2, "snap\ntext:Process Light ++\nfilter 1@77\nEND\n"},
      {7, "snap\ntext:Process only black\nfilter 6@77\nEND\n"},
      {17, "snap\ntext:To Sepia \nfilter 16@77\nEND\n"},
      {18, "snap\ntext:Back Black\nfilter 17@77\nEND\n"},
      {19, "snap\ntext:Negatif\nfilter 18@77\nEND\n"},
      {20, "snap\ntext:Process Relief\nrelief@77\nEND\n"},
      {21, "snap\ntext:Process Toile\nweave@77\nEND\n"},
      {22, "snap\nEND\n"},
  };
  for (const Case& c : cases) {
    Rig rig;
    // No style has been run in this rig, so the painted size must be set by hand. The edge entry
    // reports it as 600x400.
    rig.session.state.paint_width = 600;
    rig.session.state.paint_height = 400;
    rig.session.state.pen_down = true;
    rig.host.stop = true;
    rig.host.fields[kOpacityField] = "77";
    run_post_process_entry(rig.session, c.entry, rig.ops);
    EXPECT_EQ(joined(rig.host.log), c.expected) << "entry " << c.entry;
    EXPECT_FALSE(rig.session.state.pen_down);
    EXPECT_FALSE(rig.host.stop);
    // Entries 0 and 22 run no filter, so nothing is required of the opacity for them.
    if (c.entry >= 1 && c.entry <= 21) {
      EXPECT_EQ(rig.session.state.current_opacity, 77);
    }
  }
  EXPECT_EQ(post_process_label(0), " OFF ");
  EXPECT_EQ(post_process_label(19), " Negatif ");
  EXPECT_EQ(post_process_label(21), " Toile ");
  EXPECT_EQ(post_process_label(22), "");
}

// Labels keep their uneven spaces, but a lookup ignores outer spaces and letter case, so
// "spirelle" and " Spirelle " both give 31. The whole name has to match: "Brosse" alone finds
// nothing, although several labels begin with it.
TEST(Catalogue, LabelsAndLookups) {
  ASSERT_EQ(style_catalogue().size(), 40u);
  EXPECT_EQ(find_style("couteau au fil"), 39);
  EXPECT_EQ(style_entry(29)->label, " Brosse 18 ");
  EXPECT_EQ(style_entry(28)->label, "Brosse 17 ");
  EXPECT_EQ(style_entry(35)->thumbnail_slot, style_entry(9)->thumbnail_slot);
  EXPECT_EQ(find_style(" Spirelle "), 31);
  EXPECT_EQ(find_style("spirelle"), 31);
  EXPECT_EQ(find_style("brosse 19"), 30);
  EXPECT_EQ(find_style("Brosse"), std::nullopt);
  EXPECT_EQ(find_style(""), std::nullopt);
  EXPECT_EQ(style_entry(36)->label, "Huile au fil");
  EXPECT_EQ(find_style("brosse sèche au fil"), 38);
  EXPECT_EQ(style_entry(40), nullptr);
}

}  // namespace
}  // namespace tl::test
