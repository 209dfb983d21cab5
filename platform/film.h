// Films: frames in, an H.264 MP4 or a folder of numbered PNG frames out.
// Frames are handed over one at a time as they are taken, so memory stays flat
// however long the film. Nothing appears under the film's name until finish():
// the film is written under a temporary name beside it and moved into place
// whole; a writer dropped before that removes what it wrote.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/band_runner.h"
#include "platform/image.h"

namespace tl {

enum class FilmKind {
  Mp4,     // a name ending in .mp4
  Frames,  // a name ending in '/': frame-00000.png, frame-00001.png ... in that folder
};

// The kind a name asks for; false with a reason for any other name.
bool film_kind_of(const std::string& path, FilmKind& kind, std::string* reason = nullptr);

struct FilmSize {
  int width = 0;
  int height = 0;
  bool operator==(const FilmSize&) const = default;
};
// A film's frame size for a painting of w x h: the painting's shape inside
// 1920 x 1080, never enlarged, both sides even (yuv420p halves them) and at least 2.
FilmSize fit_film_size(int w, int h);

// What a film says of itself besides its frames, as pairs of FFmpeg's
// metadata keys ("artist", "copyright", "date", "comment", "location"...) and
// their values.
using FilmTags = std::vector<std::pair<std::string, std::string>>;

class FilmWriter {
 public:
  virtual ~FilmWriter() = default;
  // Tags the film carries once finished; any time before finish(). An MP4
  // keeps them in its header; a folder of frames has nowhere to.
  virtual void set_tags(const FilmTags&) {}
  // `frame` has 3 bytes per pixel, scaled to the film's frame size (PNG frames
  // by area averaging).
  virtual bool add_frame(const Image& frame, std::string* reason = nullptr) = 0;
  // `frame` again, unchanged since the last add_frame: a writer may reuse what
  // it made of it (a painting's held last frames are converted once).
  virtual bool add_same_frame(const Image& frame, std::string* reason = nullptr) { return add_frame(frame, reason); }
  // Ends the film and moves it under its name. After a failure nothing is
  // left under the name, nor under the temporary one.
  virtual bool finish(std::string* reason = nullptr) = 0;
};

// PNG frames are numbered with five digits.
inline constexpr int kMaxPngFrames = 100000;
// Whether a film of `frames` frames fits the kind `path` asks for; a reason when not.
bool check_film_length(const std::string& path, std::int64_t frames, std::string* reason = nullptr);

// Whether the file system the film goes to has room for `frames` frames of
// `size` by an estimate (about 2 bytes a pixel a PNG frame); a reason with
// both figures when not. For a check before painting.
bool check_film_room(const std::string& path, FilmSize size, std::int64_t frames, std::string* reason = nullptr);

// What open_film checks before it writes anything: the kind, and that the
// folder the film goes into can take it. For a check of every film of a batch
// before any painting starts.
bool check_film_path(const std::string& path, std::string* reason = nullptr);

// Opens a film under a temporary name beside `path`, which tells the kind (see
// FilmKind). An MP4 is written as a painting is (write_file_atomically): a
// symbolic link is written through, an existing file keeps its mode and owner.
// What killed runs left in that folder is removed first (remove_stale_temporaries).
// `size` is the frame size (fit_film_size of the painting); PNG frames take it
// only when larger than 1920 x 1080, and come pixel for pixel otherwise. A folder of frames replaces an earlier film of frames
// under its name when finished, but never a folder holding anything else.
// With a runner, frames are converted (an MP4's) or compressed (PNG frames) on
// as many threads; it must outlive the writer.
std::unique_ptr<FilmWriter> open_film(const std::string& path, FilmSize size, int fps, std::string* reason = nullptr,
                                      BandRunner* runner = nullptr);

// Removes the hidden temporaries that runs killed while filming left in
// `folder`: ".NAME.mp4.XXXXXX" files and ".NAME.XXXXXX" folders holding only
// frames, none that a live writer holds.
void remove_stale_temporaries(const std::string& folder);

// FFmpeg's libraries write notes to standard error; keep only their errors.
// Call once from a front end, before any film is opened.
void quiet_film_library_logs();

}  // namespace tl
