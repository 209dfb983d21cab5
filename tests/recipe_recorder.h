// Records what a recipe asks for, in one log: status texts, tones, snapshots,
// painter passes (with the phase number, style index and tint mode they see)
// and filter passes. The painters are not run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "paint/session.h"
#include "styles/recipes.h"
#include "tests/fake_host.h"

namespace tl::test {

class RecordingHost : public FakeHost {
 public:
  using FakeHost::FakeHost;
  void set_status(std::string_view text) override {
    FakeHost::set_status(text);
    log.push_back("text:" + std::string(text));
  }
  void tone(int hz, int ms) override {
    FakeHost::tone(hz, ms);
    if (hz == 440 && ms == 50)
      log.push_back("beep");
    else if (hz == 880 && ms == 100)
      log.push_back("END");
    else
      log.push_back("tone:" + std::to_string(hz) + "/" + std::to_string(ms));
  }
  std::vector<std::string> log;
};

inline std::string describe(const Session& s, const PaintCall& c) {
  const PainterArgs& a = c.args;
  std::string d = std::string(painter_name(c.painter)) + " " + std::to_string(a.count) + "," +
                  std::to_string(a.size_x) + "," + std::to_string(a.size_y) + "," + std::to_string(a.refresh) + "," +
                  std::to_string(a.opacity) + " p" + std::to_string(s.state.phase);
  if (c.painter == Painter::BrushStamp) {
    d += " s" + std::to_string(s.state.current_style) + " t'" + s.state.tint_mode + "'";
    if (c.dark_only) d += " dark " + std::to_string(c.reference);
  }
  return d;
}

// Recorders standing in for the painters and filters. The watercolour stand-in
// runs its underpainting in the automatic run, as the real painter does.
inline RecipeOps recording_ops(RecordingHost& host) {
  RecipeOps ops;
  ops.paint = [&host](Session& s, const PaintCall& c) {
    std::string d = describe(s, c);
    if (s.host.stop_ticked()) d += " (stopped)";
    if (c.args.width != s.state.paint_width || c.args.height != s.state.paint_height) d += " (area!)";
    host.log.push_back(d);
    if (c.painter == Painter::Watercolour && !s.host.semi_auto_checked() && c.underpainting)
      c.underpainting(s, c.args.width, c.args.height);
  };
  // W and H must be the paint width and height; a mismatch shows in the log.
  auto area = [](const Session& s, int w, int h) {
    return (w != s.state.paint_width || h != s.state.paint_height) ? std::string(" (area!)") : std::string();
  };
  ops.colour_filter = [&host, area](Session& s, int mode, int w, int h, int opacity) {
    host.log.push_back("filter " + std::to_string(mode) + "@" + std::to_string(opacity) + area(s, w, h));
  };
  ops.edge_filter = [&host, area](Session& s, int w, int h, int radius, int variant, int refresh) {
    host.log.push_back("edge " + std::to_string(radius) + "," + std::to_string(variant) + "," +
                       std::to_string(refresh) + area(s, w, h));
  };
  ops.snapshot = [&host](Session&) { host.log.push_back("snap"); };
  ops.edge_entry = [&host](Session&, int w, int h) {
    host.log.push_back("edge entry " + std::to_string(w) + "x" + std::to_string(h));
  };
  ops.relief = [&host](Session&, int opacity) { host.log.push_back("relief@" + std::to_string(opacity)); };
  ops.toile = [&host](Session&, int opacity, bool paper) {
    host.log.push_back(std::string(paper ? "paper" : "weave") + "@" + std::to_string(opacity));
  };
  return ops;
}

// What style 8 "Pop_art" records in the automatic run, Draw's opening text included.
inline constexpr std::string_view kPopArtLog = R"(text:Phase 1/9
snap
beep
text:Phase 1/8
pop-art 500,100,10,20,255 p1
beep
text:Phase 2/8
pop-art 3000,50,50,40,200 p2
beep
text:Phase 3/8
pop-art 3000,10,10,80,190 p3
beep
text:Phase 4/8
pop-art 3800,5,5,100,150 p4
beep
text:Phase 5/8
pop-art 5800,4,4,300,130 p5
beep
text:Phase 6/8
pop-art 12000,3,3,500,125 p6
beep
text:Phase 7/8
pop-art 12000,3,3,500,100 p7
beep
text:Phase 8/8
pop-art 80000,4,1,500,80 p8
text:Process Contrast ++
filter 3@255
text:Process Contrast ++
filter 3@255
text:Process Contrast ++
filter 3@255
text:Process Light ++
filter 1@125
beep
text:Process Light ++
filter 1@125
beep
text:Process Light ++
filter 1@125
beep
END
text:Terminé !
)";

inline std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace tl::test
