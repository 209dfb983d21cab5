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

#include "cli/options.h"
#include "cli/progress.h"
#include "tachelune.hpp"

namespace {

using namespace tachelune::cli;

constexpr const char* kStandardStream = "-";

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

// One painting: its input, its output and its film.
struct Job {
  std::string input, output, film;
  tl_format format = TL_FORMAT_PNG;
  bool clip = false;  // a video painted frame by frame into a video
};

// What the library needs of the options for every painting.
tachelune::Request request_of(const Options& o, const Job& job, int threads) {
  tachelune::Request r;
  r.style(o.style).seed(o.seed ? *o.seed : fresh_seed()).threads(threads);
  for (int entry : o.posts) r.post(entry);
  if (o.size == TL_SIZE_CANVAS || o.size == TL_SIZE_CANVAS_KEPT)
    r.size(o.size, o.canvas_w, o.canvas_h);
  else
    r.size(o.size, o.width, o.height);
  // Every value was checked as a whole number in its range when given.
  r.semi_auto(o.semi_auto).values(std::stoi(o.strokes), std::stoi(o.opacity), std::stoi(o.size_x), std::stoi(o.size_y));
  r.max_pixels(o.max_pixels).output(job.format, o.quality);
  r.metadata(o.keep_profile ? TL_METADATA_KEEP_PROFILE : o.strip ? TL_METADATA_STRIP : TL_METADATA_CARRY);
  if (!job.film.empty()) r.film(job.film, o.film_seconds, o.fps);
  return r;
}

struct Painted {
  tl_status status = TL_OK;
  std::string error;
};

// Paints one picture; a failure's message names the file.
Painted paint_one(const Options& o, const Job& job, int threads, bool show_progress, bool terminal) {
  Progress progress(show_progress, terminal);
  tachelune::Observer observer;
  observer.progress = [&progress](double f, const std::string&) { progress.fraction(f); };
  // A clip's progress says the frames done, frames a second and the time left.
  if (job.clip)
    observer.progress = [&progress](double f, const std::string& text) {
      progress.fraction(f);
      progress.status(text);
    };
  observer.status = [&progress](const std::string& text) { progress.status(text); };
  observer.cancelled = [] { return interrupted != 0; };
  // Said even with --quiet: the painting is not what the picture should have given.
  observer.warning = [&progress](const std::string& text) {
    progress.finish_line();
    std::fprintf(stderr, "tachelune-render: warning: %s\n", text.c_str());
  };
  try {
    if (job.clip)
      tachelune::paint_video(request_of(o, job, threads), job.input, job.output, o.quality_given ? o.quality : -1, observer);
    else
      tachelune::paint_file(request_of(o, job, threads), job.input, job.output, observer);
  } catch (const tachelune::Error& e) {
    progress.finish_line();
    return {e.status(), e.what()};
  }
  return {};
}

std::string output_in(const std::string& dir, const std::string& input, tl_format format) {
  std::filesystem::path name = std::filesystem::path(input).filename();
  name.replace_extension(tl_format_extension(format));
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
  const std::string& out = o.inputs[0];
  tachelune::Observer observer;
  observer.cancelled = [] { return interrupted != 0; };
  // Said even with --quiet, as for a painting: the replay goes on with what decoded.
  observer.warning = [](const std::string& text) { std::fprintf(stderr, "tachelune-render: warning: %s\n", text.c_str()); };
  // The journal is never painted over (nor, by the library, a picture it loads).
  if (tl_message why; tl_check_not_input(o.replay.c_str(), out.c_str(), &why) != TL_OK) {
    std::fprintf(stderr, "tachelune-render: %s\n%s", why.text, kTryHelp);
    return kExitUsage;
  }
  try {
    const tachelune::Journal journal = tachelune::Journal::read(o.replay);
    // At the size of the last picture the session loaded (or the size asked);
    // with --keep-canvas-size, the window's canvas byte for byte.
    tachelune::Request r;
    r.size(o.keep_canvas_size ? TL_SIZE_CANVAS_KEPT : o.size, o.width, o.height).max_pixels(o.max_pixels);
    if (o.threads > 0) r.threads(o.threads);
    // Written as a painting of the picture the session ends on would be.
    r.output(o.format.value_or(TL_FORMAT_AUTO), o.quality);
    r.metadata(o.keep_profile ? TL_METADATA_KEEP_PROFILE : o.strip ? TL_METADATA_STRIP : TL_METADATA_CARRY);
    tl_message m;
    const tl_observer c = observer.c();
    const tl_status st = tl_replay_file(journal.get(), r.get(), out.c_str(), &c, &m);
    if (st == TL_OK) return kExitOk;
    if (st == TL_ERROR_LIMIT || st == TL_ERROR_ARGUMENT) {
      std::fprintf(stderr, "tachelune-render: %s\n%s", m.text, kTryHelp);
      return kExitUsage;
    }
    std::fprintf(stderr, "tachelune-render: %s\n", m.text);
    return st == TL_CANCELLED && interrupted != 0 ? 128 + interrupted : kExitFile;
  } catch (const tachelune::Error& e) {
    std::fprintf(stderr, "tachelune-render: %s\n", e.what());
    return kExitFile;
  }
}

// Every job and its output format, checked before anything is painted.
std::vector<Job> plan_jobs(const Options& o) {
  std::vector<Job> jobs;
  auto add_job = [&](const std::string& in, const std::string& out, tl_format format) {
    Job& job = jobs.emplace_back();
    job.input = in;
    job.output = out;
    job.format = format;
    tl_message why;
    if (tl_check_not_input(in.c_str(), out.c_str(), &why) != TL_OK) throw UsageError{why.text};
    if (tl_format_check_write(format, &why) != TL_OK) throw UsageError{"cannot write " + out + ": " + why.text};
    if (!o.film.empty()) {
      job.film = o.out_dir.empty() ? o.film : film_for(o.film, in);
      if (tl_check_film(request_of(o, job, 1).get(), in.c_str(), out.c_str(), &why) != TL_OK)
        throw UsageError{why.text};
    }
  };
  if (o.out_dir.empty() && o.inputs[0] != kStandardStream && tl_is_clip(o.inputs[0].c_str())) {
    if (!o.film.empty()) throw UsageError{"--timelapse films a picture as it is painted, not a clip: " + o.inputs[0]};
    Job& job = jobs.emplace_back();
    job.input = o.inputs[0];
    job.output = o.inputs[1];
    job.clip = true;
    return jobs;
  }
  if (o.out_dir.empty()) {
    const std::string& out = o.inputs[1];
    tl_format format = o.format.value_or(TL_FORMAT_AUTO);
    if (format == TL_FORMAT_AUTO) format = out == kStandardStream ? TL_FORMAT_PNG : tl_format_of_path(out.c_str());
    if (format == TL_FORMAT_AUTO)
      throw UsageError{"cannot tell the format of " + out + " from its extension: use " +
                       std::string(tl_format_extensions()) + ", or --format"};
    add_job(o.inputs[0], out, format);
    return jobs;
  }
  const tl_format format = o.format.value_or(TL_FORMAT_PNG);
  std::map<std::string, std::string> writer_of;  // output -> the input that writes it
  for (const std::string& in : o.inputs) {
    if (in == kStandardStream) throw UsageError{"standard input (-) has no name to write under -o: give INPUT OUTPUT"};
    const std::string out = output_in(o.out_dir, in, format);
    const auto [it, fresh] = writer_of.emplace(out, in);
    if (!fresh) throw UsageError{it->second + " and " + in + " would both be written to " + out};
    add_job(in, out, format);
  }
  return jobs;
}

int run(const Options& o, const std::vector<Job>& jobs) {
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
  // Every output and film is checked before anything is painted.
  for (const Job& job : jobs) {
    tl_message why;
    if (tl_check_output(job.output.c_str(), &why) != TL_OK ||
        (!job.film.empty() && tl_check_film_folder(job.film.c_str(), &why) != TL_OK)) {
      std::fprintf(stderr, "tachelune-render: %s\n", why.text);
      return kExitFile;
    }
  }
  const bool terminal = isatty(STDERR_FILENO);
  const bool progress = !o.quiet && (o.force_progress || terminal);

  std::atomic<bool> failed{false}, over_limit{false};
  std::atomic<std::size_t> written{0};
  // A stop that came once every painting was written stopped nothing.
  auto exit_code = [&] {
    const bool stopped = interrupted != 0 && written < jobs.size();
    return stopped ? 128 + interrupted : over_limit ? kExitUsage : failed ? kExitFile : kExitOk;
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  if (jobs.size() == 1) {
    const Painted r = paint_one(o, jobs[0], o.threads > 0 ? o.threads : static_cast<int>(cores), progress, terminal);
    if (r.status != TL_OK)
      std::fprintf(stderr, "tachelune-render: %s\n%s", r.error.c_str(), r.status == TL_ERROR_LIMIT ? kTryHelp : "");
    failed = r.status != TL_OK;
    over_limit = r.status == TL_ERROR_LIMIT;
    if (r.status == TL_OK) written = 1;
    return exit_code();
  }

  // One session per thread; the threads take the next input as they finish,
  // and share the cores between them.
  const std::size_t workers = std::min<std::size_t>(jobs.size(), o.jobs > 0 ? static_cast<std::size_t>(o.jobs) : cores);
  const int threads_each = o.threads > 0 ? o.threads : std::max(1, static_cast<int>(cores / workers));
  std::atomic<std::size_t> next{0};
  std::mutex console;
  std::vector<std::string> done;  // the outputs written, for a stop to say
  auto work = [&] {
    for (std::size_t i = next++; i < jobs.size() && interrupted == 0; i = next++) {
      const Painted r = paint_one(o, jobs[i], threads_each, false, false);
      std::lock_guard lock(console);
      if (r.status != TL_OK) {
        failed = true;
        if (r.status == TL_ERROR_LIMIT) over_limit = true;
        std::fprintf(stderr, "tachelune-render: %s\n", r.error.c_str());
      } else {
        ++written;
        done.push_back(jobs[i].output);
        if (progress) std::fprintf(stderr, "%s -> %s\n", jobs[i].input.c_str(), jobs[i].output.c_str());
      }
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  if (interrupted != 0 && written < jobs.size()) {
    std::string list;
    for (const std::string& out : done) list += (list.empty() ? "" : ", ") + out;
    std::fprintf(stderr, "tachelune-render: interrupted: %zu of %zu written%s%s\n", done.size(), jobs.size(),
                 done.empty() ? "" : ": ", list.c_str());
  }
  return exit_code();
}

}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
#define __SANITIZE_ADDRESS__ 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// What libx265 and libheif's decoders keep or lose is theirs, not ours (see
// platform/heif_codec.cpp); the sanitizer reads this from the program only.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265.so\nleak:libheif.so\nleak:libdav1d.so\nleak:libde265.so\nleak:libaom.so\n";
}
#endif

int main(int argc, char** argv) {
  // First of all: a Ctrl-C that comes while the options are read still ends as
  // an interruption (exit 130), not as a death by the signal.
  catch_stop_signals();
  tl_keep_freed_memory();
  Options o;
  std::vector<Job> jobs;
  try {
    if (auto code = parse_options(argc, argv, o)) return *code;
    if (o.replay.empty()) jobs = plan_jobs(o);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tachelune-render: %s\n%s", e.message.c_str(), kTryHelp);
    return kExitUsage;
  }
  // Said even with --quiet: paintings with letters would not be those of other machines.
  if (tl_message faces; tl_check_faces(&faces) != TL_OK)
    std::fprintf(stderr, "tachelune-render: warning: %s\n", faces.text);
  return o.replay.empty() ? run(o, jobs) : replay(o);
}
