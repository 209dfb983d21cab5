// The Host of tachelune-render: no window. The canvas control's size and the
// semi-automatic fields come from the command line; status texts and a
// progress bar go to standard error when asked (on a terminal one line redrawn
// in place, elsewhere one line per status text); tones are skipped (a renderer
// that beeps or sleeps between phases helps nobody).
#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <string>

#include "paint/host.h"
#include "paint/ids.h"

namespace tl {

class HeadlessHost : public Host {
 public:
  // `interrupted`, when given, ticks the stop checkbox for good once it is set
  // (Ctrl-C): painters and filters then stop as they do for the checkbox.
  HeadlessHost(int canvas_w, int canvas_h, std::map<int, std::string> fields, bool semi_auto, bool show_progress,
               bool terminal, const std::atomic<int>* interrupted = nullptr)
      : Host(canvas_w, canvas_h), fields_(std::move(fields)), semi_auto_(semi_auto), show_(show_progress),
        terminal_(terminal), interrupted_(interrupted) {}
  ~HeadlessHost() override { finish_line(); }

  void set_progress_range(int minimum, int maximum) override {
    min_ = minimum;
    max_ = maximum;
  }
  void set_progress(int position) override {
    if (!show_ || !terminal_) return;
    const int span = max_ - min_;
    int percent = span > 0 ? static_cast<int>((static_cast<long long>(position) - min_) * 100 / span) : 0;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    // Painters report every stroke; redraw only when the figure moves.
    if (percent == percent_) return;
    percent_ = percent;
    redraw();
  }
  bool stop_ticked() override {
    return Host::stop_ticked() || (interrupted_ && interrupted_->load(std::memory_order_relaxed) != 0);
  }
  void set_status(std::string_view text) override {
    // Once interrupted, what the stopped painting says ("Terminé !") is not so.
    if (!show_ || (interrupted_ && interrupted_->load(std::memory_order_relaxed) != 0)) return;
    status_ = text;
    if (terminal_)
      redraw();
    else
      std::fprintf(stderr, "%s\n", status_.c_str());
  }
  std::string field_text(int control) override {
    auto it = fields_.find(control);
    return it == fields_.end() ? std::string() : it->second;
  }
  bool semi_auto_checked() override { return semi_auto_; }
  bool shows_canvas() override { return false; }

  // Ends the progress line so that later messages start on a fresh line.
  void finish_line() {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
  }

 private:
  void redraw() {
    constexpr int kBar = 30;
    const int p = percent_ < 0 ? 0 : percent_;
    std::string bar(static_cast<std::size_t>(p * kBar / 100), '#');
    bar.resize(kBar, ' ');
    std::fprintf(stderr, "\r[%s] %3d%%  %-24s", bar.c_str(), p, status_.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  std::map<int, std::string> fields_;
  bool semi_auto_;
  bool show_;
  bool terminal_;
  const std::atomic<int>* interrupted_;
  int min_ = 0, max_ = 100, percent_ = -1;
  std::string status_;
  bool drawn_ = false;
};

}  // namespace tl
