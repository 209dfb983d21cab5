// Replaying a journal: a fresh session as the window starts it, run command by
// command through a host without a window that gives back what the window
// reported (fields, checkboxes, canvas size) and the changes that reached it
// during each command, at the same pump calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "journal/history.h"
#include "paint/host.h"
#include "paint/session.h"
#include "journal/journal.h"
#include "journal/run_step.h"

namespace tl {

class ReplayHost final : public Host {
 public:
  // `interrupted`, when given, ticks the stop checkbox for good once it is set
  // (Ctrl-C), as the renderer's own host does: the command under way stops.
  ReplayHost(int canvas_w, int canvas_h, const std::atomic<int>* interrupted = nullptr)
      : width_(canvas_w), height_(canvas_h), interrupted_(interrupted) {}

  bool stop_ticked() override { return stop_ || (interrupted_ && interrupted_->load(std::memory_order_relaxed) != 0); }
  void set_stop(bool ticked) override { stop_ = ticked; }
  bool pump_events(bool watch_cancel) override;
  void skip_pumps(int calls) override { pumps_ += calls; }
  int pumps_before_change() override;
  int canvas_width() override { return width_; }
  int canvas_height() override { return height_; }
  std::string field_text(int control) override;
  bool semi_auto_checked() override { return semi_; }
  bool shows_canvas() override { return false; }

  void set_dots_per_inch(int dpi) { dpi_ = dpi; }
  int dots_per_inch() override { return dpi_; }
  // The loaded picture, the pressure mode: what the steps carry.
  StepContext context;
  void attach(Session& s) { session_ = &s; }
  // A change, now (a resize reaches the attached session).
  void apply(const JournalStep& change);
  // The changes of the command about to run, each at its pump call; end_command
  // applies those a shorter run did not reach.
  void begin_command(const std::vector<JournalStep>& during);
  void end_command();

 private:
  int width_, height_;
  const std::atomic<int>* interrupted_;
  int dpi_ = 96;
  bool stop_ = false, semi_ = false;
  std::map<int, std::string> fields_;
  Session* session_ = nullptr;
  const std::vector<JournalStep>* during_ = nullptr;
  std::size_t next_change_ = 0;
  int pumps_ = 0;
};

// One step as the replay runs it: a change now, or a command with its changes
// at their pump calls; then what a resize during it left for the end.
void replay_step(Session& s, ReplayHost& host, const JournalStep& step);

class JournalReplay {
 public:
  // The session as the window has it after start-up; no step run yet. With a
  // size, the session paints at w x h instead of the canvas: every picture is
  // stretched to it, hand strokes land where they landed on the canvas, every
  // length is scaled, and the window's resizes leave the size as it is. Once
  // `interrupted` is set, the step under way stops as for the stop checkbox.
  explicit JournalReplay(Journal journal, int full_w = 0, int full_h = 0, const std::atomic<int>* interrupted = nullptr);

  Session& session() { return *session_; }
  ReplayHost& host() { return host_; }
  std::size_t position() const { return next_; }
  bool at_end() const { return next_ >= journal_.steps.size(); }
  // Runs the next step, then what a resize during it left for the end.
  void step();
  void run_to_end();

 private:
  Journal journal_;
  ReplayHost host_;
  std::unique_ptr<Session> session_;
  // Only for a journal that undoes or redoes.
  std::unique_ptr<History> history_;
  std::size_t next_ = 0;
};

// The size of the last picture the journal loads, as it decodes now; 0 x 0 when
// it loads none that decodes.
std::pair<int, int> last_picture_size(const Journal& journal);

// What a repaint away from the window reports and obeys: the steps done of all,
// and a cancel that stops the step under way.
struct RepaintWatch {
  std::atomic<int> cancelled{0};
  std::atomic<std::size_t> steps_done{0}, steps{0};
};

// Repaints a window's session at the size of the last picture it loaded and
// writes it to `path` as PNG, once and atomically; the window's own session is
// not touched, so this may run on any thread. Returns "" when written, else why
// not (nothing is written when cancelled).
std::string repaint_at_picture_size(const Journal& journal, const std::string& path, int threads, RepaintWatch& watch);

// Films a window's session at the size of the last picture it loaded (the film
// fitted as the renderer fits it): `seconds` of frames spaced by strokes over
// the whole session, the finished painting held at the end. Like the repaint,
// it may run on any thread. Returns "" when written, else why not.
std::string film_session(const Journal& journal, const std::string& path, int threads, RepaintWatch& watch,
                         int seconds = 10, int fps = 30);

// Why the journal cannot be replayed on this machine: the first picture it
// loads that is missing or not the file that was loaded (size or hash). Empty
// when every picture is there.
std::string check_journal_pictures(const Journal& journal);

}  // namespace tl
