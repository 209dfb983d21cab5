// Tachelune for C++: tachelune.h with owners instead of handles and exceptions
// instead of statuses. Header only; it adds no rule of its own, so C and C++
// callers get the same bytes.
#ifndef TACHELUNE_HPP
#define TACHELUNE_HPP

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tachelune.h"

namespace tachelune {

// Keeps the failed call's status beside its text, so a caller can branch on status() instead of
// matching the message.
class Error : public std::runtime_error {
 public:
  Error(tl_status status, const std::string& message) : std::runtime_error(message), status_(status) {}
  tl_status status() const { return status_; }

 private:
  tl_status status_;
};

namespace detail {
// Callers write the C call as the first argument and the message it fills as the second. The
// message is bound by reference, so its text is read after the call has run, and only on failure.
// The exception copies that text, which lets every wrapper keep its tl_message as an uninitialised
// local.
inline void check(tl_status status, const tl_message& message) {
  if (status != TL_OK) throw Error(status, message.text);
}
// The deleters are stateless types rather than function pointers, so an owner can be default
// constructed; unique_ptr does not call them on null.
struct ImageFree {
  void operator()(tl_image* i) const { tl_image_free(i); }
};
struct RequestFree {
  void operator()(tl_request* r) const { tl_request_free(r); }
};
struct JournalFree {
  void operator()(tl_journal* j) const { tl_journal_free(j); }
};
}  // namespace detail

// Sole owner of a tl_image: it can be moved but not copied. A default-constructed or moved-from
// Image holds null, and its getters then pass that null to the C functions; operator bool tells
// the two states apart.
class Image {
 public:
  Image() = default;
  // Takes over the pointer, which must not be freed elsewhere. Being explicit, it never adopts a
  // raw pointer through a silent conversion.
  explicit Image(tl_image* owned) : image_(owned) {}
  int width() const { return tl_image_width(image_.get()); }
  int height() const { return tl_image_height(image_.get()); }
  int channels() const { return tl_image_channels(image_.get()); }
  std::ptrdiff_t stride() const { return tl_image_stride(image_.get()); }
  const std::uint8_t* data() const { return tl_image_data(image_.get()); }
  tl_pixels pixels() const { return tl_image_pixels(image_.get()); }
  explicit operator bool() const { return image_ != nullptr; }
  const tl_image* get() const { return image_.get(); }

 private:
  std::unique_ptr<tl_image, detail::ImageFree> image_;
};

// What a painting tells and asks, as functions; any may be empty.
struct Observer {
  std::function<void(double fraction, const std::string& phase)> progress;
  std::function<void(const std::string& text)> status;
  std::function<bool()> cancelled;
  std::function<void(const std::string& text)> warning;
  // Both numbers reach the C observer only when frame is set.
  int film_frames = 0, film_fps = 30;
  std::function<bool(const tl_pixels& canvas, int index)> frame;  // false fails the painting

  // The C observer calling these; valid while this object lives.
  tl_observer c() const {
    // Value-initialised, so a callback that is not set below stays null.
    tl_observer o{};
    // The C side gets this object's address, not a copy. Which callbacks exist is settled here: a
    // function assigned later is not seen, and one emptied later would throw
    // std::bad_function_call when called.
    o.user = const_cast<Observer*>(this);
    if (progress)
      o.progress = [](void* u, double f, const char* phase) { static_cast<Observer*>(u)->progress(f, phase); };
    if (status) o.status = [](void* u, const char* text) { static_cast<Observer*>(u)->status(text); };
    if (cancelled) o.cancelled = [](void* u) { return static_cast<Observer*>(u)->cancelled() ? 1 : 0; };
    if (warning) o.warning = [](void* u, const char* text) { static_cast<Observer*>(u)->warning(text); };
    if (frame) {
      o.film_frames = film_frames;
      o.film_fps = film_fps;
      // The sense flips here: true from frame becomes 0 and false becomes 1, whereas cancelled
      // turns true into 1.
      o.frame = [](void* u, const tl_pixels* p, int i) { return static_cast<Observer*>(u)->frame(*p, i) ? 0 : 1; };
    }
    return o;
  }
};

// Setters change the request in place and return it for chaining, as in
// paint(Request().style(3).seed(7), picture). The temporary lives until that whole expression
// ends; a reference kept from such a chain would dangle. A setter that fails throws, which ends
// the chain there.
class Request {
 public:
  Request() {
    tl_request* r = nullptr;
    tl_message m;
    detail::check(tl_request_new(&r, &m), m);
    request_.reset(r);
  }
  Request& style(int index) { return call(tl_request_set_style, index); }
  Request& style(const std::string& label) { return call(tl_request_set_style_named, label.c_str()); }
  Request& post(int entry) { return call(tl_request_add_post, entry); }
  // The C setter's result is not checked here or in max_pixels, so neither throws an Error.
  Request& seed(std::uint64_t seed) {
    tl_request_set_seed(request_.get(), seed);
    return *this;
  }
  Request& threads(int n) { return call(tl_request_set_threads, n); }
  Request& size(tl_size_kind kind, int width = 0, int height = 0) {
    tl_message m;
    detail::check(tl_request_set_size(request_.get(), kind, width, height, &m), m);
    return *this;
  }
  Request& semi_auto(bool on) { return call(tl_request_set_semi_auto, on ? 1 : 0); }
  Request& values(int strokes, int opacity, int size_x, int size_y) {
    tl_message m;
    detail::check(tl_request_set_values(request_.get(), strokes, opacity, size_x, size_y, &m), m);
    return *this;
  }
  Request& max_pixels(std::uint64_t n) {
    tl_request_set_max_pixels(request_.get(), n);
    return *this;
  }
  Request& metadata(tl_metadata m) {
    tl_message msg;
    detail::check(tl_request_set_metadata(request_.get(), m, &msg), msg);
    return *this;
  }
  Request& output(tl_format format, int quality) {
    tl_message m;
    detail::check(tl_request_set_output(request_.get(), format, quality, &m), m);
    return *this;
  }
  Request& film(const std::string& path, int seconds, int fps) {
    tl_message m;
    detail::check(tl_request_set_film(request_.get(), path.c_str(), seconds, fps, &m), m);
    return *this;
  }
  const tl_request* get() const { return request_.get(); }

 private:
  // Shared by the setters whose C function takes the request, one value and a message, in that
  // order. A is deduced from the argument, so a label travels as the const char* of a string that
  // outlives the call.
  template <class F, class A>
  Request& call(F f, A a) {
    tl_message m;
    detail::check(f(request_.get(), a, &m), m);
    return *this;
  }
  std::unique_ptr<tl_request, detail::RequestFree> request_;
};

// Only read and parse can make one, as the constructor is private; each throws before a Journal
// exists if the C call fails.
class Journal {
 public:
  static Journal read(const std::string& path) {
    tl_journal* j = nullptr;
    tl_message m;
    detail::check(tl_journal_read(path.c_str(), &j, &m), m);
    return Journal(j);
  }
  static Journal parse(const std::string& text) {
    tl_journal* j = nullptr;
    tl_message m;
    // The length goes along with the pointer, so a zero byte inside the text does not end it,
    // unlike the path in read.
    detail::check(tl_journal_parse(text.data(), text.size(), &j, &m), m);
    return Journal(j);
  }
  const tl_journal* get() const { return journal_.get(); }

 private:
  explicit Journal(tl_journal* j) : journal_(j) {}
  std::unique_ptr<tl_journal, detail::JournalFree> journal_;
};

// The result is wrapped only after the check passes. The observer must outlive the call because o
// points into it; a defaulted one lives until the caller's full expression ends, and gives a C
// observer with no callbacks.
inline Image paint(const Request& request, const tl_pixels& picture, const Observer& observer = {}) {
  tl_image* out = nullptr;
  tl_message m;
  const tl_observer o = observer.c();
  detail::check(tl_paint(request.get(), &picture, &o, &out, &m), m);
  return Image(out);
}

inline void paint_file(const Request& request, const std::string& input, const std::string& output,
                       const Observer& observer = {}) {
  tl_message m;
  const tl_observer o = observer.c();
  detail::check(tl_paint_file(request.get(), input.c_str(), output.c_str(), &o, &m), m);
}

inline void paint_video(const Request& request, const std::string& input, const std::string& output, int crf = -1,
                        const Observer& observer = {}) {
  tl_message m;
  const tl_observer o = observer.c();
  detail::check(tl_paint_video(request.get(), input.c_str(), output.c_str(), crf, &o, &m), m);
}

inline Image replay(const Journal& journal, const Request& request, const Observer& observer = {}) {
  tl_image* out = nullptr;
  tl_message m;
  const tl_observer o = observer.c();
  detail::check(tl_replay(journal.get(), request.get(), &o, &out, &m), m);
  return Image(out);
}

// max_pixels comes last here but second in the C call.
inline Image load(const std::string& path, const Observer& observer = {}, std::uint64_t max_pixels = 0) {
  tl_image* out = nullptr;
  tl_message m;
  const tl_observer o = observer.c();
  detail::check(tl_load(path.c_str(), max_pixels, &o, &out, &m), m);
  return Image(out);
}

inline void save(const tl_pixels& pixels, const std::string& path, tl_format format = TL_FORMAT_AUTO, int quality = 0) {
  tl_message m;
  detail::check(tl_save(&pixels, path.c_str(), format, quality, &m), m);
}

// A painting the library made (a replay's) written as tl_replay_file writes it,
// with the picture's metadata it carries.
inline void save_painting(const Image& painting, const std::string& path, tl_metadata metadata = TL_METADATA_CARRY,
                          tl_format format = TL_FORMAT_AUTO, int quality = 0, const Observer& observer = {}) {
  tl_message m;
  const tl_observer o = observer.c();
  // Owned here so that the metadata is freed even when the check below throws.
  const std::unique_ptr<tl_meta, void (*)(tl_meta*)> meta(tl_image_meta(painting.get()), tl_meta_free);
  const tl_pixels pixels = painting.pixels();
  detail::check(tl_save_painting(&pixels, meta.get(), metadata, path.c_str(), format, quality, &o, &m), m);
}

// The labels of a list, in its order.
inline std::vector<std::string> labels(tl_list list) {
  std::vector<std::string> out;
  // The count is read once, and each label is copied into its own string.
  for (int i = 0, n = tl_list_count(list); i < n; ++i) out.emplace_back(tl_list_label(list, i));
  return out;
}

// Needs neither request nor observer; the caller owns the returned image.
inline Image style_thumbnail(int style) {
  tl_image* out = nullptr;
  tl_message m;
  detail::check(tl_style_thumbnail(style, &out, &m), m);
  return Image(out);
}

}  // namespace tachelune

#endif
