// What help(tachelune) shows.
#ifndef TACHELUNE_PYTHON_DOCSTRINGS_H
#define TACHELUNE_PYTHON_DOCSTRINGS_H

namespace tachelune::python {

// Holds the help texts that the module definition hands to pybind11. Generated signatures are
// switched off there, so the signature on a function text's first line is the only one help()
// shows and has to be kept in step with the argument names and defaults given to m.def. The texts
// are raw strings: line breaks and backslashes stay as typed, and a closing parenthesis directly
// followed by a double quote would end one early.
constexpr const char* kModuleDoc = R"(Tachelune: repaints a photograph as if painted by hand.

Pictures are NumPy arrays of uint8, H x W x 3 (red, green, blue) or
H x W x 4 (with alpha). A painting is H x W x 3, the same bytes as
tachelune-render gives for the same picture, style, seed and entries.

    import tachelune
    photo = tachelune.load("photo.jpg")
    painting = tachelune.paint(photo, style=" Spirelle ", seed=7, long_side=1920)
    tachelune.save(painting, "painting.png")

Errors: ValueError for a value out of its range or an unknown label,
TypeError for an argument of the wrong type, OSError for a file that cannot
be read or written, MemoryError when memory runs out. Ctrl-C stops a
painting or a replay under way with KeyboardInterrupt.
)";

// The ten calls a second come from Watch's 100 ms tick. Reports in between are dropped, but their
// phase text is kept for the closing call with 1.0, which is made only if the painting succeeded.
constexpr const char* kPaintDoc = R"(paint(pixels, style=0, seed=0, posts=(), long_side=None, size=None, threads=None, progress=None) -> numpy.ndarray

Paints a picture and returns the painting, H x W x 3 uint8.

pixels     a C-contiguous uint8 array, H x W x 3 or H x W x 4.
style      the style, by index (see styles()) or label; blanks around a
           label and letter case do not matter.
seed       0 .. 2**64 - 1: the same seed gives the same painting at every
           size and on any number of threads.
posts      post-process entries (indices or labels, see posts()) run in
           order over the finished painting; a single entry may be given
           alone.
long_side  paint with the long side at this many pixels, the shape kept.
size       (width, height): paint at exactly this size, the picture
           stretched. By default the painting has the picture's size.
threads    the threads that lay the strokes (default: the machine's cores).
progress   called as progress(fraction, text) with the fraction (0..1) of
           the phase under way and its text, at most about ten times a
           second, and once at the end with 1.0. An exception it raises
           stops the painting and is raised by paint().

The interpreter's lock is released while painting: other Python threads run
meanwhile, and several paintings may run at once.
)";

// Without quality the module passes -1 to the library, and a negative number from the caller
// raises ValueError, so the two cannot be confused.
constexpr const char* kPaintVideoDoc = R"(paint_video(in_path, out_path, style=0, seed=0, posts=(), long_side=None, size=None, threads=None, quality=None, progress=None)

Paints a clip frame by frame into another, each frame's strokes carried on
from the frame before along the picture's motion, so that the painting moves
with the picture instead of boiling.

in_path    any video FFmpeg's libraries read (MP4, MKV, WebM, MOV, AVI...).
out_path   .mp4, .mkv or .mov (H.264) or .webm (VP9); written whole or not at
           all, with the input's frame times, sound and subtitles.
quality    the constant rate factor (H.264 0..51, default 20; VP9 0..63,
           default 31).
progress   called as progress(fraction, text) with the share of the frames
           done and a text with the frames done, frames a second and the time
           left.
The other arguments are those of paint(); long_side and size give the frames'
size (both sides even).
)";

// The index is the position in the library's list, counted from 0, and is the number that style=
// accepts.
constexpr const char* kStylesDoc = R"(styles() -> list of (index, label)

The styles, in the order of the window's list; labels as the window shows
them, blanks included.
)";

// Entries given to paint() are added one by one, so (2, 0) adds 2 before 0 and a repeated entry is
// added twice.
constexpr const char* kPostsDoc = R"(posts() -> list of (index, label)

The post-process entries, in the order of the window's list.
)";

// Takes no style, seed or posts: the module sets only size and threads on the request.
constexpr const char* kReplayDoc = R"(replay(path, long_side=None, size=None, threads=None, progress=None) -> numpy.ndarray

Repaints a session the window recorded with --journal, H x W x 3 uint8: at
the size of the last picture it loaded, or with the long side at long_side,
or at size=(width, height). A journal whose pictures are missing or have
changed since they were loaded raises OSError. threads and progress are as
for paint().
)";

// The warning passes through Python's warning filters, so where they turn RuntimeWarning into an
// error, load() raises instead of returning the picture.
constexpr const char* kLoadDoc = R"(load(path) -> numpy.ndarray

Reads a PNG, JPEG, BMP, TIFF, WebP, HEIC or AVIF file (told by its content): H x W x 3, or
H x W x 4 for a picture with alpha. A damaged picture that decodes in part
is returned with a RuntimeWarning saying what is wrong.
)";

// An omitted quality is passed as 0, which a caller cannot give, since values outside 1..100 raise
// ValueError.
constexpr const char* kSaveDoc = R"(save(pixels, path, quality=None)

Writes pixels (as paint() takes them) to path, whole or not at all, as PNG,
JPEG, BMP, TIFF, WebP, AVIF or HEIC by the name's extension (.png, .jpg,
.jpeg, .bmp, .tif, .tiff, .webp, .avif, .heic). quality is that of the lossy
formats, 1..100 (default 92).
)";

}  // namespace tachelune::python

#endif
