#include "journal/history.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>
#include <utility>

#include "hand/dab.h"
#include "journal/replay.h"
#include "journal/run_step.h"

namespace tl {

namespace {

// A snapshot's `fields` array is in this order: saving and restoring both go by the index here.
constexpr std::array<int, 4> kFields = {kStrokeCountField, kOpacityField, kSizeXField, kSizeYField};

bool same(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.bytes_per_pixel == b.bytes_per_pixel && a.pixels == b.pixels;
}
bool same(const ColourGrid& a, const ColourGrid& b) { return a == b; }
bool same(const HeightPlane& a, const HeightPlane& b) { return a == b; }

std::size_t bytes_of(const Image& i) { return i.pixels.size(); }
std::size_t bytes_of(const HeightPlane& p) { return p.v.size() * sizeof(std::uint16_t); }
std::size_t bytes_of(const ColourGrid& g) {
  return static_cast<std::size_t>(g.cols()) * static_cast<std::size_t>(g.rows()) * sizeof(Colour);
}

// What has not changed since the snapshot before is shared with it, so that a
// snapshot costs only what its step changed.
template <class T>
std::shared_ptr<const T> share(const T& now, const std::shared_ptr<const T>& before) {
  // Compares the contents, which costs a pass over the data but saves a copy. The buffers are
  // const, so a shared one cannot change under an older snapshot.
  if (before && same(*before, now)) return before;
  return std::make_shared<const T>(now);
}

}  // namespace

// The whole session between two commands, and the host as a replay holds it.
struct SessionSnapshot {
  SharedState state;
  std::shared_ptr<const Image> canvas, canvas_before_resize, undo_before_resize, decoded;
  std::shared_ptr<const ColourGrid> working_grid, source_grid;
  std::shared_ptr<const HeightPlane> height, height_undo;
  std::shared_ptr<const PictureMeta> picture_meta;
  std::vector<std::pair<int, std::shared_ptr<const Image>>> slots;  // in slot order
  int next_free_slot = ImageStore::kFirstFreeSlot;
  Random random;
  int tick_counter = 0;
  std::string font_family;
  int font_dpi = 96;
  PressureMode pressure_mode = PressureMode::SizeAndOpacity;
  std::array<std::string, kFields.size()> fields;
  bool stop = false, semi = false;
  int canvas_w = 0, canvas_h = 0, dpi = 96;
  // The painting's own size when the session paints at one; 0 on the canvas.
  int full_w = 0, full_h = 0;

  template <class F>
  void each_buffer(F&& f) const {
    for (const auto* p : {&canvas, &canvas_before_resize, &undo_before_resize, &decoded}) f(p->get(), bytes_of(**p));
    for (const auto* p : {&working_grid, &source_grid}) f(p->get(), bytes_of(**p));
    for (const auto* p : {&height, &height_undo}) f(p->get(), bytes_of(**p));
    for (const auto& [slot, img] : slots) f(img.get(), bytes_of(*img));
  }
};

namespace {

// The snapshot copies the session member by member, here, in restore_snapshot
// and in adopt. A member added to the session and not to them would be lost
// by every undo without a word: its size stands guard. On a new member, take
// it into the three (or say why it need not be), then the new size here.
// The stroke sink and the placer are not: they belong to whoever films or
// paints a clip's frame for the time of one command, never to the history;
// nor first_seed, which never changes.
#if defined(__x86_64__) && defined(__GLIBCXX__)
static_assert(sizeof(Session) == 6120, "a Session member is not snapshotted: see take_snapshot, restore_snapshot, adopt");
static_assert(sizeof(SharedState) == 280, "SharedState changed: see adopt, which keeps the window's own values");
#endif

std::shared_ptr<const SessionSnapshot> take_snapshot(Session& s, const StepContext& c, const SessionSnapshot* base) {
  auto snap = std::make_shared<SessionSnapshot>();
  snap->state = s.state;
  snap->canvas = share(s.canvas, base ? base->canvas : nullptr);
  snap->canvas_before_resize = share(s.canvas_before_resize, base ? base->canvas_before_resize : nullptr);
  snap->undo_before_resize = share(s.undo_before_resize, base ? base->undo_before_resize : nullptr);
  snap->decoded = share(c.decoded, base ? base->decoded : nullptr);
  snap->working_grid = share(s.working_grid, base ? base->working_grid : nullptr);
  snap->source_grid = share(s.source_grid, base ? base->source_grid : nullptr);
  snap->height = share(s.height, base ? base->height : nullptr);
  snap->height_undo = share(s.height_undo, base ? base->height_undo : nullptr);
  snap->picture_meta = base && base->picture_meta && *base->picture_meta == s.picture_meta
                           ? base->picture_meta
                           : std::make_shared<const PictureMeta>(s.picture_meta);
  static const decltype(SessionSnapshot::slots) none;
  const auto& previous = base ? base->slots : none;
  auto before = previous.begin();
  const auto end = previous.end();
  for (const auto& [slot, img] : s.images.slot_map()) {
    while (before != end && before->first < slot) ++before;
    const bool found = before != end && before->first == slot;
    snap->slots.emplace_back(slot, share(img, found ? before->second : nullptr));
  }
  snap->next_free_slot = s.images.next_free_slot();
  snap->random = s.random;
  snap->tick_counter = s.tick_counter;
  snap->font_family = s.fonts.family();
  snap->font_dpi = s.fonts.dots_per_inch();
  snap->pressure_mode = c.pressure_mode;
  for (std::size_t i = 0; i < kFields.size(); ++i) snap->fields[i] = s.host.field_text(kFields[i]);
  snap->stop = s.host.stop_ticked();
  snap->semi = s.host.semi_auto_checked();
  snap->canvas_w = s.host.canvas_width();
  snap->canvas_h = s.host.canvas_height();
  snap->dpi = s.host.dots_per_inch();
  if (s.at_full_size()) {
    snap->full_w = s.canvas_width();
    snap->full_h = s.canvas_height();
  }
  return snap;
}

// A scratch session as the snapshot was, its host holding what the window held.
void restore_snapshot(const SessionSnapshot& snap, Session& scratch, ReplayHost& host) {
  // Before anything is replayed: the steps after the snapshot paint at its
  // scale, not at the canvas's.
  if (snap.full_w > 0) scratch.paint_at_size(snap.full_w, snap.full_h);
  for (std::size_t i = 0; i < kFields.size(); ++i) host.apply(journal_step(StepKind::Field, kFields[i], snap.fields[i]));
  host.apply(journal_step(StepKind::Stop, snap.stop));
  host.apply(journal_step(StepKind::Semi, snap.semi));
  if (scratch.fonts.family() != snap.font_family || scratch.fonts.dots_per_inch() != snap.font_dpi) {
    host.set_dots_per_inch(snap.font_dpi);
    scratch.fonts.fill(snap.font_family);
  }
  host.set_dots_per_inch(snap.dpi);
  scratch.state = snap.state;
  scratch.canvas = *snap.canvas;
  scratch.canvas_before_resize = *snap.canvas_before_resize;
  scratch.undo_before_resize = *snap.undo_before_resize;
  scratch.working_grid = *snap.working_grid;
  scratch.source_grid = *snap.source_grid;
  scratch.height = *snap.height;
  scratch.height_undo = *snap.height_undo;
  scratch.picture_meta = *snap.picture_meta;
  scratch.images = ImageStore();
  for (const auto& [slot, img] : snap.slots) scratch.images.put(slot, *img);
  scratch.images.set_next_free_slot(snap.next_free_slot);
  scratch.random = snap.random;
  scratch.tick_counter = snap.tick_counter;
  host.context.decoded = *snap.decoded;
  host.context.pressure_mode = snap.pressure_mode;
}

// The steps that bring the settings of the rebuilt session to the live one's:
// what the user set stays as it is when the painting goes back.
std::vector<JournalStep> settings_steps(Session& live, const StepContext& c, Session& rebuilt, ReplayHost& host) {
  // Compares the two sessions setting by setting and writes a step only where they differ, so
  // equal settings give an empty list. The live session is only read here.
  std::vector<JournalStep> out;
  for (int f : kFields) {
    const std::string text = live.host.field_text(f);
    if (host.field_text(f) != text) out.push_back(journal_step(StepKind::Field, f, text));
  }
  if (host.semi_auto_checked() != live.host.semi_auto_checked())
    out.push_back(journal_step(StepKind::Semi, live.host.semi_auto_checked()));
  if (host.context.pressure_mode != c.pressure_mode)
    out.push_back(journal_step(StepKind::Pressure, static_cast<int>(c.pressure_mode)));
  if (host.canvas_width() != live.host.canvas_width() || host.canvas_height() != live.host.canvas_height()) {
    JournalStep resize = journal_step(StepKind::Resize);
    resize.x = live.host.canvas_width();
    resize.y = live.host.canvas_height();
    out.push_back(resize);
  }
  // After the resize, which would tick it while a run is under way.
  if (host.stop_ticked() != live.host.stop_ticked()) out.push_back(journal_step(StepKind::Stop, live.host.stop_ticked()));
  if (rebuilt.state.current_style != live.state.current_style)
    out.push_back(journal_step(StepKind::Style, live.state.current_style));
  if (rebuilt.state.chosen_font_family != live.state.chosen_font_family || rebuilt.fonts.family() != live.fonts.family())
    out.push_back(journal_step(StepKind::Font, 0, live.state.chosen_font_family));
  return out;
}

// The rebuilt session becomes the live one. What the window keeps itself (its
// place, the pen, the values the fields gave) stays.
void adopt(Session& live, StepContext& c, Session& rebuilt, ReplayHost& host) {
  const SharedState kept = live.state;
  live.state = rebuilt.state;
  SharedState& st = live.state;
  st.version_text = kept.version_text;
  st.window_x = kept.window_x;
  st.window_y = kept.window_y;
  st.window_width = kept.window_width;
  st.window_height = kept.window_height;
  st.window_colour = kept.window_colour;
  st.text_colour = kept.text_colour;
  st.semi_auto = kept.semi_auto;
  st.current_opacity = kept.current_opacity;
  st.current_size_x = kept.current_size_x;
  st.current_size_y = kept.current_size_y;
  st.pen_x = kept.pen_x;
  st.pen_y = kept.pen_y;
  st.pen_down = kept.pen_down;
  st.press_snapshot = kept.press_snapshot;
  st.tablet_available = kept.tablet_available;
  st.tablet_active = kept.tablet_active;
  st.drawing_active = kept.drawing_active;
  st.save_path = kept.save_path;
  st.font_families = kept.font_families;
  live.canvas = std::move(rebuilt.canvas);
  live.canvas_before_resize = std::move(rebuilt.canvas_before_resize);
  live.undo_before_resize = std::move(rebuilt.undo_before_resize);
  live.working_grid = std::move(rebuilt.working_grid);
  live.source_grid = std::move(rebuilt.source_grid);
  live.height = std::move(rebuilt.height);
  live.height_undo = std::move(rebuilt.height_undo);
  live.picture_meta = std::move(rebuilt.picture_meta);
  live.images = std::move(rebuilt.images);
  live.random = rebuilt.random;
  live.tick_counter = rebuilt.tick_counter;
  if (live.fonts.family() != rebuilt.fonts.family()) live.fonts.fill(rebuilt.fonts.family());
  c.decoded = std::move(host.context.decoded);
  c.pressure_mode = host.context.pressure_mode;
  live.host.canvas_changed();
}

// Commands that close a step by themselves, together with the input gathered before them. Mouse
// strokes are not among them, as they span many events.
bool is_whole_step(StepKind k) {
  switch (k) {
    case StepKind::Draw:
    case StepKind::Clean:
    case StepKind::Load:
    case StepKind::Post:
    case StepKind::Annule:
    case StepKind::Credits: return true;
    default: return false;
  }
}

}  // namespace

History::History() : History(Limits{}) {}
History::History(Limits limits) : limits_(limits) {}
History::~History() = default;

// Makes the present session step 0, which cannot be undone, and drops all earlier history and open
// input.
void History::start(Session& s, const StepContext& context) {
  steps_.clear();
  steps_.push_back({{}, take_snapshot(s, context, nullptr), 0});
  at_ = 0;
  made_ = 0;
  open_.clear();
  open_seconds_ = 0;
  stroke_open_ = false;
}

// Called once the step has run, since the snapshot it may lead to is taken from the session as it
// now stands. Field changes and other steps that are neither whole commands nor mouse events only
// wait in `open_` and belong to the next step that closes.
void History::record(Session& s, const JournalStep& step, const StepContext& context, double seconds) {
  // These move along the history instead of adding to it.
  if (step.kind == StepKind::Undo || step.kind == StepKind::Redo) return;
  const bool command = step.is_command();
  const bool whole = command && is_whole_step(step.kind);
  const bool stroke = command && step.kind == StepKind::Mouse;
  // A stroke the window never saw released ends where another step begins;
  // the session now stands after that step, too late for the stroke's snapshot.
  if (whole && stroke_open_) close_step(s, context, false);
  open_.push_back(step);
  open_seconds_ += seconds;
  if (whole) {
    close_step(s, context, true);
  } else if (stroke) {
    // Any mouse step but a release opens the stroke. A release with no stroke open closes nothing
    // and stays in `open_`.
    if (step.number != static_cast<int>(CanvasMouse::LeftUp)) stroke_open_ = true;
    else if (stroke_open_) close_step(s, context, true);
  }
}

void History::close_step(Session& s, const StepContext& context, bool snapshot_now) {
  Step done;
  done.steps = std::move(open_);
  done.seconds = open_seconds_;
  open_.clear();
  open_seconds_ = 0;
  stroke_open_ = false;
  steps_.resize(at_ + 1);  // a new step forgets the ones undone
  // Walks back to the last snapshot, counting the steps and seconds a replay from there would
  // take, the new step included. With a snapshot at 4 and `at_` at 6, `since` ends at 3 and
  // `replay` adds up steps 5, 6 and the new one.
  std::size_t base = at_;
  int since = 1;
  double replay = done.seconds;
  for (; !steps_[base].snapshot; --base, ++since) replay += steps_[base].seconds;
  // A load is never replayed: the file may have changed since.
  const bool load = std::any_of(done.steps.begin(), done.steps.end(),
                                [](const JournalStep& st) { return st.kind == StepKind::Load; });
  // The snapshot found above is the base for sharing. A caller that passes false gets none, even
  // if a limit is reached; the next step that closes then counts this one too.
  if (snapshot_now && (load || since >= limits_.every || replay >= limits_.replay_seconds))
    done.snapshot = take_snapshot(s, context, steps_[base].snapshot.get());
  steps_.push_back(std::move(done));
  ++at_;
  ++made_;
  trim();
}

// An open stroke can be undone although it is not yet a step. It also rules out redo, because
// closing it drops the undone steps.
bool History::can_undo() const { return at_ > 0 || stroke_open_; }
bool History::can_redo() const { return at_ + 1 < steps_.size() && !stroke_open_; }

void History::undo(Session& s, StepContext& context) {
  // The stroke becomes a step of its own first, so this undo takes back that stroke and redo can
  // bring it again.
  if (stroke_open_) close_step(s, context, true);
  if (at_ > 0) go_to(at_ - 1, s, context);
}

void History::redo(Session& s, StepContext& context) {
  if (stroke_open_) close_step(s, context, true);
  if (at_ + 1 < steps_.size()) go_to(at_ + 1, s, context);
}

void History::go_to(std::size_t target, Session& s, StepContext& context) {
  std::size_t from = target;
  while (!steps_[from].snapshot) --from;
  const SessionSnapshot& snap = *steps_[from].snapshot;
  ReplayHost host(snap.canvas_w, snap.canvas_h);
  Session rebuilt(host, 0);
  rebuilt.threads = s.threads;
  restore_snapshot(snap, rebuilt, host);
  host.attach(rebuilt);
  for (std::size_t i = from + 1; i <= target; ++i)
    for (const JournalStep& st : steps_[i].steps) replay_step(rebuilt, host, st);
  std::vector<JournalStep> settings = settings_steps(s, context, rebuilt, host);
  for (const JournalStep& st : settings) replay_step(rebuilt, host, st);
  adopt(s, context, rebuilt, host);
  at_ = target;
  // The session now is the step's state and these settings: the next step replays from there.
  open_ = std::move(settings);
  open_seconds_ = 0;
  stroke_open_ = false;
}

void History::trim() {
  // One more than the limit, because the entry at the front is the starting state and not a step
  // to undo.
  while (steps_.size() > static_cast<std::size_t>(limits_.steps) + 1 || snapshot_bytes() > limits_.snapshot_bytes) {
    std::size_t next = 1;
    while (next < steps_.size() && !steps_[next].snapshot) ++next;
    // The oldest steps go up to the next snapshot, which becomes the start;
    // never the step the session stands at.
    if (next >= steps_.size() || next > at_) return;
    // With a limit of 3, five entries and snapshots at 0 and 2, entries 0 and 1 go, three remain
    // and `at_` moves from 4 to 2. More can go than the limit asks for, since the new front needs
    // a snapshot.
    steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(next));
    // The snapshot already holds what these steps did, and nothing replays the front entry.
    steps_.front().steps.clear();
    steps_.front().seconds = 0;
    at_ -= next;
  }
}

std::size_t History::snapshots() const {
  return static_cast<std::size_t>(std::count_if(steps_.begin(), steps_.end(), [](const Step& st) { return st.snapshot != nullptr; }));
}

std::size_t History::snapshot_bytes() const {
  // Snapshots share unchanged buffers, so each address counts once; otherwise a canvas kept by ten
  // snapshots would weigh ten times and trim would drop steps too early.
  std::unordered_set<const void*> seen;
  std::size_t total = 0;
  for (const Step& st : steps_) {
    if (!st.snapshot) continue;
    st.snapshot->each_buffer([&](const void* p, std::size_t bytes) {
      if (seen.insert(p).second) total += bytes;
    });
  }
  return total;
}

}  // namespace tl
