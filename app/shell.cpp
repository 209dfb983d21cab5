/*
 * Builds the painting program's window and runs it on its own event loop: widget signals become
 * queued events, and a turn of the loop takes one, runs its command on the session and then
 * repaints what changed. The session calls back into the same object as its host, for progress,
 * canvas size, field texts and event pumping. start_up must come before run, turn and shut_down,
 * since it creates the window and controls they use. A resize during a drawing is only noted, and
 * applied by the turn once the drawing has closed.
 */
#include "app/shell.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <time.h>
#include <algorithm>

#include "app/layout.h"
#include "app/qt_image.h"
#include "assets/embedded.h"
#include "paint/canvas_ops.h"
#include "paint/font_table.h"
#include "paint/logo.h"
#include "paint/session_tablet.h"
#include "paint/stroke_loop.h"
#include "paint/surface/text_to_int.h"
#include "paint/surface/wrap.h"
#include "styles/catalogue.h"
#include "styles/dab.h"
#include "styles/draw.h"
#include "styles/post_process.h"

namespace tl {

namespace {

// Pumping costs a pass through Qt's queue; every few ms is enough for the stop
// checkbox to be seen at the stroke after its click.
constexpr auto kPumpInterval = std::chrono::milliseconds(10);
// The canvas is repainted at screen rate, not at every end of drawing.
constexpr auto kPaintInterval = std::chrono::milliseconds(16);

QColor qcolour(Colour c) { return QColor(red_of(c), green_of(c), blue_of(c)); }

// Sets two roles because labels and checkboxes take their background from Window, while lists and
// line edits take it from Base. Without autoFillBackground a label would leave its background
// unpainted.
void set_back(QWidget* w, QColor c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  p.setColor(QPalette::Base, c);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// Labels draw their text with WindowText, line edits and lists with Text, so one helper serves
// both kinds.
void set_text(QWidget* w, QColor c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  w->setPalette(p);
}

QFont comic(int points) {
  QFont f(QStringLiteral("Comic Sans MS"));
  f.setPointSize(points);
  f.setStyleStrategy(QFont::PreferQuality);
  return f;
}

constexpr std::array<const char*, 5> kCredits = {
    "Aurel Meunier : Createur/Codeur ",
    "Tristan Vaudel:  Pour la Gestion de la Tablette Wacom",
    "Ines Carbonne : Optimiseur de l'affichage ",
    "Mathis Olivent : Codeur/ Createur de Style ",
    "Clara Desforges : Createur de Style ",
};

// The fields and labels of the semi-automatic mode, in the order they are shown.
constexpr std::array<int, 8> kSemiAutoControls = {kStrokeCountField, kStrokeCountLabel, kSizeXField, kSizeXLabel,
                                                   kSizeYLabel,       kSizeYField,       kOpacityLabel, kOpacityField};

// Window 0's message hook: the arrow keys, whichever control has the focus, and
// the left-button release that lowers the pen.
class WindowHook : public QObject {
 public:
  explicit WindowHook(Shell& shell) : shell_(shell) {}

  // Installed on the application, so it sees events for every widget before the widget does; the
  // window test lets dialogs keep their own arrow keys. Returning true consumes the event,
  // returning false passes it on.
  bool eventFilter(QObject* target, QEvent* e) override {
    if (!target->isWidgetType() || static_cast<QWidget*>(target)->window() != &shell_.window()) return false;
    if (e->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(e);
      // Arrow keys can carry the keypad modifier, which is masked out; an arrow with Shift, Ctrl
      // or Alt stays with the focused control, for example to select text in a field.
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
    // Written straight into the state rather than posted, because pump_events discards queued
    // events and a release during a run would be lost. The event itself still goes on to its
    // control.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      shell_.session().state.pen_down = false;
    }
    return false;
  }

 private:
  Shell& shell_;
};

}  // namespace

// The session receives this object as its host before any window exists, which is why
// canvas_width, canvas_height and dots_per_inch have answers for that stage.
Shell::Shell(FileDialogs& dialogs, std::uint64_t seed) : dialogs_(dialogs) {
  session_ = std::make_unique<Session>(*this, seed);
  wake_.setSingleShot(true);
  QObject::connect(&wake_, &QTimer::timeout, [this] { woke_ = true; });
  tone_output = [this](int hz, int ms) { tones_.play(hz, ms); };
}

// The hook goes first, because it compares widgets with window_, which is null from the reset on.
// The window is then destroyed by hand: by member order the session would go before it, while the
// canvas view has been given the address of the session's canvas.
Shell::~Shell() {
  if (window_hook_) qApp->removeEventFilter(window_hook_.get());
  window_.reset();
}

// ---------------------------------------------------------------- start-up

void Shell::start_up(const PreferencesPlaces& places) {
  places_ = places;
  Session& s = *session_;
  SharedState& st = s.state;
  // Linux has no pen-tablet library, so this stays 0 there; pens reach us as mouse events.
  st.tablet_available = tablet_.available();
  // Comes before create_window, which takes the mascot icon and the style thumbnails from these
  // image slots.
  load_embedded_pictures(s.images);
  st.window_width = 1050;
  st.window_height = 760;
  st.current_style = 0;
  st.drawing_active = false;
  st.font_families.clear();

  // Goes in holding the defaults set above and is copied back into the state before create_window,
  // which sizes and places the window from those values.
  Preferences prefs{st.window_x, st.window_y, st.window_width, st.window_height, st.picture_path};
  read_preferences(places_, prefs);
  st.window_x = prefs.window_x;
  st.window_y = prefs.window_y;
  st.window_width = prefs.window_width;
  st.window_height = prefs.window_height;
  st.picture_path = prefs.picture_path;

  create_window();
  if (st.tablet_available) {
    SessionTablet target(s);
    tablet_.open(target);
  }
  // One column and one row more than the canvas; its size is known only now that create_window has
  // placed the canvas control.
  s.working_grid.dimension(canvas_width() + 1, canvas_height() + 1);
  s.source_grid.dimension(canvas_width() + 1, canvas_height() + 1);
  // No change event is queued for the texts the fields are created with, so the sizes are read
  // here once; both start at 10.
  st.current_size_x = text_to_int32(field_text(kSizeXField));
  st.current_size_y = text_to_int32(field_text(kSizeYField));
  window_->show();
  // Set last: whatever the widgets signalled while being built has been dropped by post and cannot
  // run as a command.
  accepting_ = true;
}

// Registers the widget under its number before placing it, since place looks it up there. The
// number indexes controls_ unchecked, and the window must already have its size. The widget
// belongs to its Qt parent, not to this table.
template <class W>
W* Shell::add(int number, W* widget) {
  controls_[number] = widget;
  widget->setObjectName(QStringLiteral("control %1").arg(number));
  place(number);
  return widget;
}

// The rectangle is worked out from the current window size; a negative width or height is raised
// to 0.
void Shell::place(int number) {
  const ControlRect r = control_rect(number, window_->width(), window_->height());
  controls_[number]->setGeometry(r.x, r.y, std::max(0, r.w), std::max(0, r.h));
}

void Shell::create_window() {
  Session& s = *session_;
  SharedState& st = s.state;
  window_ = std::make_unique<MainWindow>();
  window_->setWindowTitle(QString::fromStdString("Tachelune " + st.version_text));
  // Sized before any control is added, because add places each control from the window's size.
  window_->resize(std::max(0, st.window_width), std::max(0, st.window_height));
  window_->move(st.window_x, st.window_y);
  // Only raises a flag, so a running command is not cut short here; next_event reports the close
  // later.
  window_->on_close = [this] { close_requested_ = true; };
  window_->on_resize = [this] { window_resized(); };
  // Remembered so that window_resized can tell a real change from a resize event for the same
  // size.
  laid_out_width_ = window_->width();
  laid_out_height_ = window_->height();
  QWidget* w = window_.get();

  st.window_colour = kWindowColour;
  st.text_colour = kTextColour;
  const QColor back = qcolour(st.window_colour);
  const QColor text = qcolour(st.text_colour);
  window_->background = back;

  // Static texts sit at their control's top left.
  auto label = [&](int number, const char* caption) {
    auto* l = add(number, new QLabel(QString::fromUtf8(caption), w));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
  };
  auto button = [&](int number, const char* caption) {
    auto* b = add(number, new QPushButton(QString::fromUtf8(caption), w));
    QObject::connect(b, &QPushButton::clicked, [this, number] { post({EventKind::Control, number, ControlAction::Click}); });
    return b;
  };
  auto field = [&](int number, const char* value) {
    auto* f = add(number, new QLineEdit(QString::fromUtf8(value), w));
    // Limits what the user can type to digits; setText from the program is not checked by it. The
    // field is its parent and frees it.
    f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), f));
    // textChanged also fires for setText, so sizes written by run_shortcut come back as change
    // events, which store the same numbers again.
    QObject::connect(f, &QLineEdit::textChanged,
                     [this, number] { post({EventKind::Control, number, ControlAction::Change}); });
    return f;
  };
  auto checkbox = [&](int number, const char* caption) {
    auto* c = add(number, new QCheckBox(QString::fromUtf8(caption), w));
    // clicked fires for the user's clicks but not for setChecked, so set_stop queues no event.
    QObject::connect(c, &QCheckBox::clicked, [this, number] { post({EventKind::Control, number, ControlAction::Click}); });
    return c;
  };

  label(kTitleLabel, "Tachelune")->setFont(comic(20));
  label(kTabletLabel, "Wacom Ready ;)")->setFont(comic(10));
  s.images.resize(kMascotSlot, 64, 64);
  auto* mascot = button(kMascotButton, "");
  mascot->setIcon(QIcon(to_pixmap(s.images.get(kMascotSlot))));
  mascot->setIconSize(QSize(64, 64));
  label(kStatusText, "");
  button(kLoadButton, "Load_image");
  auto* fonts = add(kFontList, new QComboBox(w));
  fonts->setEditable(false);
  QObject::connect(fonts, &QComboBox::activated, [this] { post({EventKind::Control, kFontList, ControlAction::Change}); });
  fill_font_list();
  {
    const QSignalBlocker quiet(fonts);
    fonts->setCurrentIndex(0);
  }
  fonts->setVisible(false);
  label(kStylesLabel, "Styles")->setFont(comic(10));
  auto* styles = add(kStyleList, new ListControl(w));
  styles->setViewMode(QListView::IconMode);
  styles->setIconSize(QSize(64, 64));
  styles->setMovement(QListView::Static);
  styles->setResizeMode(QListView::Adjust);
  styles->setWrapping(true);
  styles->setWordWrap(true);
  styles->setGridSize(QSize(118, 84));
  styles->setToolTip(QStringLiteral("Liste des Styles"));
  styles->on_event = [this] { post({EventKind::Control, kStyleList, ControlAction::Change}); };
  label(kPostProcessLabel, "Post Process");
  auto* post_list = add(kPostProcessList, new ListControl(w));
  post_list->on_event = [this] { post({EventKind::Control, kPostProcessList, ControlAction::Change}); };
  checkbox(kStopCheck, "stop Process");
  button(kDrawButton, "Draw");
  auto* bar = add(kProgressBar, new QProgressBar(w));
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  button(kCleanButton, "Clean");
  auto* semi = checkbox(kSemiAutoCheck, "Mode semi-auto");
  semi->setAutoFillBackground(true);  // the toolkit's own colours, not the window's
  label(kStrokeCountLabel, "Nb de coup");
  field(kStrokeCountField, "1000");
  label(kOpacityLabel, "Transparence (0-255)");
  field(kOpacityField, "255");
  label(kSizeXLabel, "Taille_x");
  field(kSizeXField, "10");
  label(kSizeYLabel, "Taille_y");
  field(kSizeYField, "10");
  button(kUndoButton, "Annule");
  button(kSaveButton, "Sauve");

  // Drawn into its slot before show_logo makes a pixmap of it.
  draw_logo(s);
  auto* logo = add(kLogoImage, new QLabel(w));
  logo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  logo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  show_logo();

  for (int n : {kTitleLabel, kStylesLabel}) set_back(control(n), back);
  // The two lists get black instead of the window colour. Controls named in none of these loops,
  // such as the buttons and the two size fields, keep the toolkit's palette.
  for (int n : {kStyleList, kPostProcessList}) set_back(control(n), Qt::black);
  for (int n : {kPostProcessLabel, kStatusText, kStopCheck, kStrokeCountLabel, kStrokeCountField, kSizeXLabel,
                kSizeYLabel, kTabletLabel, kOpacityField, kOpacityLabel}) {
    set_back(control(n), back);
  }
  for (int n : {kTitleLabel, kStylesLabel, kStyleList, kPostProcessList, kPostProcessLabel, kStatusText,
                kStrokeCountLabel, kStrokeCountField, kSizeXLabel, kSizeYLabel, kTabletLabel, kOpacityField,
                kOpacityLabel}) {
    set_text(control(n), text);
  }

  // Until this assignment window_resized returns at once and canvas_width answers 0, so everything
  // that needs the canvas size comes after it.
  canvas_ = add(kCanvas, new CanvasView(w));
  canvas_->on_mouse = [this](ControlAction action, int x, int y, int buttons) {
    post({EventKind::Control, kCanvas, action, x, y, buttons});
  };
  s.resize_canvas();
  canvas_->set_surface(&s.canvas);
  clear_canvas(s);

  for (int n : {kStrokeCountField, kStrokeCountLabel, kSizeXField, kSizeXLabel, kSizeYLabel, kSizeYField,
                kOpacityLabel, kOpacityField}) {
    control(n)->setVisible(false);
  }
  // Installed once the controls exist; the destructor removes it again before the window goes.
  window_hook_ = std::make_unique<WindowHook>(*this);
  qApp->installEventFilter(window_hook_.get());

  fill_style_list();
  fill_post_process_list();
}

void Shell::fill_font_list() {
  SharedState& st = session_->state;
  // The prefix is needed: a plain fill_font_list would find this member, which takes no argument.
  tl::fill_font_list(*session_);
  auto* list = control_as<QComboBox>(kFontList);
  for (const std::string& family : st.font_families) list->addItem(QString::fromStdString(family));
}

void Shell::fill_style_list() {
  ImageStore& images = session_->images;
  std::array<int, 35> copy_of{};  // slot 144 + i -> its copy
  for (int i = 0; i < 35; ++i) {
    const int slot = images.new_slot();
    // A failed copy is stored as 0, which the loop below reads as no picture, so that style is
    // listed by its label alone.
    copy_of[i] = images.copy(kFirstThumbnailSlot + i, slot) ? slot : 0;
  }
  auto* list = control_as<ListControl>(kStyleList);
  for (const StyleEntry& style : style_catalogue()) {
    // The index is not checked: each catalogue entry's thumbnail slot must lie within the 35 slots
    // from kFirstThumbnailSlot. With the first at 144, slot 150 gives index 6.
    const int copy = copy_of[style.thumbnail_slot - kFirstThumbnailSlot];
    // Passing the list as parent both appends the item and hands over its ownership. The label is
    // a view with its own length, hence the explicit size.
    auto* item = new QListWidgetItem(QString::fromUtf8(style.label.data(), static_cast<qsizetype>(style.label.size())), list);
    if (copy != 0) item->setIcon(QIcon(to_pixmap(images.get(copy))));
  }
  // Row 0 matches the current_style of 0 set in start_up.
  list->select_quietly(0);
}

void Shell::fill_post_process_list() {
  auto* list = control_as<ListControl>(kPostProcessList);
  // Rows are added in entry order, because run_post_process passes the selected row on as the
  // entry number.
  for (int entry = 0; entry < kPostProcessCount; ++entry) {
    const std::string_view label = post_process_label(entry);
    list->addItem(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())));
  }
}

void Shell::show_logo() {
  control_as<QLabel>(kLogoImage)->setPixmap(to_pixmap(session_->images.get(kLogoSlot), true));
}

std::optional<std::filesystem::path> Shell::shut_down() {
  accepting_ = false;
  SharedState& st = session_->state;
  // pos includes the window frame while width and height leave it out, matching the move and
  // resize calls in create_window; saving other measures would shift or grow the window at each
  // start.
  const QPoint outer = window_->pos();
  Preferences prefs{outer.x(), outer.y(), window_->width(), window_->height(), st.picture_path};
  const auto written = write_preferences(places_, prefs);
  window_->hide();
  return written;
}

// Null for a number out of range and for a control not yet created. control_as casts the result
// without a check, so its caller must name the widget's real type.
QWidget* Shell::control(int number) const {
  return number >= 0 && number < static_cast<int>(controls_.size()) ? controls_[number] : nullptr;
}

// ---------------------------------------------------------------- loop

void Shell::post(const Event& e) {
  if (accepting_) queue_.push_back(e);
}

Event Shell::next_event(int wait_ms) {
  // With an event queued or a close pending there is no wait, and Qt's own events are not
  // processed here.
  if (queue_.empty() && !close_requested_) {
    // Cleared before the timer starts. WaitForMoreEvents blocks without a limit of its own, so the
    // single-shot timer is what ends a wait in which nothing is posted.
    woke_ = false;
    wake_.start(wait_ms);
    while (queue_.empty() && !close_requested_ && !woke_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wake_.stop();
  }
  // Queued events go before a close: commands already waiting are run in order, and Close is
  // returned only once the queue is empty.
  if (!queue_.empty()) {
    const Event e = queue_.front();
    queue_.pop_front();
    return e;
  }
  return {close_requested_ ? EventKind::Close : EventKind::Timeout};
}

// The order matters: the command runs first, then a resize it held up is applied, and the forced
// flush shows the result even when the last repaint was under 16 ms ago. A timeout passes through
// the same steps.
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
  // Widened to 64 bits so that the sums below cannot overflow before wrap32 brings them back:
  // 2147483647 + 1 becomes -2147483648.
  auto value = [this](int field) { return static_cast<std::int64_t>(text_to_int32(field_text(field))); };
  auto write = [this](int field, std::int32_t v) { control_as<QLineEdit>(field)->setText(QString::number(v)); };
  switch (item) {
    case kShortcutUp:
    case kShortcutDown: {
      const int step = item == kShortcutUp ? 1 : -1;
      std::int32_t x = wrap32(value(kSizeXField) + step);
      std::int32_t y = wrap32(value(kSizeYField) + step);
      // Only the way down has a floor: a size of 1 would step to 0 and is held at 1.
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
      // Ten less, but at least 1: 255 gives 245, and 5 gives -5, raised to 1.
      st.current_opacity = std::max(wrap32(value(kOpacityField) - 10), 1);
      write(kOpacityField, st.current_opacity);
      break;
    case kShortcutRight:
      // Ten more, but at most 255: 250 gives 260, cut to 255.
      st.current_opacity = std::min(wrap32(value(kOpacityField) + 10), 255);
      write(kOpacityField, st.current_opacity);
      break;
    default: break;
  }
}

void Shell::dispatch_control(const Event& e) {
  Session& s = *session_;
  SharedState& st = s.state;
  switch (e.item) {
    case kCanvas:
      // Taken before the first dab of a press and not again until the button is released, so one
      // undo takes back the whole stroke instead of its last dab. Other buttons, or left together
      // with another, take no snapshot.
      if (e.buttons == kLeftButton && !st.press_snapshot) {
        take_undo_snapshot(s);
        st.press_snapshot = true;
      }
      if (e.action == ControlAction::LeftUp) {
        st.press_snapshot = false;
        st.pen_down = false;
      } else if (e.action == ControlAction::MouseMove || e.action == ControlAction::LeftDown) {
        paint_dab(s, e.x, e.y, e.buttons);
      }
      break;
    case kDrawButton: run_style(s); break;
    case kCleanButton: clear_canvas(s); break;
    case kLoadButton: load_picture(); break;
    case kSaveButton: save_painting(); break;
    case kStyleList:
      // Lifts the pen, so that a stroke under way does not carry on into the newly chosen style.
      st.pen_down = false;
      st.current_style = control_as<ListControl>(kStyleList)->selected_row();
      // The font choice is visible only while the lettering style is selected.
      control(kFontList)->setVisible(st.current_style == kLettreStyle);
      break;
    case kPostProcessList: run_post_process(); break;
    case kSemiAutoCheck:
      st.semi_auto = semi_auto_checked();
      show_semi_auto_fields(st.semi_auto);
      break;
    // Reached by typing and by the arrow shortcuts alike, as both change the field's text.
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

// ---------------------------------------------------------------- commands

// The entry's snapshot, filter and end beep are the core's; " OFF " is chosen
// again between the filter and the beep.
void Shell::run_post_process() {
  auto* list = control_as<ListControl>(kPostProcessList);
  run_post_process_entry(*session_, list->selected_row(), [list] { list->select_quietly(0); });
}

void Shell::reload_font_table() {
  tl::reload_font_table(*session_, control_as<QComboBox>(kFontList)->currentText().toStdString());
}

void Shell::show_credits() {
  Session& s = *session_;
  begin_canvas(s);
  // Rows are 30 apart, so the five lines land at y = 20, 50, 80, 110 and 140.
  int y = 20;
  for (const char* line : kCredits) {
    s.draw.draw_text(10, y, line, pack_rgb(0, 200, 0));
    y += 30;
  }
  end_canvas(s);
}

// ---------------------------------------------------------------- window hook

void Shell::window_resized() {
  if (!canvas_) return;  // still being built
  // Laying out again for an unchanged size would clear the painting and tick the stop checkbox for
  // nothing.
  if (window_->width() == laid_out_width_ && window_->height() == laid_out_height_) return;
  laid_out_width_ = window_->width();
  laid_out_height_ = window_->height();
  relayout_window();
}

// Runs straight from Qt's resize event, so it can occur inside pump_events while a command is
// painting. With no drawing open the canvas is resized and cleared; otherwise
// apply_deferred_resize finishes the work later and keeps the painting.
void Shell::relayout_window() {
  Session& s = *session_;
  SharedState& st = s.state;
  // Placed first, because the canvas sizes read further down come from this control's geometry.
  place(kCanvas);
  // A painter may hold the surface and the grids between two pumps: while a
  // drawing is open they change only once the command has ended.
  const bool drawing = st.drawing_active || s.draw.is_open();
  if (!drawing) {
    s.resize_canvas();
    clear_canvas(s);
    deferred_surface_ = false;
  } else {
    deferred_surface_ = true;
  }
  for (int n : {kLogoImage, kPostProcessLabel, kPostProcessList, kSemiAutoCheck, kStrokeCountLabel, kStrokeCountField,
                kOpacityLabel, kOpacityField, kSizeXLabel, kSizeXField, kSizeYLabel, kSizeYField, kUndoButton,
                kSaveButton}) {
    place(n);
  }
  if (!drawing) {
    // Here the grids follow the decoded picture's size plus one, not the canvas size used at
    // start-up.
    s.working_grid.dimension(st.decoded_width + 1, st.decoded_height + 1);
    s.source_grid.dimension(st.decoded_width + 1, st.decoded_height + 1);
    deferred_grids_ = false;
  } else {
    deferred_grids_ = true;
  }
  st.paint_width = canvas_width();
  st.paint_height = canvas_height();
  show_logo();
  // A running command can see this through stop_ticked. The tick stays until something clears it,
  // as nothing here does.
  set_stop(true);
  canvas_dirty_ = true;
}

void Shell::apply_deferred_resize() {
  Session& s = *session_;
  // Leaves the flags set while a drawing is still open, so a later turn tries again.
  if (s.draw.is_open()) return;
  if (deferred_surface_) {
    resize_surface_keeping_content();
    deferred_surface_ = false;
  }
  if (deferred_grids_) {
    s.working_grid.dimension(s.state.decoded_width + 1, s.state.decoded_height + 1);
    s.source_grid.dimension(s.state.decoded_width + 1, s.state.decoded_height + 1);
    deferred_grids_ = false;
  }
}

void Shell::resize_surface_keeping_content() {
  Session& s = *session_;
  // Taken before resize_canvas changes the surface, as the rows are copied back from it.
  const Image old = s.canvas;
  s.resize_canvas();
  // Only the area common to both sizes is copied, 3 bytes per pixel. From 800x600 to 700x650 that
  // is 600 rows of 2100 bytes; what lies beyond is left as resize_canvas made it.
  const int w = std::min(old.width, s.canvas.width);
  const int h = std::min(old.height, s.canvas.height);
  for (int y = 0; y < h; ++y) std::copy_n(old.at(0, y), static_cast<std::size_t>(w) * 3, s.canvas.at(0, y));
  canvas_dirty_ = true;
}

// Reads Linux's coarse monotonic clock, which changes to the system's date and time do not move,
// so the intervals stay valid.
CoarseClock::time_point CoarseClock::now() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

// Shows what the setters only marked as dirty. Unforced calls within 16 ms of the last flush do
// nothing and keep the marks, so a later call still shows the latest state.
void Shell::flush_view(bool force) {
  // QProgressBar repaints at once when its value moves: keep it to the canvas's rate.
  const auto now = CoarseClock::now();
  if (!force && now - last_paint_ < kPaintInterval) return;
  if (progress_dirty_) {
    auto* bar = control_as<QProgressBar>(kProgressBar);
    // An empty range (a run of no strokes) would make Qt's bar show "busy": show
    // it as an empty bar instead, whatever position an earlier run left.
    const bool empty = progress_max_ <= progress_min_;
    // The range goes first because QProgressBar ignores a value outside its current range. A range
    // of 0 to 0 becomes 0 to 1 with the value at 0.
    bar->setRange(progress_min_, empty ? progress_min_ + 1 : progress_max_);
    // A position past the end is held there: 130 in a range of 0 to 100 shows 100. The empty case
    // is split off because clamp needs its lower bound not to exceed the upper.
    bar->setValue(empty ? progress_min_ : std::clamp(progress_, progress_min_, progress_max_));
    progress_dirty_ = false;
  }
  if (canvas_dirty_ && canvas_) {
    // Only schedules the repaint, which takes place when Qt next processes events.
    canvas_->update();
    canvas_dirty_ = false;
  }
  last_paint_ = now;
}

// ---------------------------------------------------------------- Host

void Shell::set_progress_range(int minimum, int maximum) {
  // Stored only, which keeps frequent calls cheap; flush_view moves the bar.
  progress_min_ = minimum;
  progress_max_ = maximum;
  progress_dirty_ = true;
}

void Shell::set_progress(int position) {
  progress_ = position;
  progress_dirty_ = true;
}

// Reads the widget itself, so a tick made during a run counts although its click event is
// discarded.
bool Shell::stop_ticked() { return control_as<QCheckBox>(kStopCheck)->isChecked(); }

void Shell::set_stop(bool ticked) { control_as<QCheckBox>(kStopCheck)->setChecked(ticked); }

void Shell::set_status(std::string_view text) {
  control_as<QLabel>(kStatusText)->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// Returns true only when watch_cancel is set and a click on the undo button was queued. Watching
// also bypasses the 10 ms limit, so no such call is skipped.
bool Shell::pump_events(bool watch_cancel) {
  const auto now = CoarseClock::now();
  if (!watch_cancel && now - last_pump_ < kPumpInterval) return false;
  last_pump_ = now;
  // Comes before processEvents so that the repaint it schedules can be carried out in the same
  // pump.
  flush_view(false);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (watch_cancel) {
    const auto cancel = std::find_if(queue_.begin(), queue_.end(), [](const Event& e) {
      return e.kind == EventKind::Control && e.item == kUndoButton;
    });
    if (cancel != queue_.end()) {
      // Drops everything up to and including the click, but keeps what came after it for the loop:
      // of Draw, undo, Clean, only Clean remains.
      queue_.erase(queue_.begin(), cancel + 1);
      return true;
    }
  }
  // Events that were already waiting behind the running command are dropped as well, so a second
  // click on Draw does not start another run.
  queue_.clear();
  return false;
}

void Shell::canvas_changed() { canvas_dirty_ = true; }

int Shell::canvas_width() { return canvas_ ? canvas_->width() : 0; }

int Shell::canvas_height() { return canvas_ ? canvas_->height() : 0; }

std::string Shell::field_text(int number) {
  // The checked cast gives null for a missing control or one that is not a line edit, and the
  // answer is then an empty string.
  auto* field = qobject_cast<QLineEdit*>(control(number));
  return field ? field->text().toStdString() : std::string{};
}

bool Shell::semi_auto_checked() { return control_as<QCheckBox>(kSemiAutoCheck)->isChecked(); }

void Shell::tone(int hz, int ms) {
  if (tone_output) tone_output(hz, ms);
}

// Falls back to 96 as long as there is no window to ask.
int Shell::dots_per_inch() { return window_ ? window_->logicalDpiY() : 96; }

}  // namespace tl
