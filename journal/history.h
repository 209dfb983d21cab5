// The session's history, for Ctrl+Z and Ctrl+Shift+Z: each Draw, post-process
// entry, Clean, load, "Annule", credits and hand stroke (press to release) is
// one step, and any state the session passed through after one of them can be
// had again. Built on the journal: the history keeps the steps as the journal
// holds them, a snapshot of the whole session every few steps, and rebuilds a
// state by replaying the steps from the nearest snapshot before it in a scratch
// session, as the replay would.
//
// What the user set meanwhile stays: the fields, the checkboxes, the chosen
// style and font, the pressure mode and the canvas size are those of the moment
// of the undo (the painting is refitted when the canvas has changed size since).
// The history records what it did for that, so that the state after an undo is
// itself the replay of recorded steps, and undo and redo are journalled as
// plain steps that a replay of the journal follows.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "journal/journal.h"
#include "paint/session.h"

namespace tl {

struct StepContext;
struct SessionSnapshot;

class History {
 public:
  struct Limits {
    int steps = 100;  // steps that can be undone
    std::size_t snapshot_bytes = std::size_t{256} << 20;
    // A snapshot at least every `every` steps, and after steps that together
    // took `replay_seconds` to run, so that rebuilding a state never replays
    // more than about that long.
    int every = 8;
    double replay_seconds = 0.2;
  };

  History();
  explicit History(Limits limits);
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Starts afresh from the session as it stands.
  void start(Session& s, const StepContext& context);
  // A step that has run, `seconds` long: a command with the changes that
  // reached the window during it, or a change at top level. Undo and redo are
  // the history's own business and are not recorded.
  void record(Session& s, const JournalStep& step, const StepContext& context, double seconds);

  bool can_undo() const;
  bool can_redo() const;
  // The session as it was before the last step / after the step undone last;
  // nothing when there is none.
  void undo(Session& s, StepContext& context);
  void redo(Session& s, StepContext& context);

  // Steps kept (the start counts as one), the one the session stands at, and
  // what the snapshots hold, each buffer counted once however many share it.
  std::size_t size() const { return steps_.size(); }
  std::size_t position() const { return at_; }
  // Steps recorded since the start, undone ones included.
  std::size_t made() const { return made_; }
  std::size_t snapshots() const;
  std::size_t snapshot_bytes() const;

 private:
  struct Step {
    std::vector<JournalStep> steps;  // since the step before it ended, its own command last
    std::shared_ptr<const SessionSnapshot> snapshot;  // the session after it
    double seconds = 0;  // what its steps took to run
  };

  void close_step(Session& s, const StepContext& context, bool snapshot_now);
  void go_to(std::size_t target, Session& s, StepContext& context);
  void trim();

  Limits limits_;
  std::vector<Step> steps_;
  std::size_t at_ = 0;
  std::size_t made_ = 0;
  // Since the last step ended: the changes and the commands that are not steps,
  // or the part of a hand stroke laid so far.
  std::vector<JournalStep> open_;
  double open_seconds_ = 0;
  bool stroke_open_ = false;
};

}  // namespace tl
