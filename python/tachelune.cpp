// The Python module: the library's public face for NumPy arrays. Arguments are
// checked here with the GIL held; the library runs with it released, and its
// observer takes the GIL back only a few times a second (progress, Ctrl-C).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "docstrings.h"
#include "tachelune.h"

namespace py = pybind11;

namespace {

using Clock = std::chrono::steady_clock;

// Python is told of progress at most this often; Ctrl-C is looked for twice as often.
constexpr auto kProgressTick = std::chrono::milliseconds(100);
constexpr auto kSignalTick = std::chrono::milliseconds(50);

[[noreturn]] void raise(PyObject* type, const std::string& text) {
  PyErr_SetString(type, text.c_str());
  throw py::error_already_set();
}

[[noreturn]] void raise_status(tl_status status, const tl_message& m) {
  switch (status) {
    case TL_ERROR_FILE: raise(PyExc_OSError, m.text);
    case TL_ERROR_MEMORY: raise(PyExc_MemoryError, m.text);
    case TL_CANCELLED: raise(PyExc_KeyboardInterrupt, m.text);
    default: raise(PyExc_ValueError, m.text);
  }
}

void check(tl_status status, const tl_message& m) {
  if (status != TL_OK) raise_status(status, m);
}

std::string type_name(py::handle o) { return py::str(py::type::handle_of(o).attr("__name__")); }

// A path as the file system takes it: str, bytes or os.PathLike.
std::string path_of(py::handle path) {
  std::string s = py::bytes(py::module_::import("os").attr("fsencode")(path));
  if (s.find('\0') != std::string::npos) raise(PyExc_ValueError, "a path cannot hold a NUL character");
  return s;
}

// A whole number, as Python's operator.index reads one (bool is refused: style=True is a slip).
long long integer_of(py::handle value, const char* what) {
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
    raise(PyExc_TypeError, std::string(what) + " must be an int, not " + type_name(value));
  const py::object n = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!n) throw py::error_already_set();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(n.ptr(), &overflow);
  if (overflow != 0) raise(PyExc_ValueError, std::string(what) + " is out of range: " + std::string(py::str(n)));
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  return v;
}

int int_of(py::handle value, const char* what) {
  const long long v = integer_of(value, what);
  if (v < INT_MIN || v > INT_MAX) raise(PyExc_ValueError, std::string(what) + " is out of range: " + std::to_string(v));
  return static_cast<int>(v);
}

// An entry of a list by index or label, as the renderer reads it; a label not
// found names the closest ones.
int entry_of(tl_list list, py::handle value, const char* what) {
  if (py::isinstance<py::str>(value)) {
    const std::string typed = py::str(value);
    int index = 0, nearest[4], n = 0;
    tl_message m;
    const tl_status st = tl_list_find(list, typed.c_str(), &index, nearest, 4, &n, &m);
    if (st == TL_OK) return index;
    std::string text = m.text;
    for (int i = 0; i < n; ++i)
      text += (i == 0 ? "; did you mean " : ", ") + std::to_string(nearest[i]) + " '" + tl_list_label(list, nearest[i]) + "'";
    raise(st == TL_ERROR_MEMORY ? PyExc_MemoryError : PyExc_ValueError, text);
  }
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
    raise(PyExc_TypeError, std::string(what) + " must be an int or a str, not " + type_name(value));
  const long long index = integer_of(value, what);
  const int count = tl_list_count(list);
  if (index < 0 || index >= count)
    raise(PyExc_ValueError,
          std::string(what) + " must be 0.." + std::to_string(count - 1) + ", not " + std::to_string(index));
  return static_cast<int>(index);
}

// The array as the library reads it; the array itself must outlive the call.
tl_pixels pixels_of(py::handle object) {
  if (!py::isinstance<py::array>(object))
    raise(PyExc_TypeError, "pixels must be a numpy array of uint8, not " + type_name(object));
  const py::array a = py::reinterpret_borrow<py::array>(object);
  if (a.dtype().kind() != 'u' || a.dtype().itemsize() != 1)
    raise(PyExc_TypeError, "pixels must be of dtype uint8, not " + std::string(py::str(a.dtype())));
  if (a.ndim() != 3 || (a.shape(2) != 3 && a.shape(2) != 4))
    raise(PyExc_ValueError, "pixels must be H x W x 3 or H x W x 4, not of shape " +
                                std::string(py::str(object.attr("shape"))));
  const py::ssize_t h = a.shape(0), w = a.shape(1);
  const std::string sides = std::to_string(w) + " x " + std::to_string(h);
  if (w == 0 || h == 0) raise(PyExc_ValueError, "a picture of " + sides + " is empty");
  if (w > TL_MAX_SIDE || h > TL_MAX_SIDE)
    raise(PyExc_ValueError,
          "a picture of " + sides + " has a side above the limit of " + std::to_string(TL_MAX_SIDE) + " pixels");
  if (!(a.flags() & py::array::c_style))
    raise(PyExc_ValueError, "pixels must be C-contiguous (numpy.ascontiguousarray makes a copy that is)");
  // NumPy lets a row of a one-row array have any stride: C order tells the rows' length.
  return tl_pixels{static_cast<const std::uint8_t*>(a.data()), static_cast<int>(w), static_cast<int>(h),
                   static_cast<int>(a.shape(2)), static_cast<std::ptrdiff_t>(w * a.shape(2))};
}

// The library's picture handed to NumPy without a copy: the array owns it.
py::array array_of(tl_image* image) {
  py::capsule owner(image, [](void* p) { tl_image_free(static_cast<tl_image*>(p)); });
  const py::ssize_t h = tl_image_height(image), w = tl_image_width(image), c = tl_image_channels(image);
  return py::array(py::dtype::of<std::uint8_t>(), {h, w, c}, {static_cast<py::ssize_t>(tl_image_stride(image)), c, py::ssize_t{1}},
                   tl_image_data(image), owner);
}

class Request {
 public:
  Request() { check(tl_request_new(&r_, &m_), m_); }
  ~Request() { tl_request_free(r_); }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // The painting's size: its own, a long side, or exactly width x height.
  void size(py::handle long_side, py::handle size) {
    if (!long_side.is_none() && !size.is_none()) raise(PyExc_ValueError, "give long_side or size, not both");
    if (!long_side.is_none()) check(tl_request_set_size(r_, TL_SIZE_LONG_SIDE, int_of(long_side, "long_side"), 0, &m_), m_);
    if (size.is_none()) return;
    if (!py::isinstance<py::sequence>(size) || py::isinstance<py::str>(size) || py::len(size) != 2)
      raise(PyExc_TypeError, "size must be (width, height), not " + std::string(py::repr(size)));
    const py::sequence wh = py::reinterpret_borrow<py::sequence>(size);
    check(tl_request_set_size(r_, TL_SIZE_EXACT, int_of(wh[0], "width"), int_of(wh[1], "height"), &m_), m_);
  }
  void threads(py::handle threads) {
    if (!threads.is_none()) check(tl_request_set_threads(r_, int_of(threads, "threads"), &m_), m_);
  }
  void style(py::handle style) { check(tl_request_set_style(r_, entry_of(TL_STYLES, style, "style"), &m_), m_); }
  void posts(py::handle posts) {
    if (py::isinstance<py::str>(posts) || !py::isinstance<py::iterable>(posts)) {
      check(tl_request_add_post(r_, entry_of(TL_POSTS, posts, "post-process entry"), &m_), m_);
      return;
    }
    for (py::handle entry : posts) check(tl_request_add_post(r_, entry_of(TL_POSTS, entry, "post-process entry"), &m_), m_);
  }
  void seed(py::handle seed) {
    if (PyBool_Check(seed.ptr()) || !PyIndex_Check(seed.ptr()))
      raise(PyExc_TypeError, "seed must be an int, not " + type_name(seed));
    const py::object n = py::reinterpret_steal<py::object>(PyNumber_Index(seed.ptr()));
    if (!n) throw py::error_already_set();
    const unsigned long long v = PyLong_AsUnsignedLongLong(n.ptr());
    if (PyErr_Occurred()) {
      PyErr_Clear();
      raise(PyExc_ValueError, "seed must be 0..2**64-1, not " + std::string(py::str(n)));
    }
    tl_request_set_seed(r_, v);
  }
  const tl_request* get() const { return r_; }

 private:
  tl_request* r_ = nullptr;
  tl_message m_;
};

// The observer between a painting and Python. Its calls come from the library
// with the GIL released; they take it only when a tick has passed, so a painting
// asking every stroke costs Python nothing in between. What Python raises (in
// progress, or a KeyboardInterrupt) cancels the painting and is raised again
// once the library has returned.
class Watch {
 public:
  explicit Watch(py::object progress) : progress_(std::move(progress)) {
    if (!progress_.is_none() && !PyCallable_Check(progress_.ptr()))
      raise(PyExc_TypeError, "progress must be callable, not " + type_name(progress_));
  }

  tl_observer observer() {
    tl_observer o{};
    o.user = this;
    if (!progress_.is_none()) o.progress = on_progress;
    o.cancelled = on_cancelled;
    o.warning = on_warning;
    return o;
  }

  // With the GIL held again: the warnings, what Python raised, the library's
  // failure, and the last progress.
  void finish(tl_status status, const tl_message& m) {
    for (const std::string& w : warnings_)
      if (PyErr_WarnEx(PyExc_RuntimeWarning, w.c_str(), 1) != 0) throw py::error_already_set();
    if (error_) std::rethrow_exception(error_);
    check(status, m);
    if (!progress_.is_none()) progress_(1.0, text(phase_));
  }

 private:
  static py::str text(const std::string& s) {
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(s.data(), static_cast<py::ssize_t>(s.size()), "replace"));
  }

  static void on_progress(void* user, double fraction, const char* phase) {
    Watch& w = *static_cast<Watch*>(user);
    std::string shown;
    {
      std::lock_guard<std::mutex> lock(w.mutex_);
      w.phase_ = phase ? phase : "";
      const Clock::time_point now = Clock::now();
      if (w.error_ || now < w.next_progress_) return;
      w.next_progress_ = now + kProgressTick;
      shown = w.phase_;
    }
    py::gil_scoped_acquire gil;
    try {
      w.progress_(fraction, text(shown));
    } catch (...) {
      w.fail(std::current_exception());
    }
  }

  static int on_cancelled(void* user) {
    Watch& w = *static_cast<Watch*>(user);
    {
      std::lock_guard<std::mutex> lock(w.mutex_);
      if (w.error_) return 1;
      const Clock::time_point now = Clock::now();
      if (now < w.next_signal_check_) return 0;
      w.next_signal_check_ = now + kSignalTick;
    }
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() == 0) return 0;
    w.fail(std::make_exception_ptr(py::error_already_set()));
    return 1;
  }

  static void on_warning(void* user, const char* text) {
    Watch& w = *static_cast<Watch*>(user);
    std::lock_guard<std::mutex> lock(w.mutex_);
    w.warnings_.emplace_back(text ? text : "");
  }

  void fail(std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) error_ = std::move(e);
  }

  py::object progress_;
  std::mutex mutex_;
  Clock::time_point next_progress_{}, next_signal_check_{};
  std::string phase_;
  std::exception_ptr error_;
  std::vector<std::string> warnings_;
};

// Runs a call of the library with the GIL released and hands back the picture
// it made (None when it makes none), raising what the call or Python said.
template <class Call>
py::object watched(py::object progress, Call&& call) {
  Watch watch(std::move(progress));
  const tl_observer o = watch.observer();
  tl_image* made = nullptr;
  tl_message m;
  tl_status status;
  {
    py::gil_scoped_release unlocked;
    status = call(&o, &made, &m);
  }
  py::object out = status == TL_OK && made ? py::object(array_of(made)) : py::object(py::none());
  watch.finish(status, m);
  return out;
}

// What every painting call takes: the style, its seed and entries, the size and the threads.
void read_painting(Request& r, py::handle style, py::handle seed, py::handle posts, py::handle long_side,
                   py::handle size, py::handle threads) {
  r.style(style);
  r.seed(seed);
  r.posts(posts);
  r.size(long_side, size);
  r.threads(threads);
}

py::object paint(py::handle pixels, py::handle style, py::handle seed, py::handle posts, py::handle long_side,
                 py::handle size, py::handle threads, py::object progress) {
  const tl_pixels picture = pixels_of(pixels);
  Request r;
  read_painting(r, style, seed, posts, long_side, size, threads);
  return watched(std::move(progress), [&](const tl_observer* o, tl_image** made, tl_message* m) {
    return tl_paint(r.get(), &picture, o, made, m);
  });
}

void paint_video(py::handle in_path, py::handle out_path, py::handle style, py::handle seed, py::handle posts,
                 py::handle long_side, py::handle size, py::handle threads, py::handle quality, py::object progress) {
  const std::string in = path_of(in_path), out = path_of(out_path);
  Request r;
  read_painting(r, style, seed, posts, long_side, size, threads);
  int crf = -1;
  if (!quality.is_none()) {
    if (PyBool_Check(quality.ptr()) || !PyIndex_Check(quality.ptr()))
      raise(PyExc_TypeError, "quality must be an int, not " + type_name(quality));
    crf = quality.cast<int>();
    if (crf < 0) raise(PyExc_ValueError, "quality must be 0 or more, not " + std::to_string(crf));
  }
  watched(std::move(progress), [&](const tl_observer* o, tl_image**, tl_message* m) {
    return tl_paint_video(r.get(), in.c_str(), out.c_str(), crf, o, m);
  });
}

py::object replay(py::handle path, py::handle long_side, py::handle size, py::handle threads, py::object progress) {
  const std::string file = path_of(path);
  Request r;
  r.size(long_side, size);
  r.threads(threads);
  return watched(std::move(progress), [&](const tl_observer* o, tl_image** made, tl_message* m) {
    tl_journal* journal = nullptr;
    tl_status status = tl_journal_read(file.c_str(), &journal, m);
    if (status == TL_OK) status = tl_replay(journal, r.get(), o, made, m);
    tl_journal_free(journal);
    return status;
  });
}

py::object load(py::handle path) {
  const std::string file = path_of(path);
  return watched(py::none(), [&](const tl_observer* o, tl_image** made, tl_message* m) {
    return tl_load(file.c_str(), 0, o, made, m);
  });
}

void save(py::handle pixels, py::handle path, py::handle quality) {
  const tl_pixels p = pixels_of(pixels);
  const std::string file = path_of(path);
  int q = 0;
  if (!quality.is_none()) {
    q = int_of(quality, "quality");
    if (q < 1 || q > 100) raise(PyExc_ValueError, "quality must be 1..100, not " + std::to_string(q));
  }
  tl_message m;
  tl_status status;
  {
    py::gil_scoped_release unlocked;
    status = tl_save(&p, file.c_str(), TL_FORMAT_AUTO, q, &m);
  }
  check(status, m);
}

py::list list_of(tl_list list) {
  py::list out;
  for (int i = 0, n = tl_list_count(list); i < n; ++i) out.append(py::make_tuple(i, tl_list_label(list, i)));
  return out;
}

}  // namespace

PYBIND11_MODULE(tachelune, m) {
  using namespace pybind11::literals;
  namespace doc = tachelune::python;
  // The docstrings give the signatures as users write them.
  py::options options;
  options.disable_function_signatures();
  m.doc() = doc::kModuleDoc;
  m.attr("__version__") = tl_version();
  m.def("paint", &paint, doc::kPaintDoc, "pixels"_a, "style"_a = 0, "seed"_a = 0, "posts"_a = py::tuple(),
        "long_side"_a = py::none(), "size"_a = py::none(), "threads"_a = py::none(), "progress"_a = py::none());
  m.def("paint_video", &paint_video, doc::kPaintVideoDoc, "in_path"_a, "out_path"_a, "style"_a = 0, "seed"_a = 0,
        "posts"_a = py::tuple(), "long_side"_a = py::none(), "size"_a = py::none(), "threads"_a = py::none(),
        "quality"_a = py::none(), "progress"_a = py::none());
  m.def("styles", [] { return list_of(TL_STYLES); }, doc::kStylesDoc);
  m.def("posts", [] { return list_of(TL_POSTS); }, doc::kPostsDoc);
  m.def("replay", &replay, doc::kReplayDoc, "path"_a, "long_side"_a = py::none(), "size"_a = py::none(),
        "threads"_a = py::none(), "progress"_a = py::none());
  m.def("load", &load, doc::kLoadDoc, "path"_a);
  m.def("save", &save, doc::kSaveDoc, "pixels"_a, "path"_a, "quality"_a = py::none());
}
