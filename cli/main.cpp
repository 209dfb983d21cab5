// tachelune-render: paints pictures without the window. Each input is one
// painting job, the window's commands run in a row: loaded as the Load command
// does (stretched to the canvas), painted by Draw with the chosen style on the
// window's start-up canvas, passed through the post-process entries and saved
// as the Save command does (PNG at the picture's decoded size).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "cli/headless_host.h"
#include "paint/session.h"
#include "paint/surface/random.h"
#include "paint/surface/text_to_int.h"
#include "styles/catalogue.h"
#include "styles/job.h"
#include "styles/post_process.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFile = 1;
constexpr int kExitUsage = 2;

// The signal that asked us to stop (SIGINT, SIGTERM), 0 until then. The painting
// under way stops as for the stop checkbox, nothing more is written, and the exit
// status is 128 + the signal as shells expect; a second signal ends at once.
std::atomic<int> interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written from a signal handler");

extern "C" void on_stop_signal(int signal_number) {
  if (interrupted.exchange(signal_number) != 0) _exit(128 + signal_number);
}

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

const char kUsage[] =
    "usage: tachelune-render [options] INPUT OUTPUT\n"
    "       tachelune-render [options] -o DIR INPUT...\n"
    "\n"
    "Paints INPUT (JPEG, PNG or BMP) with one of the 36 styles and writes a PNG.\n"
    "\n"
    "  --style N|LABEL     style index 0..35 or its label (default 0; see --list-styles)\n"
    "  --post N            post-process entry 0..19 after the style; repeatable, run in order\n"
    "  --seed N            seed of the random strokes (same seed, same picture)\n"
    "  --canvas WxH        the canvas control's size, default 750x610\n"
    "  --semi-auto         one pass of the style's painter with the values below\n"
    "  --strokes N         stroke count (default 1000)\n"
    "  --size-x N          stroke size x (default 10)\n"
    "  --size-y N          stroke size y (default 10)\n"
    "  --opacity N         opacity (default 255; also read by the post-process filters)\n"
    "  --keep-canvas-size  save at the canvas size instead of the picture's size\n"
    "  -o DIR              write DIR/<input name>.png for every INPUT\n"
    "  -j N                paint N inputs at a time (default: the number of cores)\n"
    "  --progress          status texts even when stderr is not a terminal (one line each)\n"
    "  --quiet             no status texts, no progress bar\n"
    "  --list-styles       print the styles and exit\n"
    "  --version           print the version and exit\n"
    "  --help              print this help and exit\n";

struct Options {
  int style = 0;
  std::vector<int> posts;
  std::optional<std::uint64_t> seed;
  int canvas_w = 750, canvas_h = 610;
  bool semi_auto = false;
  std::string strokes = "1000", size_x = "10", size_y = "10", opacity = "255";
  bool keep_canvas_size = false;
  std::string out_dir;
  int jobs = 0;
  bool quiet = false, force_progress = false;
  std::vector<std::string> inputs;
};

struct UsageError {
  std::string message;
};

template <class T>
std::optional<T> parse_number(const std::string& text) {
  T v{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return v;
}

// A field text as the window's digit fields would hold it; a minus sign is let
// through since the program reads fields with text_to_int anyway.
std::string field_value(const std::string& option, const std::string& text) {
  if (!parse_number<std::int32_t>(text)) throw UsageError{option + " needs a whole number, not '" + text + "'"};
  return text;
}

int parse_style(const std::string& text) {
  if (auto n = parse_number<int>(text)) {
    if (*n < 0 || *n >= tl::kStyleCount) throw UsageError{"--style must be 0..35, not " + text};
    return *n;
  }
  if (auto found = tl::find_style(text)) return *found;
  throw UsageError{"no style is called '" + text + "' (see --list-styles)"};
}

void parse_canvas(const std::string& text, Options& o) {
  const auto x = text.find('x');
  std::optional<int> w, h;
  if (x != std::string::npos) {
    w = parse_number<int>(text.substr(0, x));
    h = parse_number<int>(text.substr(x + 1));
  }
  // The surface is 4 pixels smaller than the control; pictures stop at 32767.
  if (!w || !h || *w < 5 || *h < 5 || *w > 32767 || *h > 32767)
    throw UsageError{"--canvas needs WxH with sides from 5 to 32767, not '" + text + "'"};
  o.canvas_w = *w;
  o.canvas_h = *h;
}

// Returns the exit code for options that end the program at once (--help ...).
std::optional<int> parse(int argc, char** argv, Options& o) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{arg + " needs a value"};
      return argv[++i];
    };
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      o.inputs.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (arg == "--version") {
      std::puts("tachelune-render Version 1.14");
      return kExitOk;
    } else if (arg == "--list-styles") {
      for (const tl::StyleEntry& e : tl::style_catalogue()) std::printf("%2d  \"%.*s\"\n", e.index, static_cast<int>(e.label.size()), e.label.data());
      return kExitOk;
    } else if (arg == "--style") {
      o.style = parse_style(value());
    } else if (arg == "--post") {
      const std::string v = value();
      const auto n = parse_number<int>(v);
      if (!n || *n < 0 || *n >= tl::kPostProcessCount) throw UsageError{"--post must be 0..19, not '" + v + "'"};
      o.posts.push_back(*n);
    } else if (arg == "--seed") {
      const std::string v = value();
      const auto n = parse_number<std::uint64_t>(v);
      if (!n) throw UsageError{"--seed needs a non-negative whole number, not '" + v + "'"};
      o.seed = *n;
    } else if (arg == "--canvas") {
      parse_canvas(value(), o);
    } else if (arg == "--semi-auto") {
      o.semi_auto = true;
    } else if (arg == "--strokes") {
      o.strokes = field_value(arg, value());
    } else if (arg == "--size-x") {
      o.size_x = field_value(arg, value());
    } else if (arg == "--size-y") {
      o.size_y = field_value(arg, value());
    } else if (arg == "--opacity") {
      o.opacity = field_value(arg, value());
    } else if (arg == "--keep-canvas-size") {
      o.keep_canvas_size = true;
    } else if (arg == "-o") {
      o.out_dir = value();
      if (o.out_dir.empty()) throw UsageError{"-o needs a folder"};
    } else if (arg == "-j") {
      const std::string v = value();
      const auto n = parse_number<int>(v);
      if (!n || *n < 1) throw UsageError{"-j needs a positive number, not '" + v + "'"};
      o.jobs = *n;
    } else if (arg == "--quiet" || arg == "-q") {
      o.quiet = true;
    } else if (arg == "--progress") {
      o.force_progress = true;
    } else {
      throw UsageError{"unknown option " + arg};
    }
  }
  if (o.out_dir.empty() && o.inputs.size() != 2) throw UsageError{"give INPUT and OUTPUT (or -o DIR and inputs)"};
  if (!o.out_dir.empty() && o.inputs.empty()) throw UsageError{"give at least one INPUT after -o DIR"};
  return std::nullopt;
}

// Paints one picture in its own session; returns an error message or "".
std::string paint_one(const Options& o, const tl::PaintingJob& job, bool show_progress, bool terminal) {
  std::map<int, std::string> fields{{tl::kStrokeCountField, o.strokes},
                                    {tl::kOpacityField, o.opacity},
                                    {tl::kSizeXField, o.size_x},
                                    {tl::kSizeYField, o.size_y}};
  tl::cli::HeadlessHost host(o.canvas_w, o.canvas_h, fields, o.semi_auto, show_progress, terminal, &interrupted);
  tl::Session s(host, o.seed ? *o.seed : tl::time_seed());
  tl::load_embedded_pictures(s.images);
  s.state.semi_auto = o.semi_auto;
  s.state.current_size_x = tl::text_to_int32(o.size_x);
  s.state.current_size_y = tl::text_to_int32(o.size_y);

  const std::string error = tl::run_painting_job(s, job, [] { return interrupted != 0; });
  host.finish_line();
  return error;
}

std::string output_in(const std::string& dir, const std::string& input) {
  std::filesystem::path name = std::filesystem::path(input).filename();
  name.replace_extension(".png");
  return (std::filesystem::path(dir) / name).string();
}

int run(const Options& o) {
  std::vector<tl::PaintingJob> jobs;
  auto add_job = [&](const std::string& in, const std::string& out) {
    jobs.push_back({in, out, o.style, o.posts, o.keep_canvas_size});
  };
  if (o.out_dir.empty()) {
    add_job(o.inputs[0], o.inputs[1]);
  } else {
    std::error_code ec;
    if (!std::filesystem::is_directory(o.out_dir, ec)) {
      std::fprintf(stderr, "tachelune-render: cannot write to %s: not a folder\n", o.out_dir.c_str());
      return kExitFile;
    }
    for (const std::string& in : o.inputs) add_job(in, output_in(o.out_dir, in));
  }
  const bool terminal = isatty(STDERR_FILENO);
  const bool progress = !o.quiet && (o.force_progress || terminal);

  auto exit_code = [](bool failed) { return interrupted != 0 ? 128 + interrupted : failed ? kExitFile : kExitOk; };
  if (jobs.size() == 1) {
    const std::string error = paint_one(o, jobs[0], progress, terminal);
    if (!error.empty()) std::fprintf(stderr, "tachelune-render: %s\n", error.c_str());
    return exit_code(!error.empty());
  }

  // One session per thread; the threads take the next input as they finish.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers = std::min<std::size_t>(jobs.size(), o.jobs > 0 ? static_cast<std::size_t>(o.jobs) : cores);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex console;
  auto work = [&] {
    for (std::size_t i = next++; i < jobs.size() && interrupted == 0; i = next++) {
      const std::string error = paint_one(o, jobs[i], false, false);
      std::lock_guard lock(console);
      if (!error.empty()) {
        failed = true;
        std::fprintf(stderr, "tachelune-render: %s\n", error.c_str());
      } else if (progress) {
        std::fprintf(stderr, "%s -> %s\n", jobs[i].input.c_str(), jobs[i].output.c_str());
      }
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  return exit_code(failed);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  try {
    if (auto code = parse(argc, argv, o)) return *code;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tachelune-render: %s\n%s", e.message.c_str(), "Try 'tachelune-render --help'.\n");
    return kExitUsage;
  }
  catch_stop_signals();
  return run(o);
}
