/*
 * Keeps the window's settings in a small text file of groups and "key = value" lines. Reading cuts
 * the text into typed lines and looks each setting up in them, with a default for what is absent;
 * writing produces the whole text afresh, so unknown lines are not carried over. The file lives in
 * the current folder when that can be written, else in the configuration folder. Fitting to the
 * screen is a separate step, since parsing accepts any number.
 */
#include "app/preferences.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace tl {

namespace {

// Blank lines, comments and lines that fit no form are kept as Other, which lookups pass over.
// `value` is filled for keys only.
struct Line {
  enum class Kind { Group, Key, Other };
  Kind kind = Kind::Other;
  std::string name;
  std::string value;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The "\r" is dropped at the end because lines are cut at "\n" while the file is written with
// "\r\n".
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, which a plain char may hold for accented letters;
    // hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a newline `end` is npos and the rest of the text is the last line. A final newline
    // adds no empty line after it.
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    std::string_view s = trim(raw);
    Line line;
    if (s.empty() || s.front() == ';') {
      // comment or empty
    } else if (s.front() == '[') {
      const std::size_t close = s.find(']');
      line.kind = Line::Kind::Group;
      // For "[Path]" the bracket closes at 5, so 4 characters are taken. An unclosed group is
      // named by the whole rest of its line.
      line.name = std::string(s.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else if (const std::size_t eq = s.find('='); eq != std::string_view::npos) {
      // The first "=" divides the line, so a value may contain more of them: "chemin image = a=b"
      // gives "a=b".
      line.kind = Line::Kind::Key;
      line.name = std::string(trim(s.substr(0, eq)));
      line.value = std::string(trim(s.substr(eq + 1)));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The value of `key` in the first group called `group`, up to the next group line.
std::optional<std::string> lookup(const std::vector<Line>& lines, std::string_view group, std::string_view key) {
  std::size_t i = 0;
  while (i < lines.size() && !(lines[i].kind == Line::Kind::Group && same_ignoring_case(lines[i].name, group))) ++i;
  if (i == lines.size()) return std::nullopt;
  // The search ends at the next group line, so a second group of the same name is never read. Of
  // duplicate keys the first wins.
  for (++i; i < lines.size() && lines[i].kind != Line::Kind::Group; ++i) {
    if (lines[i].kind == Line::Kind::Key && same_ignoring_case(lines[i].name, key)) return lines[i].value;
  }
  return std::nullopt;
}

// Optional blanks, an optional sign, digits; anything else reads as 0.
int to_int(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the number is.
    // Results are held to the int range; "-2147483648" also leaves here, with its exact value.
    if (v > INT32_MAX) return negative ? INT32_MIN : INT32_MAX;
  }
  return static_cast<int>(negative ? -v : v);
}

// The fallback is for an absent key only. A key with an empty or wordy value reads as 0, and
// "800px" as 800.
int read_int(const std::vector<Line>& lines, std::string_view group, std::string_view key, int fallback) {
  const auto v = lookup(lines, group, key);
  return v ? to_int(*v) : fallback;
}

}  // namespace

// Every field read here is overwritten, with its default if need be, so earlier values in `p` do
// not survive.
void parse_preferences(std::string_view text, Preferences& p) {
  const std::vector<Line> lines = split_lines(text);
  // "Info" holds the program's name and the file's version; nothing uses them.
  p.window_x = read_int(lines, "Window", "WindowX", 0);
  p.window_y = read_int(lines, "Window", "WindowY", 0);
  p.window_width = read_int(lines, "Window", "WindowX_larg", 800);
  p.window_height = read_int(lines, "Window", "WindowY_haut", 600);
  p.picture_path = lookup(lines, "Path", "chemin image").value_or("c:\\");
  p.pen_pressure = PressureMode::SizeAndOpacity;
  // An absent key and an unknown word both end as SizeAndOpacity.
  if (const auto word = lookup(lines, "Pen", "Pressure"))
    p.pen_pressure = pressure_mode_named(*word).value_or(PressureMode::SizeAndOpacity);
  p.keep_shape = read_int(lines, "View", "KeepShape", 0) != 0;
}

std::string format_preferences(const Preferences& p) {
  std::ostringstream out;
  const char* eol = "\r\n";
  out << "[Info]" << eol << "ApplicationName = Velmora" << eol << "Version = 1.00" << eol;
  out << "[Window]" << eol << ";  Les Window dimensions" << eol << "; " << eol;
  out << "WindowX = " << p.window_x << eol << "WindowY = " << p.window_y << eol;
  out << "WindowX_larg = " << p.window_width << eol << "WindowY_haut = " << p.window_height << eol;
  out << "[Path]" << eol << "chemin image = " << p.picture_path << eol;
  // A file that never had the setting changed keeps exactly its twelve lines.
  if (p.pen_pressure != PressureMode::SizeAndOpacity)
    out << "[Pen]" << eol << "Pressure = " << pressure_mode_word(p.pen_pressure) << eol;
  // Written only when set, as its absence reads back as false.
  if (p.keep_shape) out << "[View]" << eol << "KeepShape = 1" << eol;
  return out.str();
}

std::filesystem::path default_config_folder(const char* xdg_config_home, const char* home) {
  // A variable that is set but empty counts as unset. With neither usable the result is an empty
  // path, which the reading and writing below take as no configuration folder.
  if (xdg_config_home && *xdg_config_home) return std::filesystem::path(xdg_config_home) / "tachelune";
  if (home && *home) return std::filesystem::path(home) / ".config" / "tachelune";
  return {};
}

// Sizes come before positions, whose upper limits depend on them: on a screen 1920 wide starting
// at 0, a window 800 wide gets x at most 1120. The inner min keeps each lower bound within the
// screen, since clamp needs low <= high even on a screen smaller than the minimum.
void fit_to_screen(Preferences& p, int screen_x, int screen_y, int screen_w, int screen_h) {
  p.window_width = std::clamp(p.window_width, std::min(kMinWindowWidth, screen_w), screen_w);
  p.window_height = std::clamp(p.window_height, std::min(kMinWindowHeight, screen_h), screen_h);
  p.window_x = std::clamp(p.window_x, screen_x, screen_x + screen_w - p.window_width);
  p.window_y = std::clamp(p.window_y, screen_y, screen_y + screen_h - p.window_height);
}

namespace {

// The folder the file is read from and written to.
std::filesystem::path preferences_folder(const PreferencesPlaces& places) {
  std::error_code ec;
  // Creating a file in a folder needs both write and search permission on it.
  const bool current_writable = std::filesystem::is_directory(places.current_folder, ec) &&
                                ::access(places.current_folder.c_str(), W_OK | X_OK) == 0;
  // With no configuration folder the current one is used even if it cannot be written; its file
  // may still be readable.
  return current_writable || places.config_folder.empty() ? places.current_folder : places.config_folder;
}

}  // namespace

// One folder only is looked in. Whenever nothing is returned, `p` is untouched and the caller's
// values stand.
std::optional<std::filesystem::path> read_preferences(const PreferencesPlaces& places, Preferences& p) {
  const std::filesystem::path folder = preferences_folder(places);
  if (folder.empty()) return std::nullopt;
  const auto file = folder / kPreferencesName;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  parse_preferences(text.str(), p);
  return file;
}

// Writes beside the target and then renames over it, so a reader sees the old file or the new one,
// never a part. The process number keeps two running programs from sharing a temporary file.
bool write_file_whole(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::path temp = file;
  temp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the test, so that a full disk shows here and not after the rename.
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

std::optional<std::filesystem::path> write_preferences(const PreferencesPlaces& places, const Preferences& p) {
  const std::string bytes = format_preferences(p);
  // Writing is tried rather than predicted, and any failure leads on to the configuration folder.
  // An empty folder is skipped, as the bare file name would resolve against the working directory.
  if (!places.current_folder.empty() && write_file_whole(places.current_folder / kPreferencesName, bytes)) {
    return places.current_folder / kPreferencesName;
  }
  if (places.config_folder.empty()) return std::nullopt;
  std::error_code ec;
  // Its error is not looked at: if the folder is still missing, the write below fails.
  std::filesystem::create_directories(places.config_folder, ec);
  if (write_file_whole(places.config_folder / kPreferencesName, bytes)) return places.config_folder / kPreferencesName;
  return std::nullopt;
}

}  // namespace tl
