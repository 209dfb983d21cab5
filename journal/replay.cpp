/*
 * Reruns a recorded journal without a window, so the same session can be painted again on its
 * canvas, repainted at another size or filmed. JournalReplay sets up the session and hands its
 * steps in order to replay_step, which brackets a command with begin_command and end_command on
 * the ReplayHost. While the command runs, its pump calls advance the host's counter, and that
 * counter decides when a recorded change takes effect. The repaint and film functions at the end
 * drive such replays through run_watched and pass failures back as text, empty on success.
 */
#include "journal/replay.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/image_codec.h"

#include "paint/canvas_ops.h"
#include "paint/picture.h"
#include "paint/stroke_sink.h"
#include "platform/file_io.h"
#include "platform/film.h"
#include "platform/metadata.h"
#include "platform/picture_format.h"
#include "render/job.h"
#include "render/timelapse.h"

namespace tl {

// Counts the call, then applies in order the changes due by now. With changes at pumps 3, 3 and 5,
// the third call applies two; if skip_pumps(4) came first, the next call is the fifth and applies
// all three.
bool ReplayHost::pump_events(bool watch_cancel) {
  ++pumps_;
  bool cancel = false;
  while (during_ && next_change_ < during_->size() && (*during_)[next_change_].pump <= pumps_) {
    const JournalStep& c = (*during_)[next_change_++];
    // An Annule is used up at its pump even when this call does not watch for it; it then has no
    // effect.
    if (c.kind == StepKind::Annule)
      cancel = cancel || watch_cancel;
    else
      apply(c);
  }
  return cancel;
}

// How many pump calls from now the next change falls due: one recorded at pump 7, after 4 calls,
// gives 3. An overdue change gives 1, so the result is at least 1, and with no change left it is
// the largest int.
int ReplayHost::pumps_before_change() {
  if (!during_ || next_change_ >= during_->size()) return std::numeric_limits<int>::max();
  return std::max(1, (*during_)[next_change_].pump - pumps_);
}

// A control for which no Field change was applied reads as empty text.
std::string ReplayHost::field_text(int control) {
  const auto it = fields_.find(control);
  return it == fields_.end() ? std::string() : it->second;
}

void ReplayHost::apply(const JournalStep& c) {
  switch (c.kind) {
    case StepKind::Field: fields_[c.number] = c.text; break;
    case StepKind::Stop:
      stop_ = c.number != 0;
      if (session_) session_->stopped_by_resize = false;  // the user's own tick stays
      break;
    case StepKind::Semi: semi_ = c.number != 0; break;
    case StepKind::Resize:
      width_ = c.x;
      height_ = c.y;
      // During a command it stops the run, as in the window.
      if (session_) canvas_control_resized(*session_, context.decoded, during_ != nullptr);
      break;
    case StepKind::PenUp:
    case StepKind::Pressure:
      // These act on the session rather than on the host's own fields, so they have no effect
      // before attach.
      if (session_) run_step(*session_, c, context);
      break;
    default: break;
  }
}

// Keeps a pointer to the caller's list, which must outlive the command up to end_command. The pump
// count restarts at 0 because changes are numbered within their own command.
void ReplayHost::begin_command(const std::vector<JournalStep>& during) {
  during_ = &during;
  next_change_ = 0;
  pumps_ = 0;
}

void ReplayHost::end_command() {
  if (during_) {
    // Leftovers are applied while during_ is still set, so a late resize still counts as one
    // during a command. A leftover Annule falls through apply without effect.
    for (; next_change_ < during_->size(); ++next_change_) apply((*during_)[next_change_]);
  }
  during_ = nullptr;
}

// A change takes effect at once, a command runs through run_step; both end by applying a resize
// that was left pending.
void replay_step(Session& s, ReplayHost& host, const JournalStep& st) {
  if (!st.is_command()) {
    host.apply(st);
    apply_pending_resize(s, host.context.decoded);
    return;
  }
  host.begin_command(st.during);
  if (st.kind == StepKind::Mouse && s.at_full_size()) {
    // The place on the canvas surface (4 pixels inside the control) at the painting's size.
    JournalStep at = st;
    // With a control 504 wide and a painting 2000 wide, x = 100 becomes 100 * 2000 / 500 = 400.
    // The floor of 1 avoids dividing by zero on a control of 4 pixels or less, and the product is
    // taken in 64 bits so that it cannot overflow an int.
    const int cw = std::max(1, host.canvas_width() - 4), ch = std::max(1, host.canvas_height() - 4);
    at.x = static_cast<int>(static_cast<std::int64_t>(st.x) * s.canvas.width / cw);
    at.y = static_cast<int>(static_cast<std::int64_t>(st.y) * s.canvas.height / ch);
    run_step(s, at, host.context);
  } else {
    run_step(s, st, host.context);
  }
  host.end_command();
  apply_pending_resize(s, host.context.decoded);
}

JournalReplay::JournalReplay(Journal journal, int full_w, int full_h, std::function<bool()> cancelled)
    : journal_(std::move(journal)), host_(journal_.canvas_width, journal_.canvas_height, std::move(cancelled)) {
  // The window makes its session before it has a screen to ask for the resolution.
  session_ = std::make_unique<Session>(host_, journal_.seed);
  host_.set_dots_per_inch(journal_.dots_per_inch);
  host_.attach(*session_);
  start_session(*session_);
  const bool full = full_w > 0 && full_h > 0;
  // The size is set before start_session_canvas makes the canvas; a single missing side means the
  // canvas's own size.
  if (full) session_->paint_at_size(full_w, full_h);
  start_session_canvas(*session_);
  // A painting has no window edge: no white top row and left column.
  if (full) session_->resize_canvas(pack_rgb(0, 0, 0));
  // The history is made only when some step needs it, since its presence also turns off the
  // batching of mouse steps. It starts from the canvas as set up above, before any step.
  const bool goes_back = std::any_of(journal_.steps.begin(), journal_.steps.end(), [](const JournalStep& st) {
    return st.kind == StepKind::Undo || st.kind == StepKind::Redo;
  });
  if (goes_back) {
    history_ = std::make_unique<History>();
    history_->start(*session_, host_.context);
    host_.context.history = history_.get();
  }
}

bool JournalReplay::batches(std::size_t i) const {
  // Nothing between two mouse steps without changes during them looks at the
  // canvas (the press's undo snapshot lays the queue as it grabs), and no
  // history records each step.
  return i < journal_.steps.size() && journal_.steps[i].kind == StepKind::Mouse && journal_.steps[i].during.empty() &&
         !history_;
}

void JournalReplay::step() {
  if (at_end()) return;
  const std::size_t at = next_++;
  const JournalStep& st = journal_.steps[at];
  const auto start = std::chrono::steady_clock::now();
  // A hand stroke's dabs stay queued from one step to the next and are laid
  // together, in bands, when the run of mouse steps ends.
  session_->draw.hold_queue(batches(at));
  replay_step(*session_, host_, st);
  // Past the last step batches() is false, so the queue is released at the end of the journal too.
  if (!batches(next_)) session_->draw.hold_queue(false);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  step_done(*session_, st, host_.context, took.count());
}

void JournalReplay::run_to_end() {
  while (!at_end()) step();
}

namespace {

// Runs every step but once cancelled, telling the watch.
bool run_watched(JournalReplay& r, std::size_t first, std::size_t all, const ReplayWatch& watch) {
  // `first` shifts the progress for a caller that makes several passes. The position is read
  // before step() moves it on, so that a warning names the Load just run.
  while (!r.at_end() && !r.host().cancelled()) {
    const std::size_t at = r.position();
    r.step();
    if (watch.warned && r.journal_step(at).kind == StepKind::Load)
      for (const std::string& said : r.host().context.warnings) watch.warned(r.journal_step(at).text, said);
    if (watch.progress) watch.progress(first + r.position(), all);
  }
  // Asked once more after the loop, so a cancel during the last step also counts.
  return !r.host().cancelled();
}

// Counts strokes for film_session, which needs the total before it can space its frames.
struct StrokeCounter final : StrokeSink {
  std::int64_t strokes = 0;
  void stroke_laid(const Session&) override { ++strokes; }
  bool looks_at_next() const override { return false; }
};

}  // namespace

// Works on its own copy of the journal. `painting` is left alone when cancelled, and `carried` is
// filled only once there is a painting.
std::string repaint_journal(const Journal& journal, int w, int h, int threads, const ReplayWatch& watch,
                            Image& painting, std::uint64_t max_pixels, RepaintCarried* carried) {
  JournalReplay r(journal, w, h, watch.cancelled);
  r.session().threads = threads;
  if (max_pixels > 0) r.session().images.set_max_pixels(max_pixels);
  if (!run_watched(r, 0, journal.steps.size(), watch)) return "cancelled";
  grab_canvas_for_save(r.session());
  painting = saved_painting(r.session(), true);
  if (painting.empty()) return "the canvas is empty";
  if (carried) {
    const Session& s = r.session();
    carried->picture_path = s.state.picture_path;
    carried->picture = s.picture_meta;
    carried->software = painting_software(s.state.current_style, s.first_seed);
  }
  return {};
}

std::string repaint_at_picture_size(const Journal& journal, const std::string& path, int threads,
                                    const ReplayWatch& watch) {
  const auto [w, h] = last_picture_size(journal);
  if (w <= 0 || h <= 0) return "no picture was loaded";
  Image painting;
  RepaintCarried carried;
  std::string reason = repaint_journal(journal, w, h, threads, watch, painting, 0, &carried);
  if (!reason.empty()) return reason;
  std::vector<std::uint8_t> bytes;
  const SaveMeta how{false, false, carried.software};
  // The painting is encoded in memory first, so a failed encoding leaves `path` untouched.
  if (!encode_painting(painting, 0, 0, carried.picture, PictureFormat::Png, 0, bytes, &reason, how) ||
      !write_file_atomically(path, bytes, &reason))
    return reason;
  return {};
}

std::string film_session(const Journal& journal, const std::string& path, int threads, const ReplayWatch& watch,
                         int seconds, int fps, bool strip) {
  const auto [w, h] = last_picture_size(journal);
  if (w <= 0 || h <= 0) return "no picture was loaded";
  std::string reason;
  // Checked before any replay, so a lack of room is reported at once; the defaults ask for 10 * 30
  // = 300 frames.
  if (!check_film_room(path, fit_film_size(w, h), std::int64_t{seconds} * fps, &reason)) return reason;
  // The replay that films, made first: its workers convert the frames.
  JournalReplay r(journal, w, h, watch.cancelled);
  r.session().threads = threads;
  // The film is declared after the replay whose workers it uses, so it is destroyed before them.
  auto film = open_film(path, fit_film_size(w, h), fps, &reason, r.session().band_runner());
  if (!film) return reason;
  // The frames follow the session's strokes: counted first on a replay at the
  // canvas's size, which lays the same strokes in a fraction of the time.
  const std::size_t all = 2 * journal.steps.size();
  StrokeCounter counter;
  {
    JournalReplay count(journal, 0, 0, watch.cancelled);
    count.session().threads = threads;
    count.session().stroke_sink = &counter;
    // Warnings are left out of this pass, or a damaged picture would be reported twice.
    if (!run_watched(count, 0, all, ReplayWatch{{}, watch.progress, {}})) return "cancelled";
  }
  Timelapse lapse(*film, seconds * fps, fps, counter.strokes);
  lapse.start(r.session());
  r.session().stroke_sink = &lapse;
  const bool whole = run_watched(r, journal.steps.size(), all, watch);
  // Detached on both outcomes, because `lapse` is destroyed before the session that points to it.
  r.session().stroke_sink = nullptr;
  if (!whole) return "cancelled";
  const Session& s = r.session();
  if (!strip) film->set_tags(film_tags(s.picture_meta, painting_software(s.state.current_style, s.first_seed)));
  if (!lapse.finish(r.session(), &reason)) return reason;
  return {};
}

// Searches from the end and decodes as it goes, so when the last picture no longer decodes, the
// one loaded before it gives the size.
std::pair<int, int> last_picture_size(const Journal& journal) {
  for (auto it = journal.steps.rbegin(); it != journal.steps.rend(); ++it) {
    if (it->kind != StepKind::Load || !it->file_known) continue;
    Image picture;
    if (decode_image_file(it->text, picture)) return {picture.width, picture.height};
  }
  return {0, 0};
}

// Stamps each recorded picture again and stops at the first that differs. Loads without a recorded
// stamp are passed over, having nothing to compare with.
std::string check_journal_pictures(const Journal& journal) {
  for (const JournalStep& st : journal.steps) {
    if (st.kind != StepKind::Load || !st.file_known) continue;
    std::string why;
    const auto stamp = stamp_file(st.text, &why);
    if (!stamp) {
      // Said as it is: "is missing", "is a folder", "is a FIFO, not a regular file"...
      if (why == "no such file") why = "is missing";
      else if (why == "permission denied") why = "cannot be opened (permission denied)";
      else if (why.rfind("is ", 0) != 0) why = "cannot be read: " + why;
      return "line " + std::to_string(st.line) + ": the picture " + st.text + " " + why;
    }
    if (stamp->size != st.size || stamp->hash != st.hash)
      return "line " + std::to_string(st.line) + ": the picture " + st.text + " has changed since it was loaded";
  }
  return {};
}

}  // namespace tl
