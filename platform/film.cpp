// The MP4 goes through libavformat / libavcodec (libx264) / libswscale; the PNG
// frames through our own PNG encoder. The MP4 is written as the painting is
// (platform/file_io.h: unnamed until whole, links written through, mode and
// owner kept); the frames into a hidden folder beside theirs, locked while it is
// written so that the next run can remove it if we are killed.
#include "platform/film.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/file_io.h"
#include "platform/image_codec.h"
#include "platform/resize.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxFilmWidth = 1920, kMaxFilmHeight = 1080;

// A temporary is made, then locked: in between, a cleaning run could take it
// for one left behind. Within the process (films of a batch side by side) this
// lock keeps the two apart; across processes the age does (see abandoned_temporary).
std::mutex& temporaries_lock() {
  static std::mutex lock;
  return lock;
}

bool fail(std::string* reason, const std::string& why) {
  if (reason) *reason = why;
  return false;
}

std::string errno_text() { return std::strerror(errno); }

std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

bool ends_with_nocase(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char t, char c) { return std::tolower(static_cast<unsigned char>(c)) == t; });
}

// The folder a file or folder name sits in ("." for a bare name).
fs::path folder_of(const fs::path& p) {
  const fs::path parent = p.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// ---------------------------------------------------------------------------
// MP4: H.264 in yuv420p, BT.709 limited range (what players assume for video).

// A frame of the film's size and kind, converted from the canvas: BT.709 in
// limited range, each chroma sample the mean of its 2 x 2 pixels. What
// swscale makes when the canvas has the film's size, at a fraction of its
// time; rows [y0, y1) of the pictures (w x h, 3 bytes a pixel), y0 and y1 even.
__attribute__((target_clones("avx2", "default"))) void rgb_to_yuv420(const std::uint8_t* rgb, int w, AVFrame* f, int y0,
                                                                     int y1) {
  // 16.16 fixed point: Y from 16 to 235, Cb and Cr from 16 to 240.
  constexpr std::int32_t kYr = 11966, kYg = 40254, kYb = 4064, kY0 = (16 << 16) + 32768;
  constexpr std::int32_t kUr = -6596, kUg = -22189, kUb = 28785;
  constexpr std::int32_t kVr = 28785, kVg = -26145, kVb = -2639, kC0 = (128 << 16) + 32768;
  const std::size_t stride = static_cast<std::size_t>(w) * 3;
  for (int y = y0; y < y1; y += 2) {
    const std::uint8_t* rows[2] = {rgb + static_cast<std::size_t>(y) * stride, rgb + static_cast<std::size_t>(y + 1) * stride};
    for (int k = 0; k < 2; ++k) {
      const std::uint8_t* p = rows[k];
      std::uint8_t* luma = f->data[0] + static_cast<std::ptrdiff_t>(y + k) * f->linesize[0];
      for (int x = 0; x < w; ++x, p += 3)
        luma[x] = static_cast<std::uint8_t>((kYr * p[0] + kYg * p[1] + kYb * p[2] + kY0) >> 16);
    }
    std::uint8_t* u = f->data[1] + static_cast<std::ptrdiff_t>(y / 2) * f->linesize[1];
    std::uint8_t* v = f->data[2] + static_cast<std::ptrdiff_t>(y / 2) * f->linesize[2];
    const std::uint8_t *a = rows[0], *b = rows[1];
    for (int x = 0; x < w / 2; ++x, a += 6, b += 6) {
      // The means of the block, in quarters.
      const std::int32_t R = a[0] + a[3] + b[0] + b[3], G = a[1] + a[4] + b[1] + b[4], B = a[2] + a[5] + b[2] + b[5];
      u[x] = static_cast<std::uint8_t>(std::clamp((((kUr * R + kUg * G + kUb * B) >> 2) + kC0) >> 16, 16, 240));
      v[x] = static_cast<std::uint8_t>(std::clamp((((kVr * R + kVg * G + kVb * B) >> 2) + kC0) >> 16, 16, 240));
    }
  }
}

// The encoder runs on a thread of its own beside the painting: frames are
// converted on the painting's threads and handed over, a few in flight, so
// that the painting goes on while x264 works.
class Mp4Writer final : public FilmWriter {
 public:
  ~Mp4Writer() override { close_all(); }

  bool open(const std::string& path, FilmSize size, int fps, BandRunner* runner, std::string* reason) {
    size_ = size;
    runner_ = runner;
    {
      std::lock_guard made(temporaries_lock());
      if (!file_.open(path, reason)) return false;
    }
    // "file:" so that a name with a colon is not taken for a protocol.
    // FFmpeg opens the file by name, twice (the index is moved to the front at
    // the end); the name of an unnamed file is its descriptor's.
    const std::string url = "file:" + file_.reopen_name();
    int err = avformat_alloc_output_context2(&format_, nullptr, "mp4", url.c_str());
    if (err < 0 || !format_) return fail(reason, "no MP4 muxer: " + av_text(err));
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) return fail(reason, "no H.264 encoder in this FFmpeg");
    stream_ = avformat_new_stream(format_, nullptr);
    encoder_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    if (!stream_ || !encoder_ || !packet_) return fail(reason, "out of memory");

    encoder_->width = size.width;
    encoder_->height = size.height;
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->time_base = AVRational{1, fps};
    encoder_->framerate = AVRational{fps, 1};
    encoder_->color_range = AVCOL_RANGE_MPEG;
    encoder_->colorspace = AVCOL_SPC_BT709;
    encoder_->color_primaries = AVCOL_PRI_BT709;
    encoder_->color_trc = AVCOL_TRC_BT709;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A film of strokes changes little from frame to frame: the fastest
    // preset keeps it sharp, at half the encoder's time of "veryfast" (which
    // took longer than most paintings), for files some twice as large.
    av_opt_set(encoder_->priv_data, "preset", "ultrafast", 0);
    // x264 would take 1.5 threads a core, each with its frames in flight: some
    // 300 MB at 1080p on 15 cores. A film of strokes encodes fast enough on four.
    encoder_->thread_count = 4;
    if ((err = avcodec_open2(encoder_, codec, nullptr)) < 0) return fail(reason, "cannot start the H.264 encoder: " + av_text(err));
    if ((err = avcodec_parameters_from_context(stream_->codecpar, encoder_)) < 0) return fail(reason, av_text(err));
    stream_->time_base = encoder_->time_base;

    if ((err = avio_open(&format_->pb, url.c_str(), AVIO_FLAG_WRITE)) < 0)
      return fail(reason, "cannot create file: " + av_text(err));
    // The index first, so that a film starts playing before it is all downloaded.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    err = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (err < 0) return fail(reason, "cannot write file: " + av_text(err));
    try {
      thread_ = std::thread([this] { encode_all(); });
      if (!runner_) converter_ = std::thread([this] { convert_all(); });
    } catch (const std::system_error&) {
      return fail(reason, "cannot start the film's encoder");
    }
    return true;
  }

  bool add_frame(const Image& img, std::string* reason) override {
    if (!encoder_) return fail(reason, "the film is closed");
    if (img.empty() || img.bytes_per_pixel != 3) return fail(reason, "a frame needs 3 bytes per pixel");
    if (failed(reason)) return false;
    AVFrame* frame = take_free_frame();
    if (!frame) return fail(reason, "out of memory");
    // Alone, the painting only copies the canvas: a thread of the film's
    // converts it, on a core the painting leaves free.
    if (converter_.joinable() && plain(img)) {
      auto& copy = *static_cast<std::vector<std::uint8_t>*>(frame->opaque);
      copy.assign(img.pixels.begin(), img.pixels.end());
      return hand_over(frame, reason, true);
    }
    if (!convert(img, frame, reason)) {
      give_back(frame);
      return false;
    }
    return hand_over(frame, reason);
  }

  bool add_same_frame(const Image& img, std::string* reason) override {
    if (!encoder_) return fail(reason, "the film is closed");
    if (!any_frame_) return add_frame(img, reason);
    if (failed(reason)) return false;
    return hand_over(nullptr, reason);
  }

  void set_tags(const FilmTags& tags) override {
    // The MP4 muxer writes the header's metadata with its index, at the trailer.
    if (!format_) return;
    for (const auto& [key, value] : tags) av_dict_set(&format_->metadata, key.c_str(), value.c_str(), 0);
  }

  bool finish(std::string* reason) override {
    if (!encoder_) return fail(reason, "the film is closed");
    stop_encoder(false);
    bool ok = !failed(reason);
    if (ok) {
      const int err = av_write_trailer(format_);
      if (err < 0) ok = fail(reason, "cannot write file: " + av_text(err));
    }
    if (ok && format_->pb->error < 0) ok = fail(reason, "cannot write file: " + av_text(format_->pb->error));
    if (avio_closep(&format_->pb) < 0 && ok) ok = fail(reason, "cannot write file");
    close_all();
    return ok && file_.commit(reason);
  }

 private:
  // Frames in flight between the painting and the encoder, some 3 MB each at
  // 1080p (and a 6 MB copy of the canvas on one thread): enough to ride out
  // a slow stretch of either. At most kToConvert of them wait for the
  // converting thread.
  static constexpr std::size_t kInFlight = 4, kToConvert = 2;

  // Whether a frame has the film's size, and so needs no scaling.
  bool plain(const Image& img) const {
    return img.width == size_.width && img.height == size_.height && img.width % 2 == 0 && img.height % 2 == 0;
  }

  bool convert(const Image& img, AVFrame* frame, std::string* reason) {
    if (plain(img)) {
      in_parts(runner_, img.height / 2,
               [&](int r0, int r1) { rgb_to_yuv420(img.pixels.data(), img.width, frame, 2 * r0, 2 * r1); });
      return true;
    }
    // The source size may change between frames (the window's canvas is resized).
    if (!scaler_ || img.width != source_w_ || img.height != source_h_) {
      sws_freeContext(scaler_);
      scaler_ = make_scaler(img.width, img.height);
      source_w_ = img.width, source_h_ = img.height;
    }
    if (!scaler_) return fail(reason, "cannot scale a frame");
    // swscale's vector code may read a little past a row's end, so the frame
    // goes in from a padded copy, and in one slice: given in two, it reads out
    // of bounds when it shrinks a side more than some 30 times.
    const int stride = img.stride();
    padded_.resize(img.pixels.size() + 64);
    in_parts(runner_, img.height, [&](int y0, int y1) {
      const std::size_t a = static_cast<std::size_t>(y0) * static_cast<std::size_t>(stride);
      const std::size_t b = static_cast<std::size_t>(y1) * static_cast<std::size_t>(stride);
      std::copy(img.pixels.begin() + static_cast<std::ptrdiff_t>(a), img.pixels.begin() + static_cast<std::ptrdiff_t>(b),
                padded_.begin() + static_cast<std::ptrdiff_t>(a));
    });
    AVFrame* source = av_frame_alloc();
    if (!source) return fail(reason, "out of memory");
    source->format = AV_PIX_FMT_RGB24;
    source->width = img.width;
    source->height = img.height;
    source->data[0] = padded_.data();
    source->linesize[0] = stride;
    const int err = sws_scale_frame(scaler_, frame, source);
    av_frame_free(&source);
    if (err < 0) return fail(reason, "cannot scale a frame: " + av_text(err));
    return true;
  }

  // A frame of the film's size to convert into: one the encoder is done with,
  // or a new one while fewer than kInFlight are made.
  AVFrame* take_free_frame() {
    std::unique_lock lock(mutex_);
    moved_.wait(lock, [&] { return !free_.empty() || made_ < kInFlight + kToConvert + 3 || error_; });
    if (!free_.empty()) {
      AVFrame* f = free_.back();
      free_.pop_back();
      lock.unlock();
      // Its pixels are ours again unless the encoder still holds them.
      if (av_frame_make_writable(f) < 0) {
        av_frame_free(&f);
        return nullptr;
      }
      return f;
    }
    lock.unlock();
    AVFrame* f = av_frame_alloc();
    if (!f) return nullptr;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = size_.width;
    f->height = size_.height;
    if (av_frame_get_buffer(f, 0) < 0) {
      av_frame_free(&f);
      return nullptr;
    }
    // Each frame has a copy of the canvas beside it, for the encoder to convert.
    copies_.push_back(std::make_unique<std::vector<std::uint8_t>>());
    f->opaque = copies_.back().get();
    lock.lock();
    ++made_;
    return f;
  }

  void give_back(AVFrame* f) {
    std::lock_guard lock(mutex_);
    free_.push_back(f);
    moved_.notify_all();
  }

  // Queues a frame (nullptr: the last one again) for the encoder, through
  // the converting thread when there is one; a raw one holds its canvas
  // beside it, to be converted there.
  bool hand_over(AVFrame* frame, std::string* reason, bool raw = false) {
    {
      std::unique_lock lock(mutex_);
      const bool through = converter_.joinable();
      moved_.wait(lock, [&] { return (through ? raw_.size() < kToConvert : queue_.size() < kInFlight) || error_; });
      if (error_) {
        if (frame) free_.push_back(frame);
        return fail(reason, error_text_);
      }
      (through ? raw_ : queue_).push_back({frame, raw});
    }
    if (frame) any_frame_ = true;
    moved_.notify_all();
    return true;
  }

  bool failed(std::string* reason) {
    std::lock_guard lock(mutex_);
    return error_ && !fail(reason, error_text_);
  }

  // The encoder's thread: each frame in turn to x264 and its packets to the
  // file, then the end of the stream once the queue is closed.
  void encode_all() {
    AVFrame* last = nullptr;
    std::int64_t pts = 0;
    bool ok = true;
    std::string why;
    for (;;) {
      Queued item;
      {
        std::unique_lock lock(mutex_);
        moved_.wait(lock, [&] { return !queue_.empty() || closing_; });
        if (queue_.empty()) break;
        item = queue_.front();
        queue_.pop_front();
        if (item.frame && last) free_.push_back(last);
        if (item.frame) last = item.frame;
      }
      moved_.notify_all();
      if (!ok || abandon_) continue;
      last->pts = pts++;
      ok = send(last, &why);
      if (!ok) {
        std::lock_guard lock(mutex_);
        error_ = true;
        error_text_ = why;
        moved_.notify_all();
      }
    }
    if (ok && !abandon_ && pts > 0) {
      ok = send(nullptr, &why);
      if (!ok) {
        std::lock_guard lock(mutex_);
        error_ = true;
        error_text_ = why;
      }
    }
    if (last) {
      std::lock_guard lock(mutex_);
      free_.push_back(last);
    }
  }

  // The converting thread: each raw frame in turn made a frame of the film,
  // in order with the others, then the encoder's queue closed.
  void convert_all() {
    for (;;) {
      Queued item;
      {
        std::unique_lock lock(mutex_);
        moved_.wait(lock, [&] { return !raw_.empty() || converting_done_; });
        if (raw_.empty()) break;
        item = raw_.front();
        raw_.pop_front();
      }
      moved_.notify_all();
      if (item.raw && !abandon_)
        rgb_to_yuv420(static_cast<const std::vector<std::uint8_t>*>(item.frame->opaque)->data(), size_.width, item.frame, 0,
                      size_.height);
      item.raw = false;
      std::unique_lock lock(mutex_);
      moved_.wait(lock, [&] { return queue_.size() < kInFlight || error_ || abandon_; });
      queue_.push_back(item);
      moved_.notify_all();
    }
    std::lock_guard lock(mutex_);
    closing_ = true;
    moved_.notify_all();
  }

  // Closes the queues and waits for the film's threads; `abandon` drops what
  // is queued.
  void stop_encoder(bool abandon) {
    {
      std::lock_guard lock(mutex_);
      abandon_ = abandon;
      converting_done_ = true;
      if (!converter_.joinable()) closing_ = true;
    }
    moved_.notify_all();
    if (converter_.joinable()) converter_.join();
    if (thread_.joinable()) thread_.join();
  }

  // Bicubic from w x h to the film's size and BT.709, on the runner's threads:
  // each thread makes its own rows of the film's frame.
  SwsContext* make_scaler(int w, int h) const {
    SwsContext* c = sws_alloc_context();
    if (!c) return nullptr;
    av_opt_set_int(c, "srcw", w, 0);
    av_opt_set_int(c, "srch", h, 0);
    av_opt_set_int(c, "src_format", AV_PIX_FMT_RGB24, 0);
    av_opt_set_int(c, "dstw", size_.width, 0);
    av_opt_set_int(c, "dsth", size_.height, 0);
    av_opt_set_int(c, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(c, "sws_flags", SWS_BICUBIC, 0);
    av_opt_set_int(c, "threads", runner_ ? runner_->threads() : 1, 0);
    if (sws_init_context(c, nullptr, nullptr) < 0) {
      sws_freeContext(c);
      return nullptr;
    }
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(c, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return c;
  }

  // Hands a frame (nullptr: the end) to the encoder and writes what comes out.
  bool send(AVFrame* frame, std::string* reason) {
    int err = avcodec_send_frame(encoder_, frame);
    if (err < 0) return fail(reason, "cannot encode a frame: " + av_text(err));
    for (;;) {
      err = avcodec_receive_packet(encoder_, packet_);
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
      if (err < 0) return fail(reason, "cannot encode a frame: " + av_text(err));
      // One frame each; without it the muxer's edit list drops the last frame.
      if (packet_->duration == 0) packet_->duration = 1;
      av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      err = av_interleaved_write_frame(format_, packet_);
      if (err < 0) return fail(reason, "cannot write file: " + av_text(err));
    }
  }

  void close_all() {
    stop_encoder(true);
    if (format_ && format_->pb) avio_closep(&format_->pb);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    for (std::deque<Queued>* q : {&raw_, &queue_}) {
      for (Queued& item : *q)
        if (item.frame) av_frame_free(&item.frame);
      q->clear();
    }
    for (AVFrame* f : free_) av_frame_free(&f);
    free_.clear();
    av_packet_free(&packet_);
    avcodec_free_context(&encoder_);
    avformat_free_context(format_);
    format_ = nullptr;
    stream_ = nullptr;
  }

  ReplacingFile file_;
  FilmSize size_;
  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int source_w_ = 0, source_h_ = 0;
  BandRunner* runner_ = nullptr;
  std::vector<std::uint8_t> padded_;
  bool any_frame_ = false;
  // Between the painting and the encoder's thread.
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable moved_;
  struct Queued {
    AVFrame* frame = nullptr;  // nullptr: the frame before again
    bool raw = false;
  };
  std::deque<Queued> queue_, raw_;  // to the encoder; to the converting thread
  std::thread converter_;
  bool converting_done_ = false;
  // The canvas copies beside the frames (their `opaque`), made and kept here.
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> copies_;
  std::vector<AVFrame*> free_;
  std::size_t made_ = 0;
  bool closing_ = false, abandon_ = false, error_ = false;
  std::string error_text_;
};

// ---------------------------------------------------------------------------
// PNG frames in a folder made beside the final one and renamed into place.

bool is_frame_name(const std::string& name) {
  // frame-NNNNN.png, as this writer names them.
  return name.size() == 15 && name.compare(0, 6, "frame-") == 0 && name.compare(11, 4, ".png") == 0 &&
         std::all_of(name.begin() + 6, name.begin() + 11, [](char c) { return c >= '0' && c <= '9'; });
}

// Whether every entry of `folder` is a frame this writer made; a reason otherwise.
bool only_frames_in(const fs::path& folder, std::string* reason) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (!is_frame_name(it->path().filename().string()) || !it->is_regular_file())
      return fail(reason, "the folder holds other files than frames");
  if (ec) return fail(reason, "cannot read the folder: " + ec.message());
  return true;
}

// "out/frames/" names the folder out/frames.
fs::path frames_folder(const std::string& path) {
  fs::path folder(path);
  while (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
  return folder;
}

class FramesWriter final : public FilmWriter {
 public:
  ~FramesWriter() override {
    std::error_code ec;
    if (!temp_.empty()) fs::remove_all(temp_, ec);
    if (lock_ >= 0) ::close(lock_);
  }

  explicit FramesWriter(FilmSize size) : size_(size) {}

  bool open(const std::string& path, BandRunner* runner, std::string* reason) {
    runner_ = runner;
    std::string resolved = frames_folder(path).string();
    if (!resolve_links(resolved, reason)) return false;
    folder_ = resolved;
    std::error_code ec;
    fs::create_directories(folder_of(folder_), ec);
    if (ec) return fail(reason, "cannot create the folder: " + ec.message());
    // The mode any new folder gets (the process's umask applies).
    std::lock_guard made(temporaries_lock());
    for (int attempt = 0; attempt < 8 && temp_.empty(); ++attempt) {
      const std::string temp = hidden_temporary_name(folder_.string());
      if (::mkdir(temp.c_str(), 0777) == 0) temp_ = temp;
      else if (errno != EEXIST) break;
    }
    if (temp_.empty()) return fail(reason, "cannot create the folder: " + errno_text());
    lock_ = ::open(temp_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ >= 0) ::flock(lock_, LOCK_EX | LOCK_NB);
    return true;
  }

  bool add_frame(const Image& img, std::string* reason) override {
    if (temp_.empty()) return fail(reason, "the film is closed");
    // Fitted as the MP4 is only when larger than it may be: a frame that fits
    // stays pixel for pixel, odd sides and all.
    const bool fitted = size_.width > 0 && size_.height > 0 && (img.width > kMaxFilmWidth || img.height > kMaxFilmHeight);
    if (!encode_png_memory(fitted ? resize_box_average(img, size_.width, size_.height, runner_) : img, bytes_, reason,
                           runner_))
      return false;
    return write_frame(reason);
  }

  bool add_same_frame(const Image& img, std::string* reason) override {
    if (bytes_.empty()) return add_frame(img, reason);
    if (temp_.empty()) return fail(reason, "the film is closed");
    return write_frame(reason);
  }

  // The frame last compressed, under the next number.
  bool write_frame(std::string* reason) {
    if (next_ >= kMaxPngFrames) return fail(reason, "more than " + std::to_string(kMaxPngFrames) + " frames");
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", next_++);
    // Straight into the temporary folder: it is the folder that appears whole.
    std::FILE* f = std::fopen((temp_ / name).c_str(), "wb");
    if (!f) return fail(reason, "cannot create file: " + errno_text());
    const bool written = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
    if (std::fclose(f) != 0 || !written) return fail(reason, "cannot write file: " + errno_text());
    return true;
  }

  bool finish(std::string* reason) override {
    if (temp_.empty()) return fail(reason, "the film is closed");
    std::error_code ec;
    // An earlier film of frames is swapped out whole, then removed; the new
    // folder keeps what the user set on the old one.
    struct stat old;
    if (::lstat(folder_.c_str(), &old) == 0) {
      if (!S_ISDIR(old.st_mode)) return fail(reason, "is not a folder");
      if (!only_frames_in(folder_, reason)) return false;
      if (::chown(temp_.c_str(), old.st_uid, old.st_gid) != 0) (void)!::chown(temp_.c_str(), static_cast<uid_t>(-1), old.st_gid);
      ::chmod(temp_.c_str(), old.st_mode & 07777);
      if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, folder_.c_str(), RENAME_EXCHANGE) != 0)
        return fail(reason, "cannot replace the folder: " + errno_text());
    } else if (::rename(temp_.c_str(), folder_.c_str()) != 0) {
      return fail(reason, "cannot create the folder: " + errno_text());
    }
    fs::remove_all(temp_, ec);
    temp_.clear();
    return true;
  }

 private:
  FilmSize size_;
  fs::path folder_, temp_;
  int lock_ = -1;
  int next_ = 0;
  BandRunner* runner_ = nullptr;
  std::vector<std::uint8_t> bytes_;  // the frame last compressed
};

}  // namespace

bool film_kind_of(const std::string& path, FilmKind& kind, std::string* reason) {
  if (!path.empty() && path.back() == '/') {
    kind = FilmKind::Frames;
    return true;
  }
  if (ends_with_nocase(path, ".mp4") && path.size() > 4 && path[path.size() - 5] != '/') {
    kind = FilmKind::Mp4;
    return true;
  }
  return fail(reason, "a film is FILE.mp4, or DIR/ for PNG frames");
}

bool check_film_path(const std::string& path, std::string* reason) {
  FilmKind kind;
  if (!film_kind_of(path, kind, reason)) return false;
  std::error_code ec;
  fs::path target(path);
  if (kind == FilmKind::Frames) {
    target = frames_folder(path);
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") return fail(reason, "name the folder of the frames");
    if (fs::exists(target, ec)) {
      if (!fs::is_directory(target, ec)) return fail(reason, "is not a folder");
      if (!only_frames_in(target, reason)) return false;
    }
    // Its own folder is made when missing; the nearest one that exists must take it.
    fs::path parent = folder_of(target);
    while (!fs::exists(parent, ec) && parent.has_relative_path()) parent = folder_of(parent);
    if (!fs::is_directory(parent, ec) || ::access(parent.c_str(), W_OK | X_OK) != 0)
      return fail(reason, "cannot create a folder in " + parent.string());
    return true;
  }
  return check_replaceable(path, reason);
}

bool check_film_length(const std::string& path, std::int64_t frames, std::string* reason) {
  FilmKind kind;
  if (!film_kind_of(path, kind, reason)) return false;
  if (kind == FilmKind::Frames && frames > kMaxPngFrames)
    return fail(reason, std::to_string(frames) + " frames, more than the " + std::to_string(kMaxPngFrames) +
                            " a folder of frames holds");
  return true;
}

void remove_stale_temporaries(const std::string& folder) {
  std::lock_guard cleaning(temporaries_lock());
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name;
    if (!hidden_temporary_target(it->path().filename().string(), name)) continue;
    std::error_code kind;
    const bool ours = it->is_directory(kind) ? !it->is_symlink(kind) && only_frames_in(it->path(), nullptr)
                                              : it->is_regular_file(kind) && !it->is_symlink(kind) &&
                                                    ends_with_nocase(name, ".mp4");
    if (!ours || !abandoned_temporary(it->path().string())) continue;
    std::error_code removed;
    fs::remove_all(it->path(), removed);
  }
}

bool check_film_room(const std::string& path, FilmSize size, std::int64_t frames, std::string* reason) {
  FilmKind kind;
  if (!film_kind_of(path, kind, reason)) return false;
  // A painted frame's PNG takes about 2 bytes a pixel; an MP4 a small part of that.
  const double bytes_per_pixel = kind == FilmKind::Frames ? 2.0 : 0.05;
  const auto needed = static_cast<std::uint64_t>(bytes_per_pixel * size.width * size.height * static_cast<double>(frames));
  fs::path folder = kind == FilmKind::Frames ? folder_of(frames_folder(path)) : folder_of(fs::path(path));
  std::error_code ec;
  while (!fs::exists(folder, ec) && folder.has_relative_path()) folder = folder_of(folder);
  struct statvfs room;
  if (::statvfs(folder.c_str(), &room) != 0) return true;  // nothing to tell: the writes will say
  const std::uint64_t free_bytes = static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize;
  if (needed <= free_bytes) return true;
  auto mb = [](std::uint64_t b) { return std::to_string((b + (1 << 20) - 1) >> 20); };
  return fail(reason, "needs about " + mb(needed) + " MB for " + std::to_string(frames) + " frames of " +
                          std::to_string(size.width) + " x " + std::to_string(size.height) + ", and " +
                          folder.string() + " has " + mb(free_bytes) + " MB free");
}

FilmSize fit_film_size(int w, int h) {
  if (w <= 0 || h <= 0) return {2, 2};
  double scale = std::min(1.0, std::min(static_cast<double>(kMaxFilmWidth) / w, static_cast<double>(kMaxFilmHeight) / h));
  auto even = [scale](int side) {
    const int v = static_cast<int>(side * scale + 0.5) & ~1;
    return std::max(2, v);
  };
  return {even(w), even(h)};
}

std::unique_ptr<FilmWriter> open_film(const std::string& path, FilmSize size, int fps, std::string* reason,
                                      BandRunner* runner) {
  FilmKind kind;
  if (!check_film_path(path, reason) || !film_kind_of(path, kind, reason)) return nullptr;
  std::string resolved = kind == FilmKind::Frames ? frames_folder(path).string() : path;
  if (resolve_links(resolved, nullptr)) remove_stale_temporaries(folder_of(resolved).string());
  if (kind == FilmKind::Frames) {
    auto frames = std::make_unique<FramesWriter>(size);
    if (!frames->open(path, runner, reason)) return nullptr;
    return frames;
  }
  if (fps < 1 || size.width < 2 || size.height < 2 || size.width % 2 || size.height % 2) {
    fail(reason, "a film needs at least 1 frame a second and even sides");
    return nullptr;
  }
  auto mp4 = std::make_unique<Mp4Writer>();
  if (!mp4->open(path, size, fps, runner, reason)) return nullptr;
  return mp4;
}

void quiet_film_library_logs() { av_log_set_level(AV_LOG_ERROR); }

}  // namespace tl
