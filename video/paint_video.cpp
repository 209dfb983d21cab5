/*
 * Tells clips from pictures and paints clips frame by frame. paint_video and paint_frames both
 * open the input through open_clip and then run paint_clip, the one with a writer, the other with
 * a callback. In that loop the next frame is read ahead, the flow to it is found on a second
 * thread while the current frame is painted in a fresh session, and the carrier then moves the
 * strokes along that flow. The carrier and the flow estimator live as long as the loop. The writer
 * is finished only after a run without error or interruption.
 */
#include "video/paint_video.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "paint/picture.h"
#include "platform/resize.h"
#include "styles/post_process.h"
#include "video/carry.h"
#include "video/clip.h"
#include "video/flow.h"

namespace tl {

bool is_clip_file(const std::string& path) {
  // Must come first: FFmpeg also opens still images, as a video stream of one frame.
  if (starts_like_picture(path)) return false;
  ClipReader reader;
  return reader.open(path, 1);
}

namespace {

// The painting's size for a clip: as for a picture, then even (4:2:0 video
// halves both sides).
bool clip_size_for(const PaintingSize& size, int pw, int ph, int& w, int& h, std::string* reason) {
  if (!painting_size_for(size, pw, ph, w, h, reason)) return false;
  // Rounds down to even, but not below 2: 853 becomes 852, and 1 becomes 2.
  w = std::max(2, w - w % 2);
  h = std::max(2, h - h % 2);
  return true;
}

using Clock = std::chrono::steady_clock;

VideoResult paint_clip(Host& host, const VideoJob& job, ClipReader& reader, ClipWriter* writer,
                       const std::function<void(const Image&, std::int64_t)>& frame_out,
                       const std::function<bool()>& cancelled, const std::function<void(const VideoProgress&)>& progress,
                       int w, int h) {
  VideoResult result;
  StrokeCarrier carrier(job.seed);
  FlowEstimator flow;
  const auto start = Clock::now();
  // With max_frames 100, a container telling 40 frames gives 40 and one telling nothing gives 100;
  // without a limit its own count stands, 0 meaning unknown.
  const std::int64_t total = job.max_frames > 0 && reader.info().frames > 0 ? std::min(job.max_frames, reader.info().frames)
                             : job.max_frames > 0                           ? job.max_frames
                                                                            : reader.info().frames;
  // One frame is read ahead, so that the flow to it is found on a thread of
  // its own while the current frame is painted.
  auto read = [&](Image& frame, std::int64_t& pts) {
    if (job.max_frames > 0 && result.frames >= job.max_frames) return false;
    Image decoded;
    if (!reader.next(decoded, pts)) return false;
    // Scaling happens here, so the flow and the painting both see frames of w x h, and the flow is
    // in the painting's pixels.
    frame = decoded.width == w && decoded.height == h ? std::move(decoded) : resize_smooth(decoded, w, h);
    return true;
  };
  Image frame, next;
  std::int64_t pts = 0, next_pts = 0;
  bool have = read(frame, pts);
  while (have) {
    if ((cancelled && cancelled()) || host.stop_ticked()) {
      result.interrupted = true;
      return result;
    }
    // The current frame is not counted yet, hence the + 1: with max_frames 1 no second frame is
    // decoded.
    const bool more = (job.max_frames <= 0 || result.frames + 1 < job.max_frames) && read(next, next_pts);
    FlowField forward, backward;
    std::thread finding;
    // The last frame has nothing to carry to, so no flow is sought. The thread reads frame and
    // next and fills forward and backward; until it is joined, none of them may be changed here.
    // Both directions run one after the other, as they share the estimator.
    if (job.carry && more)
      finding = std::thread([&] {
        forward = flow.between(frame, next);
        backward = flow.between(next, frame);
      });
    // A session a frame: nothing of one frame's painting but its strokes'
    // places reaches the next.
    {
      Session s(host, job.seed);
      s.threads = job.threads;
      if (job.prepare) job.prepare(s);
      use_picture_at_size(s, frame, w, h);
      s.resize_canvas(pack_rgb(0, 0, 0));
      if (job.carry) {
        carrier.begin_frame();
        // The carrier outlives the session, which is how stroke places get from one frame's
        // painting to the next.
        s.placer = &carrier;
      }
      draw_style(s, job.style);
      for (int entry : job.posts) run_post_process_entry(s, entry);
      s.placer = nullptr;
      // Joined before the returns below, since destroying a joinable thread ends the program, and
      // before carry reads both flows.
      if (finding.joinable()) finding.join();
      // A stop during the painting may leave the canvas half done, so the frame is neither written
      // nor counted.
      if (host.stop_ticked() || (cancelled && cancelled())) {
        result.interrupted = true;
        return result;
      }
      std::string reason;
      if (writer && !writer->add_frame(s.canvas, pts, &reason)) {
        result.error = "cannot write " + job.output + ": " + reason;
        return result;
      }
      if (frame_out) frame_out(s.canvas, pts);
    }
    ++result.frames;
    if (job.carry && more) {
      carrier.carry(forward, backward);
      const StrokeCarrier::Counts& n = carrier.counts();
      result.carried += n.carried;
      result.hidden += n.hidden;
      result.out += n.out;
      result.crowded += n.crowded;
    }
    if (progress) {
      VideoProgress p;
      p.done = result.frames;
      p.total = total;
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      // The average since the start, so decoding and writing count too: 30 of 120 frames done at 3
      // a second leaves 30 seconds.
      p.frames_per_second = seconds > 0 ? static_cast<double>(result.frames) / seconds : 0;
      if (total > 0 && p.frames_per_second > 0)
        p.seconds_left = static_cast<double>(std::max<std::int64_t>(0, total - result.frames)) / p.frames_per_second;
      progress(p);
    }
    // The frame read ahead becomes the current one, with its timestamp; after the last frame, have
    // turns false and the moved image is not used.
    frame = std::move(next);
    pts = next_pts;
    have = more;
  }
  // A decoding failure ends the loop just as the clip's end does, so a clip damaged midway gives a
  // result that is ok() with warnings; only one without a single frame is an error.
  for (const std::string& warning : reader.warnings()) result.warnings.push_back(warning);
  if (result.frames == 0 && result.error.empty()) result.error = "cannot read " + job.input + ": no frame decodes";
  return result;
}

VideoResult open_clip(const VideoJob& job, ClipReader& reader, int& w, int& h) {
  VideoResult result;
  std::string reason;
  if (!reader.open(job.input, std::max(1, job.threads), &reason)) {
    result.error = "cannot read " + job.input + ": " + reason;
    return result;
  }
  if (!clip_size_for(job.size, reader.info().width, reader.info().height, w, h, &reason)) {
    result.error = job.input + ": " + reason;
    // Tells a refused size apart from an input that cannot be read; both set error.
    result.over_limit = true;
  }
  return result;
}

}  // namespace

VideoResult paint_frames(Host& host, const VideoJob& job, const std::function<void(const Image&, std::int64_t)>& frame,
                         const std::function<bool()>& cancelled, const std::function<void(const VideoProgress&)>& progress) {
  ClipReader reader;
  int w = 0, h = 0;
  VideoResult opened = open_clip(job, reader, w, h);
  if (!opened.ok()) return opened;
  return paint_clip(host, job, reader, nullptr, frame, cancelled, progress, w, h);
}

VideoResult paint_video(Host& host, const VideoJob& job, const std::function<bool()>& cancelled,
                        const std::function<void(const VideoProgress&)>& progress) {
  ClipReader reader;
  int w = 0, h = 0;
  VideoResult result = open_clip(job, reader, w, h);
  if (!result.ok()) return result;
  // Declared after the reader whose streams it copies, so it is destroyed first.
  ClipWriter writer;
  std::string reason;
  if (!writer.open(job.output, reader, w, h, job.crf, &reason)) {
    result.error = "cannot write " + job.output + ": " + reason;
    return result;
  }
  result = paint_clip(host, job, reader, &writer, {}, cancelled, progress, w, h);
  // Leaving here drops the writer unfinished, so nothing appears under the output's name.
  if (!result.ok() || result.interrupted) return result;
  if (!writer.finish(&reason)) {
    result.error = "cannot write " + job.output + ": " + reason;
    return result;
  }
  // Taken after finish, which still copies the remaining sound and subtitle packets.
  for (const std::string& warning : writer.warnings()) result.warnings.push_back(warning);
  return result;
}

}  // namespace tl
