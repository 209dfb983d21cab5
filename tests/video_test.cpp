// Clips painted with strokes that move with the picture, and the clips' way in
// and out. The clips are made here, small, from a picture drawn for them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "assets/embedded.h"
#include "paint/ids.h"
#include "platform/film.h"
#include "paint/host.h"
#include "paint/session.h"
#include "video/carry.h"
#include "video/clip.h"
#include "video/paint_video.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Soft colour fields with a few sharp discs: forms at several scales, for the
// flow to follow and for strokes to take their colour from.
Image scene(int w, int h) {
  Image img(w, h, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double r = 128 + 90 * std::sin(x * 0.045) * std::cos(y * 0.03);
      double g = 128 + 80 * std::sin((x + 2 * y) * 0.021);
      double b = 128 + 70 * std::cos(std::hypot(x - w / 3.0, y - h / 2.0) * 0.08);
      for (int k = 0; k < 9; ++k) {
        const double cx = (k * 97) % w, cy = (k * 53) % h;
        if (std::hypot(x - cx, y - cy) < 6 + k) r = 40 * (k % 3), g = 230 - 20 * k, b = 60 + 20 * k;
      }
      std::uint8_t* p = img.at(x, y);
      p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
    }
  return img;
}

Image crop(const Image& img, int x0, int y0, int w, int h) {
  Image out(w, h, 3);
  for (int y = 0; y < h; ++y) std::copy_n(img.at(x0, y0 + y), static_cast<std::size_t>(w) * 3, out.at(0, y));
  return out;
}

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "tl-video-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// A lossless clip of `frames` W x H views sliding `step` pixels right to left
// over the scene (each frame sees the scene `step` further along).
std::string sliding_clip(const TempDir& dir, const std::string& name, int frames, int step, int w = 160, int h = 96) {
  const Image world = scene(w + frames * step, h);
  ClipWriter writer;
  const std::string path = dir / name;
  std::string reason;
  EXPECT_TRUE(writer.open(path, 24, w, h, 0, &reason)) << reason;
  for (int t = 0; t < frames; ++t) EXPECT_TRUE(writer.add_frame(crop(world, t * step, 0, w, h), t, &reason)) << reason;
  EXPECT_TRUE(writer.finish(&reason)) << reason;
  return path;
}

// The window's fields at their start-up values.
class FieldHost final : public Host {
 public:
  FieldHost() : Host(750, 610) {}
  std::string field_text(int control) override {
    if (control == kStrokeCountField) return "1000";
    if (control == kOpacityField) return "255";
    if (control == kSizeXField || control == kSizeYField) return "10";
    return {};
  }
};

struct Painter {
  FieldHost host;
  VideoJob job;
  Painter(const std::string& input, int style, bool carry = true) {
    job.input = input;
    job.style = style;
    job.carry = carry;
    job.seed = 7;
    job.prepare = [](Session& s) { load_embedded_pictures(s.images); };
  }
  std::vector<Image> frames(VideoResult* result = nullptr) {
    std::vector<Image> out;
    VideoResult r = paint_frames(host, job, [&](const Image& f, std::int64_t) { out.push_back(f); });
    EXPECT_TRUE(r.ok()) << r.error;
    if (result) *result = r;
    return out;
  }
};

// Mean absolute difference per channel between b and a shifted `dx` left, over
// the columns [x0, x1) of a.
double shifted_difference(const Image& a, const Image& b, int dx, int x0, int x1, int margin_y) {
  double sum = 0;
  std::int64_t n = 0;
  for (int y = margin_y; y < a.height - margin_y; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) {
        sum += std::abs(a.at(x, y)[c] - b.at(x - dx, y)[c]);
        ++n;
      }
  return sum / static_cast<double>(n);
}

bool has_ffmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

int run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

double black_share(const Image& img, int x0, int x1) {
  std::int64_t black = 0, n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = x0; x < x1; ++x, ++n) {
      const std::uint8_t* p = img.at(x, y);
      black += p[0] < 8 && p[1] < 8 && p[2] < 8;
    }
  return static_cast<double>(black) / static_cast<double>(n);
}

// FFmpeg's notes on the damaged and odd clips made here are no failure.
class Quiet : public ::testing::Environment {
  void SetUp() override { quiet_film_library_logs(); }
};
const auto* const quiet = ::testing::AddGlobalTestEnvironment(new Quiet);

TEST(Video, StrokesSlideWithThePictureAndNewGroundIsPainted) {
  TempDir dir;
  const int step = 4, frames = 5;
  const std::string clip = sliding_clip(dir, "slide.mp4", frames, step);
  // A style whose strokes are placed at random, one with stamps, one that plans its layers.
  for (int style : {0, 12, 36}) {
    SCOPED_TRACE(style);
    const std::vector<Image> c = Painter(clip, style).frames(), a = Painter(clip, style, false).frames();
    ASSERT_EQ(c.size(), static_cast<std::size_t>(frames));
    ASSERT_EQ(a.size(), c.size());
    const int k = frames - 1, w = c[0].width;
    // Away from the borders, frame k is frame 0 moved k steps left; painted
    // alone, each frame's strokes fall elsewhere.
    const double moved = shifted_difference(c[0], c[k], k * step, k * step + 24, w - 24, 24);
    const double boiled = shifted_difference(a[0], a[k], k * step, k * step + 24, w - 24, 24);
    EXPECT_LT(moved, boiled / 4);
    // The ground that came in at the right is painted as a frame alone paints it.
    EXPECT_LE(black_share(c[k], w - k * step, w), black_share(a[k], w - k * step, w) + 0.02);
  }
}

TEST(Video, AStillClipGivesTheSameFrames) {
  TempDir dir;
  const std::string clip = sliding_clip(dir, "still.mp4", 3, 0);
  for (int style : {12, 36}) {
    const std::vector<Image> c = Painter(clip, style).frames();
    ASSERT_EQ(c.size(), 3u);
    for (std::size_t t = 1; t < c.size(); ++t) EXPECT_TRUE(c[t].pixels == c[0].pixels) << "style " << style << ", frame " << t;
  }
}

TEST(Video, SameSeedSameFramesOnAnyThreads) {
  TempDir dir;
  const std::string clip = sliding_clip(dir, "slide.mp4", 3, 3);
  Painter one(clip, 0), three(clip, 0), other(clip, 0);
  three.job.threads = 3;
  other.job.seed = 8;
  const std::vector<Image> a = one.frames(), b = three.frames(), c = other.frames();
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  for (std::size_t t = 0; t < a.size(); ++t) {
    EXPECT_TRUE(a[t].pixels == b[t].pixels) << "frame " << t;
    EXPECT_FALSE(a[t].pixels == c[t].pixels) << "frame " << t;
  }
}

// Every packet of one kind of stream, as bytes with their times in seconds.
struct Packets {
  std::vector<std::string> data;
  std::vector<double> times;
};
Packets packets_of(const std::string& path, AVMediaType type) {
  Packets out;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, ("file:" + path).c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, type, -1, -1, nullptr, 0);
  AVPacket* p = av_packet_alloc();
  while (index >= 0 && av_read_frame(format, p) >= 0) {
    if (p->stream_index == index) {
      out.data.emplace_back(reinterpret_cast<const char*>(p->data), static_cast<std::size_t>(p->size));
      out.times.push_back(static_cast<double>(p->pts) * av_q2d(format->streams[index]->time_base));
    }
    av_packet_unref(p);
  }
  av_packet_free(&p);
  avformat_close_input(&format);
  return out;
}

std::vector<double> frame_times(const std::string& path) {
  ClipReader reader;
  std::vector<double> out;
  if (!reader.open(path, 1)) return out;
  Image img;
  std::int64_t pts;
  while (reader.next(img, pts)) out.push_back(static_cast<double>(pts));
  return out;
}

TEST(Video, SoundSubtitlesAndTimesAreKept) {
  if (!has_ffmpeg()) GTEST_SKIP() << "ffmpeg is needed to make a clip with sound";
  TempDir dir;
  const std::string in = dir / "in.mkv", subs = dir / "subs.srt";
  std::ofstream(subs) << "1\n00:00:00,100 --> 00:00:00,600\nBonjour\n";
  // 12.5 frames a second, as no painting would guess.
  ASSERT_EQ(run("ffmpeg -y -f lavfi -i testsrc2=size=96x64:rate=25/2 -f lavfi -i sine=frequency=300:sample_rate=8000 -i " +
                subs + " -t 0.8 -map 0 -map 1 -map 2 -c:v libx264 -c:a libopus -c:s srt " + in),
            0);
  VideoResult r;
  for (const char* name : {"out.mkv", "out.webm"}) {
    SCOPED_TRACE(name);
    Painter p(in, 4);
    p.job.output = dir / name;
    r = paint_video(p.host, p.job);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.frames, 10);
    const Packets sound_in = packets_of(in, AVMEDIA_TYPE_AUDIO), sound_out = packets_of(p.job.output, AVMEDIA_TYPE_AUDIO);
    ASSERT_FALSE(sound_in.data.empty());
    EXPECT_EQ(sound_out.data, sound_in.data);
    ClipReader a, b;
    ASSERT_TRUE(a.open(in, 1));
    ASSERT_TRUE(b.open(p.job.output, 1));
    EXPECT_EQ(b.info().rate_num * a.info().rate_den, a.info().rate_num * b.info().rate_den);
  }
  // Matroska takes the subtitles; WebM does not, and says so.
  EXPECT_EQ(packets_of(dir / "out.mkv", AVMEDIA_TYPE_SUBTITLE).data, packets_of(in, AVMEDIA_TYPE_SUBTITLE).data);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("subtitles"), std::string::npos);
  // The frames keep their times (Matroska counts in milliseconds, as the
  // input), but for the shift a muxer may add to every stream alike to keep
  // them all at 0 or later.
  std::vector<double> a = frame_times(in), b = frame_times(dir / "out.mkv");
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t t = a.size(); t-- > 0;) a[t] -= a[0], b[t] -= b[0];
  EXPECT_EQ(a, b);
}

TEST(Video, ACancelLeavesNothing) {
  TempDir dir;
  const std::string clip = sliding_clip(dir, "in.mp4", 4, 2);
  Painter p(clip, 4);
  p.job.output = dir / "out.mp4";
  int asked = 0;
  const VideoResult r = paint_video(p.host, p.job, [&] { return ++asked > 2; });
  EXPECT_TRUE(r.interrupted);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"in.mp4"});
}

TEST(Video, ACutClipIsPaintedAsFarAsItDecodes) {
  TempDir dir;
  const std::string clip = sliding_clip(dir, "in.mp4", 16, 6);
  const auto size = fs::file_size(clip);
  fs::resize_file(clip, size * 3 / 4);
  Painter p(clip, 4);
  p.job.output = dir / "out.mp4";
  const VideoResult r = paint_video(p.host, p.job);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_GT(r.frames, 0);
  EXPECT_LT(r.frames, 12);
  EXPECT_FALSE(r.warnings.empty());
  EXPECT_EQ(frame_times(p.job.output).size(), static_cast<std::size_t>(r.frames));
}

TEST(Video, TheRotationIsHonoured) {
  if (!has_ffmpeg()) GTEST_SKIP() << "ffmpeg is needed to tag a rotation";
  TempDir dir;
  const std::string plain = sliding_clip(dir, "plain.mp4", 2, 0, 96, 64), turned = dir / "turned.mp4";
  ASSERT_EQ(run("ffmpeg -y -i " + plain + " -c copy -metadata:s:v:0 rotate=90 " + turned), 0);
  // What ffmpeg itself shows, turned upright.
  ASSERT_EQ(run("ffmpeg -y -i " + turned + " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + (dir / "upright.rgb")), 0);
  std::ifstream raw(dir / "upright.rgb", std::ios::binary);
  const std::string upright((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  ClipReader reader;
  ASSERT_TRUE(reader.open(turned, 1));
  EXPECT_EQ(reader.info().rotation % 180, 90);
  Image frame;
  std::int64_t pts;
  ASSERT_TRUE(reader.next(frame, pts));
  ASSERT_EQ(frame.width, 64);
  ASSERT_EQ(frame.height, 96);
  ASSERT_EQ(upright.size(), frame.pixels.size());
  double diff = 0;
  for (std::size_t i = 0; i < upright.size(); ++i) diff += std::abs(static_cast<std::uint8_t>(upright[i]) - frame.pixels[i]);
  EXPECT_LT(diff / static_cast<double>(upright.size()), 3.0);
  Painter p(turned, 4);
  const std::vector<Image> painted = p.frames();
  ASSERT_EQ(painted.size(), 2u);
  EXPECT_EQ(painted[0].width, 64);
}

TEST(Video, WhatIsNoClipOrNoClipNameIsRefused) {
  TempDir dir;
  const std::string text = dir / "notes.mp4";
  std::ofstream(text) << "not a clip at all\n";
  EXPECT_FALSE(is_clip_file(text));
  Painter p(text, 4);
  p.job.output = dir / "out.mp4";
  VideoResult r = paint_video(p.host, p.job);
  EXPECT_NE(r.error.find("cannot read " + text), std::string::npos) << r.error;
  const std::string clip = sliding_clip(dir, "in.mp4", 2, 0);
  EXPECT_TRUE(is_clip_file(clip));
  Painter q(clip, 4);
  q.job.output = dir / "out.avi";
  r = paint_video(q.host, q.job);
  EXPECT_NE(r.error.find(".webm"), std::string::npos) << r.error;
  EXPECT_FALSE(fs::exists(dir / "out.avi"));
}

// A field that draws every place towards (110, 110): the picture shrinks.
FlowField shrinking(int w, int h, double by) {
  std::vector<float> dx(static_cast<std::size_t>(w) * h), dy(dx.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      dx[static_cast<std::size_t>(y) * w + x] = static_cast<float>((110 - x - 0.5) * by);
      dy[static_cast<std::size_t>(y) * w + x] = static_cast<float>((110 - y - 0.5) * by);
    }
  return FlowField(w, h, w, h, dx, dy);
}

TEST(Video, AShrinkingPictureThinsItsCrowdsAndFillsItsBorders) {
  const int w = 200, h = 200;
  StrokeCarrier carrier(5);
  Painter p("", 4);
  Session s(p.host, 1);
  const PlaceRange range{0, w - 1, 0, h - 1, 400, 5, 5};
  auto paint = [&](std::vector<std::pair<int, int>>& places) {
    carrier.begin_frame();
    places.clear();
    std::mt19937 random(3);
    for (int i = 0; i < 400; ++i) {
      int x = static_cast<int>(random() % w), y = static_cast<int>(random() % h);
      carrier.place(s, x, y, range);
      places.push_back({x, y});
    }
  };
  std::vector<std::pair<int, int>> places;
  paint(places);
  // Shrunk to half; the flow back grows it again.
  const FlowField in = shrinking(w, h, 0.5), out = shrinking(w, h, -1.0);
  carrier.carry(in, out);
  paint(places);
  carrier.carry(in, out);
  paint(places);
  // Without thinning every stroke would be in the middle quarter. Over cells
  // of four strokes' share, none holds more than three shares (and the odd
  // place that rounding to the pixel takes over a cell's edge), and nearly
  // every one, border or middle, holds some.
  std::vector<int> cells(100, 0);
  for (auto [x, y] : places) ++cells[static_cast<std::size_t>(std::min(y / 20, 9) * 10 + std::min(x / 20, 9))];
  EXPECT_LE(*std::max_element(cells.begin(), cells.end()), 14);

  EXPECT_GE(std::count_if(cells.begin(), cells.end(), [](int n) { return n > 0; }), 90);
  EXPECT_GT(carrier.counts().crowded, 0);
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

TEST(Video, TheRendererPaintsAClipAndRefusesToFilmOne) {
  TempDir dir;
  const std::string clip = sliding_clip(dir, "in.mp4", 3, 2);
  const std::string render = TL_RENDER_PATH;
  EXPECT_EQ(run(render + " --quiet --style 4 --seed 3 " + clip + " " + (dir / "out.webm")), 0);
  EXPECT_EQ(frame_times(dir / "out.webm").size(), 3u);
  const int refused = std::system((render + " --style 4 --timelapse " + (dir / "film.mp4") + " " + clip + " " +
                                   (dir / "out.mp4") + " 2> " + (dir / "said")).c_str());
  EXPECT_EQ(WEXITSTATUS(refused), 2);
  std::ifstream said(dir / "said");
  const std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("--timelapse"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(dir / "out.mp4"));
}

}  // namespace
}  // namespace tl
