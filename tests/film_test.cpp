#include "platform/film.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "platform/band_runner.h"
#include "platform/image_codec.h"
#include "tests/support/scratch.h"
#include "tests/film_reader.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

struct FilmTest : ::testing::Test {
  fs::path dir = scratch_folder("tl_film_");
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A gradient with a square that moves with n: every frame differs.
Image frame(int w, int h, int n) {
  Image img(w, h, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.at(x, y);
      // The square moves 4 pixels per frame: for n = 3 it covers x 12 to 27 and y 10 to 25.
      const bool square = x >= 4 * n && x < 4 * n + 16 && y >= 10 && y < 26;
      p[0] = static_cast<std::uint8_t>(square ? 240 : x * 255 / w);
      p[1] = static_cast<std::uint8_t>(square ? 30 : y * 255 / h);
      p[2] = static_cast<std::uint8_t>(40 + 10 * n);
    }
  return img;
}

// One factor serves both sides: 4000 x 3000 is limited by its height, 1080 / 3000 = 0.36, which
// gives 1440 x 1080, while 8000 x 100 is limited by its width, 1920 / 8000 = 0.24, which gives
// 1920 x 24. No side goes below 2, even for an empty painting.
TEST(FilmSize, ThePaintingsShapeInsideFullHdWithEvenSides) {
  const struct {
    int w, h;
    FilmSize expected;
  } cases[] = {
      {746, 606, {746, 606}},    // fits: never enlarged
      {47, 35, {46, 34}},        // odd sides rounded down to even
      {4000, 3000, {1440, 1080}},
      {3000, 4000, {810, 1080}},  // portrait: the height limits
      {8000, 100, {1920, 24}},
      {1920, 1080, {1920, 1080}},
      {1, 1, {2, 2}},
      {0, 5, {2, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_film_size(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(FilmKind, AFolderOfFramesHoldsAtMostAHundredThousand) {
  std::string reason;
  EXPECT_TRUE(check_film_length("f/", kMaxPngFrames, &reason));
  EXPECT_FALSE(check_film_length("f/", kMaxPngFrames + 1, &reason));
  EXPECT_NE(reason.find("100000"), std::string::npos) << reason;
  // An hour at 240 frames a second is 864000 frames, far past the folder's limit, which does not
  // bind an MP4.
  EXPECT_TRUE(check_film_length("f.mp4", 3600 * 240, &reason));
}

TEST(FilmKind, TheNameTellsTheKind) {
  FilmKind kind;
  EXPECT_TRUE(film_kind_of("out/a.mp4", kind));
  EXPECT_EQ(kind, FilmKind::Mp4);
  EXPECT_TRUE(film_kind_of("A.MP4", kind));
  EXPECT_EQ(kind, FilmKind::Mp4);
  EXPECT_TRUE(film_kind_of("frames/", kind));
  EXPECT_EQ(kind, FilmKind::Frames);
  // The extension has to come last and follow a non-empty stem, and a folder needs its trailing
  // slash: "frames" alone is refused.
  for (const char* bad : {"a.avi", "a.mp4.png", "mp4", "dir/.mp4", "frames", ""}) {
    std::string reason;
    EXPECT_FALSE(film_kind_of(bad, kind, &reason)) << bad;
    EXPECT_FALSE(reason.empty()) << bad;
  }
}

// Three threads, one part after another.
struct ThreeParts : BandRunner {
  int threads() const override { return 3; }
  void run(int n, const std::function<void(int)>& job) override {
    for (int i = 0; i < n; ++i) job(i);
  }
};

// Frames are converted on the painting's threads, or, on one, beside it; the
// encoder works on a thread of its own. Either way every frame is there, in
// order, and a frame given again is the one before.
TEST_F(FilmTest, Mp4HoldsEveryFrameInH264AndAppearsOnlyWhenFinished) {
  ThreeParts three;
  for (BandRunner* runner : {static_cast<BandRunner*>(nullptr), static_cast<BandRunner*>(&three)}) {
    SCOPED_TRACE(runner ? "three threads" : "one thread");
    const std::string name = path(runner ? "b.mp4" : "a.mp4");
    std::string reason;
    auto film = open_film(name, fit_film_size(90, 70), 10, &reason, runner);
    ASSERT_TRUE(film) << reason;
    std::vector<Image> frames;
    for (int n = 0; n < 12; ++n) {
      frames.push_back(frame(90, 70, n));
      ASSERT_TRUE(film->add_frame(frames.back(), &reason)) << reason;
    }
    for (int n = 0; n < 3; ++n) {
      ASSERT_TRUE(film->add_same_frame(frames.back(), &reason)) << reason;
      frames.push_back(frames.back());
    }
    EXPECT_FALSE(fs::exists(name));
    ASSERT_TRUE(film->finish(&reason)) << reason;
    EXPECT_TRUE(fs::exists(name));

    const FilmRead read = read_film(name);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.codec, "h264");
    EXPECT_EQ(read.pixel_format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(read.colour_space, AVCOL_SPC_BT709);
    EXPECT_EQ(av_cmp_q(read.frame_rate, AVRational{10, 1}), 0);
    ASSERT_EQ(read.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      ASSERT_EQ(read.frames[i].width, 90);
      ASSERT_EQ(read.frames[i].height, 70);
      // Lossy, but each frame is its own and not its neighbour.
      const double own = mean_difference(read.frames[i], frames[i]);
      EXPECT_LT(own, 4.0) << i;
      if (i > 0 && i < 12) {
        EXPECT_LT(own, mean_difference(read.frames[i], frames[i - 1])) << i;
      }
    }
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.mp4", "b.mp4"}));  // no temporary file left
}

TEST_F(FilmTest, Mp4ScalesLargeFramesToItsSize) {
  const std::string name = path("big.mp4");
  std::string reason;
  const FilmSize size = fit_film_size(2400, 1500);
  ASSERT_EQ(size, (FilmSize{1728, 1080}));
  auto film = open_film(name, size, 25, &reason);
  ASSERT_TRUE(film) << reason;
  Image grey(2400, 1500, 3);
  std::fill(grey.pixels.begin(), grey.pixels.end(), std::uint8_t{128});
  ASSERT_TRUE(film->add_frame(grey, &reason)) << reason;
  ASSERT_TRUE(film->add_frame(frame(60, 40, 1), &reason)) << reason;  // another size is scaled too
  ASSERT_TRUE(film->finish(&reason)) << reason;
  const FilmRead read = read_film(name);
  ASSERT_EQ(read.frames.size(), 2u);
  EXPECT_EQ(read.frames[0].width, 1728);
  EXPECT_EQ(read.frames[0].height, 1080);
  // Byte 1000 is the green of pixel 333 in the top row; the margin of 3 allows for the colour
  // conversion and lossy coding.
  EXPECT_NEAR(read.frames[0].pixels[1000], 128, 3);
}

// Any painting of at least 1 x 1 films, whatever the frames' size: swscale
// once read out of bounds when it shrank a side some 30 times.
TEST_F(FilmTest, SmallAndThinFilmsHoldEveryFrame) {
  // The 1 x 1 painting becomes a 2 x 2 film, so the 746-pixel canvas row below shrinks 373 times.
  const struct {
    int w, h;
  } paintings[] = {{1, 1}, {16, 16}, {100, 10}, {5000, 20}, {746, 18}, {3, 900}};
  for (const auto& p : paintings) {
    SCOPED_TRACE(std::to_string(p.w) + "x" + std::to_string(p.h));
    const std::string name = path("small.mp4");
    const FilmSize size = fit_film_size(p.w, p.h);
    std::string reason;
    auto film = open_film(name, size, 10, &reason);
    ASSERT_TRUE(film) << reason;
    Image grey(746, 606, 3);  // the canvas, shrunk to the film
    std::fill(grey.pixels.begin(), grey.pixels.end(), std::uint8_t{128});
    ASSERT_TRUE(film->add_frame(grey, &reason)) << reason;
    // The second frame has the painting's own size, with a side of 1 raised to 2, so each film
    // takes two different source sizes.
    ASSERT_TRUE(film->add_frame(frame(std::max(p.w, 2), std::max(p.h, 2), 0), &reason)) << reason;
    ASSERT_TRUE(film->finish(&reason)) << reason;
    const FilmRead read = read_film(name);
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.frames.size(), 2u);
    EXPECT_EQ(read.frames[0].width, size.width);
    EXPECT_EQ(read.frames[0].height, size.height);
    EXPECT_NEAR(read.frames[0].pixels[0], 128, 4);
    // Each round writes the same name, so from the second on this also checks replacing an earlier
    // film.
    EXPECT_EQ(entries(), std::vector<std::string>{"small.mp4"});
  }
}

// A film over an existing file is written as a painting is: mode and owner
// kept, a symbolic link written through; new films get the usual mode and the
// process's umask is never changed on the way (other threads create files).
TEST_F(FilmTest, Mp4KeepsModeOwnerAndLinksAndLeavesTheUmask) {
  auto write_film = [&](const std::string& name) {
    std::string reason;
    auto film = open_film(path(name), fit_film_size(40, 30), 10, &reason);
    ASSERT_TRUE(film) << reason;
    ASSERT_TRUE(film->add_frame(frame(40, 30, 1), &reason)) << reason;
    ASSERT_TRUE(film->finish(&reason)) << reason;
  };
  // The unnamed stream closes at the end of the statement, so the file exists before its mode is
  // changed.
  std::ofstream(path("private.mp4")) << "old";
  ASSERT_EQ(::chmod(path("private.mp4").c_str(), 0600), 0);
  // Giving a file to another user normally needs root, so the owner is checked only then.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path("private.mp4").c_str(), 4321, 4321), 0);
  }
  write_film("private.mp4");
  struct stat st;
  ASSERT_EQ(::stat(path("private.mp4").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
  }
  EXPECT_TRUE(read_film(path("private.mp4")).ok);

  fs::create_directories(dir / "real");
  fs::create_symlink("real/target.mp4", dir / "link.mp4");
  write_film("link.mp4");
  EXPECT_TRUE(fs::is_symlink(dir / "link.mp4"));
  EXPECT_TRUE(read_film(path("real/target.mp4")).ok);
  EXPECT_EQ(fs::directory_iterator(dir / "real")->path().filename(), "target.mp4");

  // The umask as the kernel reports it, read while films and frames are opened.
  auto umask_now = [] {
    // Calling umask to read the mask would also set it, and so cause the very change the watcher
    // looks for.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("Umask:", 0) == 0) return std::stoi(line.substr(6), nullptr, 8);
    // Without a "Umask:" line the result differs from 027 and counts as a change, so the test
    // fails rather than passing unmeasured.
    return -1;
  };
  // The mask decides the mode checked at the end: 0666 without the bits of 027 is 0640.
  const mode_t before = ::umask(027);
  std::atomic<bool> done{false};
  std::atomic<int> changed{0};
  std::thread watcher([&] {
    while (!done)
      if (umask_now() != 027) ++changed;
  });
  for (int i = 0; i < 20; ++i) {
    std::string reason;
    // Each film is dropped unfinished; the repeats give the polling watcher more chances to see a
    // brief change. The fresh film written afterwards brings finish under watch as well.
    for (const std::string name : {"u.mp4", "u/"}) {
      auto film = open_film(path(name), fit_film_size(40, 30), 10, &reason);
      ASSERT_TRUE(film) << reason;
    }
  }
  write_film("fresh.mp4");
  // Set before the join, since the watcher loops until it sees this.
  done = true;
  watcher.join();
  ::umask(before);
  EXPECT_EQ(changed, 0);
  ASSERT_EQ(::stat(path("fresh.mp4").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A film run killed mid-way leaves no MP4 temporary (it has no name until
// whole); a folder of frames it leaves goes at the next film in that folder,
// and nothing else does: others' files, and temporaries a live writer holds.
TEST_F(FilmTest, WhatKilledRunsLeftIsRemovedByTheNext) {
  for (const std::string name : {"killed.mp4", "killed/"}) {
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      // The child kills itself while the film is still open, so no destructor tidies up and the
      // disk looks as it would after a crash.
      auto film = open_film(path(name), fit_film_size(40, 30), 10);
      if (!film || !film->add_frame(frame(40, 30, 0))) ::_exit(1);
      ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child that could not open or fill its film exits with 1 instead, and stops the test here.
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  std::vector<std::string> left = entries();
  ASSERT_EQ(left.size(), 1u);  // the frames' hidden folder only
  EXPECT_EQ(left[0].rfind(".killed.", 0), 0u) << left[0];
  // A temporary changed in the last seconds may be another process's, not yet locked.
  std::string reason;
  // The returned film is destroyed within this statement, so it adds nothing to the listing; the
  // killed run's folder is still too recent to be removed.
  ASSERT_TRUE(open_film(path("early.mp4"), fit_film_size(40, 30), 10, &reason)) << reason;
  EXPECT_EQ(entries(), left);

  // As older runs named their films, and what is not ours.
  std::ofstream(path(".old.mp4.Ab12Cd")) << "half a film";
  // These look like leftovers by their six-character endings, but one names no film and the folder
  // holds a file that is not a frame.
  std::ofstream(path(".notes.txt.Ab12Cd")) << "mine";
  fs::create_directories(path(".mine.Xy34Zw"));
  std::ofstream(path(".mine.Xy34Zw/notes.txt")) << "mine";
  std::ofstream(path(".busy.mp4.Qw12Er")) << "being written";
  // The lock belongs to this open descriptor, so another open of the file conflicts with it even
  // within one process.
  const int held = ::open(path(".busy.mp4.Qw12Er").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Ageing comes last because creating a file inside a folder renews that folder's time. With the
  // age gone, only the lock still protects the busy temporary.
  for (const std::string& name : entries())
    fs::last_write_time(dir / name, fs::file_time_type::clock::now() - std::chrono::minutes(5));

  auto film = open_film(path("next.mp4"), fit_film_size(40, 30), 10, &reason);
  ASSERT_TRUE(film) << reason;
  ::close(held);
  // The new film is still open here and has no name in the listing. The killed run's folder and
  // the old half film are gone.
  EXPECT_EQ(entries(), (std::vector<std::string>{".busy.mp4.Qw12Er", ".mine.Xy34Zw", ".notes.txt.Ab12Cd"}));
}

TEST_F(FilmTest, PngFramesArePixelForPixelInANewFolder) {
  std::string reason;
  auto film = open_film(path("sub/frames/"), {}, 30, &reason);
  ASSERT_TRUE(film) << reason;
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(film->add_frame(frame(30, 20, n), &reason)) << reason;
  // A held frame is the last one again, under its own number.
  ASSERT_TRUE(film->add_same_frame(frame(30, 20, 2), &reason)) << reason;
  EXPECT_FALSE(fs::exists(path("sub/frames")));
  ASSERT_TRUE(film->finish(&reason)) << reason;
  for (int n = 0; n < 4; ++n) {
    Image back;
    ASSERT_TRUE(decode_image_file(path("sub/frames/frame-0000" + std::to_string(n) + ".png"), back));
    EXPECT_EQ(back.pixels, frame(30, 20, std::min(n, 2)).pixels) << n;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(path("sub")), fs::directory_iterator()), 1);

  // A second, shorter film replaces the first whole.
  film = open_film(path("sub/frames/"), {}, 30, &reason);
  ASSERT_TRUE(film) << reason;
  ASSERT_TRUE(film->add_frame(frame(30, 20, 5), &reason));
  ASSERT_TRUE(film->finish(&reason)) << reason;
  EXPECT_TRUE(fs::exists(path("sub/frames/frame-00000.png")));
  EXPECT_FALSE(fs::exists(path("sub/frames/frame-00001.png")));
  EXPECT_EQ(std::distance(fs::directory_iterator(path("sub")), fs::directory_iterator()), 1);
}

// Frames of a painting larger than a film may be are fitted as the MP4 is
// (a 24 MP painting made 38 MB frames); frames that fit keep every pixel.
TEST_F(FilmTest, PngFramesOfALargePaintingAreFittedAsTheMp4) {
  const FilmSize size = fit_film_size(4000, 1500);
  std::string reason;
  auto film = open_film(path("frames/"), size, 30, &reason);
  ASSERT_TRUE(film) << reason;
  ASSERT_TRUE(film->add_frame(frame(4000, 1500, 1), &reason)) << reason;
  ASSERT_TRUE(film->finish(&reason)) << reason;
  Image back;
  ASSERT_TRUE(decode_image_file(path("frames/frame-00000.png"), back));
  EXPECT_EQ(back.width, 1920);
  EXPECT_EQ(back.height, 720);
  EXPECT_EQ(size, (FilmSize{1920, 720}));
}

// The room a film needs is compared with the free space before painting.
TEST_F(FilmTest, AFilmLargerThanTheDiskIsRefusedWithBothFigures) {
  std::string reason;
  EXPECT_TRUE(check_film_room(path("frames/"), {1920, 1080}, 10, &reason)) << reason;
  EXPECT_TRUE(check_film_room(path("new/sub/a.mp4"), {1920, 1080}, 300, &reason)) << reason;
  EXPECT_FALSE(check_film_room(path("new/frames/"), {1920, 1080}, std::int64_t{1} << 30, &reason));
  EXPECT_NE(reason.find("needs about 4246732800 MB for 1073741824 frames of 1920 x 1080"), std::string::npos)
      << reason;
  EXPECT_NE(reason.find(" MB free"), std::string::npos) << reason;
  EXPECT_TRUE(entries().empty());
}

TEST_F(FilmTest, AFilmNotFinishedLeavesNothing) {
  for (const std::string name : {"a.mp4", "frames/"}) {
    std::string reason;
    auto film = open_film(path(name), fit_film_size(40, 30), 30, &reason);
    ASSERT_TRUE(film) << reason;
    ASSERT_TRUE(film->add_frame(frame(40, 30, 0), &reason)) << reason;
    // Destroying the writer without finish is how a film is abandoned; the listing then has to be
    // empty for both kinds.
    film.reset();
    EXPECT_TRUE(entries().empty()) << name;
  }
}

TEST_F(FilmTest, UnwritableOrForeignTargetsAreRefusedAtOnce) {
  fs::create_directories(path("busy"));
  std::ofstream(path("busy/notes.txt")) << "mine";
  fs::create_directories(path("folder.mp4"));
  std::ofstream(path("plain")) << "a file";
  // In order: a missing parent folder, a folder where the file should go, a folder with someone's
  // file in it, a plain file where the folder should go, and an unknown extension. A missing
  // parent is refused for an MP4, whereas the frames test above has its parent created.
  for (const std::string name : {"no/such/folder/a.mp4", "folder.mp4", "busy/", "plain/", "a.mov"}) {
    std::string reason;
    EXPECT_FALSE(open_film(path(name), fit_film_size(40, 30), 30, &reason)) << name;
    EXPECT_FALSE(reason.empty()) << name;
  }
  // Refusal comes from open_film itself, before any frame is added, and leaves no temporary
  // behind.
  EXPECT_EQ(entries(), (std::vector<std::string>{"busy", "folder.mp4", "plain"}));
  EXPECT_TRUE(fs::exists(path("busy/notes.txt")));
}

}  // namespace
}  // namespace tl::test
