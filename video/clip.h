// Clips in and out through FFmpeg's libraries. A clip is read one frame at a
// time, upright and as RGB; the painted frames are written with the input's
// timestamps, and the input's sound and subtitle packets are copied as they
// come, so memory holds a few frames whatever the clip's length. The output
// appears under its name only when finished (platform/file_io.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image.h"

namespace tl {

// Whether the file begins as a PNG, JPEG or BMP does: a picture, not a clip.
bool starts_like_picture(const std::string& path);

struct ClipInfo {
  int width = 0, height = 0;         // upright, after the rotation
  int rate_num = 25, rate_den = 1;   // frames a second
  std::int64_t frames = 0;           // as the container tells it; 0 when it does not
  double seconds = 0;
  int rotation = 0;                  // degrees clockwise the stored frames are turned by
};

class ClipReader {
 public:
  ClipReader();
  ~ClipReader();
  ClipReader(const ClipReader&) = delete;
  ClipReader& operator=(const ClipReader&) = delete;

  // False with a reason when the file is no clip FFmpeg reads or has no
  // video stream; `threads` decode.
  bool open(const std::string& path, int threads, std::string* reason = nullptr);
  const ClipInfo& info() const;
  // The next frame, upright, 3 bytes a pixel, with its timestamp in the video
  // stream's time base. False at the end, or where the clip stops decoding
  // (then warnings() says why).
  bool next(Image& frame, std::int64_t& pts);
  // What was wrong with a damaged clip that decoded in part.
  const std::vector<std::string>& warnings() const;

  struct Impl;

 private:
  friend class ClipWriter;
  std::unique_ptr<Impl> impl_;
};

enum class ClipCodec { H264, Vp9 };
// By the output's extension: .mp4, .mkv, .mov (H.264) and .webm (VP9),
// whatever the letter case; false for any other.
bool clip_codec_of(const std::string& path, ClipCodec& codec);
// The constant rate factors a codec takes, and the one used when none is given.
int max_crf(ClipCodec codec);
int default_crf(ClipCodec codec);

class ClipWriter {
 public:
  ClipWriter();
  ~ClipWriter();
  ClipWriter(const ClipWriter&) = delete;
  ClipWriter& operator=(const ClipWriter&) = delete;

  // Opens `path` for frames of w x h (both even) at the reader's frame rate
  // and time base; the reader's sound and subtitle streams are copied from now
  // on where the container takes them (those it does not are left out, said
  // in warnings). `crf` < 0: the codec's default.
  bool open(const std::string& path, ClipReader& source, int w, int h, int crf, std::string* reason = nullptr);
  // A clip of its own: frames at `fps`, timestamps counted in frames.
  bool open(const std::string& path, int fps, int w, int h, int crf, std::string* reason = nullptr);
  // A painted frame (3 bytes a pixel, w x h) with its input timestamp.
  bool add_frame(const Image& frame, std::int64_t pts, std::string* reason = nullptr);
  // Copies what is left of the other streams, ends the clip and gives it its
  // name. A writer dropped before leaves nothing.
  bool finish(std::string* reason = nullptr);
  const std::vector<std::string>& warnings() const;

  struct Impl;

 private:
  bool open_from(const std::string& path, ClipReader::Impl* source, int fps, int w, int h, int crf, std::string* reason);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tl
