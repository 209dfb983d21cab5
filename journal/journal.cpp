/*
 * Turns a session's steps into lines of text and back. A table of step kinds drives both
 * directions, so a line from journal_line is one that parse_step can take apart again.
 * parse_journal reads a whole text: the version line, then the seed, canvas and dpi lines, then
 * the steps, hanging changes that carry a pump number on the command before them, and it stops at
 * the first bad line with that line's number. The recorder goes the other way: it is started
 * first, then told of commands and changes as they come, keeping the lines in memory and copying
 * them to a file when one is open.
 */
#include "journal/journal.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstring>
#include <utility>

#include "hand/pressure.h"
#include "paint/ids.h"
#include "platform/file_io.h"
#include "platform/image_codec.h"
#include "styles/catalogue.h"
#include "styles/post_process.h"

namespace tl {

namespace {

// What follows a step's name on its line.
enum class Args {
  None,
  Flag,        // 0 or 1
  Number,      // a whole number
  Sides,       // W H
  NumberText,  // a number, then a text to the end of the line
  Text,        // a text to the end of the line
  Load,        // SIZE HASH (or - -), then the path
  Mouse,       // KIND X Y BUTTONS [PRESSURE]
  Pressure,    // a pressure mode's word
};

// One row per kind of step: both the reader and the writer go by it.
struct KindRow {
  StepKind kind;
  std::string_view name;
  Args args;
  bool command;  // a command, rather than a change that reaches the window
};

constexpr KindRow kKinds[] = {
    {StepKind::Field, "field", Args::NumberText, false},
    {StepKind::Stop, "stop", Args::Flag, false},
    {StepKind::Semi, "semi", Args::Flag, false},
    {StepKind::Resize, "resize", Args::Sides, false},
    {StepKind::PenUp, "penup", Args::None, false},
    {StepKind::Pressure, "pressure", Args::Pressure, false},
    {StepKind::Annule, "annule", Args::None, true},  // taken during a command, it is a change
    {StepKind::Draw, "draw", Args::Number, true},
    {StepKind::Clean, "clean", Args::None, true},
    {StepKind::Load, "load", Args::Load, true},
    {StepKind::Post, "post", Args::Number, true},
    {StepKind::Style, "style", Args::Number, true},
    {StepKind::Font, "font", Args::Text, true},
    {StepKind::Credits, "credits", Args::None, true},
    {StepKind::Mouse, "mouse", Args::Mouse, true},
    {StepKind::Undo, "undo", Args::None, true},
    {StepKind::Redo, "redo", Args::None, true},
};

// Indexed by the value of CanvasMouse (Move 0, LeftDown 1, LeftUp 2, Other 3), which a mouse step
// keeps in its number. Reordering either one changes what existing journals mean.
constexpr std::array<std::string_view, 4> kMouseNames{"move", "down", "up", "other"};

// A kind with no row in the table gets the first one, field, and would be written and classed as a
// field change. A new StepKind therefore needs its row in kKinds.
const KindRow& row_of(StepKind k) {
  for (const KindRow& r : kKinds)
    if (r.kind == k) return r;
  return kKinds[0];
}

// Texts run to the end of the line: a backslash, a line feed and a carriage return are escaped.
std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Undoes escape. A backslash at the very end or before any character but a backslash, n or r makes
// the whole text invalid, since escape writes no such pair.
std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

// Reads words separated by single spaces from one line.
class Words {
 public:
  explicit Words(std::string_view line) : rest_(line) {}
  std::optional<std::string_view> word() {
    // done_ is kept apart from an empty rest_ because a trailing space still leaves one more,
    // empty, word. "undo " gives "undo" and is then not at its end, so the line is refused.
    if (done_) return std::nullopt;
    const auto space = rest_.find(' ');
    // With no space left, find gives npos and substr takes all that remains.
    const std::string_view w = rest_.substr(0, space);
    if (space == std::string_view::npos) {
      done_ = true;
      rest_ = {};
    } else {
      rest_.remove_prefix(space + 1);
    }
    return w;
  }
  template <class T>
  std::optional<T> number(int base = 10) {
    const auto w = word();
    if (!w || w->empty()) return std::nullopt;
    T v{};
    const auto [end, ec] = std::from_chars(w->data(), w->data() + w->size(), v, base);
    // The number must fill the word: "12x" stops short of the end and is refused, as is a value
    // too large for T. from_chars takes no leading space or plus sign either.
    if (ec != std::errc() || end != w->data() + w->size()) return std::nullopt;
    return v;
  }
  std::optional<double> decimal() {
    const auto w = word();
    if (!w || w->empty()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(w->data(), w->data() + w->size(), v);
    if (ec != std::errc() || end != w->data() + w->size()) return std::nullopt;
    return v;
  }
  // The rest of the line as one text (empty when nothing follows).
  std::string_view rest() {
    // Marks the line as used up even when nothing was left, so "field 14" without a text reads as
    // an empty text.
    done_ = true;
    return std::exchange(rest_, {});
  }
  bool at_end() const { return done_; }

 private:
  std::string_view rest_;
  bool done_ = false;
};

std::optional<bool> flag(Words& w) {
  const auto n = w.number<int>();
  if (!n || (*n != 0 && *n != 1)) return std::nullopt;
  return *n == 1;
}

// Why a canvas control of w x h cannot be on any screen; empty when it can.
std::string too_large_for_a_screen(int w, int h) {
  // The product is taken in 64 bits so that two large sides cannot overflow an int. Only upper
  // limits are tested here; the callers deal with zero and negative sides.
  if (w <= kMaxJournalCanvasSide && h <= kMaxJournalCanvasSide && std::int64_t{w} * h <= kMaxJournalCanvasPixels)
    return {};
  return "a canvas of " + std::to_string(w) + " x " + std::to_string(h) + " is larger than a screen shows (at most " +
         std::to_string(kMaxJournalCanvasSide) + " a side and 7680 x 4320 pixels in all)";
}

// One step's line, without its pump prefix; false when it is not one.
bool parse_step(std::string_view line, JournalStep& step) {
  // On false the step may be half filled, and the caller has to drop it. Cases whose last argument
  // is a text return at once, since the text takes the rest of the line; the others break and go
  // through the check for leftover words at the end.
  Words w(line);
  const auto verb = w.word();
  if (!verb) return false;
  const KindRow* found = nullptr;
  for (const KindRow& r : kKinds)
    if (r.name == *verb) found = &r;
  if (!found) return false;
  step.kind = found->kind;
  switch (found->args) {
    case Args::None: break;
    case Args::Flag: {
      const auto v = flag(w);
      if (!v) return false;
      step.number = *v;
      break;
    }
    case Args::Number: {
      const auto n = w.number<int>();
      if (!n) return false;
      step.number = *n;
      break;
    }
    case Args::Sides: {
      const auto cw = w.number<int>(), ch = w.number<int>();
      // A side of 0 is allowed: the window may be shrunk to nothing for a time. parse_journal
      // checks that the last size is not empty.
      if (!cw || !ch || *cw < 0 || *ch < 0 || *cw > 32767 || *ch > 32767) return false;
      step.x = *cw;
      step.y = *ch;
      break;
    }
    case Args::NumberText: {
      const auto c = w.number<int>();
      if (!c) return false;
      step.number = *c;
      const auto text = unescape(w.rest());
      if (!text) return false;
      step.text = *text;
      return true;
    }
    case Args::Load: {
      const auto size_word = w.word();
      if (!size_word) return false;
      if (*size_word == "-") {
        // An unknown file is written as two dashes, and one dash without the other is refused.
        if (w.word() != std::optional<std::string_view>("-")) return false;
      } else {
        // The word was already taken from the line to see whether it is a dash, so it gets a
        // reader of its own to be parsed as a number. The hash is still to come and is read from
        // the line.
        Words again(*size_word);
        const auto size = again.number<std::uint64_t>();
        const auto hash = w.number<std::uint64_t>(16);
        if (!size || !hash) return false;
        step.file_known = true;
        step.size = *size;
        step.hash = *hash;
      }
      // What remains is the path, read just as a plain text is.
      [[fallthrough]];
    }
    case Args::Text: {
      const auto text = unescape(w.rest());
      if (!text) return false;
      step.text = *text;
      return true;
    }
    case Args::Mouse: {
      const auto kind = w.word();
      int k = -1;
      for (std::size_t i = 0; i < kMouseNames.size(); ++i)
        if (kind && *kind == kMouseNames[i]) k = static_cast<int>(i);
      const auto x = w.number<int>(), y = w.number<int>(), b = w.number<int>();
      if (k < 0 || !x || !y || !b) return false;
      step.number = k;
      step.x = *x;
      step.y = *y;
      step.buttons = *b;
      // The pressure is optional because the writer drops it at 1; without it step.pressure stays
      // as the caller passed it in.
      if (!w.at_end()) {
        const auto p = w.decimal();
        // Put as a negated range so that "nan", which from_chars accepts, fails both comparisons
        // and is refused.
        if (!p || !(*p >= 0.0 && *p <= 1.0)) return false;
        step.pressure = *p;
      }
      break;
    }
    case Args::Pressure: {
      const auto word = w.word();
      const auto mode = word ? pressure_mode_named(*word) : std::nullopt;
      if (!mode) return false;
      step.number = static_cast<int>(*mode);
      break;
    }
  }
  // Extra words make the line invalid: "draw 3 4" is refused rather than read as "draw 3".
  return w.at_end();
}

// Why a step that parsed names nothing the window has; empty when it names
// something. Row -1 is a list with nothing highlighted (a click below its
// rows), which the window records and which paints nothing.
std::string names_nothing(const JournalStep& step) {
  auto row = [&](int count, std::string_view what) -> std::string {
    if (step.number >= -1 && step.number < count) return {};
    return std::string(row_of(step.kind).name) + " " + std::to_string(step.number) + " names no " + std::string(what) +
           " (0 to " + std::to_string(count - 1) + ")";
  };
  switch (step.kind) {
    case StepKind::Draw:
    case StepKind::Style: return row(kStyleCount, "style");
    case StepKind::Post: return row(kPostProcessCount, "post-process entry");
    case StepKind::Field:
      for (int f : {kStrokeCountField, kOpacityField, kSizeXField, kSizeYField})
        if (step.number == f) return {};
      return "field " + std::to_string(step.number) + " names no field (14, 16, 20 or 22)";
    case StepKind::Mouse:
      // Three bits, one per button, give 0 to 7; 5, for instance, is left and middle together.
      if (step.buttons >= 0 && step.buttons <= 7) return {};
      return "mouse buttons " + std::to_string(step.buttons) + " name no buttons (0 to 7)";
    default: return {};
  }
}

}  // namespace

// Passing the result back in as h carries the hash on, so hashing a file in chunks gives the same
// value as hashing it whole. The bytes are taken as unsigned because a negative char would be
// sign-extended and flip the upper bits of h.
std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t h) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::optional<FileStamp> stamp_file(const std::string& path, std::string* reason) {
  const int fd = open_regular_file(path, max_picture_file_bytes(), reason);
  if (fd < 0) return std::nullopt;
  // Hashing no bytes returns the starting value itself, which the loop then carries from chunk to
  // chunk. An empty file thus ends with size 0 and that value.
  FileStamp stamp{0, fnv1a64({})};
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A signal interrupted the read before any byte came; it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before the close, which may overwrite errno.
      if (reason) *reason = std::string("cannot read: ") + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    stamp.hash = fnv1a64({buffer.data(), static_cast<std::size_t>(n)}, stamp.hash);
    stamp.size += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  return stamp;
}

bool is_command_kind(StepKind kind) { return row_of(kind).command; }

// The inverse of parse_step, with the pump prefix added: a resize to 800 x 600 in pump 3 becomes
// "@3 resize 800 600". The steps in step.during are not written here, as each has a line of its
// own.
std::string journal_line(const JournalStep& step) {
  std::string line = step.pump > 0 ? "@" + std::to_string(step.pump) + " " : std::string();
  const KindRow& row = row_of(step.kind);
  line += row.name;
  auto add = [&line](auto v) { line += " " + std::to_string(v); };
  switch (row.args) {
    case Args::None: break;
    case Args::Flag:
    case Args::Number: add(step.number); break;
    case Args::Sides:
      add(step.x);
      add(step.y);
      break;
    case Args::NumberText:
      add(step.number);
      line += " " + escape(step.text);
      break;
    case Args::Load:
      if (step.file_known) {
        // Sixteen hex digits and the terminating zero. No 0x goes in front, since the reader's
        // base 16 parse would stop at the x.
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016" PRIx64, step.hash);
        line += " " + std::to_string(step.size) + " " + hex;
      } else {
        line += " - -";
      }
      [[fallthrough]];
    case Args::Text: line += " " + escape(step.text); break;
    case Args::Mouse: {
      // A number outside the table is written as "other" instead of indexing past its end.
      const int k = step.number >= 0 && step.number < 4 ? step.number : 3;
      line += " " + std::string(kMouseNames[static_cast<std::size_t>(k)]);
      add(step.x);
      add(step.y);
      add(step.buttons);
      // Full pressure is left out, so a mouse's lines stay short. Other values keep six
      // significant digits: a third is written as 0.333333, so a replay may press very slightly
      // differently from the live stroke.
      if (step.pressure != 1.0) {
        char p[32];
        std::snprintf(p, sizeof p, " %.6g", step.pressure);
        line += p;
      }
      break;
    }
    case Args::Pressure: line += " " + std::string(pressure_mode_word(static_cast<PressureMode>(step.number))); break;
  }
  return line;
}

// Any fault gives up the whole journal: damaged puts the current line number into the error and
// returns nothing, so no partly read journal comes out. The error pointer may be null.
std::optional<Journal> parse_journal(std::string_view text, std::string* error) {
  Journal j;
  int number = 0;
  auto damaged = [&](std::string_view why) -> std::optional<Journal> {
    if (error) *error = "line " + std::to_string(number) + ": " + std::string(why);
    return std::nullopt;
  };
  bool seed = false, canvas = false, dpi = false;
  struct {
    int w = 0, h = 0, line = 0;
  } last_size;  // the canvas control's size after the latest line that set it
  // A journal passed through an editor may have gained a byte-order mark and
  // CRLF line ends; a carriage return of a text is always escaped, so a bare
  // one before the line feed is only ever the line end.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    ++number;
    const auto end = text.find('\n');
    // A last line without its line feed is refused even if it would parse: "draw 12" cut to "draw
    // 1" would otherwise pass for another style.
    if (end == std::string_view::npos) return damaged("cut short (no end of line)");
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    text.remove_prefix(end + 1);
    if (number == 1) {
      if (line != kJournalVersionLine) return damaged("not a journal of this version");
      continue;
    }
    Words w(line);
    // The three header lines have a fixed order, as each is accepted only once the one before it
    // has been seen. No step is read until all three are there.
    if (!seed || !canvas || !dpi) {
      const auto verb = w.word();
      if (!seed && verb == std::optional<std::string_view>("seed")) {
        const auto v = w.number<std::uint64_t>();
        if (!v || !w.at_end()) return damaged("bad seed");
        j.seed = *v;
        seed = true;
      } else if (seed && !canvas && verb == std::optional<std::string_view>("canvas")) {
        const auto cw = w.number<int>(), ch = w.number<int>();
        if (!cw || !ch || !w.at_end()) return damaged("bad canvas size");
        if (*cw < kMinJournalCanvasSide || *ch < kMinJournalCanvasSide) return damaged("the canvas is empty");
        if (const std::string why = too_large_for_a_screen(*cw, *ch); !why.empty()) return damaged(why);
        j.canvas_width = *cw;
        j.canvas_height = *ch;
        last_size = {*cw, *ch, number};
        canvas = true;
      } else if (canvas && verb == std::optional<std::string_view>("dpi")) {
        const auto v = w.number<int>();
        if (!v || *v < 1 || *v > 10000 || !w.at_end()) return damaged("bad dpi");
        j.dots_per_inch = *v;
        dpi = true;
      } else {
        return damaged("the seed, canvas and dpi lines come first");
      }
      continue;
    }
    JournalStep step;
    step.line = number;
    std::string_view body = line;
    if (!body.empty() && body.front() == '@') {
      const auto space = body.find(' ');
      if (space == std::string_view::npos) return damaged("a pump number without a change");
      // In "@3 resize 800 600" the space is at index 2, so one character from index 1 on is the
      // number, and the step proper starts at index 3.
      Words p(body.substr(1, space - 1));
      const auto k = p.number<int>();
      if (!k || *k < 1) return damaged("bad pump number");
      step.pump = *k;
      body.remove_prefix(space + 1);
    }
    // A blank line ends up here too: its one word is empty and matches no kind.
    if (!parse_step(body, step)) return damaged("not a command");
    if (const std::string why = names_nothing(step); !why.empty()) return damaged(why);
    if (step.kind == StepKind::Resize) {
      if (const std::string why = too_large_for_a_screen(step.x, step.y); !why.empty()) return damaged(why);
      last_size = {step.x, step.y, number};
    }
    if (step.pump > 0) {
      // Annule is marked as a command in the table but may also arrive while another command runs,
      // so it is let through.
      if (is_command_kind(step.kind) && step.kind != StepKind::Annule)
        return damaged("a command cannot happen during another");
      // A pumped change belongs to the latest top-level step, which must be a command. After a
      // plain resize at top level, for example, there is nothing for it to have happened during.
      if (j.steps.empty() || !j.steps.back().is_command()) return damaged("a change during no command");
      JournalStep& owner = j.steps.back();
      // Several changes may share a pump, so 2, 2, 5 is fine while 5, 2 is refused.
      if (!owner.during.empty() && owner.during.back().pump > step.pump) return damaged("pump numbers go back");
      owner.during.push_back(std::move(step));
    } else {
      j.steps.push_back(std::move(step));
    }
  }
  if (!dpi) {
    ++number;
    return damaged("the journal ends before its header does");
  }
  // The window may be shrunk to nothing for a while, but a session that ends
  // so has no canvas to save.
  if (last_size.w < kMinJournalCanvasSide || last_size.h < kMinJournalCanvasSide) {
    // The error names the line that last set the size, not the end of the file where the check is
    // made.
    number = last_size.line;
    return damaged("the canvas ends empty (" + std::to_string(last_size.w) + " x " + std::to_string(last_size.h) + ")");
  }
  return j;
}

std::optional<Journal> read_journal_file(const std::string& path, std::string* error) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (!read_whole_file(path, bytes, &reason, kMaxJournalBytes)) {
    // Matches the exact wording read_whole_file gives as its reason; if that wording changes, the
    // plain reason is shown instead.
    if (error) *error = reason == "file too large" ? "larger than a journal may be (64 MB)" : reason;
    return std::nullopt;
  }
  return parse_journal({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, error);
}

// ---------------------------------------------------------------- recorder

JournalRecorder::~JournalRecorder() {
  if (file_) std::fclose(file_);
}

void JournalRecorder::start(std::uint64_t seed, int canvas_w, int canvas_h, int dots_per_inch,
                            const std::vector<JournalStep>& settings) {
  lines_.clear();
  pumps_ = 0;
  in_pump_ = false;
  write(std::string(kJournalVersionLine));
  write("seed " + std::to_string(seed));
  write("canvas " + std::to_string(canvas_w) + " " + std::to_string(canvas_h));
  write("dpi " + std::to_string(dots_per_inch));
  for (JournalStep s : settings) {
    // Settings are written as top-level changes, because no command has run yet that a pumped
    // change could belong to, and parse_journal would refuse one.
    s.pump = 0;
    write(journal_line(s));
  }
}

// The new file is opened before the old one is closed, so a path that cannot be opened leaves the
// current file in use. The lines recorded so far are then written out, so recording may begin
// before a file is chosen. True means that the file was opened; a write that fails afterwards is
// reported through on_file_failure.
bool JournalRecorder::open_file(const std::string& path, std::string* reason) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    if (reason) *reason = "cannot write " + path;
    return false;
  }
  if (file_) std::fclose(file_);
  file_ = f;
  for (const std::string& line : lines_) put(line);
  flush();
  return true;
}

void JournalRecorder::put(const std::string& line) {
  if (file_ && std::fprintf(file_, "%s\n", line.c_str()) < 0) file_failed();
}

void JournalRecorder::flush() {
  if (file_ && std::fflush(file_) != 0) file_failed();
}

// Gives up the file but not the recording: with file_ null, put and flush do nothing and later
// lines are still kept in memory. errno is read first because fclose may change it, and file_ is
// cleared before the callback runs so that the closed file is not used again.
void JournalRecorder::file_failed() {
  const std::string why = std::strerror(errno);
  std::fclose(file_);
  file_ = nullptr;
  if (on_file_failure) on_file_failure("cannot write the journal: " + why);
}

// Begins a new command with an empty list of changes and the pump count back at 0. The step is
// kept in last_, where change adds what happens while it runs.
void JournalRecorder::command(JournalStep step) {
  step.pump = 0;
  step.during.clear();
  pumps_ = 0;
  write(journal_line(step));
  last_ = std::move(step);
}

// A file that cannot be read still gives a step, with its path but no size or hash, which
// journal_line writes as two dashes.
JournalStep load_step(const std::string& path) {
  JournalStep step = journal_step(StepKind::Load, 0, path);
  if (const auto stamp = stamp_file(path)) {
    step.file_known = true;
    step.size = stamp->size;
    step.hash = stamp->hash;
  }
  return step;
}

// Inside a pump the change takes the current pump number and is also added to the running command;
// outside one it is a top-level line and last_ is left alone.
void JournalRecorder::change(JournalStep step) {
  step.pump = in_pump_ ? pumps_ : 0;
  write(journal_line(step));
  if (in_pump_) last_.during.push_back(std::move(step));
}

std::string JournalRecorder::text() const {
  std::string out;
  for (const std::string& line : lines_) out += line + "\n";
  return out;
}

void JournalRecorder::write(std::string line) {
  put(line);
  // Flushed line by line, so that the lines already handed to the system outlast a crash of the
  // program.
  flush();
  lines_.push_back(std::move(line));
}

}  // namespace tl
