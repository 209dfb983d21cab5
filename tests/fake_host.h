// A scriptable Host for tests: records what the core asks of the window and
// can tick the stop checkbox or press "Annule" at a chosen moment.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "paint/host.h"
#include "paint/ids.h"

namespace tl::test {

class FakeHost : public Host {
 public:
  FakeHost(int canvas_w = 104, int canvas_h = 84) : width(canvas_w), height(canvas_h) {
    fields[kStrokeCountField] = "1000";
    fields[kOpacityField] = "255";
    fields[kSizeXField] = "10";
    fields[kSizeYField] = "10";
  }

  void set_progress_range(int minimum, int maximum) override {
    progress_min = minimum;
    progress_max = maximum;
  }
  void set_progress(int position) override {
    progress = position;
    progress_log.push_back(position);
  }
  bool stop_ticked() override {
    ++stop_checks;
    if (stop_checks == stop_at_check) stop = true;
    return stop;
  }
  void set_stop(bool ticked) override { stop = ticked; }
  void set_status(std::string_view text) override { statuses.emplace_back(text); }
  bool pump_events(bool watch_cancel) override {
    ++pumps;
    if (on_pump) on_pump(pumps);
    if (cancel_at_pump == pumps) cancel_pending = true;
    if (!cancel_pending) return false;
    cancel_pending = false;  // taken when watched, otherwise discarded like any other event
    return watch_cancel;
  }
  void canvas_changed() override {
    ++repaints;
    repaint_progress.push_back(progress);
  }
  bool shows_canvas() override { return shows; }
  int canvas_width() override { return width; }
  int canvas_height() override { return height; }
  std::string field_text(int control) override { return fields[control]; }
  bool semi_auto_checked() override { return semi_auto; }
  void tone(int hz, int ms) override { tones.push_back({hz, ms}); }
  int dots_per_inch() override { return dpi; }

  int width, height;
  int dpi = 96;
  int progress_min = 0, progress_max = 100, progress = 0;
  std::vector<int> progress_log;
  bool stop = false;
  int stop_checks = 0;
  int stop_at_check = -1;  // the checkbox gets ticked just before this look at it
  bool semi_auto = false;
  std::vector<std::string> statuses;
  std::map<int, std::string> fields;
  int pumps = 0;
  int cancel_at_pump = -1;  // "Annule" arrives at this pump
  bool cancel_pending = false;
  std::function<void(int)> on_pump;
  bool shows = true;  // false: a renderer's host, which no one looks at
  int repaints = 0;
  std::vector<int> repaint_progress;  // the bar's position at each repaint
  struct Tone {
    int hz, ms;
    bool operator==(const Tone&) const = default;
  };
  std::vector<Tone> tones;
};

}  // namespace tl::test
