// The program's own event loop and the dispatch of every command.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabletEvent>
#include <algorithm>

#include "app/shell.h"
#include "paint/canvas_ops.h"
#include "paint/font_list.h"
#include "surface/font_table.h"
#include "paint/logo.h"
#include "surface/text_to_int.h"
#include "surface/wrap.h"
#include "styles/catalogue.h"
#include "hand/dab.h"
#include "render/job.h"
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
    if (e->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(e);
      if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
      int item = -1;
      switch (key->key()) {
        case Qt::Key_Up: item = kShortcutUp; break;
        case Qt::Key_Down: item = kShortcutDown; break;
        case Qt::Key_Left: item = kShortcutLeft; break;
        case Qt::Key_Right: item = kShortcutRight; break;
        default: return false;
      }
      shell_.post({EventKind::Shortcut, item});
      return true;
    }
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      if (shell_.session().state.pen_down) shell_.note_change(journal_step(StepKind::PenUp));
      shell_.session().state.pen_down = false;
    }
    // A pen's tip lifted is the same release; the eraser never lowered the pen.
    if (e->type() == QEvent::TabletRelease) {
      const auto* pen = static_cast<QTabletEvent*>(e);
      if (pen->button() == Qt::LeftButton && pen->pointerType() == QPointingDevice::PointerType::Pen) {
        shell_.session().state.pen_down = false;
      }
    }
    return false;
  }

 private:
  Shell& shell_;
};

}  // namespace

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
    default: break;
  }
}

// The commands that change the canvas, the grids, the settings or the generator,
// recorded before they run so that what reaches the window meanwhile follows them.
void Shell::record_dispatch(const Event& e) {
  switch (e.item) {
    case kCanvas:
      // Moves without the left button alone change nothing.
      if (e.buttons == kLeftButton || e.action == ControlAction::LeftUp) {
        JournalStep mouse = journal_step(StepKind::Mouse, static_cast<int>(canvas_mouse_kind(e.action)));
        mouse.x = e.x;
        mouse.y = e.y;
        mouse.buttons = e.buttons;
        record_command(mouse);
      }
      break;
    case kDrawButton:
      record_command(journal_step(StepKind::Draw, control_as<ListControl>(kStyleList)->selected_row()));
      break;
    case kCleanButton: record_command(journal_step(StepKind::Clean)); break;
    case kStyleList:
      record_command(journal_step(StepKind::Style, control_as<ListControl>(kStyleList)->selected_row()));
      break;
    case kPostProcessList:
      record_command(journal_step(StepKind::Post, control_as<ListControl>(kPostProcessList)->selected_row()));
      break;
    case kUndoButton: record_command(journal_step(StepKind::Annule)); break;
    case kMascotButton: record_command(journal_step(StepKind::Credits)); break;
    case kFontList:
      record_command(journal_step(StepKind::Font, 0, control_as<QComboBox>(kFontList)->currentText().toStdString()));
      break;
    default: break;
  }
}

void Shell::dispatch_control(const Event& e) {
  Session& s = *session_;
  SharedState& st = s.state;
  record_dispatch(e);
  switch (e.item) {
    case kCanvas: canvas_mouse(s, canvas_mouse_kind(e.action), e.x, e.y, e.buttons, DabPressure{e.pressure, pressure_mode_}); break;
    // The highlighted style, even where a recipe left another index behind
    // (" Spirelle " ends on 30, " Crayon " on 23).
    case kDrawButton: draw_style(s, control_as<ListControl>(kStyleList)->selected_row()); break;
    case kCleanButton: clear_canvas(s); break;
    case kLoadButton: load_picture(); break;
    case kSaveButton: save_painting(); break;
    case kStyleList:
      st.pen_down = false;
      st.current_style = control_as<ListControl>(kStyleList)->selected_row();
      control(kFontList)->setVisible(st.current_style == kLettreStyle);
      break;
    case kPostProcessList: run_post_process(); break;
    case kSemiAutoCheck:
      st.semi_auto = semi_auto_checked();
      show_semi_auto_fields(st.semi_auto);
      break;
    case kSizeXField: st.current_size_x = text_to_int32(field_text(kSizeXField)); break;
    case kSizeYField: st.current_size_y = text_to_int32(field_text(kSizeYField)); break;
    case kUndoButton: restore_undo_snapshot(s); break;
    case kMascotButton: show_credits(); break;
    case kFontList: reload_font_table(); break;
    default: break;
  }
}

void Shell::show_semi_auto_fields(bool shown) {
  for (int n : kSemiAutoControls) control(n)->setVisible(shown);
}

// The entry's snapshot, filter and end beep are the core's; " OFF " is chosen
// again between the filter and the beep.
void Shell::run_post_process() {
  auto* list = control_as<ListControl>(kPostProcessList);
  run_post_process_entry(*session_, list->selected_row(), [list] { list->select_quietly(0); });
}

void Shell::reload_font_table() {
  tl::reload_font_table(*session_, control_as<QComboBox>(kFontList)->currentText().toStdString());
}

void Shell::show_credits() { draw_credits(*session_); }

}  // namespace tl
