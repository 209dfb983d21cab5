// The renderer's command line: every option declared once (CLI11), from which
// the parser, the --help text and the check against the manual page all come.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tachelune.h"

namespace tachelune::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFile = 1;
inline constexpr int kExitUsage = 2;

struct Options {
  std::uint64_t max_pixels = 0;  // 0: the decoders' own budget
  int style = 0;
  std::vector<int> posts;
  std::optional<std::uint64_t> seed;
  tl_size_kind size = TL_SIZE_OWN;
  int width = 0, height = 0;  // of the size: a long side, W x H
  int canvas_w = 750, canvas_h = 610;
  int threads = 0;  // 0: the machine's cores
  bool semi_auto = false;
  std::string strokes = "1000", size_x = "10", size_y = "10", opacity = "255";
  bool keep_canvas_size = false;
  std::optional<tl_format> format;
  int quality = 92;
  bool quality_given = false;  // a clip's constant rate factor when given
  bool keep_profile = false, strip = false;
  std::string film;
  int film_seconds = 10, fps = 30;
  std::string out_dir;
  std::string replay;
  int jobs = 0;
  bool quiet = false, force_progress = false;
  std::vector<std::string> inputs;
};

struct UsageError {
  std::string message;
};

// Parses the command line into `o`; throws UsageError. Returns an exit code
// when the command is done already (--help, --version, the lists).
std::optional<int> parse_options(int argc, char** argv, Options& o);

}  // namespace tachelune::cli
