// The MP4 goes through libavformat / libavcodec (libx264) / libswscale; the PNG
// frames through our own PNG encoder. Both write under a temporary name in the
// film's folder, so the final rename never crosses file systems.
#include "platform/film.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/image_codec.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxFilmWidth = 1920, kMaxFilmHeight = 1080;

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

// A hidden name beside `target`, unique once mkstemp / mkdtemp fill in the X's.
std::string temp_template(const fs::path& target) {
  return (folder_of(target) / ("." + target.filename().string() + ".XXXXXX")).string();
}

// ---------------------------------------------------------------------------
// MP4: H.264 in yuv420p, BT.709 limited range (what players assume for video).

class Mp4Writer final : public FilmWriter {
 public:
  ~Mp4Writer() override {
    close_all();
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  bool open(const std::string& path, FilmSize size, int fps, std::string* reason) {
    path_ = path;
    size_ = size;
    std::string temp = temp_template(path);
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail(reason, "cannot create file: " + errno_text());
    temp_ = temp;
    // mkstemp makes the file private; a film gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);

    // "file:" so that a name with a colon is not taken for a protocol.
    const std::string url = "file:" + temp_;
    int err = avformat_alloc_output_context2(&format_, nullptr, "mp4", url.c_str());
    if (err < 0 || !format_) return fail(reason, "no MP4 muxer: " + av_text(err));
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) return fail(reason, "no H.264 encoder in this FFmpeg");
    stream_ = avformat_new_stream(format_, nullptr);
    encoder_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!stream_ || !encoder_ || !frame_ || !packet_) return fail(reason, "out of memory");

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
    av_opt_set(encoder_->priv_data, "preset", "veryfast", 0);
    if ((err = avcodec_open2(encoder_, codec, nullptr)) < 0) return fail(reason, "cannot start the H.264 encoder: " + av_text(err));
    if ((err = avcodec_parameters_from_context(stream_->codecpar, encoder_)) < 0) return fail(reason, av_text(err));
    stream_->time_base = encoder_->time_base;

    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = size.width;
    frame_->height = size.height;
    if ((err = av_frame_get_buffer(frame_, 0)) < 0) return fail(reason, "out of memory");

    if ((err = avio_open(&format_->pb, url.c_str(), AVIO_FLAG_WRITE)) < 0)
      return fail(reason, "cannot create file: " + av_text(err));
    // The index first, so that a film starts playing before it is all downloaded.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    err = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (err < 0) return fail(reason, "cannot write file: " + av_text(err));
    return true;
  }

  bool add_frame(const Image& img, std::string* reason) override {
    if (!encoder_) return fail(reason, "the film is closed");
    if (img.empty() || img.bytes_per_pixel != 3) return fail(reason, "a frame needs 3 bytes per pixel");
    // The source size may change between frames (the window's canvas is resized).
    scaler_ = sws_getCachedContext(scaler_, img.width, img.height, AV_PIX_FMT_RGB24, size_.width, size_.height,
                                   AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler_) return fail(reason, "cannot scale a frame");
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    int err = av_frame_make_writable(frame_);
    if (err < 0) return fail(reason, "out of memory");
    // swscale's vector code may read a little past a row's end: past the last
    // row that is past the buffer, so the last row goes in as a padded copy.
    const int stride = img.stride(), last = img.height - 1;
    last_row_.assign(static_cast<std::size_t>(stride) + 64, 0);
    std::copy_n(img.at(0, last), stride, last_row_.data());
    const std::uint8_t* rows[1] = {img.pixels.data()};
    const int strides[1] = {stride};
    if (last > 0) sws_scale(scaler_, rows, strides, 0, last, frame_->data, frame_->linesize);
    rows[0] = last_row_.data();
    sws_scale(scaler_, rows, strides, last, 1, frame_->data, frame_->linesize);
    frame_->pts = next_pts_++;
    return send(frame_, reason);
  }

  bool finish(std::string* reason) override {
    if (!encoder_) return fail(reason, "the film is closed");
    bool ok = send(nullptr, reason);
    if (ok) {
      const int err = av_write_trailer(format_);
      if (err < 0) ok = fail(reason, "cannot write file: " + av_text(err));
    }
    if (ok && format_->pb->error < 0) ok = fail(reason, "cannot write file: " + av_text(format_->pb->error));
    if (avio_closep(&format_->pb) < 0 && ok) ok = fail(reason, "cannot write file");
    close_all();
    if (ok) ok = sync_file(temp_, reason);
    if (ok && ::rename(temp_.c_str(), path_.c_str()) != 0) ok = fail(reason, "cannot replace file: " + errno_text());
    if (ok) temp_.clear();
    return ok;
  }

 private:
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

  static bool sync_file(const std::string& path, std::string* reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
      const std::string why = errno_text();
      if (fd >= 0) ::close(fd);
      return fail(reason, "cannot write file: " + why);
    }
    ::close(fd);
    return true;
  }

  void close_all() {
    if (format_ && format_->pb) avio_closep(&format_->pb);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&encoder_);
    avformat_free_context(format_);
    format_ = nullptr;
    stream_ = nullptr;
  }

  std::string path_, temp_;
  FilmSize size_;
  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  std::vector<std::uint8_t> last_row_;
  std::int64_t next_pts_ = 0;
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
  }

  bool open(const std::string& path, std::string* reason) {
    const fs::path folder = frames_folder(path);
    std::error_code ec;
    fs::create_directories(folder_of(folder), ec);
    if (ec) return fail(reason, "cannot create the folder: " + ec.message());
    std::string temp = temp_template(folder);
    if (!::mkdtemp(temp.data())) return fail(reason, "cannot create the folder: " + errno_text());
    temp_ = temp;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp_.c_str(), 0777 & ~mask);
    folder_ = folder;
    return true;
  }

  bool add_frame(const Image& img, std::string* reason) override {
    if (temp_.empty()) return fail(reason, "the film is closed");
    if (next_ > 99999) return fail(reason, "more than 100000 frames");
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", next_++);
    // Straight into the temporary folder: it is the folder that appears whole.
    std::vector<std::uint8_t> bytes;
    if (!encode_png_memory(img, bytes, reason)) return false;
    std::FILE* f = std::fopen((temp_ / name).c_str(), "wb");
    if (!f) return fail(reason, "cannot create file: " + errno_text());
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written) return fail(reason, "cannot write file: " + errno_text());
    return true;
  }

  bool finish(std::string* reason) override {
    if (temp_.empty()) return fail(reason, "the film is closed");
    std::error_code ec;
    // An earlier film of frames is swapped out whole, then removed.
    if (fs::exists(folder_, ec)) {
      if (!only_frames_in(folder_, reason)) return false;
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
  fs::path folder_, temp_;
  int next_ = 0;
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
  if (fs::is_directory(target, ec)) return fail(reason, "is a folder");
  const fs::path folder = folder_of(target);
  if (!fs::is_directory(folder, ec)) return fail(reason, "no such folder");
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return fail(reason, "cannot write in " + folder.string() + ": " + errno_text());
  return true;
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

std::unique_ptr<FilmWriter> open_film(const std::string& path, FilmSize size, int fps, std::string* reason) {
  FilmKind kind;
  if (!check_film_path(path, reason) || !film_kind_of(path, kind, reason)) return nullptr;
  if (kind == FilmKind::Frames) {
    auto frames = std::make_unique<FramesWriter>();
    if (!frames->open(path, reason)) return nullptr;
    return frames;
  }
  if (fps < 1 || size.width < 2 || size.height < 2 || size.width % 2 || size.height % 2) {
    fail(reason, "a film needs at least 1 frame a second and even sides");
    return nullptr;
  }
  auto mp4 = std::make_unique<Mp4Writer>();
  if (!mp4->open(path, size, fps, reason)) return nullptr;
  return mp4;
}

void quiet_film_library_logs() { av_log_set_level(AV_LOG_ERROR); }

}  // namespace tl
