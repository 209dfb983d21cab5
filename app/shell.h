// The Qt shell: window 0 and its 28 controls over one painting session
// (shell_window.cpp), the program's own event loop and the dispatch of every
// command (shell_loop.cpp), and the Host that painters, filters and recipes
// talk to (qt_host.cpp).
//
// One thread. The loop waits at most 20 ms for the next event of its queue,
// which the widgets' signals fill. While a command runs, pump_events lets Qt
// handle input and discards whatever reached the queue, so only the stop
// checkbox's own state, the window hook (resize, left-button release) and the
// "Annule" watch act during a run.
#pragma once

#include <QKeyCombination>
#include <QMenu>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <optional>
#include <span>
#include <thread>

#include "app/events.h"
#include "app/file_dialogs.h"
#include "app/full_size.h"
#include "app/preferences.h"
#include "app/widgets.h"
#include "paint/session.h"
#include "platform/tablet.h"
#include "platform/tone.h"
#include "journal/history.h"
#include "journal/journal.h"
#include "journal/replay.h"
#include "journal/run_step.h"
#include "tachelune.h"
#include "paint/stroke_sink.h"

namespace tl {

// A keyboard shortcut of the window. Those with a menu text are also entries of
// the canvas's context menu, which shows their keys (the first row of an item
// names it; further rows are further keys for it).
struct ShortcutRow {
  QKeyCombination keys;
  int item;  // ShortcutItem
  const char* menu_text;  // nullptr: not in the menu
};
std::span<const ShortcutRow> shortcut_rows();

// What the status text adds for a run `elapsed` seconds in and `done` (0..1)
// through: "reste 12 s" once it has gone on a second and is to last about two
// or more; empty otherwise.
std::string time_left_text(double elapsed, double done);

// The pump and paint intervals are checked at every stroke: the coarse clock
// costs a few nanoseconds where steady_clock costs ~30, and its grain of a few
// milliseconds is finer than the intervals it times.
struct CoarseClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<CoarseClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

class Shell : public Host {
 public:
  Shell(FileDialogs& dialogs, std::uint64_t seed);
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Start-up after the zero-filled state: pictures, preferences, the window with
  // its controls, the colour grids and the stroke sizes. Shows the window.
  void start_up(const PreferencesPlaces& places);
  // Turns until the close event has been handled.
  void run();
  // One turn: keep the opacity within 0..255, wait for an event (at most
  // `wait_ms`), run its command. False once the close event was the event.
  bool turn(int wait_ms = 20);
  // Writes the preferences; returns the file written.
  std::optional<std::filesystem::path> shut_down();

  // Host.
  void set_progress_range(int minimum, int maximum) override;
  void set_progress(int position) override;
  bool stop_ticked() override;
  void set_stop(bool ticked) override;
  void set_status(std::string_view text) override;
  bool pump_events(bool watch_cancel) override;
  void skip_pumps(int calls) override { journal_.skip_pumps(calls); }
  void canvas_changed() override;
  // The canvas is looked at only when events are taken, and pump_events lays
  // what is queued then: a refresh need not lay it.
  bool shows_canvas() override { return false; }
  int canvas_width() override;
  int canvas_height() override;
  std::string field_text(int control) override;
  bool semi_auto_checked() override;
  void tone(int hz, int ms) override;
  int dots_per_inch() override;

  // Commands.
  void dispatch(const Event& e);
  void run_shortcut(int item);
  void load_picture();
  // What "Load_image" does once its dialog has answered `path` (empty: cancelled).
  // Also used for a picture named on the command line.
  void open_picture(const std::string& path);
  // A picture named on the command line ("Open with" in a file manager) is
  // loaded as "Load_image" would load it, without the dialog; no argument, no change.
  void open_from_arguments(const QStringList& arguments);
  void save_painting();
  // Ctrl+Shift+S: the journal repainted at the picture's size on another
  // thread, its progress in the status text; pressed again, it is cancelled.
  // The session repainted at the picture's size away from the window, saved as
  // a picture or filmed; while one is under way, either key cancels it.
  void save_full_size(bool film);
  bool saving_full_size() const { return full_size_.has_value(); }
  void relayout_window();

  // The view of the painting at the picture's own size in the canvas control
  // (Ctrl+1 at 100 %, Ctrl+0 whole; Escape leaves it). The painting is
  // repainted from the journal away from the window after each step that
  // changes the canvas while the view is open; until it is ready the view
  // shows the canvas enlarged.
  void view_actual_size();
  void view_whole();
  void leave_view();
  bool in_view() const { return canvas_ && canvas_->in_view(); }
  // The painting at the picture's size, for the journal as it stands; none
  // while it is being repainted.
  const Image* full_size_painting() const { return view_ready_ ? view_painting_.get() : nullptr; }
  bool repainting_full_size() const { return view_job_ != nullptr; }
  // Replays at the picture's size the window started: the view's and the saves'.
  int full_size_replays() const { return full_size_replays_; }
  // Holding B: the photo in the painting's place.
  void show_before(bool shown);
  // "Garder la forme de la photo": the canvas shown at the photo's shape.
  void set_keep_shape(bool kept);
  bool keeps_shape() const { return keep_shape_; }
  CanvasView& canvas_view() { return *canvas_; }

  // Ctrl+Z and Ctrl+Shift+Z: journalled and run as steps.
  void undo();
  void redo();
  const History& history() const { return history_; }
  // A load that takes longer than this shows the busy cursor; how often it did.
  std::chrono::milliseconds busy_cursor_after{500};
  int busy_cursors_shown() const { return busy_cursors_shown_; }

  // Queue of events for the loop.
  void post(const Event& e);
  std::size_t pending_events() const { return queue_.size(); }
  bool close_requested() const { return close_requested_; }

  // What a pen's pressure changes: the canvas's context menu sets it, the
  // preferences file keeps it.
  PressureMode pressure_mode() const { return steps_.pressure_mode; }
  // Journalled as a change, so that a replay paints the later dabs alike.
  void set_pressure_mode(PressureMode mode);
  // The canvas's context menu: the shortcut commands, then the pen's pressure.
  QMenu& canvas_menu() { return *canvas_menu_; }
  // The session's journal, kept from start-up on; with a file it is also written there line by line.
  const JournalRecorder& journal() const { return journal_; }
  bool open_journal_file(const std::string& path, std::string* reason = nullptr);
  // A change the window saw (a field, a checkbox, the pen lifted): recorded for
  // the running command when it comes during one.
  void note_change(const JournalStep& change);
  // A field or checkbox of `number` changed by the user or the program.
  void note_control_change(int number);

  Session& session() { return *session_; }
  MainWindow& window() { return *window_; }
  QWidget* control(int number) const;
  template <class W>
  W* control_as(int number) const {
    return static_cast<W*>(control(number));
  }

  // Where tones go; by default a sine through the sound device.
  std::function<void(int hz, int ms)> tone_output;

 private:
  void create_window();
  void install_window_hook();
  void place(int number);
  void fill_font_list();
  void fill_style_list();
  void fill_post_process_list();
  void show_logo();
  void show_semi_auto_fields(bool shown);
  void create_canvas_menu();
  void show_preview();
  void dispatch_control(const Event& e);
  void window_resized();
  void apply_deferred_resize();
  void flush_view(bool force);
  Event next_event(int wait_ms);

  void record_command(const JournalStep& step);
  std::optional<JournalStep> command_step(const Event& e);
  void run_command(const JournalStep& step);
  void run_step_waiting(const JournalStep& step);
  void start_run_clock(const JournalStep& step);
  void show_status();

  FileDialogs& dialogs_;
  std::uint64_t seed_;
  JournalRecorder journal_;
  bool recording_ = false;
  std::unique_ptr<MainWindow> window_;
  std::array<QWidget*, 28> controls_{};
  CanvasView* canvas_ = nullptr;
  QMenu* canvas_menu_ = nullptr;
  std::unique_ptr<Session> session_;
  Tablet tablet_{find_tablet_library()};
  std::unique_ptr<QObject> window_hook_;
  TonePlayer tones_;

  std::deque<Event> queue_;
  bool accepting_ = false;  // the widgets' events reach the queue only once started
  bool close_requested_ = false;
  QTimer wake_;
  bool woke_ = false;

  PreferencesPlaces places_;
  // The loaded picture as decoded (refitted to the canvas after a resize), the
  // pressure mode, the post-process list's return to " OFF ", the history.
  StepContext steps_;
  // The full-size save under way.
  struct FullSizeSave {
    bool film = false;
    std::atomic<int> cancelled{0};
    std::atomic<double> done{0.0};  // the fraction of the session repainted
    tl_status status = TL_OK;
    std::string path, result;
    std::string warning;  // what of the picture's metadata was left out
    std::atomic<bool> finished{false};
    std::chrono::steady_clock::time_point start;
    std::thread worker;
  };
  std::optional<FullSizeSave> full_size_;
  QTimer full_size_timer_;
  void watch_full_size();
  void start_full_size_worker(tl_journal* journal, bool film);

  // The view's repaint: one under way at most, and those cancelled until they stop.
  struct ViewRepaint {
    RepaintProgress progress;
    std::uint64_t version = 0;  // of the painting it repaints
    Image painting;
    PaintingMeta meta;
    tl_status status = TL_OK;
    std::string result;
    std::atomic<bool> finished{false};
    std::thread worker;
  };
  std::unique_ptr<ViewRepaint> view_job_;
  std::vector<std::unique_ptr<ViewRepaint>> view_stopping_;
  std::shared_ptr<const Image> view_painting_;
  PaintingMeta view_meta_;  // what a file of the view's painting carries
  bool view_ready_ = false;
  std::string view_failure_;
  // Counts the steps that changed the painting.
  std::uint64_t painting_version_ = 0;
  QTimer view_timer_;
  int full_size_replays_ = 0;
  bool keep_shape_ = false;
  // Beside the status text once a Draw has painted: the full-size save's keys.
  std::string hint_;
  std::string view_note_;
  void painting_step_starting(const JournalStep& step);
  void painting_step_done(const JournalStep& step);
  void start_view_repaint();
  void watch_view_repaint();
  void cancel_view_repaint();
  void update_view_note();
  void update_canvas_shape();
  // The size of the last picture loaded that decoded: the journal repaints at it.
  std::pair<int, int> last_loaded_size_{0, 0};
  History history_;
  bool running_ = false;  // a command is under way: a resize stops it
  int busy_cursors_shown_ = 0;

  // Time left of a long Draw or post-process entry, beside its status text:
  // the strokes laid against those the stroke count foresees (a filter's own
  // progress for a post-process entry).
  struct RunClock final : StrokeSink {
    void stroke_laid(const Session&) override { ++laid; }
    bool looks_at_next() const override { return false; }
    bool on = false;
    bool by_progress = false;
    std::int64_t total = 0, laid = 0;
    std::chrono::steady_clock::time_point start;
  };
  RunClock run_clock_;
  std::string status_;  // as the program set it, without the time left
  std::string loaded_picture_;  // the last picture file loaded, which a save never replaces unasked
  std::string time_left_;
  int laid_out_width_ = 0;
  int laid_out_height_ = 0;

  int progress_min_ = 0, progress_max_ = 100, progress_ = 0;
  bool progress_dirty_ = false;
  bool canvas_dirty_ = false;
  CoarseClock::time_point last_pump_{};
  CoarseClock::time_point last_paint_{};
};

}  // namespace tl
