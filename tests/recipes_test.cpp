// Every automatic recipe against its sheet: the whole sequence of status texts,
// tones, snapshots, painter and filter passes, through recorders (no painting).
#include <gtest/gtest.h>

#include <string>

#include "styles/catalogue.h"
#include "styles/draw.h"
#include "tests/recipe_recorder.h"

namespace tl::test {
namespace {

// Compares the log of a recipe run with a text written out beforehand, character by character. A
// rig holds the host that keeps the log and the session the recipe works on; each draw empties the
// log but leaves the session as the last run left it. Tests of a single run therefore build a new
// rig per style, while tests of what one run hands to the next (style index, tint mode, phase
// number) draw twice on the same rig.
constexpr std::uint64_t kSeed = 7;

// A 600 x 400 picture on a larger canvas control, so that W and H differ from
// the canvas size and W * H / 60 = 4000, W * H / 80 = 3000.
struct Rig {
  // Must come before `session` and `ops`: the session is built on it and the recorders keep a
  // reference to it.
  RecordingHost host{700, 500};
  Session session{host, kSeed};
  RecipeOps ops = recording_ops(host);
  // The picture goes straight into its slot, without a file or filled grids, since no painter
  // reads them here.
  Rig() { session.images.put(kPictureSlot, Image(600, 400, 3)); }
  std::string draw(int style) {
    // Only the log starts afresh. Phase number, tint mode and generator carry over from an earlier
    // draw on this rig.
    host.log.clear();
    // A recipe may change this index while it runs, so it can differ from `style` afterwards.
    session.state.current_style = style;
    run_style(session, ops);
    return joined(host.log);
  }
};

// Begins at the snapshot, without Draw's opening text, because the watercolour sheet embeds it in
// the middle of its own log. The first tone lasts 100 ms, so it is logged with its figures; "beep"
// stands for 440 Hz at 50 ms only. `kSheets` copies this string while it is being initialised, so
// it has to stay above that table.
const std::string kPointillisme = R"(snap
tone:440/100
text:Phase 1/7
dot 8000,10,10,20,255 p1
beep
text:Phase 2/7
dot 1900,8,8,40,255 p2
beep
text:Phase 3/7
dot 3400,6,6,80,200 p3
beep
text:Phase 4/7
dot 3800,4,4,100,200 p4
beep
text:Phase 5/7
dot 5800,3,3,300,150 p5
beep
text:Phase 6/7
dot 9500,2,2,500,180 p6
beep
text:Phase 7/7
dot 7000,1,1,500,255 p7
END
text:Terminé !
)";

// The brush recipe with the stamp's style index and the tint mode it sees.
std::string brush_recipe(int style, const std::string& tint) {
  // Same form as the ending `describe` adds to brush-stamp passes, and to no other painter.
  const std::string st = " s" + std::to_string(style) + " t'" + tint + "'";
  // The texts count to 6 but the phase number only to 5, as the fourth and fifth passes both see
  // 4. Only the last pass is limited to dark places, so it alone logs a reference colour.
  return "text:Phase 1/9\n"
         "text:Phase 1/6\nsnap\nbrush-stamp 250,128,128,50,255 p1" + st + "\nbeep\n"
         "text:Phase 2/6\nsnap\nbrush-stamp 800,128,64,50,200 p2" + st + "\nbeep\n"
         "text:Phase 3/6\nsnap\nbrush-stamp 600,32,64,50,180 p3" + st + "\nbeep\n"
         "text:Phase 4/6\nsnap\nbrush-stamp 4000,32,32,50,130 p4" + st + "\nbeep\n"
         "text:Phase 5/6\nsnap\nbrush-stamp 10000,16,16,50,100 p4" + st + "\nbeep\n"
         "text:Phase 6/6\nsnap\nbrush-stamp 20000,16,16,50,100 p5" + st + " dark 657930\nbeep\n"
         "text:back Black \nfilter 17@90\nbeep\n"
         "END\ntext:Terminé !\n";
}

// The tint is a parameter because this style keeps the one it finds, unlike the brush styles.
std::string crayon_recipe(const std::string& tint) {
  // The stamps show s23, not the index the run was started with. "END" and its text come twice,
  // first after "Reel", which paints nothing here. The blank after "back Black" and the small l in
  // "light" are part of the comparison.
  return "text:Phase 1/9\nsnap\n"
         "text:Reel\nsnap\nEND\ntext:Terminé !\nbeep\n"
         "text:Process only Black\nfilter 6@255\nbeep\n"
         "text:Edge Orvalis\nedge 1,0,2000\nbeep\n"
         "text:Style Brosse\nbrush-stamp 500,50,50,50,255 p1 s23 t'" + tint + "'\nbeep\n"
         "brush-stamp 3000,25,20,50,255 p1 s23 t'" + tint + "'\nbeep\n"
         "text:Crayon\npencil 4000,1,20,20,40 p1\nbeep\n"
         "text:Edge Orvalis\nedge 1,0,2000\nbeep\n"
         "text:back Black \nfilter 17@90\nbeep\n"
         "text:Process Contrast ++\nfilter 3@255\n"
         "text:Process Contrast ++\nfilter 3@255\n"
         "text:Process light ++\nfilter 1@255\nbeep\n"
         "END\ntext:Terminé !\n";
}

struct Sheet {
  int style;
  // Each log entry ends with a newline, the last one included.
  std::string expected;
};

// "impressionist 500,100,100,20,255 p1" reads: count 500, size 100 x 100, refresh 20, opacity 255,
// painted while the phase number was 1. The number after p comes from the session and need not
// match the text above it: style 10 shows "Phase 1/3" with p2. A pass given another width or
// height than the paint area would log " (area!)" and fail its sheet. " Spirelle " has its own
// test, as two of its sizes are random.
const Sheet kSheets[] = {
    {0, R"(text:Phase 1/9
snap
impressionist 500,100,100,20,255 p1
beep
text:Phase 2/9
impressionist 1200,50,50,40,200 p2
beep
text:Phase 3/9
impressionist 4000,15,15,80,200 p3
beep
text:Phase 4/9
impressionist 3800,10,10,100,220 p4
beep
text:Phase 5/9
impressionist 8000,8,8,300,220 p5
beep
text:Phase 6/9
impressionist 15000,2,2,500,255 p6
beep
text:Phase 7/9
impressionist 17000,3,3,500,180 p7
beep
text:Phase 8/9
impressionist 15000,2,3,500,150 p8
beep
text:Phase 9/9
impressionist 15000,1,1,600,255 p9
END
text:Terminé !
)"},
    {1, R"(text:Phase 1/9
snap
text:Phase 1/7
cross 400,100,100,20,255 p1
beep
text:Phase 2/7
cross 600,50,50,40,180 p2
beep
text:Phase 3/7
cross 3000,20,20,20,150 p3
beep
text:Phase 4/7
cross 4000,10,10,20,100 p4
beep
text:Phase 5/7
cross 8000,4,4,20,80 p5
beep
text:Phase 6/7
cross 10000,2,2,20,50 p6
beep
text:Phase 7/7
cross 20000,1,1,800,20 p7
END
text:Terminé !
)"},
    {2, R"(text:Phase 1/9
snap
text:Phase 1/7
hollow-cross 400,100,100,20,255 p1
beep
text:Phase 2/7
hollow-cross 600,50,50,40,255 p2
beep
text:Phase 3/7
hollow-cross 3000,20,20,20,200 p3
beep
text:Phase 4/7
hollow-cross 4000,10,10,20,180 p4
beep
text:Phase 5/7
hollow-cross 8000,4,4,20,180 p5
beep
text:Phase 6/7
hollow-cross 10000,2,2,20,190 p6
beep
text:Phase 7/7
hollow-cross 50000,1,1,800,255 p7
END
text:Terminé !
)"},
    {3, R"(text:Phase 1/9
snap
text:Phase 1/7
vermicelli 40,100,100,20,255 p1
beep
text:Phase 2/7
vermicelli 60,50,50,40,200 p2
beep
text:Phase 3/7
vermicelli 300,4,4,20,180 p3
beep
text:Phase 4/7
vermicelli 9000,3,3,20,255 p4
beep
text:Phase 5/7
vermicelli 9800,1,1,20,255 p5
beep
text:Phase 6/7
vermicelli 9800,1,1,20,255 p6
beep
text:Phase 7/7
vermicelli 50000,1,1,800,200 p7
END
text:Terminé !
)"},
    {4, "text:Phase 1/9\n" + kPointillisme},
    {5, R"(text:Phase 1/9
snap
snowflake 1500,100,100,20,255 p1
beep
text:Phase 2/9
snowflake 1200,50,50,40,255 p2
beep
text:Phase 3/9
snowflake 2400,30,30,80,255 p3
beep
text:Phase 4/9
snowflake 13800,20,20,100,255 p4
beep
text:Phase 5/9
snowflake 15800,10,10,300,255 p5
beep
text:Phase 6/9
snowflake 16500,8,8,500,255 p6
beep
text:Phase 7/9
snowflake 17000,5,5,500,255 p7
beep
text:Phase 8/9
snowflake 19500,3,3,500,255 p8
beep
text:Phase 9/9
snowflake 300,2,2,600,255 p9
END
text:Terminé !
)"},
    // The watercolour pass first runs the whole "pointillisme" recipe.
    {6, "text:Phase 1/9\nsnap\ntext:Phase 1\nwatercolour 90000,10,3,600,25 p1\n" + kPointillisme +
            "END\ntext:Terminé !\n"},
    {7, R"(text:Phase 1/9
snap
text:Phase 1/4
spiral 200,128,32,20,0 p1
beep
text:Phase 2/4
spiral 2000,24,128,20,0 p2
beep
text:Phase 3/4
spiral 32000,4,64,20,0 p3
beep
text:Phase 4/4
edge 1,0,2000
END
text:Terminé !
)"},
    {8, std::string(kPopArtLog)},
    {9, R"(text:Phase 1/9
snap
text:Phase 1/1
realistic 10000,10,10,100,255 p1
END
text:Terminé !
)"},
    // The opening pass sees the phase number left before (0 here); the snapshot follows it.
    {10, R"(text:Phase 1/9
blurred-dot 0,7,7,300,0 p0
snap
text:Phase 1/3
blurred-dot 800,7,7,300,255 p2
beep
text:Phase 2/3
blurred-dot 5000,7,7,300,255 p3
beep
text:Phase 3/3
blurred-dot 32000,7,7,300,255 p4
END
text:Terminé !
)"},
    {11, R"(text:Phase 1/9
text:Phase 1
snap
blurred-brush 15000,60,60,600,32 p1
END
text:Terminé !
)"},
    {12, brush_recipe(12, "")},
    {30, brush_recipe(30, "")},
    // Five painter phases whose texts jump from "Phase 4/8" to "Phase 8/8".
    {32, R"(text:Phase 1/9
snap
text:Phase 1/8
letter 1500,100,100,20,255 p1
beep
text:Phase 2/8
letter 1200,50,50,40,128 p2
beep
text:Phase 3/8
letter 2400,30,30,80,128 p3
beep
text:Phase 4/8
letter 13800,20,20,100,200 p4
beep
text:Phase 8/8
letter 60000,6,6,500,255 p7
text:Process Light ++
filter 1@255
text:Process Contrast ++
filter 3@255
END
text:Terminé !
)"},
    {33, crayon_recipe("")},
    {34, R"(text:Phase 1/9
snap
text:Reel
realistic 4000,20,20,20,3 p1
beep
text:vielle
old-photo 3000,1,40,20,255 p1
beep
text:Style impress
impressionist 180,8,4,20,80 p3
beep
text:Edge Orvalis
edge 1,0,2000
beep
text:Process Sepia
filter 16@255
text:Process light ++
filter 1@255
beep
END
text:Terminé !
)"},
};

TEST(Recipes, EveryAutomaticRunFollowsItsSheet) {
  for (const Sheet& sheet : kSheets) {
    // A new session for each sheet: style 10 expects phase 0 and style 33 an empty tint, which an
    // earlier run could have changed.
    Rig rig;
    EXPECT_EQ(rig.draw(sheet.style), sheet.expected) << "style " << sheet.style;
  }
}

TEST(Recipes, AllBrushStylesShareOneRecipeWithTheirOwnStamp) {
  for (int style = kFirstBrushStyle; style <= kLastBrushStyle; ++style) {
    Rig rig;
    // Starting from an empty tint would prove nothing, since the log would look the same without
    // the reset.
    rig.session.state.tint_mode = "Spirelle2";  // Draw resets it to plain for these styles
    EXPECT_EQ(rig.draw(style), brush_recipe(style, "")) << "style " << style;
    EXPECT_EQ(rig.session.state.current_style, style);
  }
}

TEST(Recipes, SpirelleSequenceAndWhatItLeavesBehind) {
  Rig rig;
  rig.session.state.tint_mode = "";
  // Step 8 draws s in [5, 128], then t in [1, s], from the session's generator.
  Random r(kSeed);
  // This twin generator gives the recipe's numbers only as long as nothing else draws from the
  // session's before step 8. The order counts too, since the first result is the upper bound of
  // the second.
  const int big = r.random_range(5, 128);
  const int small = r.random_range(1, big);
  ASSERT_LE(small, big);
  const std::string sq = std::to_string(big) + "," + std::to_string(big);
  const std::string sq2 = std::to_string(small) + "," + std::to_string(small);
  // The recipe changes the style index from stamp to stamp (28, 16, 12, 12, 30) and switches the
  // tint for the last two. The 880 Hz tone after "reel" lasts 50 ms, so it is not logged as "END".
  // The bare "text:" near the end is an empty status text.
  const std::string expected =
      "text:Phase 1/9\n"
      "text:Phase 1/4\nsnap\nbrush-stamp 500,128,128,600,255 p1 s28 t'Spirelle'\nbeep\n"
      "text:Phase 2/4\nsnap\nbrush-stamp 190,128,63,150,200 p2 s16 t'Spirelle'\nbeep\n"
      "text:Phase 3/4\nsnap\nbrush-stamp 250,32,64,150,255 p3 s12 t'Spirelle'\nbeep\n"
      "text:Phase 4/4\nsnap\nbrush-stamp 190,64,64,150,190 p4 s12 t'Spirelle'\nbeep\n"
      "text:Phase Edge ORVALIS\nsnap\nedge 1,0,2000\nbeep\n"
      "text:Phase Edge ORVALIS\nsnap\nedge 1,0,2000\nbeep\n"
      "text:Phase reel\nrealistic 2000,10,10,150,3 p0\ntone:880/50\n"
      "text:Phase 6/6\nsnap\nbrush-stamp 3," + sq + ",150,100 p5 s30 t'Spirelle2'\n"
      "brush-stamp 3," + sq2 + ",150,100 p5 s30 t'Spirelle2'\nbeep\n"
      "text:back Black \nfilter 17@128\nbeep\n"
      "text:back Black \nfilter 17@128\nbeep\n"
      "text:Process Light ++\nfilter 1@128\nbeep\n"
      "text:Process Light ++\nfilter 1@128\nbeep\n"
      "text:Process Contrast ++\nfilter 3@255\n"
      "text:\nEND\ntext:Terminé !\n";
  EXPECT_EQ(rig.draw(kSpirelleStyle), expected);
  // The index of the last stamp stays behind, not that of the style that was drawn.
  EXPECT_EQ(rig.session.state.current_style, 30);
  EXPECT_EQ(rig.session.state.tint_mode, "Spirelle2");

  // " Crayon " lays its stamps in the colouring " Spirelle " left.
  EXPECT_EQ(rig.draw(kCrayonStyle), crayon_recipe("Spirelle2"));
  // Likewise the index of its stamps, 23.
  EXPECT_EQ(rig.session.state.current_style, 23);
  EXPECT_EQ(rig.session.state.phase, 1);
}

TEST(Recipes, DrawAgainRunsTheIndexARecipeLeft) {
  Rig rig;
  // Run only for the index and tint it leaves; its log is not needed.
  rig.draw(kSpirelleStyle);
  // The style list still shows " Spirelle "; Draw now paints " Brosse 19 " in plain colouring.
  EXPECT_EQ(rig.draw(rig.session.state.current_style), brush_recipe(30, ""));
  // The reset lasts beyond the run, so the colouring " Spirelle " left is gone.
  EXPECT_EQ(rig.session.state.tint_mode, "");

  rig.draw(kCrayonStyle);
  EXPECT_EQ(rig.draw(rig.session.state.current_style), brush_recipe(23, ""));
}

TEST(Recipes, PhaseNumberLeftBehind) {
  // `phase` is the number after the run, which the count in the texts does not tell. Style 10 has
  // three phases but numbers them 2 to 4, and style 32 has five but ends at 7. Style 6 ends at 7
  // because the "pointillisme" recipe runs inside its watercolour pass.
  struct Case {
    int style;
    int phase;
  };
  // The recorders never touch the phase number, so these are the recipes' own values
  // (the brush-stamp painter would set 0 at its strokes).
  const Case cases[] = {{0, 9}, {5, 9}, {1, 7}, {4, 7}, {32, 7}, {8, 8}, {6, 7},
                        {9, 1}, {10, 4}, {7, 4}, {33, 1}, {34, 1}, {11, 1}};
  for (const Case& c : cases) {
    Rig rig;
    rig.draw(c.style);
    EXPECT_EQ(rig.session.state.phase, c.phase) << "style " << c.style;
  }
}

TEST(Recipes, PointillismFloueOpensWithThePhaseLeftByTheRunBefore) {
  // Both runs need the same session; on a new one the opening pass would show p0, as in the sheet.
  Rig rig;
  rig.draw(9);  // "Reel" leaves phase 1
  const std::string log = rig.draw(10);
  // Cut at the first snapshot, which leaves Draw's text and the one pass made before the recipe
  // sets its own phase number.
  EXPECT_EQ(log.substr(0, log.find("snap")), "text:Phase 1/9\nblurred-dot 0,7,7,300,0 p1\n");
}

}  // namespace
}  // namespace tl::test
