// The journal of a window session: every command that changes the canvas, the
// colour grids, the settings or the random generator, with what makes it
// repeatable. Text, one line per command, a version line first (the format is
// in the README). Changes that reach the window while a command runs (the stop
// checkbox, a field, a resize, the pen lifted, "Annule" taken) are keyed by the
// pump call of that command they came in, which pins the stroke they stopped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tl {

inline constexpr std::string_view kJournalVersionLine = "tachelune-journal 1";

// A journal is read whole, up to 64 MB (some 2.5 million lines: days of drawing).
inline constexpr std::uint64_t kMaxJournalBytes = std::uint64_t{64} << 20;
// The canvas control is never larger than a screen shows: the largest, 8K
// (7680 x 4320), turned either way or spread over several screens side by
// side, so at most 16384 a side and 7680 x 4320 pixels in all. A canvas or
// resize line beyond is refused; one that ends the journal under 5 x 5 too (no
// canvas to save).
inline constexpr int kMinJournalCanvasSide = 5;
inline constexpr int kMaxJournalCanvasSide = 16384;
inline constexpr std::int64_t kMaxJournalCanvasPixels = std::int64_t{7680} * 4320;

enum class StepKind {
  // Changes: at top level, or during a command at its pump call `pump`.
  Field,   // number = control, text = its new text
  Stop,    // number = 1 ticked, 0 clear
  Semi,    // number = 1 ticked, 0 clear
  Resize,  // x, y = the canvas control's new size
  PenUp,   // a left-button release anywhere in the window, or a pen lifted
  Pressure,  // number = the PressureMode the canvas's menu chose
  Annule,  // top level: the command; during a command: taken by a watched pump
  // Commands.
  Draw,  // number = the style it paints
  Clean,
  Load,     // text = path; file_known, size, hash of its bytes
  Post,     // number = post-process entry
  Style,    // number = style row
  Font,     // text = the family chosen in the list
  Credits,  // the mascot's credits drawn on the canvas
  Mouse,    // number = CanvasMouse, x, y, buttons, pressure
  Undo,     // back one step of the history (Ctrl+Z)
  Redo,     // forward one step again (Ctrl+Shift+Z, Ctrl+Y)
};

struct JournalStep {
  StepKind kind = StepKind::Draw;
  int line = 0;  // in the file, from 1
  int pump = 0;  // 0 at top level
  int number = 0;
  int x = 0, y = 0, buttons = 0;
  double pressure = 1.0;  // full pressure unless a pen said otherwise
  std::string text;
  bool file_known = false;
  std::uint64_t size = 0, hash = 0;
  std::vector<JournalStep> during;  // a command's changes, in order

  bool is_command() const;
};

bool is_command_kind(StepKind kind);
inline bool JournalStep::is_command() const { return is_command_kind(kind) && pump == 0; }

// The load command of `path`, stamped with the file's size and hash when it can be read.
JournalStep load_step(const std::string& path);

// A step with its number (control, flag, entry, row) and text.
inline JournalStep journal_step(StepKind kind, int number = 0, std::string text = {}) {
  JournalStep s;
  s.kind = kind;
  s.number = number;
  s.text = std::move(text);
  return s;
}

struct Journal {
  std::uint64_t seed = 0;
  int canvas_width = 0, canvas_height = 0;
  int dots_per_inch = 96;
  std::vector<JournalStep> steps;  // the start-up settings first, as top-level changes
};

// FNV-1a, 64 bits.
std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t h = 0xcbf29ce484222325ULL);
// Size and hash of a file's bytes; nothing, with the reason, when it is no
// regular file, is larger than a picture may be (max_picture_file_bytes) or
// cannot be read.
struct FileStamp {
  std::uint64_t size = 0, hash = 0;
};
std::optional<FileStamp> stamp_file(const std::string& path, std::string* reason = nullptr);

// The line of a step as the journal holds it (no newline).
std::string journal_line(const JournalStep& step);

// Parses a whole journal; on a damaged line, nothing and "line N: why".
std::optional<Journal> parse_journal(std::string_view text, std::string* error);
// A regular file of at most kMaxJournalBytes, parsed.
std::optional<Journal> read_journal_file(const std::string& path, std::string* error);

// Records a session as it happens: always in memory, and into a file when one
// is open, flushed at every line so that a crash keeps what came before. When
// the file stops taking lines (a full disk), it is closed and said once through
// on_file_failure; the recording goes on in memory.
class JournalRecorder {
 public:
  JournalRecorder() = default;
  JournalRecorder(const JournalRecorder&) = delete;
  JournalRecorder& operator=(const JournalRecorder&) = delete;
  ~JournalRecorder();

  // Starts afresh: version and header lines, then the settings the session starts with.
  void start(std::uint64_t seed, int canvas_w, int canvas_h, int dots_per_inch, const std::vector<JournalStep>& settings);
  // Writes what is recorded so far into `path`, and every later line as it comes.
  bool open_file(const std::string& path, std::string* reason = nullptr);

  // A command: its line, and its pump calls are counted from here.
  void command(JournalStep step);
  // A change: inside a pump it belongs to the running command, otherwise it stands alone.
  void change(JournalStep step);
  void pump_begin() {
    ++pumps_;
    in_pump_ = true;
  }
  void pump_end() { in_pump_ = false; }
  void skip_pumps(int calls) { pumps_ += calls; }

  const std::vector<std::string>& lines() const { return lines_; }
  // The last command with the changes that have reached it so far.
  const JournalStep& last_command() const { return last_; }
  bool in_pump() const { return in_pump_; }
  std::string text() const;

  std::function<void(const std::string& reason)> on_file_failure;

 private:
  void write(std::string line);
  // Appends to the file; on failure closes it and says so.
  void put(const std::string& line);
  void flush();
  void file_failed();

  std::vector<std::string> lines_;
  JournalStep last_;
  std::FILE* file_ = nullptr;
  int pumps_ = 0;
  bool in_pump_ = false;
};

}  // namespace tl
