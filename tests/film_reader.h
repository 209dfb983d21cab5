// Reads an MP4 back with FFmpeg's libraries, as a player would: the codec, the
// stream's pixel format and every frame turned into 3-byte RGB at the film's size.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/image.h"

namespace tl::test {

// Decodes a finished film for the tests and measures how far two images differ. read_film opens
// the container, picks a video stream, pushes its packets through a decoder and converts each
// decoded frame to RGB in a FilmRead. The stream properties are copied from the container's
// description before decoding starts. mean_difference then compares those frames with the ones
// that were painted.
struct FilmRead {
  bool ok = false;
  std::string codec;
  AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
  AVColorSpace colour_space = AVCOL_SPC_UNSPECIFIED;
  AVRational frame_rate{0, 1};
  std::vector<Image> frames;
  std::vector<std::pair<std::string, std::string>> tags;  // the container's metadata
};

inline FilmRead read_film(const std::string& path) {
  FilmRead out;
  AVFormatContext* format = nullptr;
  // The "file:" prefix keeps a colon in the path from being taken for a protocol name. A failed
  // open frees the context itself, so returning here leaks nothing.
  if (avformat_open_input(&format, ("file:" + path).c_str(), nullptr, nullptr) < 0) return out;
  AVCodecContext* decoder = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* to_rgb = nullptr;
  int index = -1;
  for (const AVDictionaryEntry* t = nullptr; (t = av_dict_get(format->metadata, "", t, AV_DICT_IGNORE_SUFFIX));)
    out.tags.emplace_back(t->key, t->value);
  // On failure index stays or becomes negative, codec is then null, and the result keeps ok false
  // with no frames.
  if (avformat_find_stream_info(format, nullptr) >= 0)
    index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = index >= 0 ? avcodec_find_decoder(format->streams[index]->codecpar->codec_id) : nullptr;
  if (codec) {
    const AVStream* stream = format->streams[index];
    out.codec = codec->name;
    out.pixel_format = static_cast<AVPixelFormat>(stream->codecpar->format);
    out.colour_space = stream->codecpar->color_space;
    out.frame_rate = stream->avg_frame_rate;
    decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    if (avcodec_open2(decoder, codec, nullptr) >= 0) {
      out.ok = true;
      auto drain = [&] {
        // One packet may yield no frame or several, so this empties the decoder before the next
        // packet is sent.
        while (avcodec_receive_frame(decoder, frame) >= 0) {
          Image rgb(frame->width, frame->height, 3);
          to_rgb = sws_getCachedContext(to_rgb, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                        frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
          // swscale does not take the matrix from the frame; with the wrong one, the colours would
          // shift.
          const int* coefficients = sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
          sws_setColorspaceDetails(to_rgb, coefficients, frame->color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0,
                                   1 << 16, 1 << 16);
          // swscale may write past a row's end: convert into padded rows, then copy.
          std::uint8_t* dst[4] = {};
          int dst_stride[4] = {};
          // Rows are aligned to 64 bytes: 90 pixels take 270 bytes but dst_stride[0] is 320, hence
          // the copy row by row.
          if (av_image_alloc(dst, dst_stride, frame->width, frame->height, AV_PIX_FMT_RGB24, 64) < 0) break;
          sws_scale(to_rgb, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
          for (int y = 0; y < frame->height; ++y)
            std::copy_n(dst[0] + static_cast<std::ptrdiff_t>(y) * dst_stride[0], rgb.stride(), rgb.at(0, y));
          av_freep(&dst[0]);
          out.frames.push_back(std::move(rgb));
        }
      };
      while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) < 0) out.ok = false;
        av_packet_unref(packet);
        drain();
      }
      // A null packet starts flushing; without it, frames the decoder still holds back would be
      // missing from the end.
      avcodec_send_packet(decoder, nullptr);
      drain();
    }
  }
  sws_freeContext(to_rgb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return out;
}

// Mean of |a - b| over every byte; the sizes must match.
inline double mean_difference(const Image& a, const Image& b) {
  // 255 is the largest possible mean, so a mismatch fails any "less than" check, and empty images
  // never reach the division by zero.
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 255.0;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
  return sum / static_cast<double>(a.pixels.size());
}

}  // namespace tl::test
