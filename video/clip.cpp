/*
 * Decodes a video into upright RGB frames and encodes frames of that kind into a new clip, with
 * FFmpeg doing the work on both sides. The reader pulls frames from its decoder and reads the file
 * only when the decoder wants more. Packets of other streams met on the way go through a callback
 * that the writer hooks into the reader, so sound is copied while the pictures are being painted.
 * For this the writer has to be opened before the first frame is read, and the reader has to stay
 * alive until the writer is finished or destroyed. Writing goes open, add_frame for each picture,
 * then finish, which drains both sides and commits the file.
 */
#include "video/clip.h"

#include "platform/image_codec.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/file_io.h"

namespace tl {

namespace {

// Returns false in every case, so a caller can set the reason and leave in one statement; a null
// `reason` is allowed.
bool fail(std::string* reason, const std::string& why) {
  if (reason) *reason = why;
  return false;
}

// av_strerror fills the buffer with a generic text even for a code it doesn't know, so the result
// can be used without checking.
std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can have in a UTF-8 name.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The size is compared first, as the subtraction would wrap round for a string shorter than the
// tail.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Turns a 3-byte image by a quarter turn clockwise `quarters` times.
Image turned(const Image& in, int quarters) {
  // The double modulo brings negative turns into 0..3 as well: -1 becomes 3, one turn back being
  // three forward.
  quarters = ((quarters % 4) + 4) % 4;
  if (quarters == 0) return in;
  const bool swap = quarters % 2 == 1;
  Image out(swap ? in.height : in.width, swap ? in.width : in.height, 3);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      int ox = x, oy = y;
      // With one turn of a 4x2 picture, the top left pixel (0, 0) goes to (1, 0), the top right of
      // the 2x4 result.
      if (quarters == 1) ox = in.height - 1 - y, oy = x;
      else if (quarters == 2) ox = in.width - 1 - x, oy = in.height - 1 - y;
      else ox = y, oy = in.width - 1 - x;
      std::memcpy(out.at(ox, oy), in.at(x, y), 3);
    }
  return out;
}

}  // namespace

// Judges a file by its first bytes and not by its name. A file that can't be opened, can't be read
// or is empty counts as no picture; a short one is judged by the bytes it has.
bool starts_like_picture(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::uint8_t b[16] = {};
  const ssize_t n = ::read(fd, b, sizeof b);
  ::close(fd);
  // FFmpeg would open a TIFF, WebP or HEIC still as a clip of one frame.
  return n > 0 && is_picture_start(b, static_cast<std::size_t>(n));
}

// ---------------------------------------------------------------------------

struct ClipReader::Impl {
  // The FFmpeg objects from here to the scaler belong to this struct and stay null until they are
  // made.
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;
  int video = -1;
  ClipInfo info;
  std::vector<std::string> warnings;
  // `draining` is set once the file has no more packets and the decoder was told so; `stopped`
  // makes every later next() return false.
  bool input_done = false, draining = false, stopped = false;
  int bad_packets = 0;
  // `last_pts` is the time last handed out, and `step` one frame's length; both are in the video
  // stream's time base.
  std::int64_t frames_out = 0, last_pts = AV_NOPTS_VALUE, step = 1;
  std::vector<std::uint8_t> rgb;
  // Packets of the other streams go here as they are read (the writer's copy).
  std::function<void(AVPacket*)> forward;

  // Each of these calls accepts null, so a reader whose open() failed halfway is freed by the same
  // path.
  ~Impl() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
  }

  // Compares whole texts, so a warning raised for every damaged frame is kept once.
  void warn_once(const std::string& text) {
    if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) warnings.push_back(text);
  }

  // Reads one packet: a video one goes to the decoder, another to `forward`.
  // False once the file has no more.
  bool feed() {
    const int err = av_read_frame(format, packet);
    if (err < 0) {
      if (err != AVERROR_EOF)
        warn_once("the clip is cut short after " + std::to_string(frames_out) + " frames (" + av_text(err) + ")");
      return false;
    }
    if (packet->stream_index == video) {
      // EAGAIN is no damage: it means the decoder is full. That happens when the writer's finish()
      // reads on for the sound without taking frames out, and the video packet is then simply
      // dropped.
      const int sent = avcodec_send_packet(decoder, packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) ++bad_packets;
    } else if (forward) {
      // Without a callback the packet is dropped, so sound read before a writer is opened is not
      // in its clip.
      forward(packet);
    }
    av_packet_unref(packet);
    return true;
  }

  bool convert(Image& out) {
    const int w = frame->width, h = frame->height;
    // The cached call keeps the scaler while size and format stay the same and otherwise replaces
    // it, freeing the old one. Its result must therefore be stored back, even when it is null.
    scaler = sws_getCachedContext(scaler, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGB24,
                                  SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!scaler) return false;
    // A frame without a colour tag is judged by its height before turning: 1080 lines are taken as
    // BT.709, 480 as BT.601. Other tags not listed here also fall to BT.601.
    const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709
                      : frame->colorspace == AVCOL_SPC_BT2020_NCL ? SWS_CS_BT2020
                      : frame->colorspace == AVCOL_SPC_UNSPECIFIED && h >= 720 ? SWS_CS_ITU709
                                                                               : SWS_CS_ITU601;
    const int* coefficients = sws_getCoefficients(space);
    // Set for each frame, since the scaler may be new and the cached call doesn't compare colour
    // spaces. The output is full range; the last three values leave brightness, contrast and
    // saturation alone, 1 << 16 being 1.0 in fixed point.
    sws_setColorspaceDetails(scaler, coefficients, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0, coefficients, 1, 0,
                             1 << 16, 1 << 16);
    // swscale's vector code may write a little past a row's end.
    const int stride = w * 3;
    // The rows lie packed without gaps, so they can be copied out in one run; the 64 spare bytes
    // take what is written past the last row.
    rgb.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h) + 64);
    std::uint8_t* rows[1] = {rgb.data()};
    const int strides[1] = {stride};
    sws_scale(scaler, frame->data, frame->linesize, 0, h, rows, strides);
    Image img(w, h, 3);
    std::copy_n(rgb.data(), img.pixels.size(), img.pixels.data());
    const int quarters = info.rotation / 90;
    out = quarters ? turned(img, quarters) : std::move(img);
    return true;
  }
};

ClipReader::ClipReader() : impl_(std::make_unique<Impl>()) {}
ClipReader::~ClipReader() = default;
const ClipInfo& ClipReader::info() const { return impl_->info; }
const std::vector<std::string>& ClipReader::warnings() const { return impl_->warnings; }

bool ClipReader::open(const std::string& path, int threads, std::string* reason) {
  Impl& d = *impl_;
  // "file:" so that a name with a colon is not taken for a protocol.
  const std::string url = "file:" + path;
  // From here on a failure just returns: what was made so far is left to the destructor.
  int err = avformat_open_input(&d.format, url.c_str(), nullptr, nullptr);
  if (err < 0) return fail(reason, "not a clip FFmpeg reads (" + av_text(err) + ")");
  if ((err = avformat_find_stream_info(d.format, nullptr)) < 0) return fail(reason, "cannot read the clip: " + av_text(err));
  const AVCodec* codec = nullptr;
  // Gives the stream's index or a negative error code, and sets `codec` to a decoder for it.
  d.video = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (d.video < 0 || !codec) return fail(reason, d.video == AVERROR_DECODER_NOT_FOUND ? "no decoder for its video" : "no video in it");
  AVStream* st = d.format->streams[d.video];
  d.decoder = avcodec_alloc_context3(codec);
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.decoder || !d.packet || !d.frame) return fail(reason, "out of memory");
  if ((err = avcodec_parameters_to_context(d.decoder, st->codecpar)) < 0) return fail(reason, av_text(err));
  // Slices rather than frames in flight: no more frames held than one.
  d.decoder->thread_count = std::clamp(threads, 1, 16);
  d.decoder->thread_type = FF_THREAD_SLICE;
  if ((err = avcodec_open2(d.decoder, codec, nullptr)) < 0) return fail(reason, "cannot decode its video: " + av_text(err));
  if (st->codecpar->width <= 0 || st->codecpar->height <= 0) return fail(reason, "its video has no size");

  ClipInfo& in = d.info;
  // The average rate comes first, then FFmpeg's guess at the base rate, then 25, so the divisions
  // below have a rate above zero.
  AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
  in.rate_num = rate.num;
  in.rate_den = rate.den;
  in.frames = st->nb_frames;
  if (d.format->duration > 0) in.seconds = static_cast<double>(d.format->duration) / AV_TIME_BASE;
  // Where the container states no count it is estimated from the length: 10 seconds at 30000/1001
  // give 299.7, so 300. With no length either, the count stays unknown.
  if (in.frames <= 0 && in.seconds > 0) in.frames = std::llround(in.seconds * av_q2d(rate));
  // One frame's length in the stream's time base, for frames without a time.
  d.step = std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(rate), st->time_base));
  const std::uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (matrix) {
    // FFmpeg gives the angle counterclockwise, while `rotation` is clockwise and rounded to
    // quarter turns. An angle of -90 gives 90; one of 90 gives -90, which the next step makes 270.
    // A matrix with no usable angle gives NaN and is ignored.
    const double ccw = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (!std::isnan(ccw)) in.rotation = static_cast<int>(std::lround(-ccw / 90.0)) * 90 % 360;
    if (in.rotation < 0) in.rotation += 360;
  }
  // At 90 or 270 degrees the sides change places, so the size told here is that of the turned
  // frames.
  const bool swap = in.rotation % 180 != 0;
  in.width = swap ? st->codecpar->height : st->codecpar->width;
  in.height = swap ? st->codecpar->width : st->codecpar->height;
  return true;
}

// Asks the decoder for a frame first and feeds it a packet only when it answers EAGAIN, as one
// packet may give no frame or several. The end is final: after a false, later calls return false
// too.
bool ClipReader::next(Image& out, std::int64_t& pts) {
  Impl& d = *impl_;
  if (!d.decoder || d.stopped) return false;
  for (;;) {
    const int err = avcodec_receive_frame(d.decoder, d.frame);
    if (err == 0) {
      if (d.frame->decode_error_flags || (d.frame->flags & AV_FRAME_FLAG_CORRUPT))
        d.warn_once("some frames are damaged and were painted as they decoded");
      std::int64_t t = d.frame->best_effort_timestamp;
      // A frame without a time follows the one before by one step: at 25 frames a second and a
      // time base of 1/12800 the step is 512, so 1024 is followed by 1536.
      if (t == AV_NOPTS_VALUE) t = d.last_pts == AV_NOPTS_VALUE ? 0 : d.last_pts + d.step;
      // Timestamps only go forward in a clip that is written.
      if (d.last_pts != AV_NOPTS_VALUE && t <= d.last_pts) t = d.last_pts + 1;
      // The corrected time is what is kept, so a run of repeats still rises: 10, 10, 11 come out
      // as 10, 11, 12.
      d.last_pts = t;
      const bool ok = d.convert(out);
      // The pixels have been copied by now, so the decoder can have its buffer back.
      av_frame_unref(d.frame);
      if (!ok) {
        d.warn_once("a frame could not be converted; the clip stops there");
        d.stopped = true;
        return false;
      }
      pts = t;
      ++d.frames_out;
      return true;
    }
    if (err == AVERROR_EOF) break;
    if (err != AVERROR(EAGAIN)) {
      ++d.bad_packets;
      // The retry doesn't read a new packet, so a decoder that gives the same error on each call
      // would loop forever without this limit. Packets refused in feed() count towards it too.
      if (d.bad_packets > 1000) break;
      continue;
    }
    // A drained decoder has nothing left to be fed, so a request for more input ends the clip
    // instead of looping.
    if (d.draining) break;
    if (!d.feed()) {
      d.draining = true;
      // The null packet starts draining: frames the decoder held back for reordering still come
      // out, and then it reports the end.
      avcodec_send_packet(d.decoder, nullptr);
    }
  }
  if (d.bad_packets > 0)
    d.warn_once(std::to_string(d.bad_packets) + " damaged packets of its video were skipped");
  // A file cut short often just ends: its index still counts the frames it lost.
  const AVStream* st = d.format->streams[d.video];
  if (st->nb_frames > 0 && d.frames_out < st->nb_frames)
    d.warn_once("the clip ends after " + std::to_string(d.frames_out) + " of its " + std::to_string(st->nb_frames) +
                " frames");
  d.stopped = true;
  return false;
}

// ---------------------------------------------------------------------------

bool clip_codec_of(const std::string& path, ClipCodec& codec) {
  // Only the ending counts, in either case, so "A.MP4" is H.264. For another ending `codec` is
  // left untouched.
  const std::string name = lower(path);
  if (ends_with(name, ".mp4") || ends_with(name, ".mkv") || ends_with(name, ".mov")) {
    codec = ClipCodec::H264;
    return true;
  }
  if (ends_with(name, ".webm")) {
    codec = ClipCodec::Vp9;
    return true;
  }
  return false;
}

// The upper ends of the two encoders' quality scales, where a higher number means a smaller and
// coarser picture.
int max_crf(ClipCodec codec) { return codec == ClipCodec::H264 ? 51 : 63; }
// Painted frames are all texture; these keep the brush marks without a file
// several times the input's.
int default_crf(ClipCodec codec) { return codec == ClipCodec::H264 ? 20 : 31; }

struct ClipWriter::Impl {
  ReplacingFile file;
  AVFormatContext* format = nullptr;
  AVCodecContext* encoder = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  // Borrowed, not owned. It is set once the header is written and cleared by finish().
  ClipReader::Impl* source = nullptr;
  // Input stream index to output stream, -1 for those left out.
  std::vector<int> copies;
  std::vector<std::string> warnings;
  std::vector<std::uint8_t> padded;
  // The first failure in copying sound or subtitles. The copy runs inside the reader's feed(),
  // which has no way to return it, so it waits here for add_frame() or finish() to report.
  std::string error;
  // True from the written header until finish() starts the trailer; frames are taken only in
  // between.
  bool header = false;

  ~Impl() {
    // The callback holds a reference to this object, so it must be unhooked before the reader
    // reads again.
    if (source) source->forward = nullptr;
    // avformat_free_context doesn't close the output, so that is done here for a clip that was not
    // finished.
    if (format && format->pb) avio_closep(&format->pb);
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avformat_free_context(format);
  }

  // FFmpeg takes over the packet's data and holds it until the streams can be interleaved by time.
  // The packet comes back blank, so the encoder's one can be used again.
  bool write(AVPacket* p, std::string* reason) {
    const int err = av_interleaved_write_frame(format, p);
    if (err < 0) return fail(reason, "cannot write file: " + av_text(err));
    return true;
  }

  void copy(AVPacket* in) {
    if (!error.empty()) return;
    // A stream that turned up after open() has an index past the table and is left out like those
    // marked -1.
    const int out = in->stream_index < static_cast<int>(copies.size()) ? copies[static_cast<std::size_t>(in->stream_index)] : -1;
    if (out < 0) return;
    // A clone, because the times and the index are changed below while the packet still belongs to
    // the reader.
    AVPacket* p = av_packet_clone(in);
    if (!p) {
      error = "out of memory";
      return;
    }
    // The output stream's time base is read here and not remembered, as writing the header may
    // have changed it.
    av_packet_rescale_ts(p, source->format->streams[in->stream_index]->time_base, format->streams[out]->time_base);
    p->stream_index = out;
    // The byte position was one in the input file and means nothing in the new one.
    p->pos = -1;
    std::string why;
    if (!write(p, &why)) error = why;
    av_packet_free(&p);
  }

  // Hands one frame to the encoder and writes every packet that is ready, which may be none at
  // first. A null frame flushes it: the packets held back come out until EOF.
  bool send(AVFrame* f, std::string* reason) {
    int err = avcodec_send_frame(encoder, f);
    if (err < 0) return fail(reason, "cannot encode a frame: " + av_text(err));
    for (;;) {
      err = avcodec_receive_packet(encoder, packet);
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
      if (err < 0) return fail(reason, "cannot encode a frame: " + av_text(err));
      av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (!write(packet, reason)) return false;
    }
  }
};

ClipWriter::ClipWriter() : impl_(std::make_unique<Impl>()) {}
ClipWriter::~ClipWriter() = default;
const std::vector<std::string>& ClipWriter::warnings() const { return impl_->warnings; }

bool ClipWriter::open(const std::string& path, ClipReader& source, int w, int h, int crf, std::string* reason) {
  // The 25 only passes the check on `fps`; with a source, rate and time base come from the input.
  return open_from(path, source.impl_.get(), 25, w, h, crf, reason);
}

bool ClipWriter::open(const std::string& path, int fps, int w, int h, int crf, std::string* reason) {
  // Without a source the time base is 1/fps, so a frame's pts is its number.
  return open_from(path, nullptr, fps, w, h, crf, reason);
}

bool ClipWriter::open_from(const std::string& path, ClipReader::Impl* source, int fps, int w, int h, int crf,
                           std::string* reason) {
  Impl& d = *impl_;
  ClipCodec kind;
  if (!clip_codec_of(path, kind)) return fail(reason, "a clip's name ends in .mp4, .mkv, .mov or .webm");
  // 4:2:0 video keeps one colour sample for each 2x2 pixels, hence the even sides.
  if (w < 2 || h < 2 || w % 2 || h % 2) return fail(reason, "a clip's sides are even");
  if (source && !source->format) return fail(reason, "no clip to copy from");
  if (fps < 1) return fail(reason, "no frame rate");
  if (!d.file.open(path, reason)) return false;
  // FFmpeg opens the output by itself and needs a name to do so.
  const std::string url = "file:" + d.file.reopen_name();
  const std::string name = lower(path);
  const char* muxer = ends_with(name, ".webm") ? "webm" : ends_with(name, ".mkv") ? "matroska" : ends_with(name, ".mov") ? "mov" : "mp4";
  int err = avformat_alloc_output_context2(&d.format, nullptr, muxer, url.c_str());
  if (err < 0 || !d.format) return fail(reason, std::string("no ") + muxer + " muxer: " + av_text(err));
  // These two are asked for by name because the options set below are theirs; another encoder for
  // the same format is only the fallback.
  const AVCodec* codec = kind == ClipCodec::H264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder_by_name("libvpx-vp9");
  if (!codec) codec = avcodec_find_encoder(kind == ClipCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_VP9);
  if (!codec) return fail(reason, kind == ClipCodec::H264 ? "no H.264 encoder in this FFmpeg" : "no VP9 encoder in this FFmpeg");
  d.stream = avformat_new_stream(d.format, nullptr);
  d.encoder = avcodec_alloc_context3(codec);
  d.frame = av_frame_alloc();
  d.packet = av_packet_alloc();
  if (!d.stream || !d.encoder || !d.frame || !d.packet) return fail(reason, "out of memory");

  d.encoder->width = w;
  d.encoder->height = h;
  d.encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  // Sharing the input's time base lets the pts from ClipReader::next() go into add_frame()
  // unchanged.
  d.encoder->time_base = source ? source->format->streams[source->video]->time_base : AVRational{1, fps};
  d.encoder->framerate = source ? AVRational{source->info.rate_num, source->info.rate_den} : AVRational{fps, 1};
  // These tags have to agree with the conversion in add_frame(), BT.709 at limited range; changing
  // one side alone would shift the colours in players.
  d.encoder->color_range = AVCOL_RANGE_MPEG;
  d.encoder->colorspace = AVCOL_SPC_BT709;
  d.encoder->color_primaries = AVCOL_PRI_BT709;
  d.encoder->color_trc = AVCOL_TRC_BT709;
  // A fixed count: the encoders' bytes depend on their threads, the clip's must not.
  d.encoder->thread_count = 4;
  // Containers such as MP4 keep the codec's setup data in their own header, and the encoder must
  // know this before it is opened.
  if (d.format->oformat->flags & AVFMT_GLOBALHEADER) d.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // A negative value asks for the default, and one above the scale is lowered: 60 becomes 51 for
  // H.264.
  const int factor = crf < 0 ? default_crf(kind) : std::min(crf, max_crf(kind));
  if (kind == ClipCodec::H264) {
    av_opt_set(d.encoder->priv_data, "preset", "veryfast", 0);
    av_opt_set_double(d.encoder->priv_data, "crf", factor, 0);
  } else {
    // VP9's constant quality needs a bit rate of 0; "good" at speed 4 encodes
    // about as fast as the painting of a frame at this size.
    d.encoder->bit_rate = 0;
    av_opt_set_int(d.encoder->priv_data, "crf", factor, 0);
    av_opt_set(d.encoder->priv_data, "deadline", "good", 0);
    av_opt_set_int(d.encoder->priv_data, "cpu-used", 4, 0);
    av_opt_set_int(d.encoder->priv_data, "row-mt", 0, 0);
  }
  if ((err = avcodec_open2(d.encoder, codec, nullptr)) < 0) return fail(reason, "cannot start the encoder: " + av_text(err));
  // Copied only now, since the setup data exists once the encoder is open.
  if ((err = avcodec_parameters_from_context(d.stream->codecpar, d.encoder)) < 0) return fail(reason, av_text(err));
  d.stream->time_base = d.encoder->time_base;
  d.stream->avg_frame_rate = d.encoder->framerate;

  // Sound and subtitles as they are, where the container takes their codec.
  const unsigned streams = source ? source->format->nb_streams : 0;
  d.copies.assign(streams, -1);
  for (unsigned i = 0; i < streams; ++i) {
    const AVStream* s = source->format->streams[i];
    const AVMediaType type = s->codecpar->codec_type;
    // Data streams, attachments and further video streams such as cover art are not copied.
    if (static_cast<int>(i) == source->video || (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE)) continue;
    const char* what = type == AVMEDIA_TYPE_AUDIO ? "sound" : "subtitles";
    // Only a clear yes counts: 0 means no and a negative answer that FFmpeg can't tell, and both
    // leave the stream out with a warning.
    if (avformat_query_codec(d.format->oformat, s->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
      d.warnings.push_back(std::string("its ") + what + " (" + avcodec_get_name(s->codecpar->codec_id) +
                           ") cannot go into a ." + (std::strcmp(muxer, "matroska") == 0 ? "mkv" : muxer) +
                           " file and were left out");
      continue;
    }
    AVStream* out = avformat_new_stream(d.format, nullptr);
    if (!out || avcodec_parameters_copy(out->codecpar, s->codecpar) < 0) return fail(reason, "out of memory");
    // The tag is the input container's own code for the codec; 0 lets the muxer choose the one
    // that fits its format.
    out->codecpar->codec_tag = 0;
    out->time_base = s->time_base;
    out->disposition = s->disposition;
    av_dict_copy(&out->metadata, s->metadata, 0);
    d.copies[i] = out->index;
  }
  if (source) av_dict_copy(&d.format->metadata, source->format->metadata, 0);

  d.frame->format = AV_PIX_FMT_YUV420P;
  d.frame->width = w;
  d.frame->height = h;
  if ((err = av_frame_get_buffer(d.frame, 0)) < 0) return fail(reason, "out of memory");
  if ((err = avio_open(&d.format->pb, url.c_str(), AVIO_FLAG_WRITE)) < 0)
    return fail(reason, "cannot create file: " + av_text(err));
  AVDictionary* options = nullptr;
  // Moves the index to the front of the file when the trailer is written, so that playback can
  // start before the whole file is loaded.
  if (std::strcmp(muxer, "mp4") == 0 || std::strcmp(muxer, "mov") == 0) av_dict_set(&options, "movflags", "+faststart", 0);
  err = avformat_write_header(d.format, &options);
  // The dictionary comes back holding the options that were not used, so it is freed whether or
  // not the header was written.
  av_dict_free(&options);
  if (err < 0) return fail(reason, "cannot write file: " + av_text(err));
  d.header = true;
  d.source = source;
  // Hooked in last, because packets can only be written after the header; a failure further up
  // leaves the reader as it was.
  if (source) source->forward = [&d](AVPacket* p) { d.copy(p); };
  return true;
}

bool ClipWriter::add_frame(const Image& img, std::int64_t pts, std::string* reason) {
  Impl& d = *impl_;
  if (!d.header) return fail(reason, "the clip is closed");
  // A failed copy of sound since the last frame ends the clip here, before more is painted.
  if (!d.error.empty()) return fail(reason, d.error);
  if (img.bytes_per_pixel != 3 || img.width != d.encoder->width || img.height != d.encoder->height)
    return fail(reason, "a frame of the wrong size");
  d.scaler = sws_getCachedContext(d.scaler, img.width, img.height, AV_PIX_FMT_RGB24, img.width, img.height,
                                  AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!d.scaler) return fail(reason, "cannot convert a frame");
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // Full range RGB in, limited range BT.709 out, as the encoder's tags say.
  sws_setColorspaceDetails(d.scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  // The encoder may still hold the last frame's buffer; in that case this gives the frame a new
  // one, so the picture in use isn't overwritten.
  if (av_frame_make_writable(d.frame) < 0) return fail(reason, "out of memory");
  // The spare bytes let swscale's vector code read past the last row without leaving the buffer.
  d.padded.resize(img.pixels.size() + 64);
  std::copy(img.pixels.begin(), img.pixels.end(), d.padded.begin());
  const std::uint8_t* rows[1] = {d.padded.data()};
  const int strides[1] = {img.stride()};
  sws_scale(d.scaler, rows, strides, 0, img.height, d.frame->data, d.frame->linesize);
  d.frame->pts = pts;
  return d.send(d.frame, reason);
}

// The order is fixed: the remaining sound, the encoder's last packets, the trailer, the close and
// then the commit. A failure returns before the commit.
bool ClipWriter::finish(std::string* reason) {
  Impl& d = *impl_;
  if (!d.header) return fail(reason, "the clip is closed");
  // The rest of the input's sound and subtitles.
  if (d.source) {
    while (d.source->feed()) {
    }
    d.source->forward = nullptr;
    d.source = nullptr;
  }
  if (!d.error.empty()) return fail(reason, d.error);
  // No frame means flush; without it the pictures the encoder still holds would be missing from
  // the end.
  if (!d.send(nullptr, reason)) return false;
  // Cleared before the trailer, which may be written only once, so a second finish() is refused
  // even if this one fails.
  d.header = false;
  int err = av_write_trailer(d.format);
  if (err < 0) return fail(reason, "cannot write file: " + av_text(err));
  // Output is buffered, so a failed write, such as on a full disk, may show up only here or when
  // the close below flushes the rest.
  if (d.format->pb->error < 0) return fail(reason, "cannot write file: " + av_text(d.format->pb->error));
  if (avio_closep(&d.format->pb) < 0) return fail(reason, "cannot write file");
  return d.file.commit(reason);
}

}  // namespace tl
