// tachelune-render: paints pictures without the window. Each input is one
// painting job, the window's commands run in a row: loaded as the Load command
// does, painted by Draw with the chosen style on a black canvas, passed through
// the post-process entries and saved. By default it paints at the picture's own
// size; --canvas paints on the window's canvas and stretches the result as
// "Sauve" does.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "cli/options.h"
#include "journal/replay.h"
#include "paint/picture.h"
#include "paint/session.h"
#include "platform/film.h"
#include "platform/heap.h"
#include "render/headless_host.h"
#include "render/job.h"
#include "surface/text_to_int.h"

namespace {

using namespace tl::cli;

constexpr const char* kTryHelp = "Try 'tachelune-render --help'.\n";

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

// Paints one picture in its own session; returns an error message or "".
tl::JobResult paint_one(const Options& o, const tl::PaintingJob& job, int threads, bool show_progress, bool terminal) {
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
  if (o.max_pixels > 0) s.images.set_max_pixels(o.max_pixels);
  s.threads = threads;

  tl::JobResult result = tl::run_painting_job(s, job, [] { return interrupted != 0; });
  host.finish_line();
  // Said even with --quiet: the painting is not what the picture should have given.
  const char* input = job.input == tl::kStandardStream ? "standard input" : job.input.c_str();
  for (const std::string& w : result.warnings)
    std::fprintf(stderr, "tachelune-render: warning: %s: %s\n", input, w.c_str());
  return result;
}

std::string output_in(const std::string& dir, const std::string& input, tl::PictureFormat format) {
  std::filesystem::path name = std::filesystem::path(input).filename();
  name.replace_extension(std::string(tl::extension_of(format)));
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
  // At the size of the last picture the session loaded (or the size asked);
  // with --keep-canvas-size, the window's canvas byte for byte.
  int w = 0, h = 0;
  if (!o.keep_canvas_size) {
    const auto [pw, ph] = tl::last_picture_size(*journal);
    if (pw > 0 || o.size.kind == tl::PaintingSize::Kind::Exact) {
      if (!tl::painting_size_for(o.size, pw, ph, w, h, &error)) {
        std::fprintf(stderr, "tachelune-render: %s: %s\n%s", o.replay.c_str(), error.c_str(), kTryHelp);
        return kExitUsage;
      }
    }
  }
  tl::JournalReplay r(*journal, w, h, &interrupted);
  if (o.max_pixels > 0) r.session().images.set_max_pixels(o.max_pixels);
  r.session().threads = o.threads > 0 ? o.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  while (!r.at_end() && interrupted == 0) {
    const tl::JournalStep& step = journal->steps[r.position()];
    r.step();
    // Said even with --quiet, as for a painting: the replay goes on with what decoded.
    if (step.kind == tl::StepKind::Load)
      for (const std::string& said : r.host().context.warnings)
        std::fprintf(stderr, "tachelune-render: warning: %s: %s\n", step.text.c_str(), said.c_str());
  }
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
    job.size = o.size;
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
    if (!format) format = out == tl::kStandardStream ? tl::PictureFormat::Png : tl::format_of_path(out);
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

  std::atomic<bool> failed{false}, over_limit{false};
  auto exit_code = [&] {
    return interrupted != 0 ? 128 + interrupted : over_limit ? kExitUsage : failed ? kExitFile : kExitOk;
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  if (jobs.size() == 1) {
    const tl::JobResult r = paint_one(o, jobs[0], o.threads > 0 ? o.threads : static_cast<int>(cores), progress, terminal);
    if (!r.ok()) std::fprintf(stderr, "tachelune-render: %s\n%s", r.error.c_str(), r.over_limit ? kTryHelp : "");
    failed = !r.ok();
    over_limit = r.over_limit;
    return exit_code();
  }

  // One session per thread; the threads take the next input as they finish,
  // and share the cores between them.
  const std::size_t workers = std::min<std::size_t>(jobs.size(), o.jobs > 0 ? static_cast<std::size_t>(o.jobs) : cores);
  const int threads_each = o.threads > 0 ? o.threads : std::max(1, static_cast<int>(cores / workers));
  std::atomic<std::size_t> next{0};
  std::mutex console;
  auto work = [&] {
    for (std::size_t i = next++; i < jobs.size() && interrupted == 0; i = next++) {
      const tl::JobResult r = paint_one(o, jobs[i], threads_each, false, false);
      std::lock_guard lock(console);
      if (!r.ok()) {
        failed = true;
        if (r.over_limit) over_limit = true;
        std::fprintf(stderr, "tachelune-render: %s\n", r.error.c_str());
      } else if (progress) {
        std::fprintf(stderr, "%s -> %s\n", jobs[i].input.c_str(), jobs[i].output.c_str());
      }
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  return exit_code();
}

}  // namespace

int main(int argc, char** argv) {
  // First of all: a Ctrl-C that comes while the options are read still ends as
  // an interruption (exit 130), not as a death by the signal.
  catch_stop_signals();
  tl::keep_freed_memory();
  Options o;
  std::vector<tl::PaintingJob> jobs;
  try {
    if (auto code = parse_options(argc, argv, o)) return *code;
    if (o.replay.empty()) jobs = plan_jobs(o);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tachelune-render: %s\n%s", e.message.c_str(), kTryHelp);
    return kExitUsage;
  }
  tl::quiet_film_library_logs();
  return o.replay.empty() ? run(o, jobs) : replay(o);
}
