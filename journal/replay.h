// Replaying a journal: a fresh session as the window starts it, run command by
// command through a host without a window that gives back what the window
// reported (fields, checkboxes, canvas size) and the changes that reached it
// during each command, at the same pump calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
  // `cancelled`, when given, ticks the stop checkbox for good once it answers
  // true (Ctrl-C, a cancel): the command under way stops.
  ReplayHost(int canvas_w, int canvas_h, std::function<bool()> cancelled = {})
      : width_(canvas_w), height_(canvas_h), cancelled_(std::move(cancelled)) {}

  bool stop_ticked() override { return stop_ || cancelled(); }
  // Whether the replay was cancelled; once it was, for good.
  bool cancelled() {
    if (!gone_ && cancelled_ && cancelled_()) gone_ = true;
    return gone_;
  }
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
  std::function<bool()> cancelled_;
  bool gone_ = false;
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
  // `cancelled` answers true, the step under way stops as for the stop checkbox.
  explicit JournalReplay(Journal journal, int full_w = 0, int full_h = 0, std::function<bool()> cancelled = {});

  // The session with every stroke laid.
  Session& session() {
    session_->draw.flush();
    return *session_;
  }
  ReplayHost& host() { return host_; }
  std::size_t position() const { return next_; }
  const JournalStep& journal_step(std::size_t i) const { return journal_.steps[i]; }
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
  // Whether step i may leave its shapes queued for the next.
  bool batches(std::size_t i) const;
};

// The size of the last picture the journal loads, as it decodes now; 0 x 0 when
// it loads none that decodes.
std::pair<int, int> last_picture_size(const Journal& journal);

// What a repaint away from the window obeys and reports; each may be empty.
struct ReplayWatch {
  std::function<bool()> cancelled;  // asked during and between steps; once true, the replay stops
  std::function<void(std::size_t done, std::size_t steps)> progress;  // after each step
  // What is wrong with a damaged picture a Load step painted all the same.
  std::function<void(const std::string& picture, const std::string& warning)> warned;
};

// What the file of a repainted session carries, as the window's "Sauve" would
// write it at the session's end: the metadata of the picture the session then
// shows, and the style and seed.
struct RepaintCarried {
  std::string picture_path;  // the picture's, for what is said about its metadata
  PictureMeta picture;
  std::string software;  // see painting_software
};

// Repaints a journal at w x h (0 x 0: on the canvas, kept at its size) into
// `painting`, its pictures decoded within `max_pixels` (0: the decoders' own
// budget); the window's own session is not touched, so this may run on any
// thread. Returns "" when painted, "cancelled", or why not.
std::string repaint_journal(const Journal& journal, int w, int h, int threads, const ReplayWatch& watch,
                            Image& painting, std::uint64_t max_pixels = 0, RepaintCarried* carried = nullptr);

// Repaints a window's session at the size of the last picture it loaded and
// writes it to `path` as PNG with what it carries, once and atomically.
// Returns "" when written, else why not (nothing is written when cancelled).
std::string repaint_at_picture_size(const Journal& journal, const std::string& path, int threads,
                                    const ReplayWatch& watch = {});

// Films a window's session at the size of the last picture it loaded (the film
// fitted as the renderer fits it): `seconds` of frames spaced by strokes over
// the whole session, the finished painting held at the end. Like the repaint,
// it may run on any thread. The film names what a painting's file would (see
// film_tags) unless `strip`. Returns "" when written, else why not.
std::string film_session(const Journal& journal, const std::string& path, int threads, const ReplayWatch& watch = {},
                         int seconds = 10, int fps = 30, bool strip = false);

// Why the journal cannot be replayed on this machine: the first picture it
// loads that is missing or not the file that was loaded (size or hash). Empty
// when every picture is there.
std::string check_journal_pictures(const Journal& journal);

}  // namespace tl
