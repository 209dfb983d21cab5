#include "render/job.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "paint/canvas_ops.h"
#include "paint/picture.h"
#include "render/timelapse.h"
#include "platform/file_io.h"
#include "platform/film.h"
#include "platform/image_codec.h"
#include "platform/metadata.h"
#include "styles/draw.h"
#include "styles/post_process.h"
#include "render/painting_memory.h"
#include "render/stroke_count.h"
#include "styles/catalogue.h"
#include "tachelune/version.h"

namespace tl {

namespace {

// A reader that is gone (`| head -c 10`) would end the process by SIGPIPE
// without a word: the signal is held off for this thread while it writes, taken
// if it came, and the failure said instead.
bool write_standard_output(const std::vector<std::uint8_t>& bytes, std::string& reason) {
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  bool ok = write_all(STDOUT_FILENO, bytes, &reason);
  // errno is read straight after write_all: a call put between them could replace the EPIPE that
  // tells a closed reader from other failures.
  if (!ok && errno == EPIPE) {
    reason = "standard output closed";
    const timespec none{0, 0};
    // The zero timeout makes each call a poll that takes a waiting SIGPIPE or fails at once. This
    // comes before the old mask returns, since a signal still pending would be delivered on
    // unblocking.
    while (sigtimedwait(&pipe_signal, nullptr, &none) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

std::string shown_name(const std::string& path, const char* stream) { return path == kStandardStream ? stream : path; }

// "Sauve" at the picture's decoded size (the canvas size before any picture or
// when asked), in the job's format.
// A stop that comes while the painting is encoded or written is seen just
// before the file takes its name, which then stays as it was.
// What of the picture's metadata could not be carried is said in `warning`.
bool save_job_painting(Session& s, const PaintingJob& job, std::string& reason, const std::function<bool()>& cancelled,
                       std::string& warning) {
  grab_canvas_for_save(s);
  std::vector<std::uint8_t> bytes;
  const SaveMeta meta{job.keep_profile, job.strip, painting_software(job.style, s.first_seed)};
  const bool encoded =
      encode_saved_painting(s, job.keep_canvas_size, job.format, job.quality, bytes, &reason, meta, &warning);
  s.images.free(kSaveBufferSlot);
  if (!encoded) return false;
  if (job.output == kStandardStream) return write_standard_output(bytes, reason);
  return write_file_atomically(job.output, bytes, &reason, cancelled);
}

// The film of a job: the writer, and the time-lapse that watches the session
// until it is destroyed. Dropped unfinished, it leaves nothing behind.
class JobFilm {
 public:
  JobFilm(Session& s) : s_(s) {}
  // Runs on every way out of run_painting_job once the film object exists, so the session is not
  // left pointing at a time-lapse that dies with it.
  ~JobFilm() { s_.stroke_sink = nullptr; }
  JobFilm(const JobFilm&) = delete;
  JobFilm& operator=(const JobFilm&) = delete;

  // Films into `writer` when given, else into the job's film.
  bool start(const PaintingJob& job, FilmWriter* writer, std::string& reason) {
    if (!writer) {
      // The saved painting's shape: the picture's, or the canvas's when kept.
      const bool canvas_shape = job.keep_canvas_size || s_.state.decoded_width <= 0;
      const FilmSize size = canvas_shape ? fit_film_size(s_.canvas.width, s_.canvas.height)
                                         : fit_film_size(s_.state.decoded_width, s_.state.decoded_height);
      const int frames = job.film_frames > 0 ? job.film_frames : job.film_seconds * job.fps;
      if (!check_film_room(job.film, size, frames, &reason)) return false;
      own_writer_ = open_film(job.film, size, job.fps, &reason, s_.band_runner());
      if (!own_writer_) return false;
      writer = own_writer_.get();
    }
    const int frames = job.film_frames > 0 ? job.film_frames : job.film_seconds * job.fps;
    lapse_.emplace(*writer, frames, job.fps, count_strokes(s_, job.style, job.posts));
    lapse_->start(s_);
    s_.stroke_sink = &*lapse_;
    return true;
  }
  // The film names what the painting's file does, unless stripped.
  bool finish(const PaintingJob& job, std::string& reason) {
    s_.stroke_sink = nullptr;
    if (lapse_ && own_writer_ && !job.strip)
      own_writer_->set_tags(film_tags(s_.picture_meta, painting_software(job.style, s_.first_seed)));
    return !lapse_ || lapse_->finish(s_, &reason);
  }

 private:
  Session& s_;
  std::unique_ptr<FilmWriter> own_writer_;
  std::optional<Timelapse> lapse_;
};

}  // namespace

namespace {

namespace fs = std::filesystem;

// Both names reach one file (or would, once written): links and ".." followed.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // equivalent says yes only for files that exist; an output not yet written falls through to
  // comparing resolved names.
  if (fs::equivalent(a, b, ec)) return true;
  std::error_code ea, eb;
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ea), ea), cb = fs::weakly_canonical(fs::absolute(b, eb), eb);
  return !ea && !eb && ca == cb;
}

}  // namespace

std::string painting_software(int style, std::uint64_t seed) {
  std::string words = "Tachelune " + std::string(kVersion);
  if (const StyleEntry* e = style >= 0 ? style_entry(style) : nullptr) {
    std::string_view label = e->label;
    while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    words += ", style " + std::to_string(style) + " (" + std::string(label) + ")";
  }
  return words + ", seed " + std::to_string(seed);
}

bool would_replace(const std::string& input, const std::string& output) {
  if (input == kStandardStream || output == kStandardStream || input.empty() || output.empty()) return false;
  return same_file(input, output);
}

std::string replaces_input_problem(const std::string& input, const std::string& output) {
  if (!would_replace(input, output)) return {};
  return output + " would replace its input " + input;
}

std::string film_problem(const PaintingJob& job) {
  if (job.film.empty()) return {};
  std::string reason;
  if (!check_film_length(job.film, std::int64_t{job.film_seconds} * job.fps, &reason))
    return "cannot write " + job.film + ": " + reason;
  FilmKind kind;
  film_kind_of(job.film, kind);
  for (const std::string* name : {&job.input, &job.output}) {
    if (*name == kStandardStream) continue;
    const char* role = name == &job.input ? "the picture" : "the painting";
    if (kind == FilmKind::Mp4 && same_file(job.film, *name))
      return "the film " + job.film + " would overwrite " + role + " " + *name;
    // A frames film is a folder, so it is compared with the folder each file sits in: "out/f/" and
    // "out/f/a.png" both give out/f and are refused. parent_path drops just the empty name after
    // the film's last slash.
    if (kind == FilmKind::Frames &&
        same_file(fs::path(job.film).lexically_normal().parent_path(), fs::absolute(*name).parent_path()))
      return "the film " + job.film + " would replace the folder of " + role + " " + *name;
  }
  return {};
}

void start_canvas(Session& s) {
  s.resize_canvas();
  clear_canvas(s);
}

void draw_style(Session& s, int style) {
  s.state.current_style = style;
  run_style(s);
}

bool painting_size_for(const PaintingSize& size, int pw, int ph, int& w, int& h, std::string* reason) {
  using Kind = PaintingSize::Kind;
  w = pw, h = ph;
  if (size.kind == Kind::Exact) {
    w = size.width, h = size.height;
  } else if (size.kind == Kind::LongSide && pw > 0 && ph > 0) {
    const double n = size.width;
    // At N = 800 a 3000 x 2000 picture gives 800 * 2000 / 3000 = 533.3, so 800 x 533. A 10000 x 3
    // picture at N = 100 would round to 0, hence the floor of 1.
    const double short_side = std::max(1.0, std::round(n * std::min(pw, ph) / std::max(pw, ph)));
    w = pw >= ph ? size.width : static_cast<int>(short_side);
    h = pw >= ph ? static_cast<int>(short_side) : size.width;
  }
  auto refuse = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  if (w < 1 || h < 1) return refuse("the painting is empty");
  if (w > kMaxPaintingSide || h > kMaxPaintingSide)
    return refuse("a painting of " + std::to_string(w) + " x " + std::to_string(h) + " has a side above the limit of " +
                  std::to_string(kMaxPaintingSide) + " pixels");
  // Two sides within the limit can still be too much together: 20000 x 20000 is 400000000 pixels
  // against 268435456, while 16384 x 16384 meets the limit exactly and passes.
  if (static_cast<std::int64_t>(w) * h > kMaxPaintingPixels)
    return refuse("a painting of " + std::to_string(w) + " x " + std::to_string(h) + " is above the limit of " +
                  std::to_string(kMaxPaintingPixels) + " pixels (2^28)");
  return true;
}

namespace {

// Filmed, painted, its entries run, then delivered.
JobResult paint_placed_picture(Session& s, const PaintingJob& job, FilmWriter* film_writer,
                               const std::function<bool()>& cancelled, const std::function<bool(std::string&)>& deliver) {
  JobResult result;
  std::string reason;
  auto failed = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };
  JobFilm film(s);
  if ((film_writer || !job.film.empty()) && !film.start(job, film_writer, reason))
    return failed("cannot write " + job.film + ": " + reason);
  draw_style(s, job.style);
  for (int entry : job.posts) run_post_process_entry(s, entry);
  if (cancelled && cancelled()) return failed("interrupted, " + shown_name(job.output, "standard output") + " not written");
  if (!deliver(reason)) return failed(reason);
  if (!film.finish(job, reason)) return failed("cannot write " + job.film + ": " + reason);
  return result;
}

}  // namespace

JobResult paint_picture(Session& s, Image picture, PixelSize own, const PaintingJob& job, FilmWriter* film_writer,
                        const std::function<bool()>& cancelled, const std::function<bool(std::string&)>& deliver) {
  JobResult result;
  const std::string input = shown_name(job.input, "standard input");
  std::string reason;
  auto failed = [&](std::string message, bool over_limit = false) {
    result.error = std::move(message);
    result.over_limit = over_limit;
    return result;
  };
  // Refused before it starts when it cannot fit, and said for its own picture
  // when memory runs out all the same: a batch goes on with the next.
  std::uint64_t needed = 0;
  auto short_of_memory = [&] {
    result = {};
    result.out_of_memory = true;
    return failed(input + ": " + out_of_memory_message(needed));
  };
  try {
    if (job.size.kind == PaintingSize::Kind::Canvas) {
      needed = painting_memory_estimate(s.canvas.width, s.canvas.height, job.keep_canvas_size ? 0 : own.width,
                                        job.keep_canvas_size ? 0 : own.height);
      if (!memory_shortfall(needed).empty()) return short_of_memory();
      load_decoded_picture(s, std::move(picture), own);
    } else {
      int w = 0, h = 0;
      if (!painting_size_for(job.size, own.width, own.height, w, h, &reason)) return failed(input + ": " + reason, true);
      needed = painting_memory_estimate(w, h);
      if (!memory_shortfall(needed).empty()) return short_of_memory();
      use_picture_at_size(s, std::move(picture), w, h);
      // The whole surface starts black: the window's white top row and left
      // column belong to its canvas control, not to a painting.
      s.resize_canvas(pack_rgb(0, 0, 0));
    }
    return paint_placed_picture(s, job, film_writer, cancelled, deliver);
  } catch (const std::bad_alloc&) {
    return short_of_memory();
  }
}

namespace {

// `planned` gets the painting's size as soon as the picture's header tells it.
JobResult read_and_paint(Session& s, const PaintingJob& job, const std::function<bool()>& cancelled,
                         PixelSize& planned) {
  start_canvas(s);
  const std::string input = shown_name(job.input, "standard input");
  const std::string output = shown_name(job.output, "standard output");
  JobResult result;
  std::string reason;
  auto failed = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };
  // An output that cannot be written is found before the picture is read.
  if (job.output != kStandardStream && !check_replaceable(job.output, &reason))
    return failed("cannot write " + output + ": " + reason);
  // On the canvas a larger picture is decoded straight to its size; at any
  // other size, to the painting's. Never held whole when larger.
  const auto fit = job.size.kind == PaintingSize::Kind::Canvas
                       ? PictureFit(PixelSize{s.canvas_width(), s.canvas_height()})
                       : PictureFit([&job, &planned](PixelSize own) {
                           int w = 0, h = 0;
                           if (!painting_size_for(job.size, own.width, own.height, w, h)) return PixelSize{};
                           planned = {w, h};
                           return planned;
                         });
  Image picture;
  PixelSize own;
  if (job.input == kStandardStream) {
    std::vector<std::uint8_t> bytes;
    if (!read_picture_stream(STDIN_FILENO, bytes, s.images.max_pixels(), &reason))
      return failed("cannot read " + input + ": " + reason);
    DecodeResult decoded = decode_image(bytes.data(), bytes.size(), picture, s.images.max_pixels(), fit, s.band_runner());
    if (!decoded) return failed("cannot read " + input + ": " + decoded.reason);
    result.warnings = std::move(decoded.warnings);
    s.picture_meta = std::move(decoded.meta);
    own = {decoded.width, decoded.height};
  } else {
    if (!s.images.load_file(kPictureSlot, job.input, &reason, &result.warnings, fit, &own, &s.picture_meta,
                            s.band_runner()))
      return failed("cannot read " + input + ": " + reason);
    picture = std::move(*s.images.get(kPictureSlot));
  }
  std::vector<std::string> warnings = std::move(result.warnings);
  auto save = [&](std::string& why) {
    std::string left_out;
    const bool saved = save_job_painting(s, job, why, cancelled, left_out);
    if (!left_out.empty()) warnings.push_back(left_out);
    if (saved) return true;
    why = why == "interrupted" ? "interrupted, " + output + " not written" : "cannot write " + output + ": " + why;
    return false;
  };
  result = paint_picture(s, std::move(picture), own, job, nullptr, cancelled, save);
  result.warnings = std::move(warnings);
  return result;
}

}  // namespace

JobResult run_painting_job(Session& s, const PaintingJob& job, const std::function<bool()>& cancelled) {
  PixelSize planned;
  try {
    return read_and_paint(s, job, cancelled, planned);
  } catch (const std::bad_alloc&) {
    // While the picture was read: the estimate once its header gave the size.
    JobResult result;
    result.out_of_memory = true;
    result.error = shown_name(job.input, "standard input") + ": " +
                   (planned.width > 0 ? out_of_memory_message(painting_memory_estimate(planned.width, planned.height))
                                      : std::string("not enough memory"));
    return result;
  }
}

}  // namespace tl
