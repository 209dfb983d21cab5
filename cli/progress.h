// What tachelune-render shows while it paints: on a terminal one line redrawn in
// place (a bar, the percentage, the status text), elsewhere one line per status
// text; nothing when not asked.
#pragma once

#include <string>

namespace tachelune::cli {

class Progress {
 public:
  Progress(bool show, bool terminal) : show_(show), terminal_(terminal) {}
  ~Progress() { finish_line(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void fraction(double done);
  void status(const std::string& text);
  // Ends the progress line so that later messages start on a fresh line.
  void finish_line();

 private:
  void redraw();

  bool show_, terminal_;
  int percent_ = -1;
  std::string status_;
  bool drawn_ = false;
};

}  // namespace tachelune::cli
