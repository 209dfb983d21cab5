/*
 * Draws progress on standard error, skipping a redraw while the whole percent stands still; off a
 * terminal only the status texts come out.
 */
#include "cli/progress.h"

#include <cstdio>

namespace tachelune::cli {

void Progress::fraction(double done) {
  if (!show_ || !terminal_) return;
  // The bar moves by whole percents; a hair above keeps 0.29 at 29.
  int percent = static_cast<int>(done * 100.0 + 1e-9);
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  if (percent == percent_) return;
  percent_ = percent;
  redraw();
}

void Progress::status(const std::string& text) {
  if (!show_) return;
  status_ = text;
  if (terminal_)
    redraw();
  else
    std::fprintf(stderr, "%s\n", status_.c_str());
}

void Progress::finish_line() {
  if (drawn_) std::fputc('\n', stderr);
  drawn_ = false;
}

void Progress::redraw() {
  constexpr int kBar = 30;
  const int p = percent_ < 0 ? 0 : percent_;
  std::string bar(static_cast<std::size_t>(p * kBar / 100), '#');
  bar.resize(kBar, ' ');
  // The carriage return overwrites the line in place, and the padding wipes an earlier, longer
  // status. At 29% the bar has 29 * 30 / 100 = 8 marks.
  std::fprintf(stderr, "\r[%s] %3d%%  %-24s", bar.c_str(), p, status_.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace tachelune::cli
