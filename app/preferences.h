// The preferences file "Velmora.prefs": window position and inner size, the
// last picture path and what a pen's pressure changes, read once at start-up
// and written once at shut-down. No Qt here, so the byte layout and the reading
// rules test without a window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hand/pressure.h"

namespace tl {

inline constexpr const char* kPreferencesName = "Velmora.prefs";

struct Preferences {
  int window_x = 0;
  int window_y = 0;
  int window_width = 1050;
  int window_height = 760;
  std::string picture_path;
  PressureMode pen_pressure = PressureMode::SizeAndOpacity;
  // "Garder la forme de la photo": the canvas shown at the photo's shape.
  bool keep_shape = false;
};

// Reads a file's text into `p`. Every key that the text lacks takes its read
// default (0, 0, 800 x 600, "c:\", size and opacity), not the start-up value.
void parse_preferences(std::string_view text, Preferences& p);
// The twelve CRLF lines that write_preferences puts in the file, then a
// "[Pen]" group when the pressure setting is not the default and a "[View]"
// group when the photo's shape is kept.
std::string format_preferences(const Preferences& p);

// Brings the window's size within [its smallest size, the screen's size] and
// its position onto the screen, so that no file can start the program with no
// window to see or a window too large to allocate.
void fit_to_screen(Preferences& p, int screen_x, int screen_y, int screen_w, int screen_h);
// The window's smallest inner size: every control stays inside it (the
// layout's columns are fixed in pixels) and the preview clears the mascot.
inline constexpr int kMinWindowWidth = 740, kMinWindowHeight = 580;

// Where the file lives: the current folder, or the user's configuration folder
// when the current folder cannot be written (for reading and writing alike).
struct PreferencesPlaces {
  std::filesystem::path current_folder;
  std::filesystem::path config_folder;  // empty: none
};
// $XDG_CONFIG_HOME/tachelune, else $HOME/.config/tachelune (empty without either).
std::filesystem::path default_config_folder(const char* xdg_config_home, const char* home);

// Leaves `p` as it is when there is no file to read (a folder of that name
// included); returns the file read.
std::optional<std::filesystem::path> read_preferences(const PreferencesPlaces& places, Preferences& p);
// Written whole or not at all (temporary file, then rename); returns the file
// written, or nothing when neither place could take it.
std::optional<std::filesystem::path> write_preferences(const PreferencesPlaces& places, const Preferences& p);

// Writes `bytes` to `file` through a temporary file in the same folder and a
// rename, so that a failure leaves any existing file as it was.
bool write_file_whole(const std::filesystem::path& file, std::string_view bytes);

}  // namespace tl
