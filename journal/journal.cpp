#include "journal/journal.h"

#include <array>
#include <charconv>
#include <cinttypes>
#include <fstream>
#include <iterator>
#include <utility>

#include "hand/pressure.h"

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

constexpr std::array<std::string_view, 4> kMouseNames{"move", "down", "up", "other"};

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
    if (done_) return std::nullopt;
    const auto space = rest_.find(' ');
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

// One step's line, without its pump prefix; false when it is not one.
bool parse_step(std::string_view line, JournalStep& step) {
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
        if (w.word() != std::optional<std::string_view>("-")) return false;
      } else {
        Words again(*size_word);
        const auto size = again.number<std::uint64_t>();
        const auto hash = w.number<std::uint64_t>(16);
        if (!size || !hash) return false;
        step.file_known = true;
        step.size = *size;
        step.hash = *hash;
      }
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
      if (!w.at_end()) {
        const auto p = w.decimal();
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
  return w.at_end();
}

}  // namespace

std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t h) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::optional<FileStamp> stamp_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  FileStamp stamp{0, fnv1a64({})};
  std::array<char, 1 << 16> buffer;
  while (in) {
    in.read(buffer.data(), buffer.size());
    const auto got = static_cast<std::size_t>(in.gcount());
    stamp.hash = fnv1a64({buffer.data(), got}, stamp.hash);
    stamp.size += got;
  }
  if (in.bad()) return std::nullopt;
  return stamp;
}

bool is_command_kind(StepKind kind) { return row_of(kind).command; }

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
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016" PRIx64, step.hash);
        line += " " + std::to_string(step.size) + " " + hex;
      } else {
        line += " - -";
      }
      [[fallthrough]];
    case Args::Text: line += " " + escape(step.text); break;
    case Args::Mouse: {
      const int k = step.number >= 0 && step.number < 4 ? step.number : 3;
      line += " " + std::string(kMouseNames[static_cast<std::size_t>(k)]);
      add(step.x);
      add(step.y);
      add(step.buttons);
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

std::optional<Journal> parse_journal(std::string_view text, std::string* error) {
  Journal j;
  int number = 0;
  auto damaged = [&](std::string_view why) -> std::optional<Journal> {
    if (error) *error = "line " + std::to_string(number) + ": " + std::string(why);
    return std::nullopt;
  };
  bool seed = false, canvas = false, dpi = false;
  while (!text.empty()) {
    ++number;
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return damaged("cut short (no end of line)");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (number == 1) {
      if (line != kJournalVersionLine) return damaged("not a journal of this version");
      continue;
    }
    Words w(line);
    if (!seed || !canvas || !dpi) {
      const auto verb = w.word();
      if (!seed && verb == std::optional<std::string_view>("seed")) {
        const auto v = w.number<std::uint64_t>();
        if (!v || !w.at_end()) return damaged("bad seed");
        j.seed = *v;
        seed = true;
      } else if (seed && !canvas && verb == std::optional<std::string_view>("canvas")) {
        const auto cw = w.number<int>(), ch = w.number<int>();
        if (!cw || !ch || *cw < 5 || *ch < 5 || *cw > 32767 || *ch > 32767 || !w.at_end()) return damaged("bad canvas size");
        j.canvas_width = *cw;
        j.canvas_height = *ch;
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
      Words p(body.substr(1, space - 1));
      const auto k = p.number<int>();
      if (!k || *k < 1) return damaged("bad pump number");
      step.pump = *k;
      body.remove_prefix(space + 1);
    }
    if (!parse_step(body, step)) return damaged("not a command");
    if (step.pump > 0) {
      if (is_command_kind(step.kind) && step.kind != StepKind::Annule)
        return damaged("a command cannot happen during another");
      if (j.steps.empty() || !j.steps.back().is_command()) return damaged("a change during no command");
      JournalStep& owner = j.steps.back();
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
  return j;
}

std::optional<Journal> read_journal_file(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open it";
    return std::nullopt;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parse_journal(text, error);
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
    s.pump = 0;
    write(journal_line(s));
  }
}

bool JournalRecorder::open_file(const std::string& path, std::string* reason) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    if (reason) *reason = "cannot write " + path;
    return false;
  }
  if (file_) std::fclose(file_);
  file_ = f;
  for (const std::string& line : lines_) std::fprintf(file_, "%s\n", line.c_str());
  std::fflush(file_);
  return true;
}

void JournalRecorder::command(JournalStep step) {
  step.pump = 0;
  step.during.clear();
  pumps_ = 0;
  write(journal_line(step));
  last_ = std::move(step);
}

JournalStep load_step(const std::string& path) {
  JournalStep step = journal_step(StepKind::Load, 0, path);
  if (const auto stamp = stamp_file(path)) {
    step.file_known = true;
    step.size = stamp->size;
    step.hash = stamp->hash;
  }
  return step;
}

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
  if (file_) {
    std::fprintf(file_, "%s\n", line.c_str());
    std::fflush(file_);
  }
  lines_.push_back(std::move(line));
}

}  // namespace tl
