// A clip painted frame by frame: each frame painted as a picture is, its
// strokes carried on from the frame before (video/carry.h), posts run on each,
// and written with the input's timestamps, sound and subtitles.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "paint/host.h"
#include "render/job.h"

namespace tl {

struct VideoJob {
  std::string input, output;
  int style = 0;
  std::vector<int> posts;
  PaintingSize size{PaintingSize::Kind::Picture};
  int crf = -1;  // the codec's default
  std::uint64_t seed = 1;
  int threads = 1;
  // False: each frame painted alone, with the same seed (what boils).
  bool carry = true;
  // Frames painted at most (0: all), for a quick look at a long clip.
  std::int64_t max_frames = 0;
  // Readies each frame's session as the front end readies a picture's (the
  // embedded stamps, the semi-automatic mode, the budget).
  std::function<void(Session&)> prepare;
};

struct VideoProgress {
  std::int64_t done = 0;
  std::int64_t total = 0;  // as the container tells it; 0 when unknown
  double frames_per_second = 0;
  double seconds_left = -1;  // -1 when unknown
};

struct VideoResult {
  std::string error;
  bool over_limit = false;
  bool interrupted = false;
  std::vector<std::string> warnings;
  std::int64_t frames = 0;
  // Strokes over all the frames after the first: carried on, and gone
  // because hidden, out of the frame or crowded (each gone one is laid anew).
  std::int64_t carried = 0, hidden = 0, out = 0, crowded = 0;
  bool ok() const { return error.empty(); }
};

// Whether `path` holds a clip rather than a picture: no PNG, JPEG or BMP
// signature, and a video stream FFmpeg reads.
bool is_clip_file(const std::string& path);

// The host gives the fields and the stop checkbox; `cancelled` is asked
// between frames (and the host's stop within them). Nothing is left under the
// output's name unless the whole clip was written.
VideoResult paint_video(Host& host, const VideoJob& job, const std::function<bool()>& cancelled = {},
                        const std::function<void(const VideoProgress&)>& progress = {});

// Every frame of a clip painted, as images, for tests and measures: the same
// painting as paint_video without the encoding.
VideoResult paint_frames(Host& host, const VideoJob& job, const std::function<void(const Image&, std::int64_t pts)>& frame,
                         const std::function<bool()>& cancelled = {},
                         const std::function<void(const VideoProgress&)>& progress = {});

}  // namespace tl
