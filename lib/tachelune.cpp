// The public face over the core: a request becomes the session the window
// would have (its host, fields and modes), and the core's results become
// statuses and messages. Nothing here paints; every rule lives below.
#include "tachelune.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "assets/embedded.h"
#include "journal/journal.h"
#include "journal/replay.h"
#include "paint/picture.h"
#include "paint/session.h"
#include "platform/file_io.h"
#include "platform/film.h"
#include "platform/heap.h"
#include "platform/image_codec.h"
#include "platform/picture_format.h"
#include "platform/pinned_face.h"
#include "render/job.h"
#include "render/painting_memory.h"
#include "styles/catalogue.h"
#include "styles/labels.h"
#include "styles/post_process.h"
#include "surface/text_to_int.h"
#include "video/clip.h"
#include "video/paint_video.h"
#include "tachelune/version.h"

// What a repainted session's file carries besides its pixels.
struct tl_meta {
  // Filled by the replay that makes the painting and read again by save_painting, so the pixels
  // can be handed out and saved later without losing what the loaded picture said.
  tl::RepaintCarried carried;
};

// An owning handle: the pointers tl_image_data and tl_image_pixels give point into `image`, and
// end with it at tl_image_free.
struct tl_image {
  tl::Image image;
  std::shared_ptr<const tl_meta> meta;  // a replay's painting only
};

// The defaults are a request that can be painted as it stands. The setters test their values
// before storing them, so a refused call leaves the request as it was. What depends on two
// settings together, the stroke sizes against the canvas, waits for check_values.
struct tl_request {
  int style = 0;
  std::vector<int> posts;
  std::uint64_t seed = 0;
  // 0 asks for as many threads as cores() counts, worked out when the painting starts.
  int threads = 0;
  tl_size_kind size = TL_SIZE_OWN;
  // What the sides mean depends on `size`: the long side is kept in `width` with `height` at 0,
  // and a canvas of 0 x 0 takes the control's own size.
  int width = 0, height = 0;
  bool semi_auto = false;
  int strokes = 1000, opacity = 255, size_x = 10, size_y = 10;
  // 0 leaves the session's own limit in place.
  std::uint64_t max_pixels = 0;
  tl_format format = TL_FORMAT_AUTO;
  int quality = 92;
  tl_metadata metadata = TL_METADATA_CARRY;
  // Empty means that no film is asked for; the two values after it then have no effect.
  std::string film;
  int film_seconds = 10, fps = 30;
};

// The name is the path for a journal read from a file, and the word "journal" for one parsed from
// memory.
struct tl_journal {
  tl::Journal journal;
  std::string name;  // what messages call it
};

namespace {

// The window's canvas control, as the renderer has always painted on it.
constexpr int kCanvasControlWidth = 750, kCanvasControlHeight = 610;

// Returns the status it is given, so that a failure is reported and returned in one expression.
// Without a text it empties the message. A text longer than the buffer is cut one byte short of it
// to leave room for the terminator, and a null `message` is skipped.
tl_status say(tl_message* message, tl_status status, const std::string& text = {}) {
  if (message) {
    const std::size_t n = std::min(text.size(), sizeof message->text - 1);
    std::memcpy(message->text, text.data(), n);
    message->text[n] = '\0';
  }
  return status;
}

// Every call's body: what the core throws becomes a status, never an escape
// through a C caller's frames.
template <class Body>
tl_status guarded(tl_message* message, Body&& body) {
  // bad_alloc is caught ahead of std::exception, its base class, or running out of memory would be
  // reported as a file error.
  try {
    // Cleared before the body runs, so a success leaves an empty message and not the text of an
    // earlier call. A guarded call made inside a body clears it again, which is why bodies return
    // at once when such a call fails: its message is then the last one written.
    say(message, TL_OK);
    return body();
  } catch (const std::bad_alloc&) {
    return say(message, TL_ERROR_MEMORY, "not enough memory");
  } catch (const std::exception& e) {
    return say(message, TL_ERROR_FILE, e.what());
  }
}

// hardware_concurrency may answer 0 when the count is not known; one thread is the least asked
// for.
int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// What a painting tells its observer; the observer's cancel ticks the stop
// checkbox for good, and once cancelled the painting's texts are not said.
class ObservedHost final : public tl::Host {
 public:
  // The observer is copied, and a missing one becomes a set of null callbacks, so the methods test
  // each callback and never the observer. The request is kept by reference and has to outlive the
  // host.
  ObservedHost(int canvas_w, int canvas_h, const tl_request& r, const tl_observer* o)
      : Host(canvas_w, canvas_h), request_(r), observer_(o ? *o : tl_observer{}) {}

  // A new range leaves `step_` as it is: a position that falls on the same thousandth as the last
  // report is not told again.
  void set_progress_range(int minimum, int maximum) override {
    min_ = minimum;
    max_ = maximum;
  }
  void set_progress(int position) override {
    if (!observer_.progress) return;
    // Widened before subtracting, as the distance between two ints may not fit in an int. An empty
    // or reversed range gives 0 instead of a division by zero. With a range of 0..200, position 50
    // gives 0.25, step 250.
    const long long span = static_cast<long long>(max_) - min_;
    double f = span > 0 ? static_cast<double>(static_cast<long long>(position) - min_) / static_cast<double>(span) : 0.0;
    f = std::clamp(f, 0.0, 1.0);
    // Painters report every stroke: a thousandth is as fine as anyone shows.
    const int step = static_cast<int>(f * 1000.0);
    // `step_` starts at -1, so the first report goes out even when it is 0.
    if (step == step_) return;
    step_ = step;
    observer_.progress(observer_.user, f, phase_.c_str());
  }
  // Either source stops the painting: the checkbox of the base host, or the observer, who is not
  // asked when the checkbox is already ticked.
  bool stop_ticked() override { return Host::stop_ticked() || cancelled(); }
  void set_status(std::string_view text) override {
    if (cancelled()) return;
    // Kept as a string because the callbacks need a terminated text, which a string_view does not
    // promise, and because later progress reports repeat it.
    phase_ = text;
    if (observer_.status) observer_.status(observer_.user, phase_.c_str());
    // The new phase also goes out as progress, at the last fraction told, so an observer with no
    // status callback still learns of it. Step 250 is told as 0.25, and the -1 from before any
    // report as 0.
    if (observer_.progress) observer_.progress(observer_.user, step_ < 0 ? 0.0 : step_ / 1000.0, phase_.c_str());
  }
  // The painters read their numbers as text from the window's fields, so the request's values are
  // given back in that form. Any other control reads as empty.
  std::string field_text(int control) override {
    switch (control) {
      case tl::kStrokeCountField: return std::to_string(request_.strokes);
      case tl::kOpacityField: return std::to_string(request_.opacity);
      case tl::kSizeXField: return std::to_string(request_.size_x);
      case tl::kSizeYField: return std::to_string(request_.size_y);
      default: return {};
    }
  }
  bool semi_auto_checked() override { return request_.semi_auto; }
  // Nobody sees the canvas while it is painted: queued strokes may wait.
  bool shows_canvas() override { return false; }

  bool cancelled() {
    // Once the observer has said yes it is not asked again, so an answer that changes back cannot
    // restart a painting that is already stopping.
    if (!gone_ && observer_.cancelled && observer_.cancelled(observer_.user)) gone_ = true;
    return gone_;
  }
  void warn(const std::string& text) const {
    if (observer_.warning) observer_.warning(observer_.user, text.c_str());
  }

 private:
  const tl_request& request_;
  tl_observer observer_;
  int min_ = 0, max_ = 100, step_ = -1;
  std::string phase_;
  bool gone_ = false;
};

// For these two kinds the request's sides are those of the canvas control; for the others they
// describe the painting, and the canvas keeps its usual size.
bool on_canvas(const tl_request& r) { return r.size == TL_SIZE_CANVAS || r.size == TL_SIZE_CANVAS_KEPT; }

// The session as the window starts it, with the request's values in its fields.
struct Painting {
  // Declared before the session, which is built on it: members are made in this order and
  // destroyed in the reverse, so the host is there for the session's whole life.
  ObservedHost host;
  tl::Session session;
  Painting(const tl_request& r, const tl_observer* o)
      : host(on_canvas(r) && r.width > 0 ? r.width : kCanvasControlWidth,
             on_canvas(r) && r.height > 0 ? r.height : kCanvasControlHeight, r, o),
        session(host, r.seed) {
    // Loaded before the request's pixel limit is set below, so the embedded pictures come in under
    // the session's own limit. tl_paint_video repeats these steps for each frame's session; a
    // change here belongs there too.
    tl::load_embedded_pictures(session.images);
    session.state.semi_auto = r.semi_auto;
    // The sizes go into the state as well as into the host's fields, so both places hold the same
    // values from the start.
    session.state.current_size_x = r.size_x;
    session.state.current_size_y = r.size_y;
    if (r.max_pixels > 0) session.images.set_max_pixels(r.max_pixels);
    session.threads = r.threads > 0 ? r.threads : cores();
  }
};

// Both canvas kinds give the same size here; what tells them apart is `keep_canvas_size`, set in
// job_of.
tl::PaintingSize painting_size(const tl_request& r) {
  using Kind = tl::PaintingSize::Kind;
  switch (r.size) {
    case TL_SIZE_LONG_SIDE: return {Kind::LongSide, r.width, 0};
    case TL_SIZE_EXACT: return {Kind::Exact, r.width, r.height};
    case TL_SIZE_CANVAS:
    case TL_SIZE_CANVAS_KEPT: return {Kind::Canvas};
    case TL_SIZE_OWN: break;
  }
  return {Kind::Picture};
}

// TL_FORMAT_AUTO also comes out as PNG. A call that has to refuse an unknown format must test for
// it before coming here.
tl::PictureFormat picture_format(tl_format f) {
  switch (f) {
    case TL_FORMAT_JPEG: return tl::PictureFormat::Jpeg;
    case TL_FORMAT_BMP: return tl::PictureFormat::Bmp;
    case TL_FORMAT_TIFF: return tl::PictureFormat::Tiff;
    case TL_FORMAT_WEBP: return tl::PictureFormat::Webp;
    case TL_FORMAT_AVIF: return tl::PictureFormat::Avif;
    case TL_FORMAT_HEIC: return tl::PictureFormat::Heic;
    default: return tl::PictureFormat::Png;
  }
}

// No format becomes TL_FORMAT_AUTO, which the calls below read as "the name does not tell".
tl_format public_format(std::optional<tl::PictureFormat> f) {
  // Must come before the switch, which reads the optional's value.
  if (!f) return TL_FORMAT_AUTO;
  switch (*f) {
    case tl::PictureFormat::Jpeg: return TL_FORMAT_JPEG;
    case tl::PictureFormat::Bmp: return TL_FORMAT_BMP;
    case tl::PictureFormat::Tiff: return TL_FORMAT_TIFF;
    case tl::PictureFormat::Webp: return TL_FORMAT_WEBP;
    case tl::PictureFormat::Avif: return TL_FORMAT_AVIF;
    case tl::PictureFormat::Heic: return TL_FORMAT_HEIC;
    case tl::PictureFormat::Png: break;
  }
  return TL_FORMAT_PNG;
}

// ".png, .jpg, ...": the extensions a user may give.
std::string extensions_text() {
  std::string known;
  for (std::string_view e : tl::format_extensions()) known += (known.empty() ? "." : ", .") + std::string(e);
  return known;
}

// Null names become empty ones, which tl_check_film relies on. The output format is not set here:
// tl_paint_file works it out from the request and the output's name.
tl::PaintingJob job_of(const tl_request& r, const char* input, const char* output) {
  tl::PaintingJob job;
  job.input = input ? input : "";
  job.output = output ? output : "";
  job.style = r.style;
  job.posts = r.posts;
  job.size = painting_size(r);
  job.keep_canvas_size = r.size == TL_SIZE_CANVAS_KEPT;
  job.quality = r.quality;
  // TL_METADATA_CARRY sets neither flag; the other two choices set one each.
  job.keep_profile = r.metadata == TL_METADATA_KEEP_PROFILE;
  job.strip = r.metadata == TL_METADATA_STRIP;
  job.film = r.film;
  job.film_seconds = r.film_seconds;
  job.fps = r.fps;
  return job;
}

// The stroke sizes are lengths of the canvas the painting is composed on.
tl_status check_values(const tl_request& r, tl_message* message) {
  // The same choice of sides as in Painting's constructor, and the two must agree. On a canvas of
  // 400 x 300 a size_x of 400 passes and 401 is refused. Tested when painting and not in the
  // setters, since the canvas may be chosen after the stroke sizes.
  const int cw = on_canvas(r) && r.width > 0 ? r.width : kCanvasControlWidth;
  const int ch = on_canvas(r) && r.height > 0 ? r.height : kCanvasControlHeight;
  if (r.size_x > cw || r.size_y > ch)
    return say(message, TL_ERROR_ARGUMENT,
               "the stroke sizes must be at most the canvas's " + std::to_string(cw) + " x " + std::to_string(ch));
  return TL_OK;
}

tl_status job_status(const tl::JobResult& result, bool cancelled, tl_message* message) {
  // A job that went through counts as done, even if the observer cancels just afterwards.
  if (result.ok()) return TL_OK;
  // Cancelling is looked at first, because a stopped job also comes back as a failed one and would
  // otherwise be reported as a file error.
  const tl_status status = cancelled               ? TL_CANCELLED
                            : result.over_limit      ? TL_ERROR_LIMIT
                            : result.out_of_memory   ? TL_ERROR_MEMORY
                                                     : TL_ERROR_FILE;
  return say(message, status, result.error);
}

// A film whose frames go to the observer.
class ObservedFilm final : public tl::FilmWriter {
 public:
  // Keeps a reference: the observer must outlive the film. In tl_paint the copy it refers to is
  // declared before the film for that reason.
  explicit ObservedFilm(const tl_observer& o) : o_(o) {}
  bool add_frame(const tl::Image& frame, std::string* reason) override {
    // A view of the frame's own pixels, with no copy made, so it is good for the length of the
    // callback.
    const tl_pixels p{frame.pixels.data(), frame.width, frame.height, frame.bytes_per_pixel, frame.stride()};
    // 0 accepts the frame and any other answer refuses it. The number counts the frames offered,
    // from 0.
    if (o_.frame(o_.user, &p, index_++) == 0) return true;
    if (reason) *reason = "the frame was refused";
    return false;
  }
  // Nothing is left to close, since each frame was handed over as it was added.
  bool finish(std::string*) override { return true; }

 private:
  const tl_observer& o_;
  int index_ = 0;
};

// Packs the rows: the source may have padding after each row, the copy has none. At 100 pixels of
// 3 channels a row is 300 bytes; with a stride of 304, row 2 is read at byte 608 and written at
// byte 600. Needs pixels that check_pixels has passed.
tl::Image copy_pixels(const tl_pixels& p) {
  tl::Image img(p.width, p.height, p.channels);
  const std::size_t row = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.channels);
  for (int y = 0; y < p.height; ++y)
    std::memcpy(img.pixels.data() + row * static_cast<std::size_t>(y), p.data + p.stride * y, row);
  return img;
}

// The tests build on one another: the pointer first, then the channels and sides, and last the
// stride, which is measured against both. A zeroed tl_pixels, as tl_image_pixels gives for no
// image, stops at the first.
tl_status check_pixels(const tl_pixels* p, tl_message* message) {
  if (!p || !p->data) return say(message, TL_ERROR_ARGUMENT, "no pixels");
  if (p->channels != 3 && p->channels != 4)
    return say(message, TL_ERROR_ARGUMENT, "pixels need 3 or 4 channels, not " + std::to_string(p->channels));
  if (p->width < 1 || p->height < 1)
    return say(message, TL_ERROR_ARGUMENT,
               "a picture of " + std::to_string(p->width) + " x " + std::to_string(p->height) + " is empty");
  if (p->width > TL_MAX_SIDE || p->height > TL_MAX_SIDE)
    return say(message, TL_ERROR_LIMIT, "a picture of " + std::to_string(p->width) + " x " + std::to_string(p->height) +
                                            " has a side above the limit of " + std::to_string(TL_MAX_SIDE) + " pixels");
  // Padding is allowed and overlapping rows are not: 100 pixels of 4 channels need a stride of at
  // least 400. A negative stride is refused here too, so rows run from the top down. The width is
  // widened first so that the product is not worked out in int.
  if (p->stride < static_cast<ptrdiff_t>(p->width) * p->channels)
    return say(message, TL_ERROR_ARGUMENT, "the rows' stride of " + std::to_string(p->stride) +
                                               " bytes is less than a row of " + std::to_string(p->width) + " pixels");
  return TL_OK;
}

// Takes the pixels over without copying them. The result belongs to whoever receives it and is
// freed with tl_image_free.
tl_image* wrap(tl::Image img) { return new tl_image{std::move(img), {}}; }

// The size a journal repaints at, as the renderer's --replay reads it.
tl_status replay_size(const tl_journal& j, const tl_request& r, int& w, int& h, tl_message* message) {
  // 0 x 0 means that no size was worked out; replay_into passes it on as it is and skips the
  // memory test.
  w = h = 0;
  if (r.size == TL_SIZE_CANVAS_KEPT) return TL_OK;
  const tl::PaintingSize size = painting_size(r);
  const auto [pw, ph] = tl::last_picture_size(j.journal);
  // With no picture size in the journal, a long side or the picture's own size has nothing to be
  // measured from. An exact size needs none and goes on.
  if (pw <= 0 && size.kind != tl::PaintingSize::Kind::Exact) return TL_OK;
  std::string reason;
  if (!tl::painting_size_for(size, pw, ph, w, h, &reason)) return say(message, TL_ERROR_LIMIT, j.name + ": " + reason);
  return TL_OK;
}

// What a replay tells the observer: the steps done of all, and the warnings.
tl::ReplayWatch watch_of(const tl_observer* o) {
  // The callbacks below capture this copy by value, so the watch does not depend on the caller's
  // struct. The `user` pointer inside it is still the caller's and has to stay valid for the whole
  // replay.
  const tl_observer obs = o ? *o : tl_observer{};
  tl::ReplayWatch watch;
  // A callback the observer does not have leaves the watch's function empty.
  if (obs.cancelled) watch.cancelled = [obs] { return obs.cancelled(obs.user) != 0; };
  if (obs.progress)
    watch.progress = [obs](std::size_t done, std::size_t all) {
      // A journal with no steps is told as complete instead of dividing by zero. A replay has no
      // phases, so the text is empty.
      obs.progress(obs.user, all ? static_cast<double>(done) / static_cast<double>(all) : 1.0, "");
    };
  if (obs.warning)
    watch.warned = [obs](const std::string& picture, const std::string& said) {
      obs.warning(obs.user, (picture + ": " + said).c_str());
    };
  return watch;
}

// Replays a journal into `painting`, its pictures checked first.
tl_status replay_into(const tl_journal* j, const tl_request* r, const tl_observer* o, tl::Image& painting,
                      const std::string& output, tl_message* message, tl::RepaintCarried* carried = nullptr) {
  // tl_replay and tl_replay_file leave their null tests to this line. tl_replay_file reads the
  // request freely once this function has succeeded, so the test must stay ahead of everything
  // else.
  if (!j || !r) return say(message, TL_ERROR_ARGUMENT, "no journal or no request");
  // Comes before the size and the repaint, so a journal whose pictures are not as it needs them is
  // refused before any step is run.
  if (const std::string why = tl::check_journal_pictures(j->journal); !why.empty())
    return say(message, TL_ERROR_FILE, j->name + ": " + why);
  int w = 0, h = 0;
  if (const tl_status st = replay_size(*j, *r, w, h, message); st != TL_OK) return st;
  // Tested when a size is known, before the repaint, so too little memory is told at once and not
  // part way through. An empty shortfall means there is enough.
  if (const std::uint64_t needed = tl::painting_memory_estimate(w, h); w > 0 && !tl::memory_shortfall(needed).empty())
    return say(message, TL_ERROR_MEMORY, j->name + ": " + tl::out_of_memory_message(needed));
  const tl::ReplayWatch watch = watch_of(o);
  const int threads = r->threads > 0 ? r->threads : cores();
  // The answer is a text: empty for success, the exact word "cancelled" for a stop, and otherwise
  // the reason, which goes into the message after the journal's name.
  const std::string why = tl::repaint_journal(j->journal, w, h, threads, watch, painting, r->max_pixels, carried);
  if (why == "cancelled") return say(message, TL_CANCELLED, "interrupted, " + output + " not written");
  if (!why.empty()) return say(message, TL_ERROR_FILE, j->name + ": " + why);
  return TL_OK;
}

tl_status save_image(const tl::Image& img, const std::string& path, tl_format format, int quality,
                     tl_message* message) {
  // A format asked for wins over the extension. With neither, this save is refused, where
  // save_painting falls back to PNG.
  const tl_format f = format != TL_FORMAT_AUTO ? format : public_format(tl::format_of_path(path));
  if (f == TL_FORMAT_AUTO)
    return say(message, TL_ERROR_ARGUMENT,
               "cannot tell the format of " + path + " from its extension: use " + extensions_text());
  std::vector<std::uint8_t> bytes;
  std::string reason;
  // A quality of 0 means 92. The picture is encoded whole in memory before the file is touched, so
  // a failed encoding leaves an existing file as it was. Both steps share `reason`, as the second
  // does not run when the first fails.
  if (!tl::encode_picture(img, picture_format(f), quality > 0 ? quality : 92, bytes, &reason) ||
      !tl::write_file_atomically(path, bytes, &reason))
    return say(message, TL_ERROR_FILE, "cannot write " + path + ": " + reason);
  return TL_OK;
}

// Carrying, the usual choice, is neither of the two flags.
tl::SaveMeta save_meta(tl_metadata metadata, const std::string& software) {
  return {metadata == TL_METADATA_KEEP_PROFILE, metadata == TL_METADATA_STRIP, software};
}

// A painting written as the renderer writes one of its picture: `format` by
// the name's extension when automatic (PNG for a name of none we write), and
// what the picture said carried as `metadata` asks. A stop while it is encoded
// or written leaves the old file.
tl_status save_painting(const tl::Image& img, const tl::RepaintCarried& carried, tl_metadata metadata,
                        const std::string& path, tl_format format, int quality, const tl_observer* observer,
                        tl_message* message) {
  const tl_format f = format != TL_FORMAT_AUTO ? format : public_format(tl::format_of_path(path));
  // Asked before encoding, so a format this build cannot write is refused without the work. `f`
  // itself may stay automatic, since picture_format turns that into PNG as well.
  if (const tl_status st = tl_format_check_write(f == TL_FORMAT_AUTO ? TL_FORMAT_PNG : f, message); st != TL_OK)
    return st;
  const tl_observer obs = observer ? *observer : tl_observer{};
  // Handed to the file writer, which can then stop part way. It looks at the observer directly, as
  // no host exists here.
  auto cancelled = [&obs] { return obs.cancelled && obs.cancelled(obs.user) != 0; };
  std::vector<std::uint8_t> bytes;
  std::string reason, left_out;
  const bool encoded = tl::encode_painting(img, 0, 0, carried.picture, picture_format(f), quality > 0 ? quality : 92,
                                           bytes, &reason, save_meta(metadata, carried.software), nullptr, &left_out);
  // Said whether or not the file is written: the painting goes without it.
  if (!left_out.empty() && obs.warning)
    obs.warning(obs.user, ((carried.picture_path.empty() ? path : carried.picture_path) + ": " + left_out).c_str());
  if (!encoded || !tl::write_file_atomically(path, bytes, &reason, cancelled)) {
    // The writer tells a stop by this one word; any other reason is a real failure to write.
    if (reason == "interrupted") return say(message, TL_CANCELLED, "interrupted, " + path + " not written");
    return say(message, TL_ERROR_FILE, "cannot write " + path + ": " + reason);
  }
  return TL_OK;
}

const std::vector<std::string_view>& labels_of(tl_list list) {
  // Built once, on the first call, and kept until the program ends, so the reference returned
  // stays good. Any list other than TL_POSTS gives the styles.
  static const std::vector<std::string_view> styles = tl::style_labels(), posts = tl::post_process_labels();
  return list == TL_POSTS ? posts : styles;
}

}  // namespace

extern "C" {

// No image reads as a size of 0 here and in the calls below, so a caller can ask without testing
// first.
int tl_image_width(const tl_image* image) { return image ? image->image.width : 0; }
int tl_image_height(const tl_image* image) { return image ? image->image.height : 0; }
int tl_image_channels(const tl_image* image) { return image ? image->image.bytes_per_pixel : 0; }
ptrdiff_t tl_image_stride(const tl_image* image) { return image ? image->image.stride() : 0; }
// The pixels still belong to the image; the pointer is not to be freed.
const uint8_t* tl_image_data(const tl_image* image) { return image ? image->image.pixels.data() : nullptr; }
// The five values above in one view, ready to pass to tl_paint or tl_save while the image lives.
tl_pixels tl_image_pixels(const tl_image* image) {
  if (!image) return tl_pixels{};
  const tl::Image& i = image->image;
  return tl_pixels{i.pixels.data(), i.width, i.height, i.bytes_per_pixel, i.stride()};
}
// Also ends the pointers and views taken from the image. A null image is allowed, as delete does
// nothing with one.
void tl_image_free(tl_image* image) { delete image; }

const char* tl_version(void) {
  // Static, so the pointer returned stays good after the call and must not be freed.
  static const std::string version(tl::kVersion);
  return version.c_str();
}

int tl_list_count(tl_list list) { return static_cast<int>(labels_of(list).size()); }

// The label is handed out as a bare pointer, without its length, so the labels in both tables have
// to end with a terminator. An index outside the list gives null.
const char* tl_list_label(tl_list list, int index) {
  if (list == TL_POSTS) {
    if (index < 0 || index >= tl::kPostProcessCount) return nullptr;
    return tl::post_process_label(index).data();
  }
  const tl::StyleEntry* e = tl::style_entry(index);
  return e ? e->label.data() : nullptr;
}

// Takes a number or a name. When nothing matches, the closest entries go into `nearest` as
// suggestions and the call still fails; `index` is written on success alone.
tl_status tl_list_find(tl_list list, const char* typed, int* index, int* nearest, int nearest_cap, int* nearest_count,
                       tl_message* message) {
  return guarded(message, [&] {
    // Zeroed before any test, so that a failure without suggestions does not leave an old count
    // behind.
    if (nearest_count) *nearest_count = 0;
    if (!typed || !index) return say(message, TL_ERROR_ARGUMENT, "nothing to find");
    const auto& labels = labels_of(list);
    const std::string text = typed;
    const char* what = list == TL_POSTS ? "post-process entry" : "style";
    // Digits alone are an index, so "007" is entry 7. Anything else, "-1" and the empty text
    // included, is looked up as a name.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
      // More than 12 digits are not converted: stoll throws when a number does not fit, and
      // guarded would report that as a file error. The -1 falls into the range test below, whose
      // message shows the text as it was typed.
      const long long n = text.size() > 12 ? -1 : std::stoll(text);
      if (n < 0 || n >= static_cast<long long>(labels.size()))
        return say(message, TL_ERROR_ARGUMENT,
                   std::string(what) + " must be 0.." + std::to_string(labels.size() - 1) + ", not " + text);
      *index = static_cast<int>(n);
      return TL_OK;
    }
    const tl::LabelMatch m = tl::match_label(labels, text);
    if (m.index) {
      *index = *m.index;
      return TL_OK;
    }
    // Counts the entries really copied, not those found: with room for 3 and 5 suggestions, the
    // first 3 are given and the count is 3. A null array gives 0.
    int n = 0;
    for (int i : m.nearest)
      if (nearest && n < nearest_cap) nearest[n++] = i;
    if (nearest_count) *nearest_count = n;
    return say(message, TL_ERROR_ARGUMENT, std::string("no ") + what + " is called '" + text + "'");
  });
}

tl_status tl_style_thumbnail(int style, tl_image** thumbnail, tl_message* message) {
  return guarded(message, [&] {
    if (!thumbnail) return say(message, TL_ERROR_ARGUMENT, "nowhere to put the thumbnail");
    *thumbnail = nullptr;
    // Null for a number that is not a style's; the message gives the range.
    const tl::StyleEntry* e = tl::style_entry(style);
    if (!e)
      return say(message, TL_ERROR_ARGUMENT,
                 "style must be 0.." + std::to_string(tl::kStyleCount - 1) + ", not " + std::to_string(style));
    tl::Image img;
    // Decoded again on each call, and the image belongs to the caller.
    if (!tl::decode_embedded_picture(tl::embedded_picture_for_slot(e->thumbnail_slot), img))
      return say(message, TL_ERROR_FILE, "the thumbnail of style " + std::to_string(style) + " does not decode");
    *thumbnail = wrap(std::move(img));
    return TL_OK;
  });
}

// TL_FORMAT_AUTO stands for "not known" in this answer and the next.
tl_format tl_format_named(const char* name) { return name ? public_format(tl::format_named(name)) : TL_FORMAT_AUTO; }
tl_format tl_format_of_path(const char* path) { return path ? public_format(tl::format_of_path(path)) : TL_FORMAT_AUTO; }
const char* tl_format_extension(tl_format format) {
  // Tested first, as picture_format would turn the automatic format into PNG and give its
  // extension.
  if (format == TL_FORMAT_AUTO) return nullptr;
  return tl::extension_of(picture_format(format)).data();
}
const char* tl_format_extensions(void) {
  // Built once and kept, so the caller may hold the pointer.
  static const std::string names = extensions_text();
  return names.c_str();
}

tl_status tl_format_check_write(tl_format format, tl_message* message) {
  return guarded(message, [&] {
    // Relies on TL_FORMAT_AUTO being the first value of the enum and TL_FORMAT_HEIC the last; a
    // format added after it needs this bound moved, here and in tl_request_set_output.
    if (format < TL_FORMAT_AUTO || format > TL_FORMAT_HEIC)
      return say(message, TL_ERROR_ARGUMENT, "no such format " + std::to_string(static_cast<int>(format)));
    std::string why;
    // The automatic format passes unasked, since no codec has been chosen yet. For the others the
    // codec's own reason becomes the message.
    if (format != TL_FORMAT_AUTO && !tl::can_write(picture_format(format), &why)) return say(message, TL_ERROR_ARGUMENT, why);
    return TL_OK;
  });
}

const char* tl_format_names(void) {
  static const std::string names = tl::format_names();
  return names.c_str();
}

// The caller owns the request and frees it with tl_request_free.
tl_status tl_request_new(tl_request** request, tl_message* message) {
  return guarded(message, [&] {
    if (!request) return say(message, TL_ERROR_ARGUMENT, "nowhere to put the request");
    *request = new tl_request;
    return TL_OK;
  });
}

void tl_request_free(tl_request* request) { delete request; }

tl_status tl_request_set_style(tl_request* r, int style, tl_message* message) {
  if (!r) return say(message, TL_ERROR_ARGUMENT, "no request");
  if (!tl::style_entry(style))
    return say(message, TL_ERROR_ARGUMENT,
               "style must be 0.." + std::to_string(tl::kStyleCount - 1) + ", not " + std::to_string(style));
  r->style = style;
  return say(message, TL_OK);
}

tl_status tl_request_set_style_named(tl_request* r, const char* style, tl_message* message) {
  if (!r) return say(message, TL_ERROR_ARGUMENT, "no request");
  // Found into a local first, so a name that is not found leaves the request's style alone.
  int index = 0;
  // The search takes a number as text too. It receives no array for suggestions, so the caller
  // gets the message alone. It has also cleared that message, so the success below has nothing to
  // say.
  if (const tl_status st = tl_list_find(TL_STYLES, style, &index, nullptr, 0, nullptr, message); st != TL_OK) return st;
  r->style = index;
  return TL_OK;
}

tl_status tl_request_add_post(tl_request* r, int entry, tl_message* message) {
  // Guarded because the list may have to grow, and running out of memory must not leave through
  // the C call.
  return guarded(message, [&] {
    if (!r) return say(message, TL_ERROR_ARGUMENT, "no request");
    if (entry < 0 || entry >= tl::kPostProcessCount)
      return say(message, TL_ERROR_ARGUMENT, "post-process entry must be 0.." +
                                                 std::to_string(tl::kPostProcessCount - 1) + ", not " +
                                                 std::to_string(entry));
    // Entries are kept in the order they are added, and one added twice is kept twice.
    r->posts.push_back(entry);
    return TL_OK;
  });
}

void tl_request_clear_posts(tl_request* r) {
  if (r) r->posts.clear();
}

void tl_request_set_seed(tl_request* r, uint64_t seed) {
  if (r) r->seed = seed;
}

tl_status tl_request_set_threads(tl_request* r, int threads, tl_message* message) {
  if (!r) return say(message, TL_ERROR_ARGUMENT, "no request");
  // 0 is accepted and means one thread for each core.
  if (threads < 0 || threads > 1024)
    return say(message, TL_ERROR_ARGUMENT, "threads must be 0..1024, not " + std::to_string(threads));
  r->threads = threads;
  return say(message, TL_OK);
}

tl_status tl_request_set_size(tl_request* r, tl_size_kind kind, int width, int height, tl_message* message) {
  if (!r) return say(message, TL_ERROR_ARGUMENT, "no request");
  // Written before the switch, which sets some sides to 0, so that the messages show what the
  // caller gave.
  const std::string sides = std::to_string(width) + " x " + std::to_string(height);
  switch (kind) {
    // The sides given are ignored and stored as 0.
    case TL_SIZE_OWN: width = height = 0; break;
    case TL_SIZE_LONG_SIDE:
      if (width < 1 || width > TL_MAX_SIDE)
        return say(message, TL_ERROR_ARGUMENT,
                   "the long side must be 1.." + std::to_string(TL_MAX_SIDE) + ", not " + std::to_string(width));
      // The other side follows from the picture, so whatever was given for it is dropped.
      height = 0;
      break;
    case TL_SIZE_EXACT:
      if (width < 1 || height < 1 || width > TL_MAX_SIDE || height > TL_MAX_SIDE)
        return say(message, TL_ERROR_ARGUMENT,
                   "a size needs sides from 1 to " + std::to_string(TL_MAX_SIDE) + ", not " + sides);
      // Sides within their limit can still make too many pixels together, so the product is tested
      // as well, in 64 bits because it may not fit in an int. 16384 x 16384 is exactly 2^28 and
      // passes this test; one more column is refused.
      if (static_cast<std::int64_t>(width) * height > TL_MAX_PIXELS)
        return say(message, TL_ERROR_LIMIT, "a size of " + sides + " is above the limit of " +
                                                std::to_string(TL_MAX_PIXELS) + " pixels (2^28)");
      break;
    // 0 x 0 asks for the control's usual size and passes both tests; a single side of 0 is
    // refused. The least side, 5, leaves a surface of 1 pixel.
    case TL_SIZE_CANVAS:
    case TL_SIZE_CANVAS_KEPT:
      // The surface is 4 pixels smaller than the control.
      if (!(width == 0 && height == 0) && (width < 5 || height < 5 || width > TL_MAX_SIDE || height > TL_MAX_SIDE))
        return say(message, TL_ERROR_ARGUMENT,
                   "a canvas needs sides from 5 to " + std::to_string(TL_MAX_SIDE) + ", not " + sides);
      if (static_cast<std::int64_t>(width) * height > TL_MAX_PIXELS)
        return say(message, TL_ERROR_LIMIT, "a canvas of " + sides + " is above the limit of " +
                                                std::to_string(TL_MAX_PIXELS) + " pixels (2^28)");
      break;
    // A C caller can pass any number as the enum, so an unknown one has to be refused here.
    default: return say(message, TL_ERROR_ARGUMENT, "no such size kind " + std::to_string(static_cast<int>(kind)));
  }
  // Stored together once everything has passed, so the kind and its sides always belong to each
  // other.
  r->size = kind;
  r->width = width;
  r->height = height;
  return say(message, TL_OK);
}

tl_status tl_request_set_semi_auto(tl_request* r, int on, tl_message* message) {
  if (!r) return say(message, TL_ERROR_ARGUMENT, "no request");
  r->semi_auto = on != 0;
  return say(message, TL_OK);
}

// The four values are taken together or not at all. The sizes have no upper bound here, as it
// depends on the canvas; check_values tests it when the painting starts.
tl_status tl_request_set_values(tl_request* r, int strokes, int opacity, int size_x, int size_y, tl_message* message) {
  if (!r) return say(message, TL_ERROR_ARGUMENT, "no request");
  if (strokes < 0) return say(message, TL_ERROR_ARGUMENT, "strokes must be 0.." + std::to_string(INT32_MAX));
  if (opacity < 0 || opacity > 255)
    return say(message, TL_ERROR_ARGUMENT, "opacity must be 0..255, not " + std::to_string(opacity));
  if (size_x < 1 || size_y < 1)
    return say(message, TL_ERROR_ARGUMENT,
               "stroke sizes must be at least 1, not " + std::to_string(size_x) + " x " + std::to_string(size_y));
  r->strokes = strokes;
  r->opacity = opacity;
  r->size_x = size_x;
  r->size_y = size_y;
  return say(message, TL_OK);
}

void tl_request_set_max_pixels(tl_request* r, uint64_t max_pixels) {
  // 0 goes back to the session's own limit.
  if (r) r->max_pixels = max_pixels;
}

tl_status tl_request_set_metadata(tl_request* r, tl_metadata metadata, tl_message* message) {
  if (!r) return say(message, TL_ERROR_ARGUMENT, "no request");
  // Relies on TL_METADATA_CARRY being the first value of the enum and TL_METADATA_STRIP the last.
  if (metadata < TL_METADATA_CARRY || metadata > TL_METADATA_STRIP)
    return say(message, TL_ERROR_ARGUMENT, "no such metadata choice " + std::to_string(static_cast<int>(metadata)));
  r->metadata = metadata;
  return say(message, TL_OK);
}

tl_status tl_request_set_output(tl_request* r, tl_format format, int quality, tl_message* message) {
  if (!r) return say(message, TL_ERROR_ARGUMENT, "no request");
  if (format < TL_FORMAT_AUTO || format > TL_FORMAT_HEIC)
    return say(message, TL_ERROR_ARGUMENT, "no such format " + std::to_string(static_cast<int>(format)));
  // 0 is not accepted here, unlike in tl_save, where it asks for the usual 92.
  if (quality < 1 || quality > 100)
    return say(message, TL_ERROR_ARGUMENT, "quality must be 1..100, not " + std::to_string(quality));
  r->format = format;
  r->quality = quality;
  return say(message, TL_OK);
}

tl_status tl_request_set_film(tl_request* r, const char* path, int seconds, int fps, tl_message* message) {
  return guarded(message, [&] {
    if (!r) return say(message, TL_ERROR_ARGUMENT, "no request");
    // No path, or an empty one, takes the film off the request again. The length and rate are then
    // not tested, and the old ones stay.
    if (!path || !*path) {
      r->film.clear();
      return TL_OK;
    }
    if (seconds < 1 || seconds > 3600)
      return say(message, TL_ERROR_ARGUMENT, "a film's length must be 1..3600 s, not " + std::to_string(seconds));
    if (fps < 1 || fps > 240)
      return say(message, TL_ERROR_ARGUMENT, "a film's frame rate must be 1..240, not " + std::to_string(fps));
    // Comes after the two range tests, which keep the product within 3600 x 240 = 864000, well
    // inside an int. One second at 1 frame a second is a single frame and is refused.
    if (seconds * fps < 2) return say(message, TL_ERROR_ARGUMENT, "a film needs at least 2 frames");
    if (const tl_status st = tl_check_film_name(path, message); st != TL_OK) return st;
    // Copied before the numbers are stored: if the copy runs out of memory, the request still has
    // its old film, length and rate.
    r->film = path;
    r->film_seconds = seconds;
    r->fps = fps;
    return TL_OK;
  });
}

// Paints a picture held in memory. The caller's pixels are copied and stay as they were, and
// `painting` is null on a failure past the first test.
tl_status tl_paint(const tl_request* request, const tl_pixels* picture, const tl_observer* observer,
                   tl_image** painting, tl_message* message) {
  return guarded(message, [&] {
    if (!request || !painting) return say(message, TL_ERROR_ARGUMENT, "no request or nowhere to put the painting");
    *painting = nullptr;
    if (const tl_status st = check_pixels(picture, message); st != TL_OK) return st;
    if (const tl_status st = check_values(*request, message); st != TL_OK) return st;
    // The film below keeps a reference to this copy, so it has to be declared before it.
    const tl_observer obs = observer ? *observer : tl_observer{};
    // A frame callback is what asks for a film here, and the film's length then has to be given in
    // frames. Without the callback the two numbers are not looked at.
    if (obs.frame && (obs.film_frames < 2 || obs.film_fps < 1))
      return say(message, TL_ERROR_ARGUMENT, "a film needs at least 2 frames and 1 frame a second");
    Painting p(*request, observer);
    // Read back from the session, so it is the request's limit if one was set and the session's
    // own if not.
    const std::uint64_t budget = p.session.images.max_pixels();
    // Tested before copy_pixels, so a picture over the limit is refused without being copied. Both
    // sides are widened because their product may not fit in an int.
    if (static_cast<std::uint64_t>(picture->width) * static_cast<std::uint64_t>(picture->height) > budget)
      return say(message, TL_ERROR_LIMIT, "a picture of " + std::to_string(picture->width) + " x " +
                                              std::to_string(picture->height) + " is above the limit of " +
                                              std::to_string(budget) + " pixels");
    // Plain words where the job expects paths: the picture comes from memory, and `keep` takes the
    // result instead of a file.
    tl::PaintingJob job = job_of(*request, "picture", "the painting");
    // A film path set on the request counts for tl_paint_file alone; here the frames go to the
    // observer.
    job.film.clear();
    std::optional<ObservedFilm> film;
    if (obs.frame) {
      film.emplace(obs);
      // The observer gives the length in frames, so `film_frames` carries it and the seconds are
      // set to a plain 1.
      job.film_seconds = 1;
      job.fps = obs.film_fps;
      job.film_frames = obs.film_frames;
    }
    // The canvas has to be started before paint_picture composes on it.
    tl::start_canvas(p.session);
    tl::Image result;
    // Given to paint_picture as its way of saving: it takes the painting off the canvas into
    // `result`, which lives outside the lambda. A false return makes the job fail with the text in
    // `why`.
    auto keep = [&](std::string& why) {
      tl::grab_canvas_for_save(p.session);
      result = tl::saved_painting(p.session, job.keep_canvas_size);
      // Freed before the result is tested, so the buffer is given back whether the painting was
      // kept or not.
      p.session.images.free(tl::kSaveBufferSlot);
      if (!result.empty()) return true;
      why = "the canvas is empty";
      return false;
    };
    const tl::JobResult r = tl::paint_picture(p.session, copy_pixels(*picture), {picture->width, picture->height}, job,
                                              film ? &*film : nullptr, [&p] { return p.host.cancelled(); }, keep);
    // On a failure or a stop `painting` keeps the null it was given above, and `result` is
    // dropped.
    if (const tl_status st = job_status(r, p.host.cancelled(), message); st != TL_OK) return st;
    *painting = wrap(std::move(result));
    return TL_OK;
  });
}

tl_status tl_paint_file(const tl_request* request, const char* input, const char* output, const tl_observer* observer,
                        tl_message* message) {
  return guarded(message, [&] {
    if (!request || !input || !output) return say(message, TL_ERROR_ARGUMENT, "no request, input or output");
    if (const tl_status st = check_values(*request, message); st != TL_OK) return st;
    // An output that would overwrite its own input is refused before any work is done.
    if (const std::string why = tl::replaces_input_problem(input, output); !why.empty())
      return say(message, TL_ERROR_ARGUMENT, why);
    tl::PaintingJob job = job_of(*request, input, output);
    // The format asked for comes first; standard output has no extension to read, so it gets PNG;
    // otherwise the output's extension decides, and one that is not known is refused.
    const tl_format f = request->format != TL_FORMAT_AUTO ? request->format
                        : job.output == tl::kStandardStream ? TL_FORMAT_PNG
                                                            : public_format(tl::format_of_path(job.output));
    if (f == TL_FORMAT_AUTO)
      return say(message, TL_ERROR_ARGUMENT, "cannot tell the format of " + job.output + " from its extension: use " +
                                                 extensions_text() + ", or --format");
    job.format = picture_format(f);
    // Done before the job starts, and just when a film is asked for, as nothing else here needs
    // that library quiet.
    if (!job.film.empty()) tl::quiet_film_library_logs();
    Painting p(*request, observer);
    tl::JobResult r = tl::run_painting_job(p.session, job, [&p] { return p.host.cancelled(); });
    const std::string shown = job.input == tl::kStandardStream ? "standard input" : job.input;
    // Told before the status is worked out, so the observer hears of them even when the job
    // failed.
    for (const std::string& w : r.warnings) p.host.warn(shown + ": " + w);
    return job_status(r, p.host.cancelled(), message);
  });
}

int tl_is_clip(const char* path) {
  // This call has no message and no status to return, so a failure of any kind is answered as "not
  // a clip", and so is a null path.
  try {
    return path && tl::is_clip_file(path) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

tl_status tl_paint_video(const tl_request* request, const char* input, const char* output, int crf,
                         const tl_observer* observer, tl_message* message) {
  return guarded(message, [&] {
    if (!request || !input || !output) return say(message, TL_ERROR_ARGUMENT, "no request, input or output");
    // Each frame is painted at a size worked out from the clip, so the canvas kinds are refused.
    // check_values, next, then measures the stroke sizes against the usual 750 x 610.
    if (on_canvas(*request)) return say(message, TL_ERROR_ARGUMENT, "a clip is painted at its own size, a long side or W x H, not on the canvas");
    if (const tl_status st = check_values(*request, message); st != TL_OK) return st;
    tl::ClipCodec codec;
    // The output's extension alone chooses the codec, and the codec sets the highest rate factor
    // allowed below.
    if (!tl::clip_codec_of(output, codec))
      return say(message, TL_ERROR_ARGUMENT, std::string("cannot tell the codec of ") + output +
                                                 " from its extension: use .mp4, .mkv, .mov (H.264) or .webm (VP9)");
    if (crf > tl::max_crf(codec))
      return say(message, TL_ERROR_ARGUMENT, "a clip's quality is a constant rate factor, 0.." +
                                                 std::to_string(tl::max_crf(codec)) + " for " +
                                                 (codec == tl::ClipCodec::H264 ? "H.264" : "VP9"));
    tl::quiet_film_library_logs();
    tl::VideoJob job;
    job.input = input;
    job.output = output;
    job.style = request->style;
    job.posts = request->posts;
    job.size = painting_size(*request);
    job.crf = crf;
    job.seed = request->seed;
    job.threads = request->threads > 0 ? request->threads : cores();
    // Each frame's session is readied as a picture's is.
    job.prepare = [request](tl::Session& s) {
      // The same preparation as Painting's constructor, apart from the threads, which go with the
      // job. The request is captured as a pointer, which is enough because the frames are painted
      // within this call.
      tl::load_embedded_pictures(s.images);
      s.state.semi_auto = request->semi_auto;
      s.state.current_size_x = request->size_x;
      s.state.current_size_y = request->size_y;
      if (request->max_pixels > 0) s.images.set_max_pixels(request->max_pixels);
    };
    // The frames' own phases and strokes are not told: the progress is the clip's.
    const tl_observer seen = observer ? *observer : tl_observer{};
    // The copy for the frames keeps the `cancelled` and `warning` callbacks, so a stop is still
    // noticed while a frame is being painted.
    tl_observer frames = seen;
    frames.progress = nullptr;
    frames.status = nullptr;
    frames.frame = nullptr;
    ObservedHost host(kCanvasControlWidth, kCanvasControlHeight, *request, &frames);
    const tl::VideoResult r = tl::paint_video(host, job, [&host] { return host.cancelled(); },
                                              [&seen](const tl::VideoProgress& p) {
      if (!seen.progress) return;
      // Builds a text such as "frame 12 of 300, 4.0 frames a second, 72 s left". The total is left
      // out when it is not above 0, and the time when it is negative.
      std::string text = "frame " + std::to_string(p.done);
      if (p.total > 0) text += " of " + std::to_string(p.total);
      char rate[64];
      std::snprintf(rate, sizeof rate, ", %.1f frames a second", p.frames_per_second);
      text += rate;
      // Adding 0.5 before the cut rounds to the nearest second: 71.6 becomes 72.
      if (p.seconds_left >= 0) text += ", " + std::to_string(static_cast<long long>(p.seconds_left + 0.5)) + " s left";
      // With no total the fraction stays at 0 and the text alone shows the advance. The cap keeps
      // it at 1 if more frames are painted than the total announced.
      const double f = p.total > 0 ? std::min(1.0, static_cast<double>(p.done) / static_cast<double>(p.total)) : 0.0;
      seen.progress(seen.user, f, text.c_str());
    });
    // The host passes these on through the observer copy made above, which still has its warning
    // callback.
    for (const std::string& w : r.warnings) host.warn(job.input + ": " + w);
    if (r.interrupted || host.cancelled()) return say(message, TL_CANCELLED, "interrupted, " + job.output + " not written");
    if (!r.ok()) return say(message, r.over_limit ? TL_ERROR_LIMIT : TL_ERROR_FILE, r.error);
    return TL_OK;
  });
}

tl_status tl_check_not_input(const char* input, const char* output, tl_message* message) {
  return guarded(message, [&] {
    if (!input || !output) return say(message, TL_ERROR_ARGUMENT, "no input or output");
    // The same test tl_paint_file makes, offered on its own so that a caller can ask before
    // starting.
    if (const std::string why = tl::replaces_input_problem(input, output); !why.empty())
      return say(message, TL_ERROR_ARGUMENT, why);
    return TL_OK;
  });
}

tl_status tl_check_film(const tl_request* request, const char* input, const char* output, tl_message* message) {
  return guarded(message, [&] {
    if (!request) return say(message, TL_ERROR_ARGUMENT, "no request");
    // Having no film is not a problem, so a caller can ask for any request without looking first.
    if (request->film.empty()) return TL_OK;
    const tl::PaintingJob job = job_of(*request, input, output);
    if (const std::string why = tl::film_problem(job); !why.empty()) return say(message, TL_ERROR_ARGUMENT, why);
    return TL_OK;
  });
}

tl_status tl_check_film_folder(const char* path, tl_message* message) {
  return guarded(message, [&] {
    std::string reason;
    if (!path || !tl::check_film_path(path, &reason))
      return say(message, TL_ERROR_FILE, std::string("cannot write ") + (path ? path : "") + ": " + reason);
    return TL_OK;
  });
}

tl_status tl_check_output(const char* path, tl_message* message) {
  return guarded(message, [&] {
    std::string reason;
    if (!path) return say(message, TL_ERROR_ARGUMENT, "no output");
    // The comparison goes through string_view so that the characters are compared and not two
    // pointers. Standard output has no file to replace, so it passes at once.
    if (path == std::string_view(tl::kStandardStream) || tl::check_replaceable(path, &reason)) return TL_OK;
    return say(message, TL_ERROR_FILE, std::string("cannot write ") + path + ": " + reason);
  });
}

tl_status tl_check_film_name(const char* path, tl_message* message) {
  return guarded(message, [&] {
    std::string why;
    // Filled in because film_kind_of needs somewhere to put it; this check uses the answer and the
    // reason alone.
    tl::FilmKind kind;
    if (!path || !tl::film_kind_of(path, kind, &why)) return say(message, TL_ERROR_ARGUMENT, why);
    return TL_OK;
  });
}

// Reads and parses the file; the journal belongs to the caller, who frees it with tl_journal_free.
// It stays null when the file cannot be read or parsed.
tl_status tl_journal_read(const char* path, tl_journal** journal, tl_message* message) {
  return guarded(message, [&] {
    if (!path || !journal) return say(message, TL_ERROR_ARGUMENT, "no journal");
    *journal = nullptr;
    std::string error;
    auto j = tl::read_journal_file(path, &error);
    if (!j) return say(message, TL_ERROR_FILE, std::string(path) + ": " + error);
    *journal = new tl_journal{std::move(*j), path};
    return TL_OK;
  });
}

tl_status tl_journal_parse(const char* text, size_t length, tl_journal** journal, tl_message* message) {
  return guarded(message, [&] {
    if (!text || !journal) return say(message, TL_ERROR_ARGUMENT, "no journal");
    *journal = nullptr;
    std::string error;
    // The length is given, so the text needs no terminator.
    auto j = tl::parse_journal(std::string(text, length), &error);
    if (!j) return say(message, TL_ERROR_FILE, "journal: " + error);
    *journal = new tl_journal{std::move(*j), "journal"};
    return TL_OK;
  });
}

void tl_journal_free(tl_journal* journal) { delete journal; }

void tl_journal_picture_size(const tl_journal* journal, int* width, int* height) {
  // Stays 0 x 0 when there is no journal or the size cannot be worked out. This call returns no
  // status, so that size is the sign of failure.
  int w = 0, h = 0;
  if (journal) {
    try {
      std::tie(w, h) = tl::last_picture_size(journal->journal);
    } catch (const std::exception&) {
      w = h = 0;
    }
  }
  // Either side may be left out by passing null.
  if (width) *width = w;
  if (height) *height = h;
}

tl_status tl_replay(const tl_journal* journal, const tl_request* request, const tl_observer* observer,
                    tl_image** painting, tl_message* message) {
  return guarded(message, [&] {
    if (!painting) return say(message, TL_ERROR_ARGUMENT, "nowhere to put the painting");
    *painting = nullptr;
    tl::Image img;
    // Made before the replay, which fills it in, and attached to the image afterwards.
    // tl_image_meta can then copy it for tl_save_painting.
    auto meta = std::make_shared<tl_meta>();
    if (const tl_status st = replay_into(journal, request, observer, img, "the painting", message, &meta->carried);
        st != TL_OK)
      return st;
    *painting = wrap(std::move(img));
    (*painting)->meta = std::move(meta);
    return TL_OK;
  });
}

tl_status tl_replay_file(const tl_journal* journal, const tl_request* request, const char* output,
                         const tl_observer* observer, tl_message* message) {
  return guarded(message, [&] {
    if (!output) return say(message, TL_ERROR_ARGUMENT, "no output");
    // The output, the overwriting of a picture and the format are all tested before the replay, so
    // a long repaint is not lost to a file that could not be written.
    if (const tl_status st = tl_check_output(output, message); st != TL_OK) return st;
    // A journal can load several pictures, and the output must not replace any of them. A null
    // journal is passed over here and reported by replay_into.
    if (journal)
      for (const tl::JournalStep& step : journal->journal.steps)
        if (step.kind == tl::StepKind::Load)
          if (const std::string why = tl::replaces_input_problem(step.text, output); !why.empty())
            return say(message, TL_ERROR_ARGUMENT, why);
    // The request may still be null at this point, so it is tested before its format is read.
    const tl_format f = request && request->format != TL_FORMAT_AUTO ? request->format
                                                                      : public_format(tl::format_of_path(output));
    if (const tl_status st = tl_format_check_write(f == TL_FORMAT_AUTO ? TL_FORMAT_PNG : f, message); st != TL_OK)
      return st;
    tl::Image img;
    tl::RepaintCarried carried;
    if (const tl_status st = replay_into(journal, request, observer, img, output, message, &carried); st != TL_OK)
      return st;
    // The request is known to be there, because replay_into refuses a null one. An `f` that is
    // still automatic is written as PNG.
    return save_painting(img, carried, request->metadata, output, f, request->quality, observer, message);
  });
}

tl_status tl_replay_film(const tl_journal* journal, const tl_request* request, const char* film, int seconds, int fps,
                         const tl_observer* observer, tl_message* message) {
  return guarded(message, [&] {
    if (!journal || !request || !film) return say(message, TL_ERROR_ARGUMENT, "no journal, request or film");
    // The bounds come first and the product last, so the multiplication is not reached with
    // numbers large enough to overflow.
    if (seconds < 1 || seconds > 3600 || fps < 1 || fps > 240 || seconds * fps < 2)
      return say(message, TL_ERROR_ARGUMENT, "a film needs 1..3600 s at 1..240 frames a second, 2 frames at least");
    if (const std::string why = tl::check_journal_pictures(journal->journal); !why.empty())
      return say(message, TL_ERROR_FILE, journal->name + ": " + why);
    tl::quiet_film_library_logs();
    // The film reports its steps, warnings and stop through the same watch as a replay.
    const tl::ReplayWatch watch = watch_of(observer);
    const int threads = request->threads > 0 ? request->threads : cores();
    const std::string why =
        tl::film_session(journal->journal, film, threads, watch, seconds, fps, request->metadata == TL_METADATA_STRIP);
    // As with repaint_journal, an empty text is success and this exact word a stop.
    if (why == "cancelled") return say(message, TL_CANCELLED, std::string("interrupted, ") + film + " not written");
    if (!why.empty()) return say(message, TL_ERROR_FILE, std::string("cannot write ") + film + ": " + why);
    return TL_OK;
  });
}

tl_status tl_load(const char* path, uint64_t max_pixels, const tl_observer* observer, tl_image** picture,
                  tl_message* message) {
  return guarded(message, [&] {
    if (!path || !picture) return say(message, TL_ERROR_ARGUMENT, "no file or nowhere to put the picture");
    *picture = nullptr;
    // 0 takes the usual limit. The same budget is given to the reading and to the decoding.
    const std::uint64_t budget = max_pixels > 0 ? max_pixels : tl::kMaxImagePixels;
    std::vector<std::uint8_t> bytes;
    std::string reason;
    if (!tl::read_picture_file(path, bytes, budget, &reason))
      return say(message, TL_ERROR_FILE, std::string("cannot read ") + path + ": " + reason);
    tl::Image img;
    tl::DecodeResult r = tl::decode_image(bytes.data(), bytes.size(), img, budget);
    if (!r) return say(message, TL_ERROR_FILE, std::string("cannot read ") + path + ": " + r.reason);
    // A picture may decode and still have something wrong with it: that goes to the observer, and
    // the picture is returned all the same.
    if (observer && observer->warning)
      for (const std::string& w : r.warnings) observer->warning(observer->user, (std::string(path) + ": " + w).c_str());
    *picture = wrap(std::move(img));
    return TL_OK;
  });
}

tl_status tl_save(const tl_pixels* pixels, const char* path, tl_format format, int quality, tl_message* message) {
  return guarded(message, [&] {
    if (!path) return say(message, TL_ERROR_ARGUMENT, "no file");
    if (const tl_status st = check_pixels(pixels, message); st != TL_OK) return st;
    // 0 is let through and becomes 92 in save_image.
    if (quality < 0 || quality > 100)
      return say(message, TL_ERROR_ARGUMENT, "quality must be 1..100, not " + std::to_string(quality));
    return save_image(copy_pixels(*pixels), path, format, quality, message);
  });
}

// Gives a copy of its own, to be freed with tl_meta_free, so it can outlive the image. Null means
// that the image carries nothing, as for one from tl_paint or tl_load, or that the copy could not
// be made.
tl_meta* tl_image_meta(const tl_image* image) {
  if (!image || !image->meta) return nullptr;
  try {
    return new tl_meta(*image->meta);
  } catch (...) {
    return nullptr;
  }
}

void tl_meta_free(tl_meta* meta) { delete meta; }

// Saves pixels with what a replay carried, so a caller may change the painting between tl_replay
// and the file and still keep it.
tl_status tl_save_painting(const tl_pixels* pixels, const tl_meta* meta, tl_metadata metadata, const char* path,
                           tl_format format, int quality, const tl_observer* observer, tl_message* message) {
  return guarded(message, [&] {
    if (!path) return say(message, TL_ERROR_ARGUMENT, "no file");
    if (const tl_status st = check_pixels(pixels, message); st != TL_OK) return st;
    if (quality < 0 || quality > 100)
      return say(message, TL_ERROR_ARGUMENT, "quality must be 1..100, not " + std::to_string(quality));
    if (metadata < TL_METADATA_CARRY || metadata > TL_METADATA_STRIP)
      return say(message, TL_ERROR_ARGUMENT, "no such metadata choice " + std::to_string(static_cast<int>(metadata)));
    // Used when no `meta` is given: the painting is then written with nothing carried from a
    // picture.
    const tl::RepaintCarried none;
    return save_painting(copy_pixels(*pixels), meta ? meta->carried : none, metadata, path, format, quality, observer,
                         message);
  });
}

tl_status tl_check_faces(tl_message* message) {
  return guarded(message, [&] {
    // An empty text means that nothing is wrong; otherwise it becomes the message.
    const std::string problem = tl::pinned_face_problem();
    return problem.empty() ? TL_OK : say(message, TL_ERROR_FILE, problem);
  });
}

void tl_keep_freed_memory(void) { tl::keep_freed_memory(); }

}  // extern "C"
