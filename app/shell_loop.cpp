// The program's own event loop and the dispatch of every command.
#include <QApplication>
#include <QCursor>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabletEvent>
#include <algorithm>
#include <chrono>
#include <future>
#include <optional>

#include "app/shell.h"
#include "paint/canvas_ops.h"
#include "paint/font_list.h"
#include "surface/font_table.h"
#include "paint/logo.h"
#include "surface/text_to_int.h"
#include "surface/wrap.h"
#include "styles/catalogue.h"
#include "hand/dab.h"
#include "journal/run_step.h"
#include "render/stroke_count.h"
#include "styles/post_process.h"

namespace tl {

namespace {

CanvasMouse canvas_mouse_kind(ControlAction a) {
  switch (a) {
    case ControlAction::MouseMove: return CanvasMouse::Move;
    case ControlAction::LeftDown: return CanvasMouse::LeftDown;
    case ControlAction::LeftUp: return CanvasMouse::LeftUp;
    default: return CanvasMouse::Other;
  }
}

// The fields and labels of the semi-automatic mode, in the order they are shown.
constexpr std::array<int, 8> kSemiAutoControls = {kStrokeCountField, kStrokeCountLabel, kSizeXField, kSizeXLabel,
                                                   kSizeYLabel,       kSizeYField,       kOpacityLabel, kOpacityField};

// Window 0's message hook: the arrow keys, whichever control has the focus, and
// the left-button release that lowers the pen.
class WindowHook : public QObject {
 public:
  explicit WindowHook(Shell& shell) : shell_(shell) {}

  bool eventFilter(QObject* target, QEvent* e) override {
    if (!target->isWidgetType() || static_cast<QWidget*>(target)->window() != &shell_.window()) return false;
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
      if (view_key(static_cast<QKeyEvent*>(e))) return true;
    }
    if (e->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(e);
      const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(key->key()));
      for (const ShortcutRow& row : shortcut_rows()) {
        if (row.keys != pressed) continue;
        shell_.post({EventKind::Shortcut, row.item});
        return true;
      }
      return false;
    }
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      if (shell_.session().state.pen_down) shell_.note_change(journal_step(StepKind::PenUp));
      shell_.session().state.pen_down = false;
    }
    // A pen's tip lifted is the same release; the eraser never lowered the pen.
    if (e->type() == QEvent::TabletRelease) {
      const auto* pen = static_cast<QTabletEvent*>(e);
      if (pen->button() == Qt::LeftButton && pen->pointerType() == QPointingDevice::PointerType::Pen) {
        if (shell_.session().state.pen_down) shell_.note_change(journal_step(StepKind::PenUp));
        shell_.session().state.pen_down = false;
      }
    }
    return false;
  }

 private:
  // The keys of the painting's views, held rather than pressed: B shows the
  // photo while it is down, the space bar makes a drag pan in the view. They
  // are taken only where they mean that (over the canvas, or in the view), so
  // the lists and fields keep their keys.
  bool view_key(const QKeyEvent* key) {
    const bool press = key->type() == QEvent::KeyPress;
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    CanvasView& canvas = shell_.canvas_view();
    const bool over_canvas = canvas.rect().contains(canvas.mapFromGlobal(QCursor::pos()));
    switch (key->key()) {
      case Qt::Key_Escape:
        if (!press || !shell_.in_view() || !plain) return false;
        shell_.post({EventKind::Shortcut, kShortcutLeaveView});
        return true;
      case Qt::Key_B:
        if (!plain || !(shell_.in_view() || over_canvas || canvas.showing_before())) return false;
        if (!key->isAutoRepeat()) shell_.show_before(press);
        return true;
      case Qt::Key_Space:
        if (!shell_.in_view()) return false;
        if (!key->isAutoRepeat()) canvas.set_space_held(press);
        return true;
      default: return false;
    }
  }

  Shell& shell_;
};

}  // namespace

std::span<const ShortcutRow> shortcut_rows() {
  // The arrows keep their meaning whatever has the focus; the others are a
  // desktop program's habits. Room for more commands: one row each.
  static const ShortcutRow rows[] = {
      {QKeyCombination(Qt::Key_Up), kShortcutUp, nullptr},
      {QKeyCombination(Qt::Key_Down), kShortcutDown, nullptr},
      {QKeyCombination(Qt::Key_Left), kShortcutLeft, nullptr},
      {QKeyCombination(Qt::Key_Right), kShortcutRight, nullptr},
      {Qt::CTRL | Qt::Key_Z, kShortcutUndo, "Annuler"},
      {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, kShortcutRedo, "Refaire"},
      {Qt::CTRL | Qt::Key_Y, kShortcutRedo, nullptr},
      {Qt::CTRL | Qt::Key_O, kShortcutOpen, "Charger une image"},
      {Qt::CTRL | Qt::Key_S, kShortcutSave, "Sauver la peinture"},
      {Qt::CTRL | Qt::SHIFT | Qt::Key_S, kShortcutSaveFullSize, "Sauver à la taille de l'image"},
      {Qt::CTRL | Qt::Key_T, kShortcutFilm, "Filmer la séance"},
      {Qt::CTRL | Qt::Key_1, kShortcutActualSize, "Taille réelle"},
      {Qt::CTRL | Qt::Key_0, kShortcutWholeView, "Peinture entière"},
      {Qt::CTRL | Qt::Key_Q, kShortcutQuit, nullptr},
  };
  return rows;
}

void Shell::install_window_hook() {
  window_hook_ = std::make_unique<WindowHook>(*this);
  qApp->installEventFilter(window_hook_.get());
}

void Shell::post(const Event& e) {
  if (accepting_) queue_.push_back(e);
}

Event Shell::next_event(int wait_ms) {
  if (queue_.empty() && !close_requested_) {
    woke_ = false;
    wake_.start(wait_ms);
    while (queue_.empty() && !close_requested_ && !woke_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wake_.stop();
  }
  if (!queue_.empty()) {
    const Event e = queue_.front();
    queue_.pop_front();
    return e;
  }
  return {close_requested_ ? EventKind::Close : EventKind::Timeout};
}

bool Shell::turn(int wait_ms) {
  SharedState& st = session_->state;
  st.current_opacity = std::clamp(st.current_opacity, 0, 255);
  const Event e = next_event(wait_ms);
  dispatch(e);
  apply_deferred_resize();
  flush_view(true);
  return e.kind != EventKind::Close;
}

void Shell::run() {
  while (turn()) {
  }
}

void Shell::dispatch(const Event& e) {
  switch (e.kind) {
    case EventKind::Shortcut: run_shortcut(e.item); break;
    case EventKind::Control: dispatch_control(e); break;
    case EventKind::Drop: open_picture(e.path); break;
    case EventKind::Timeout:
    case EventKind::Close: break;
  }
}

void Shell::run_shortcut(int item) {
  SharedState& st = session_->state;
  auto value = [this](int field) { return static_cast<std::int64_t>(text_to_int32(field_text(field))); };
  auto write = [this](int field, std::int32_t v) { control_as<QLineEdit>(field)->setText(QString::number(v)); };
  switch (item) {
    case kShortcutUp:
    case kShortcutDown: {
      const int step = item == kShortcutUp ? 1 : -1;
      std::int32_t x = wrap32(value(kSizeXField) + step);
      std::int32_t y = wrap32(value(kSizeYField) + step);
      if (item == kShortcutDown) {
        x = std::max(x, 1);
        y = std::max(y, 1);
      }
      st.current_size_x = x;
      st.current_size_y = y;
      write(kSizeXField, x);
      write(kSizeYField, y);
      break;
    }
    case kShortcutLeft:
      st.current_opacity = std::max(wrap32(value(kOpacityField) - 10), 1);
      write(kOpacityField, st.current_opacity);
      break;
    case kShortcutRight:
      st.current_opacity = std::min(wrap32(value(kOpacityField) + 10), 255);
      write(kOpacityField, st.current_opacity);
      break;
    case kShortcutOpen: load_picture(); break;
    case kShortcutSave: save_painting(); break;
    case kShortcutSaveFullSize: save_full_size(false); break;
    case kShortcutFilm: save_full_size(true); break;
    case kShortcutQuit: close_requested_ = true; break;
    case kShortcutUndo: undo(); break;
    case kShortcutRedo: redo(); break;
    case kShortcutActualSize: view_actual_size(); break;
    case kShortcutWholeView: view_whole(); break;
    case kShortcutLeaveView: leave_view(); break;
    default: break;
  }
}

void Shell::undo() {
  run_command(journal_step(StepKind::Undo));
  show_preview();
}

void Shell::redo() {
  run_command(journal_step(StepKind::Redo));
  show_preview();
}

// The step of a command that changes the canvas, the grids, the settings or
// the generator; nothing for the rest.
std::optional<JournalStep> Shell::command_step(const Event& e) {
  switch (e.item) {
    case kCanvas: {
      // Moves without the left button alone change nothing.
      if (e.buttons != kLeftButton && e.action != ControlAction::LeftUp) return std::nullopt;
      JournalStep mouse = journal_step(StepKind::Mouse, static_cast<int>(canvas_mouse_kind(e.action)));
      mouse.x = e.x;
      mouse.y = e.y;
      mouse.buttons = e.buttons;
      mouse.pressure = e.pressure;
      return mouse;
    }
    // The highlighted style, even where a recipe left another index behind.
    case kDrawButton: return journal_step(StepKind::Draw, control_as<ListControl>(kStyleList)->selected_row());
    case kCleanButton: return journal_step(StepKind::Clean);
    case kStyleList: return journal_step(StepKind::Style, control_as<ListControl>(kStyleList)->selected_row());
    case kPostProcessList:
      return journal_step(StepKind::Post, control_as<ListControl>(kPostProcessList)->selected_row());
    case kUndoButton: return journal_step(StepKind::Annule);
    case kMascotButton: return journal_step(StepKind::Credits);
    case kFontList:
      return journal_step(StepKind::Font, 0, control_as<QComboBox>(kFontList)->currentText().toStdString());
    default: return std::nullopt;
  }
}

// Recorded before it runs, so that what reaches the window meanwhile follows it;
// run by the step runner the replay uses, then kept by the history with the
// changes that came during it.
void Shell::run_command(const JournalStep& step) {
  const bool hinted = !hint_.empty();
  hint_.clear();
  if (hinted) show_status();
  painting_step_starting(step);
  record_command(step);
  const auto start = std::chrono::steady_clock::now();
  start_run_clock(step);
  running_ = true;
  if (step.kind == StepKind::Load)
    run_step_waiting(step);
  else
    run_step(*session_, step, steps_);
  running_ = false;
  session_->stroke_sink = nullptr;
  run_clock_.on = false;
  if (!time_left_.empty()) show_status();
  apply_deferred_resize();
  // A finished hand stroke leaves the bar empty, as a finished Draw does.
  if (step.kind == StepKind::Mouse && step.number == static_cast<int>(CanvasMouse::LeftUp)) set_progress(0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  step_done(*session_, recording_ ? journal_.last_command() : step, steps_, took.count());
  painting_step_done(step);
}

// A load does not pump: it runs beside the loop, which waits for it and shows
// the busy cursor once it has taken longer than half a second. Nothing else
// touches the session meanwhile.
void Shell::run_step_waiting(const JournalStep& step) {
  auto done = std::async(std::launch::async, [&] { run_step(*session_, step, steps_); });
  bool busy = false;
  while (done.wait_for(busy ? std::chrono::milliseconds(50) : busy_cursor_after) != std::future_status::ready) {
    if (busy) continue;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busy = true;
    ++busy_cursors_shown_;
  }
  done.get();
  if (busy) QApplication::restoreOverrideCursor();
}

void Shell::start_run_clock(const JournalStep& step) {
  RunClock& c = run_clock_;
  c.on = false;
  if (step.kind != StepKind::Draw && step.kind != StepKind::Post) return;
  Session& s = *session_;
  c.by_progress = step.kind == StepKind::Post;
  c.total = 0;
  if (step.kind == StepKind::Draw) {
    c.total = count_strokes(s, step.number, {});
  }
  c.laid = 0;
  c.start = std::chrono::steady_clock::now();
  c.on = true;
  s.stroke_sink = &c;
}

void Shell::dispatch_control(const Event& e) {
  Session& s = *session_;
  SharedState& st = s.state;
  if (const std::optional<JournalStep> step = command_step(e)) run_command(*step);
  switch (e.item) {
    case kLoadButton: load_picture(); break;
    case kSaveButton: save_painting(); break;
    case kStyleList: control(kFontList)->setVisible(st.current_style == kLettreStyle); break;
    case kSemiAutoCheck:
      st.semi_auto = semi_auto_checked();
      show_semi_auto_fields(st.semi_auto);
      break;
    case kSizeXField: st.current_size_x = text_to_int32(field_text(kSizeXField)); break;
    case kSizeYField: st.current_size_y = text_to_int32(field_text(kSizeYField)); break;
    default: break;
  }
}

void Shell::set_pressure_mode(PressureMode mode) {
  const JournalStep change = journal_step(StepKind::Pressure, static_cast<int>(mode));
  note_change(change);
  run_step(*session_, change, steps_);
}

void Shell::show_semi_auto_fields(bool shown) {
  for (int n : kSemiAutoControls) control(n)->setVisible(shown);
}


}  // namespace tl
