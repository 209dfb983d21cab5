// Window 0 built from one table of controls, its re-layout after a resize, and
// the start-up and shut-down around it.
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSignalBlocker>
#include <algorithm>
#include <map>
#include <thread>

#include "app/layout.h"
#include "app/qt_image.h"
#include "app/shell.h"
#include "assets/embedded.h"
#include "journal/run_step.h"
#include "paint/canvas_ops.h"
#include "paint/font_list.h"
#include "surface/font_table.h"
#include "paint/picture.h"
#include "surface/text_to_int.h"
#include "paint/session_tablet.h"
#include "styles/catalogue.h"
#include "render/job.h"
#include "styles/post_process.h"

namespace tl {

namespace {

// Turns the table of controls into Qt widgets and carries their signals to the rest of the
// program. Button, list and canvas signals go to Shell::post as events; edits of fields and
// checkboxes also pass through note_control_change to note_change, which feeds the journal and,
// outside a command, step_done. start_up must put the preferences into the session state before
// create_window, which takes the window's place and size from there, and it starts recording once
// the window is shown. A resize runs from the window's on_resize through window_resized to
// relayout_window, which places the canvas, notes the step and then lets the core react. shut_down
// reads the geometry back into the preferences, and the destructor joins the workers before the
// window goes.
enum class Kind { Label, Button, Field, Checkbox, FontList, List, Progress, Image, Canvas };
// Back colour: the toolkit's, the window's, or black (the two lists).
enum class Back { Toolkit, Window, Black };

// One row describes one control. The number is both the index into controls_ and the key
// control_rect uses for its rectangle, so it must be unique and within the bounds of controls_.
// make_control reads number, kind and caption; create_window applies the rest.
struct ControlRow {
  int number;
  Kind kind;
  const char* caption;
  int comic_points;  // 0: the toolkit's font
  Back back;
  bool window_text;  // text in the window's text colour
  bool shown;
};

// In creation order, which is also the order of the image slots the controls
// take and of their stacking.
constexpr ControlRow kControls[] = {
    {kTitleLabel, Kind::Label, "Tachelune", 20, Back::Window, true, true},
    {kTabletLabel, Kind::Label, "Wacom Ready ;)", 10, Back::Window, true, true},
    {kMascotButton, Kind::Button, "", 0, Back::Toolkit, false, true},
    {kStatusText, Kind::Label, "", 0, Back::Window, true, true},
    {kLoadButton, Kind::Button, "Load_image", 0, Back::Toolkit, false, true},
    {kFontList, Kind::FontList, "", 0, Back::Toolkit, false, false},
    {kStylesLabel, Kind::Label, "Styles", 10, Back::Window, true, true},
    {kStyleList, Kind::List, "", 0, Back::Black, true, true},
    {kPostProcessLabel, Kind::Label, "Post Process", 0, Back::Window, true, true},
    {kPostProcessList, Kind::List, "", 0, Back::Black, true, true},
    {kStopCheck, Kind::Checkbox, "stop Process", 0, Back::Window, false, true},
    {kDrawButton, Kind::Button, "Draw", 0, Back::Toolkit, false, true},
    {kProgressBar, Kind::Progress, "", 0, Back::Toolkit, false, true},
    {kCleanButton, Kind::Button, "Clean", 0, Back::Toolkit, false, true},
    {kSemiAutoCheck, Kind::Checkbox, "Mode semi-auto", 0, Back::Toolkit, false, true},
    {kStrokeCountLabel, Kind::Label, "Nb de coup", 0, Back::Window, true, false},
    {kStrokeCountField, Kind::Field, "1000", 0, Back::Window, true, false},
    {kOpacityLabel, Kind::Label, "Transparence (0-255)", 0, Back::Window, true, false},
    {kOpacityField, Kind::Field, "255", 0, Back::Window, true, false},
    {kSizeXLabel, Kind::Label, "Taille_x", 0, Back::Window, true, false},
    {kSizeXField, Kind::Field, "10", 0, Back::Toolkit, false, false},
    {kSizeYLabel, Kind::Label, "Taille_y", 0, Back::Window, true, false},
    {kSizeYField, Kind::Field, "10", 0, Back::Toolkit, false, false},
    {kUndoButton, Kind::Button, "Annule", 0, Back::Toolkit, false, true},
    {kSaveButton, Kind::Button, "Sauve", 0, Back::Toolkit, false, true},
    {kLogoImage, Kind::Image, "", 0, Back::Toolkit, false, true},
    {kCanvas, Kind::Canvas, "", 0, Back::Toolkit, false, true},
};

// The pen's part of the canvas's context menu, under its heading.
constexpr std::pair<PressureMode, const char*> kPressureChoices[] = {
    {PressureMode::SizeAndOpacity, "Taille et transparence"},
    {PressureMode::SizeOnly, "Taille seule"},
    {PressureMode::OpacityOnly, "Transparence seule"},
    {PressureMode::Off, "Sans effet"},
};

QColor qcolour(Colour c) { return QColor(red_of(c), green_of(c), blue_of(c)); }

// Sets two palette roles because widgets differ in which one they paint: labels use Window, while
// fields and lists use Base. Without autoFillBackground a plain label would let its parent show
// through.
void set_back(QWidget* w, QColor c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  p.setColor(QPalette::Base, c);
  // A checkbox fills its back with the button colour.
  if (qobject_cast<QCheckBox*>(w)) p.setColor(QPalette::Button, c);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// WindowText serves labels, Text serves fields and lists; setting both lets one function do for
// every kind in the table.
void set_text(QWidget* w, QColor c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  w->setPalette(p);
}

// Where the family is not installed, Qt substitutes another font, so text widths can differ
// between machines.
QFont comic(int points) {
  QFont f(QStringLiteral("Comic Sans MS"));
  f.setPointSize(points);
  f.setStyleStrategy(QFont::PreferQuality);
  return f;
}

}  // namespace

// hardware_concurrency may return 0 when the count is unknown, hence the lower bound of one
// thread. The timer does no work itself: it fires once per start and raises woke_. tone_output is
// a replaceable function, so a caller can put a silent one in its place after construction.
Shell::Shell(FileDialogs& dialogs, std::uint64_t seed) : dialogs_(dialogs), seed_(seed) {
  session_ = std::make_unique<Session>(*this, seed);
  // Every core lays the strokes; the bytes are those of one thread.
  session_->threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  wake_.setSingleShot(true);
  QObject::connect(&wake_, &QTimer::timeout, [this] { woke_ = true; });
  tone_output = [this](int hz, int ms) { tones_.play(hz, ms); };
}

// The cancel flag is raised before the join so that the worker can see it while we wait. Every
// worker has to be joined here, since destroying a joinable std::thread ends the program. The
// event filter leaves qApp before its object dies, and the window is destroyed explicitly because
// its widgets hold callbacks that use this Shell's members.
Shell::~Shell() {
  if (full_size_) {
    full_size_->cancelled = 1;
    full_size_->worker.join();
  }
  cancel_view_repaint();
  for (auto& job : view_stopping_) job->worker.join();
  if (window_hook_) qApp->removeEventFilter(window_hook_.get());
  window_.reset();
}

// The order matters: session, preferences, window, tablet, journal, history. Each step reads what
// the one before it set up; the field values, for instance, exist only once create_window has
// built the fields.
void Shell::start_up(const PreferencesPlaces& places) {
  places_ = places;
  Session& s = *session_;
  SharedState& st = s.state;
  // Linux has no pen-tablet library, so this stays 0 there; pens reach us as mouse events.
  st.tablet_available = tablet_.available();
  start_session(s);
  st.window_width = 1050;
  st.window_height = 760;
  st.current_style = 0;
  st.drawing_active = false;
  st.font_families.clear();

  // Starts from the session's current values, so whatever read_preferences leaves alone keeps its
  // start-up value, such as the 1050 by 760 window set above.
  Preferences prefs{st.window_x, st.window_y, st.window_width, st.window_height, st.picture_path, steps_.pressure_mode};
  read_preferences(places_, prefs);
  keep_shape_ = prefs.keep_shape;
  // A window saved on another screen layout is fitted to the present primary screen; with no
  // screen the read values are used as they are.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect g = screen->availableGeometry();
    fit_to_screen(prefs, g.x(), g.y(), g.width(), g.height());
  }
  // Copied back before create_window, which takes the geometry from the state and ticks the pen
  // menu's entry from steps_.pressure_mode.
  steps_.pressure_mode = prefs.pen_pressure;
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
  // Read from the widgets so that state and fields agree from the start: with the table's captions
  // both sizes become 10.
  st.current_size_x = text_to_int32(field_text(kSizeXField));
  st.current_size_y = text_to_int32(field_text(kSizeYField));
  window_->show();
  accepting_ = true;

  // The journal opens with the values a run depends on, because nothing was recorded while the
  // window was being built. With the table's captions the four fields give 1000, 255, 10 and 10.
  std::vector<JournalStep> settings;
  for (int f : {kStrokeCountField, kOpacityField, kSizeXField, kSizeYField})
    settings.push_back(journal_step(StepKind::Field, f, field_text(f)));
  settings.push_back(journal_step(StepKind::Semi, semi_auto_checked()));
  settings.push_back(journal_step(StepKind::Stop, stop_ticked()));
  // The mode the preferences gave, when it is not the one a replay starts with.
  if (steps_.pressure_mode != StepContext{}.pressure_mode)
    settings.push_back(journal_step(StepKind::Pressure, static_cast<int>(steps_.pressure_mode)));
  // The font table was filled before the window could tell the resolution.
  journal_.start(seed_, canvas_width(), canvas_height(), dots_per_inch(), settings);
  // Until here note_change and record_command drop what they are given, so changes made while
  // building do not appear as steps ahead of the journal's start.
  recording_ = true;
  steps_.history = &history_;
  history_.start(s, steps_);
}

// The callback is set before the file is opened and holds its own copy of path, since it can run
// long after this call returns. It writes to the status text, so the controls must have been built
// by the time it runs.
bool Shell::open_journal_file(const std::string& path, std::string* reason) {
  // Lines the file no longer takes are kept in memory; the user is told once.
  journal_.on_file_failure = [this, path](const std::string& why) {
    set_status("Journal non écrit : " + why);
    control(kStatusText)->setToolTip(QString::fromStdString(path + "\n" + why));
  };
  return journal_.open_file(path, reason);
}

// The one way in for changes that are not commands. in_pump is sampled before the journal takes
// the change; a change inside a command goes to the journal alone, while one outside is also
// reported through step_done as a step of its own.
void Shell::note_change(const JournalStep& change) {
  if (!recording_) return;
  // During a command it belongs to it, and the history gets it with it.
  const bool top_level = !journal_.in_pump();
  journal_.change(change);
  if (top_level) step_done(*session_, change, steps_, 0);
}

// Called from the widgets' signals after the widget has changed, so the value read here is the new
// one. A number that is neither one of the two checkboxes nor a line edit is ignored.
void Shell::note_control_change(int number) {
  if (number == kStopCheck || number == kSemiAutoCheck) {
    const bool ticked = control_as<QCheckBox>(number)->isChecked();
    if (number == kStopCheck) session_->stopped_by_resize = false;  // the user's own tick stays
    note_change(journal_step(number == kStopCheck ? StepKind::Stop : StepKind::Semi, ticked));
  } else if (qobject_cast<QLineEdit*>(control(number))) {
    note_change(journal_step(StepKind::Field, number, field_text(number)));
  }
}

void Shell::record_command(const JournalStep& step) {
  if (recording_) journal_.command(step);
}

// The widget must already be in controls_. A small window can make a computed extent negative, so
// a width of -5, for example, becomes 0.
void Shell::place(int number) {
  const ControlRect r = control_rect(number, window_->width(), window_->height());
  controls_[number]->setGeometry(r.x, r.y, std::max(0, r.w), std::max(0, r.h));
}

namespace {

// Widgets are children of w, which owns and deletes them; the returned pointer is a plain
// reference. The callbacks hold the shell by reference, so it must outlive the window, and copy
// the number. They pass an event to post instead of acting inside the Qt signal.
QWidget* make_control(Shell& shell, const ControlRow& row, QWidget* w) {
  const int number = row.number;
  const QString text = QString::fromUtf8(row.caption);
  auto click = [&shell, number] { shell.post({EventKind::Control, number, ControlAction::Click}); };
  auto change = [&shell, number] { shell.post({EventKind::Control, number, ControlAction::Change}); };
  switch (row.kind) {
    case Kind::Label: {
      auto* l = new QLabel(text, w);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // static texts sit at their control's top left
      // A text wider than its control goes on a second line rather than being cut.
      l->setWordWrap(true);
      return l;
    }
    case Kind::Button: {
      auto* b = new QPushButton(text, w);
      QObject::connect(b, &QPushButton::clicked, click);
      return b;
    }
    case Kind::Field: {
      auto* f = new QLineEdit(text, w);
      // Lets through digits or an empty text, with no sign and no limit on length, so code that
      // parses a field has to cope with both an empty and a very long one. The field owns the
      // validator.
      f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), f));
      // textChanged fires for text set by code as well as for typing, so both are noted. The
      // change is noted before its event is posted.
      QObject::connect(f, &QLineEdit::textChanged, [&shell, number, change] {
        shell.note_control_change(number);
        change();
      });
      return f;
    }
    case Kind::Checkbox: {
      auto* c = new QCheckBox(text, w);
      // clicked, not toggled: a tick set by code through setChecked does not emit it. Otherwise
      // such a tick would be recorded as the user's own and would clear stopped_by_resize.
      QObject::connect(c, &QCheckBox::clicked, [&shell, number, click] {
        shell.note_control_change(number);
        click();
      });
      return c;
    }
    case Kind::FontList: {
      auto* fonts = new QComboBox(w);
      fonts->setEditable(false);
      // activated comes from a choice by the user, even of the entry already selected, and not
      // from setCurrentIndex.
      QObject::connect(fonts, &QComboBox::activated, change);
      return fonts;
    }
    case Kind::List: {
      auto* list = new ListControl(w);
      list->on_event = change;
      return list;
    }
    case Kind::Progress: {
      auto* bar = new QProgressBar(w);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      return bar;
    }
    case Kind::Image: {
      auto* logo = new QLabel(w);
      logo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      logo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return logo;
    }
    case Kind::Canvas: {
      auto* canvas = new CanvasView(w);
      canvas->on_mouse = [&shell](ControlAction action, int x, int y, int buttons, double pressure) {
        shell.post({EventKind::Control, kCanvas, action, x, y, buttons, pressure});
      };
      return canvas;
    }
  }
  // Reached only for a value outside the enum, as every Kind returns above.
  return nullptr;
}

}  // namespace

// Builds all controls in table order, then hides those not shown, then fills the two lists, which
// needs their widgets in place. Everything happens before the window is shown, so it appears
// complete.
void Shell::create_window() {
  Session& s = *session_;
  SharedState& st = s.state;
  window_ = std::make_unique<MainWindow>();
  window_->setWindowTitle(QString::fromStdString("Tachelune " + st.version_text));
  window_->resize(std::max(0, st.window_width), std::max(0, st.window_height));
  window_->move(st.window_x, st.window_y);
  // Closing just raises a flag here; the widgets stay alive for whatever code is running at that
  // moment.
  window_->on_close = [this] { close_requested_ = true; };
  window_->on_resize = [this] { window_resized(); };
  window_->on_drop = [this](const std::string& path) { post({EventKind::Drop, 0, ControlAction::Click, 0, 0, 0, 1.0, path}); };
  // The minimum can enlarge a window that was asked to be smaller, so the laid-out size is read
  // after it. A resize arriving now is ignored, as canvas_ is not set yet.
  window_->setMinimumSize(kMinWindowWidth, kMinWindowHeight);
  laid_out_width_ = window_->width();
  laid_out_height_ = window_->height();

  st.window_colour = kWindowColour;
  st.text_colour = kTextColour;
  const QColor back = qcolour(st.window_colour);
  const QColor text = qcolour(st.text_colour);
  window_->background = back;

  for (const ControlRow& row : kControls) {
    QWidget* c = make_control(*this, row, window_.get());
    // Stored before place is called, which looks the widget up by its number.
    controls_[row.number] = c;
    c->setObjectName(QStringLiteral("control %1").arg(row.number));
    place(row.number);
    if (row.comic_points > 0) c->setFont(comic(row.comic_points));
    if (row.back != Back::Toolkit) set_back(c, row.back == Back::Black ? QColor(Qt::black) : back);
    if (row.window_text) set_text(c, text);
    switch (row.number) {
      case kMascotButton: {
        auto* mascot = static_cast<QPushButton*>(c);
        mascot->setIcon(QIcon(to_pixmap(s.images.get(kMascotSlot))));
        mascot->setIconSize(QSize(64, 64));
        break;
      }
      case kFontList: {
        fill_font_list();
        const QSignalBlocker quiet(c);
        static_cast<QComboBox*>(c)->setCurrentIndex(0);
        break;
      }
      case kStyleList: {
        auto* styles = static_cast<ListControl*>(c);
        // Icon mode would let the user drag entries about, so Static pins them, and Adjust
        // arranges the grid again when the list's width changes. A cell 84 high leaves 20 for the
        // label and spacing beside a 64 high icon.
        styles->setViewMode(QListView::IconMode);
        styles->setIconSize(QSize(64, 64));
        styles->setMovement(QListView::Static);
        styles->setResizeMode(QListView::Adjust);
        styles->setWrapping(true);
        styles->setWordWrap(true);
        styles->setGridSize(QSize(118, 84));
        styles->setToolTip(QStringLiteral("Liste des Styles"));
        break;
      }
      case kSemiAutoCheck: c->setAutoFillBackground(true); break;  // the toolkit's own colours, not the window's
      case kLogoImage: show_logo(); break;
      case kCanvas:
        // Setting canvas_ also opens window_resized for business. The canvas is therefore the last
        // row of the table: relayout_window places other controls and would find null pointers if
        // one of them came later.
        canvas_ = static_cast<CanvasView*>(c);
        canvas_->set_surface(&s.canvas);
        // Both callbacks look the photo up at each call instead of keeping a pointer, so a newly
        // loaded picture is found without telling the canvas. The second gives null while nothing
        // has been decoded.
        canvas_->photo_on_canvas = [this] { return session_->images.get(kPictureSlot); };
        canvas_->photo_own_size = [this] { return steps_.decoded.empty() ? nullptr : &steps_.decoded; };
        canvas_->on_view_changed = [this] { update_view_note(); };
        start_session_canvas(s);
        create_canvas_menu();
        break;
      default: break;
    }
  }
  // Qt shows children along with their parent unless they were hidden explicitly, hence this pass
  // before the window is shown.
  for (const ControlRow& row : kControls) {
    if (!row.shown) control(row.number)->setVisible(false);
  }
  install_window_hook();
  fill_style_list();
  fill_post_process_list();
}

// A popup, not a modal menu: a right click during a Draw must not hold the run.
// Its commands go through the loop as their shortcuts do (a run discards them).
void Shell::create_canvas_menu() {
  canvas_menu_ = new QMenu(canvas_);
  std::vector<std::pair<int, QAction*>> commands;
  // Several rows may name the same item: the first one with a text makes the entry and later ones
  // add their keys to it, with or without a text. A row without a text that comes before its
  // item's entry is skipped, so the row with the text must come first.
  for (const ShortcutRow& row : shortcut_rows()) {
    const auto known = std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.first == row.item; });
    if (known != commands.end()) {
      QList<QKeySequence> keys = known->second->shortcuts();
      keys.append(QKeySequence(row.keys));
      known->second->setShortcuts(keys);
      continue;
    }
    if (!row.menu_text) continue;
    QAction* command = canvas_menu_->addAction(QString::fromUtf8(row.menu_text));
    command->setShortcut(QKeySequence(row.keys));
    // The keys are shown here and taken by the window's hook; in the menu they
    // act only while it is open.
    command->setShortcutContext(Qt::WidgetShortcut);
    command->setShortcutVisibleInContextMenu(true);
    QObject::connect(command, &QAction::triggered, [this, item = row.item] { post({EventKind::Shortcut, item}); });
    commands.emplace_back(row.item, command);
  }
  // The lambda keeps its own copy of the list, since the local one is gone when the menu opens.
  // Undo and redo are checked afresh at each opening because the history changes in between.
  QObject::connect(canvas_menu_, &QMenu::aboutToShow, [this, commands] {
    for (const auto& [item, action] : commands) {
      if (item == kShortcutUndo) action->setEnabled(history_.can_undo());
      if (item == kShortcutRedo) action->setEnabled(history_.can_redo());
    }
  });
  // What the canvas shows: the photo in the painting's place (as B held does),
  // and the photo's own shape instead of the stretch.
  QAction* before = canvas_menu_->addAction(QStringLiteral("Avant / après"));
  before->setShortcut(QKeySequence(Qt::Key_B));
  before->setShortcutContext(Qt::WidgetShortcut);
  before->setShortcutVisibleInContextMenu(true);
  before->setCheckable(true);
  // triggered is not emitted by setChecked, so refreshing the tick when the menu opens does not
  // call show_before again. The same holds for the entry below.
  QObject::connect(before, &QAction::triggered, [this](bool on) { show_before(on); });
  QAction* shape = canvas_menu_->addAction(QString::fromUtf8("Garder la forme de la photo"));
  shape->setCheckable(true);
  QObject::connect(shape, &QAction::triggered, [this](bool on) { set_keep_shape(on); });
  // The view can change without the menu, for instance through the B key, so the ticks are read
  // from the actual state at each opening.
  QObject::connect(canvas_menu_, &QMenu::aboutToShow, [this, before, shape] {
    before->setChecked(canvas_->showing_before());
    shape->setChecked(keep_shape_);
  });
  canvas_menu_->addSection(QStringLiteral("Pression du stylet"));
  // The group is exclusive by default, so choosing one mode unticks the others. The first tick
  // comes from steps_.pressure_mode, which start_up has set by now.
  auto* group = new QActionGroup(canvas_menu_);
  for (const auto& [mode, text] : kPressureChoices) {
    QAction* choice = canvas_menu_->addAction(QString::fromUtf8(text));
    choice->setCheckable(true);
    choice->setChecked(mode == steps_.pressure_mode);
    group->addAction(choice);
    // The mode is copied into the lambda, because the loop's own variable does not live until the
    // entry is chosen.
    QObject::connect(choice, &QAction::triggered, [this, m = mode] { set_pressure_mode(m); });
  }
  canvas_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(canvas_, &QWidget::customContextMenuRequested,
                   [this](QPoint at) { canvas_menu_->popup(canvas_->mapToGlobal(at)); });
}

// The tl:: is needed: inside the class the plain name finds this member, not the free function
// that fills st.font_families. Items are appended, so a second call would list the families twice.
void Shell::fill_font_list() {
  SharedState& st = session_->state;
  tl::fill_font_list(*session_);
  auto* list = control_as<QComboBox>(kFontList);
  for (const std::string& family : st.font_families) list->addItem(QString::fromStdString(family));
}

// Gives each thumbnail slot one copy and each style an entry in catalogue order, so a row in the
// list is the style's index in the catalogue.
void Shell::fill_style_list() {
  ImageStore& images = session_->images;
  // Every thumbnail slot gets its copy, in the order of the slots, then those
  // of styles whose thumbnails lie past them.
  std::map<int, int> copy_of;  // slot -> its copy
  auto copy_slot = [&](int from) {
    // Several styles may share a thumbnail, and most of the range may already be done: the first
    // request makes the copy and later ones reuse it, taking no further slot.
    if (copy_of.count(from)) return;
    const int slot = images.new_slot();
    // A failed copy is remembered as 0, and the style then gets an entry without an icon. The slot
    // from new_slot stays taken, so the numbering does not shift back.
    copy_of[from] = images.copy(from, slot) ? slot : 0;
  };
  for (int slot = kFirstThumbnailSlot; slot <= kLastThumbnailSlot; ++slot) copy_slot(slot);
  for (const StyleEntry& style : style_catalogue()) copy_slot(style.thumbnail_slot);
  auto* list = control_as<ListControl>(kStyleList);
  for (const StyleEntry& style : style_catalogue()) {
    // Always finds an entry, since the loop above passed every style's slot through copy_slot.
    const int copy = copy_of[style.thumbnail_slot];
    // The label's length is passed along, so the text need not end in a null character. Giving the
    // list to the constructor appends the item and hands over its ownership.
    auto* item = new QListWidgetItem(QString::fromUtf8(style.label.data(), static_cast<qsizetype>(style.label.size())), list);
    if (copy != 0) item->setIcon(QIcon(to_pixmap(images.get(copy))));
  }
  list->select_quietly(0);
}

void Shell::fill_post_process_list() {
  auto* list = control_as<ListControl>(kPostProcessList);
  // Entries are added in index order, so the selected row is the number post_process_label knows
  // the entry by.
  for (int entry = 0; entry < kPostProcessCount; ++entry) {
    const std::string_view label = post_process_label(entry);
    list->addItem(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())));
  }
  // Between an entry's filter and its end beep.
  steps_.select_off = [list] { list->select_quietly(0); };
}

void Shell::show_logo() {
  control_as<QLabel>(kLogoImage)->setPixmap(to_pixmap(session_->images.get(kLogoSlot), true));
}

// The loaded picture's thumbnail, or the logo while no picture is loaded.
void Shell::show_preview() {
  const Session& s = *session_;
  auto* preview = control_as<QLabel>(kLogoImage);
  preview->setVisible(true);
  // Slot 0 means there is no thumbnail.
  const Image* thumbnail = s.state.picture_thumbnail ? s.images.get(s.state.picture_thumbnail) : nullptr;
  // The decoded size must be positive because the scale below divides by it; without it the
  // thumbnail is shown as it stands.
  if (s.images.has(kPictureSlot) && thumbnail && keep_shape_ && s.state.decoded_width > 0 && s.state.decoded_height > 0) {
    // The thumbnail at the photo's shape, the rest dark, as the canvas shows it.
    QPixmap shaped(thumbnail->width, thumbnail->height);
    shaped.fill(QColor(24, 24, 24));
    // The smaller ratio makes the whole photo fit. For a 200 by 100 thumbnail and a 400 by 400
    // photo the ratios are 0.5 and 0.25, so the picture is drawn 100 by 100, starting at x 50 and
    // y 0, with dark bands on both sides.
    const double scale = std::min(static_cast<double>(thumbnail->width) / s.state.decoded_width,
                                  static_cast<double>(thumbnail->height) / s.state.decoded_height);
    const QSizeF size(s.state.decoded_width * scale, s.state.decoded_height * scale);
    QPainter p(&shaped);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The source is the entire thumbnail, so this rescales it to the photo's proportions and crops
    // nothing.
    p.drawPixmap(QRectF(QPointF((thumbnail->width - size.width()) / 2, (thumbnail->height - size.height()) / 2), size),
                 to_pixmap(thumbnail, true), QRectF(0, 0, thumbnail->width, thumbnail->height));
    // Painting has to end before the pixmap is handed to the label, which shares its data.
    p.end();
    preview->setPixmap(shaped);
  } else if (s.images.has(kPictureSlot) && thumbnail) {
    preview->setPixmap(to_pixmap(thumbnail, true));
  } else {
    show_logo();
  }
}

// pos() includes the window frame and width() and height() leave it out, just as move() and
// resize() expect in create_window, so a saved geometry comes back unchanged. It is read before
// the window is hidden. The window itself lives on until the destructor.
std::optional<std::filesystem::path> Shell::shut_down() {
  accepting_ = false;
  SharedState& st = session_->state;
  const QPoint outer = window_->pos();
  Preferences prefs{outer.x(), outer.y(), window_->width(), window_->height(), st.picture_path, steps_.pressure_mode};
  prefs.keep_shape = keep_shape_;
  const auto written = write_preferences(places_, prefs);
  window_->hide();
  return written;
}

// Gives null for a number out of range, so callers with an arbitrary number must check the result.
QWidget* Shell::control(int number) const {
  return number >= 0 && number < static_cast<int>(controls_.size()) ? controls_[number] : nullptr;
}

// ---------------------------------------------------------------- resize

void Shell::window_resized() {
  if (!canvas_) return;  // still being built
  // Events that leave the size as it was stop here; otherwise each would add a resize step to the
  // journal and lay the window out again.
  if (window_->width() == laid_out_width_ && window_->height() == laid_out_height_) return;
  laid_out_width_ = window_->width();
  laid_out_height_ = window_->height();
  relayout_window();
}

void Shell::relayout_window() {
  // The canvas goes first, so that the step below carries its new size. The step is noted before
  // the core acts on the resize, which keeps the cause ahead of its effects in the journal.
  place(kCanvas);
  JournalStep resize = journal_step(StepKind::Resize);
  resize.x = canvas_width();
  resize.y = canvas_height();
  note_change(resize);
  // The surface, the grids and the stop checkbox are the core's business.
  canvas_control_resized(*session_, steps_.decoded, running_);
  // The controls not named here are not placed again by a resize. A new control whose rectangle
  // depends on the window's size has to be added to this list as well as to the table.
  for (int n : {kLogoImage, kPostProcessLabel, kPostProcessList, kSemiAutoCheck, kStrokeCountLabel, kStrokeCountField,
                kOpacityLabel, kOpacityField, kSizeXLabel, kSizeXField, kSizeYLabel, kSizeYField, kUndoButton,
                kSaveButton}) {
    place(n);
  }
  show_logo();
  canvas_dirty_ = true;
}

// Carries out a resize the core had put off; the canvas is marked for repainting only when there
// was one to apply.
void Shell::apply_deferred_resize() {
  if (apply_pending_resize(*session_, steps_.decoded)) canvas_dirty_ = true;
}

}  // namespace tl
