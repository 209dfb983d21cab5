// tachelune-render: paints pictures without the window. Each input is one
// painting job, the window's commands run in a row: loaded as the Load command
// does (stretched to the canvas), painted by Draw with the chosen style on the
// window's start-up canvas, passed through the post-process entries and saved
// as the Save command does (PNG at the picture's decoded size).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "render/headless_host.h"
#include "paint/picture.h"
#include "paint/session.h"
#include "surface/text_to_int.h"
#include "platform/film.h"
#include "styles/catalogue.h"
#include "render/job.h"
#include "styles/post_process.h"
#include "tachelune/version.h"
#include "journal/replay.h"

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

// A seed that differs from run to run, for pictures painted without --seed.
std::uint64_t fresh_seed() {
  std::random_device rd;
  const auto t = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  return t ^ (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
}

const char kUsage[] =
    "usage: tachelune-render [options] INPUT OUTPUT\n"
    "       tachelune-render [options] -o DIR INPUT...\n"
    "       tachelune-render --replay JOURNAL --keep-canvas-size OUTPUT\n"
    "\n"
    "Paints INPUT (JPEG, PNG or BMP; - for standard input) with one of the 36 styles\n"
    "and writes OUTPUT (- for standard output) as PNG, JPEG or BMP by its extension.\n"
    "Long options also take their value as --name=value.\n"
    "\n"
    "  --style N|LABEL     style index 0..35 or its label (default 0; see --list-styles)\n"
    "  --post N|LABEL      post-process entry 0..19 or its label after the style;\n"
    "                      repeatable, run in order (see --list-posts)\n"
    "  --seed N            seed of the random strokes (same seed, same picture)\n"
    "  --canvas WxH        the canvas control's size, default 750x610\n"
    "  --semi-auto         one pass of the style's painter with the values below\n"
    "  --strokes N         stroke count 0..2147483647 (default 1000)\n"
    "  --size-x N          stroke size x, 1 to the canvas width (default 10)\n"
    "  --size-y N          stroke size y, 1 to the canvas height (default 10)\n"
    "  --opacity N         opacity 0..255 (default 255; also read by the post-process filters)\n"
    "  --keep-canvas-size  save at the canvas size instead of the picture's size\n"
    "  --max-pixels N      refuse pictures of more than N pixels (default 134217728)\n"
    "  --replay JOURNAL    repaint a session the window recorded (its canvas at the end)\n"
    "  --format png|jpg|bmp  output format, whatever OUTPUT's extension (default: by the\n"
    "                      extension, .png .jpg .jpeg .bmp; PNG for standard output)\n"
    "  --quality N         JPEG quality 1..100 (default 92)\n"
    "  --timelapse FILM    film the painting as it is laid: FILE.mp4 (H.264), or DIR/ for\n"
    "                      PNG frames; with -o, each film is named after its INPUT\n"
    "  --timelapse-seconds N  the film's length, 1..3600 (default 10; the finished\n"
    "                      painting holds the last 1.5 s)\n"
    "  --fps N             the film's frames a second, 1..240 (default 30)\n"
    "  -o DIR              write DIR/<input name>.png (or the --format's extension) for\n"
    "                      every INPUT; DIR is created when missing\n"
    "  -j N                paint N inputs at a time (default: the number of cores)\n"
    "  --progress          status texts even when stderr is not a terminal (one line each)\n"
    "  -q, --quiet         no status texts, no progress bar\n"
    "  --list-styles       print the styles and exit\n"
    "  --list-posts        print the post-process entries and exit\n"
    "  --version           print the version and exit\n"
    "  -h, --help          print this help and exit\n";

struct Options {
  std::uint64_t max_pixels = tl::kMaxImagePixels;
  int style = 0;
  std::vector<int> posts;
  std::optional<std::uint64_t> seed;
  int canvas_w = 750, canvas_h = 610;
  bool semi_auto = false;
  std::string strokes = "1000", size_x = "10", size_y = "10", opacity = "255";
  bool keep_canvas_size = false;
  std::optional<tl::PictureFormat> format;
  int quality = 92;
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

template <class T>
std::optional<T> parse_number(const std::string& text) {
  T v{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return v;
}

// A whole number within [low, high], or a usage error that names the range.
long long ranged(const std::string& option, const std::string& text, long long low, long long high) {
  const auto n = parse_number<long long>(text);
  if (!n) throw UsageError{option + " needs a whole number, not '" + text + "'"};
  if (*n < low || *n > high)
    throw UsageError{option + " must be " + std::to_string(low) + ".." + std::to_string(high) + ", not " + text};
  return *n;
}

// Labels compare without their surrounding blanks and letter case.
std::string folded(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// An entry of a list by its index or its label; a label that matches nothing
// is a usage error suggesting the closest labels.
int find_entry(const std::string& option, const std::string& text, const std::vector<std::string_view>& labels,
               const char* list_option) {
  const int last = static_cast<int>(labels.size()) - 1;
  if (parse_number<long long>(text)) return static_cast<int>(ranged(option, text, 0, last));
  const std::string wanted = folded(text);
  std::size_t best = std::string::npos;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (folded(labels[i]) == wanted) return static_cast<int>(i);
    best = std::min(best, edit_distance(wanted, folded(labels[i])));
  }
  std::string message = option + ": no entry is called '" + text + "'";
  // Close means a few typing slips, not half the word.
  if (best <= std::max<std::size_t>(2, wanted.size() / 4)) {
    std::string close;
    for (std::string_view label : labels) {
      if (edit_distance(wanted, folded(label)) != best) continue;
      close += (close.empty() ? "" : " or ") + ("\"" + std::string(label) + "\"");
    }
    message += "; did you mean " + close + "?";
  }
  throw UsageError{message + " (see " + list_option + ")"};
}

std::vector<std::string_view> style_labels() {
  std::vector<std::string_view> labels;
  for (const tl::StyleEntry& e : tl::style_catalogue()) labels.push_back(e.label);
  return labels;
}

std::vector<std::string_view> post_labels() {
  std::vector<std::string_view> labels;
  for (int entry = 0; entry < tl::kPostProcessCount; ++entry) labels.push_back(tl::post_process_label(entry));
  return labels;
}

void print_list(const std::vector<std::string_view>& labels) {
  for (std::size_t i = 0; i < labels.size(); ++i)
    std::printf("%2zu  \"%.*s\"\n", i, static_cast<int>(labels[i].size()), labels[i].data());
}

tl::PictureFormat parse_format(const std::string& text) {
  const std::string f = folded(text);
  if (f == "png") return tl::PictureFormat::Png;
  if (f == "jpg" || f == "jpeg") return tl::PictureFormat::Jpeg;
  if (f == "bmp") return tl::PictureFormat::Bmp;
  throw UsageError{"--format must be png, jpg or bmp, not '" + text + "'"};
}

// The format OUTPUT's extension names, whatever its letter case.
std::optional<tl::PictureFormat> format_of(const std::string& output) {
  const std::string ext = folded(std::filesystem::path(output).extension().string());
  if (ext == ".png") return tl::PictureFormat::Png;
  if (ext == ".jpg" || ext == ".jpeg") return tl::PictureFormat::Jpeg;
  if (ext == ".bmp") return tl::PictureFormat::Bmp;
  return std::nullopt;
}

const char* extension_of(tl::PictureFormat format) {
  switch (format) {
    case tl::PictureFormat::Jpeg: return ".jpg";
    case tl::PictureFormat::Bmp: return ".bmp";
    case tl::PictureFormat::Png: break;
  }
  return ".png";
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
  std::optional<std::string> size_x, size_y;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // --name=value is --name value.
    std::optional<std::string> inline_value;
    if (!options_done && arg.rfind("--", 0) == 0) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        inline_value = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    auto value = [&]() -> std::string {
      if (inline_value) {
        const std::string v = *inline_value;
        inline_value.reset();
        return v;
      }
      if (i + 1 >= argc) throw UsageError{arg + " needs a value"};
      return argv[++i];
    };
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      o.inputs.push_back(argv[i]);
      continue;
    }
    if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (arg == "--version") {
      std::printf("tachelune-render Version %.*s\n", static_cast<int>(tl::kVersion.size()), tl::kVersion.data());
      return kExitOk;
    } else if (arg == "--list-styles") {
      print_list(style_labels());
      return kExitOk;
    } else if (arg == "--list-posts") {
      print_list(post_labels());
      return kExitOk;
    } else if (arg == "--style") {
      o.style = find_entry(arg, value(), style_labels(), "--list-styles");
    } else if (arg == "--post") {
      o.posts.push_back(find_entry(arg, value(), post_labels(), "--list-posts"));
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
      o.strokes = value();
      ranged(arg, o.strokes, 0, INT32_MAX);
    } else if (arg == "--size-x") {
      size_x = value();
    } else if (arg == "--size-y") {
      size_y = value();
    } else if (arg == "--opacity") {
      o.opacity = value();
      ranged(arg, o.opacity, 0, 255);
    } else if (arg == "--max-pixels") {
      const std::string v = value();
      const auto n = parse_number<std::uint64_t>(v);
      if (!n || *n == 0) throw UsageError{"--max-pixels needs a positive whole number, not '" + v + "'"};
      o.max_pixels = *n;
    } else if (arg == "--keep-canvas-size") {
      o.keep_canvas_size = true;
    } else if (arg == "--format") {
      o.format = parse_format(value());
    } else if (arg == "--quality") {
      o.quality = static_cast<int>(ranged(arg, value(), 1, 100));
    } else if (arg == "--timelapse") {
      o.film = value();
      std::string why;
      if (tl::FilmKind kind; !tl::film_kind_of(o.film, kind, &why))
        throw UsageError{"--timelapse: " + why + ", not '" + o.film + "'"};
    } else if (arg == "--timelapse-seconds") {
      o.film_seconds = static_cast<int>(ranged(arg, value(), 1, 3600));
    } else if (arg == "--fps") {
      o.fps = static_cast<int>(ranged(arg, value(), 1, 240));
    } else if (arg == "--replay") {
      o.replay = value();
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
    if (inline_value) throw UsageError{arg + " takes no value"};
  }
  if (!o.replay.empty()) {
    if (o.inputs.size() != 1 || !o.out_dir.empty()) throw UsageError{"give --replay JOURNAL and one OUTPUT"};
    if (!o.keep_canvas_size) throw UsageError{"--replay paints at the canvas size only: add --keep-canvas-size"};
    return std::nullopt;
  }
  // The sizes' ranges follow the canvas, which may come after them.
  if (size_x) ranged("--size-x", o.size_x = *size_x, 1, o.canvas_w);
  if (size_y) ranged("--size-y", o.size_y = *size_y, 1, o.canvas_h);
  if (o.out_dir.empty() && o.inputs.size() != 2) throw UsageError{"give INPUT and OUTPUT (or -o DIR and inputs)"};
  if (!o.out_dir.empty() && o.inputs.empty()) throw UsageError{"give at least one INPUT after -o DIR"};
  if (o.film_seconds * o.fps < 2) throw UsageError{"a film needs at least 2 frames (--timelapse-seconds x --fps)"};
  return std::nullopt;
}

// Paints one picture in its own session; returns an error message or "".
std::string paint_one(const Options& o, const tl::PaintingJob& job, bool show_progress, bool terminal) {
  std::map<int, std::string> fields{{tl::kStrokeCountField, o.strokes},
                                    {tl::kOpacityField, o.opacity},
                                    {tl::kSizeXField, o.size_x},
                                    {tl::kSizeYField, o.size_y}};
  tl::HeadlessHost host(o.canvas_w, o.canvas_h, fields, o.semi_auto, show_progress, terminal, &interrupted);
  tl::Session s(host, o.seed ? *o.seed : fresh_seed());
  tl::load_embedded_pictures(s.images);
  s.state.semi_auto = o.semi_auto;
  s.state.current_size_x = tl::text_to_int32(o.size_x);
  s.state.current_size_y = tl::text_to_int32(o.size_y);
  s.images.set_max_pixels(o.max_pixels);

  std::vector<std::string> warnings;
  const std::string error = tl::run_painting_job(s, job, [] { return interrupted != 0; }, &warnings);
  host.finish_line();
  // Said even with --quiet: the painting is not what the picture should have given.
  const char* input = job.input == tl::kStandardStream ? "standard input" : job.input.c_str();
  for (const std::string& w : warnings) std::fprintf(stderr, "tachelune-render: warning: %s: %s\n", input, w.c_str());
  return error;
}

std::string output_in(const std::string& dir, const std::string& input, tl::PictureFormat format) {
  std::filesystem::path name = std::filesystem::path(input).filename();
  name.replace_extension(extension_of(format));
  return (std::filesystem::path(dir) / name).string();
}

// With several inputs each film is named after its input: D/in.mp4 for
// --timelapse D/any.mp4, D/in/ for --timelapse D/.
std::string film_for(const std::string& film, const std::string& input) {
  const std::string stem = std::filesystem::path(input).stem().string();
  if (film.back() == '/') return film + stem + "/";
  return (std::filesystem::path(film).parent_path() / (stem + ".mp4")).string();
}

// Repaints a recorded session and writes its canvas as it stood at the end.
int replay(const Options& o) {
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "tachelune-render: %s\n", message.c_str());
    return kExitFile;
  };
  std::string error;
  const auto journal = tl::read_journal_file(o.replay, &error);
  if (!journal) return fail(o.replay + ": " + error);
  error = tl::check_journal_pictures(*journal);
  if (!error.empty()) return fail(o.replay + ": " + error);
  const std::string& out = o.inputs[0];
  tl::JournalReplay r(*journal, &interrupted);
  while (!r.at_end() && interrupted == 0) r.step();
  if (interrupted != 0) {
    fail("interrupted, " + out + " not written");
    return 128 + interrupted;
  }
  if (!tl::save_painting_file(r.session(), out, true, &error)) return fail("cannot write " + out + ": " + error);
  return kExitOk;
}

// Every job and its output format, checked before anything is painted.
std::vector<tl::PaintingJob> plan_jobs(const Options& o) {
  std::vector<tl::PaintingJob> jobs;
  auto add_job = [&](const std::string& in, const std::string& out, tl::PictureFormat format) {
    tl::PaintingJob& job = jobs.emplace_back();
    job.input = in;
    job.output = out;
    job.style = o.style;
    job.posts = o.posts;
    job.keep_canvas_size = o.keep_canvas_size;
    job.format = format;
    job.quality = o.quality;
    if (!o.film.empty()) {
      job.film = o.out_dir.empty() ? o.film : film_for(o.film, in);
      job.film_seconds = o.film_seconds;
      job.fps = o.fps;
      if (const std::string why = tl::film_problem(job); !why.empty()) throw UsageError{why};
    }
  };
  if (o.out_dir.empty()) {
    const std::string& out = o.inputs[1];
    std::optional<tl::PictureFormat> format = o.format;
    if (!format) format = out == tl::kStandardStream ? tl::PictureFormat::Png : format_of(out);
    if (!format)
      throw UsageError{"cannot tell the format of " + out + " from its extension: use .png, .jpg, .jpeg or .bmp, or --format"};
    add_job(o.inputs[0], out, *format);
    return jobs;
  }
  const tl::PictureFormat format = o.format.value_or(tl::PictureFormat::Png);
  std::map<std::string, std::string> writer_of;  // output -> the input that writes it
  for (const std::string& in : o.inputs) {
    if (in == tl::kStandardStream) throw UsageError{"standard input (-) has no name to write under -o: give INPUT OUTPUT"};
    const std::string out = output_in(o.out_dir, in, format);
    const auto [it, fresh] = writer_of.emplace(out, in);
    if (!fresh) throw UsageError{it->second + " and " + in + " would both be written to " + out};
    add_job(in, out, format);
  }
  return jobs;
}

int run(const Options& o, const std::vector<tl::PaintingJob>& jobs) {
  if (!o.out_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.out_dir, ec);
    std::error_code kind;
    if (!std::filesystem::is_directory(o.out_dir, kind)) {
      std::fprintf(stderr, "tachelune-render: cannot write to %s: %s\n", o.out_dir.c_str(),
                   ec ? ec.message().c_str() : "not a folder");
      return kExitFile;
    }
  }
  // Every film is checked before anything is painted.
  for (const tl::PaintingJob& job : jobs) {
    std::string reason;
    if (!job.film.empty() && !tl::check_film_path(job.film, &reason)) {
      std::fprintf(stderr, "tachelune-render: cannot write %s: %s\n", job.film.c_str(), reason.c_str());
      return kExitFile;
    }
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
  std::vector<tl::PaintingJob> jobs;
  try {
    if (auto code = parse(argc, argv, o)) return *code;
    if (o.replay.empty()) jobs = plan_jobs(o);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tachelune-render: %s\n%s", e.message.c_str(), "Try 'tachelune-render --help'.\n");
    return kExitUsage;
  }
  catch_stop_signals();
  tl::quiet_film_library_logs();
  return o.replay.empty() ? run(o, jobs) : replay(o);
}
