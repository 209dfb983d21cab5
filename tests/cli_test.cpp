// tachelune-render end to end: exit codes, messages, repeatable output.
#include <gtest/gtest.h>
#include <unistd.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "paint/picture.h"
#include "platform/image_codec.h"
#include "journal/journal.h"
#include "journal/replay.h"

#ifndef TL_RENDER_PATH
#error "TL_RENDER_PATH names the tachelune-render binary"
#endif

namespace tl::test {
namespace {

namespace fs = std::filesystem;

struct Result {
  int code;
  std::string err;
  std::string out;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CliTest : ::testing::Test {
  // Own folder per test and process: ctest runs tests side by side.
  fs::path dir = fs::path(::testing::TempDir()) /
                 ("tl_cli_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                  std::to_string(::getpid()));
  std::string photo;

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    Image img(48, 36, 3);
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 48; ++x) {
        std::uint8_t* p = img.at(x, y);
        p[0] = static_cast<std::uint8_t>(x * 5);
        p[1] = static_cast<std::uint8_t>(y * 7);
        p[2] = static_cast<std::uint8_t>(200 - x);
      }
    photo = (dir / "photo.png").string();
    ASSERT_TRUE(encode_png_file(img, photo));
  }
  void TearDown() override { fs::remove_all(dir); }

  // Arguments are quoted for the shell; none of ours holds a quote.
  Result run(const std::vector<std::string>& args, const std::string& stdin_file = "/dev/null") {
    std::string cmd = std::string("'") + TL_RENDER_PATH + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " <'" + stdin_file + "' >'" + (dir / "stdout").string() + "' 2>'" + (dir / "stderr").string() + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "stderr"), slurp(dir / "stdout")};
  }
  std::string path(const std::string& name) { return (dir / name).string(); }
};

TEST_F(CliTest, UsageErrorsExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string says;  // a part of the message
  };
  const std::vector<Case> cases = {
      {{}, "INPUT"},
      {{photo}, "INPUT"},
      {{"--bogus", photo, path("o.png")}, "unknown option --bogus"},
      {{"--style", "39", photo, path("o.png")}, "0..38"},
      {{"--style", "Brosse 99", photo, path("o.png")}, "Brosse 99"},
      {{"--style"}, "needs a value"},
      {{"--post", "20", photo, path("o.png")}, "0..19"},
      {{"--post", "-1", photo, path("o.png")}, "0..19"},
      {{"--seed", "-3", photo, path("o.png")}, "--seed"},
      {{"--seed", "12x", photo, path("o.png")}, "--seed"},
      {{"--canvas", "3x3", photo, path("o.png")}, "5 to 32767"},
      {{"--canvas", "750", photo, path("o.png")}, "WxH"},
      {{"--strokes", "many", photo, path("o.png")}, "whole number"},
      {{"--opacity", "", photo, path("o.png")}, "whole number"},
      {{"-j", "0", "-o", path(""), photo}, "-j"},
      {{photo, path("a.png"), path("b.png")}, "INPUT"},
      // Fields are range-checked, never clamped; a size's range follows the canvas given after it.
      {{"--opacity", "256", photo, path("o.png")}, "--opacity must be 0..255, not 256"},
      {{"--opacity=-1", photo, path("o.png")}, "0..255"},
      {{"--strokes", "-5", photo, path("o.png")}, "0..2147483647"},
      {{"--size-x", "0", photo, path("o.png")}, "--size-x must be 1..750"},
      {{"--size-y=71", "--canvas", "90x70", photo, path("o.png")}, "--size-y must be 1..70"},
      {{"--quality", "101", photo, path("o.jpg")}, "1..100"},
      // Labels: the closest ones are suggested.
      {{"--style", "Impressionism 1", photo, path("o.png")}, "did you mean \"Impressionnism 1\"?"},
      {{"--post=Light+", photo, path("o.png")}, "did you mean \" Light ++ \"?"},
      {{"--post", "zzzzzzzz", photo, path("o.png")}, "see --list-posts"},
      // Formats.
      {{photo, path("o.tiff")}, "o.tiff"},
      {{photo, path("o")}, "extension"},
      {{"--format", "gif", photo, path("o.png")}, "png, jpg or bmp"},
      {{"--semi-auto=yes", photo, path("o.png")}, "--semi-auto takes no value"},
      {{"-o", path("out"), "-"}, "standard input"},
      // Two inputs, one output name: refused before anything is painted or made.
      {{"-o", path("out"), photo, path("photo.jpg")}, photo + " and " + path("photo.jpg") + " would both be written to "},
      // Films.
      {{"--timelapse", path("film.avi"), photo, path("o.png")}, "FILE.mp4, or DIR/"},
      {{"--timelapse=" + path("film"), photo, path("o.png")}, "FILE.mp4, or DIR/"},
      {{"--timelapse", path("f.mp4"), "--timelapse-seconds", "0", photo, path("o.png")}, "1..3600"},
      {{"--timelapse", path("f.mp4"), "--fps", "0", photo, path("o.png")}, "1..240"},
      {{"--timelapse", path("f.mp4"), "--fps=1", "--timelapse-seconds=1", photo, path("o.png")}, "at least 2 frames"},
  };
  for (const Case& c : cases) {
    const Result r = run(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(r.code, 2) << joined;
    EXPECT_NE(r.err.find("tachelune-render: "), std::string::npos) << joined;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << joined << "\n" << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << joined;
    EXPECT_FALSE(fs::exists(path("o.png")));
    EXPECT_FALSE(fs::exists(path("out")));
  }
}

TEST_F(CliTest, InformationOptionsExitWithZero) {
  Result r = run({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Version 1.14"), std::string::npos);
  for (const char* help : {"--help", "-h"}) {
    r = run({help});
    EXPECT_EQ(r.code, 0);
    for (const char* listed : {"--semi-auto", "-q, --quiet", "-h, --help", "--list-posts", "--quality", "--format"})
      EXPECT_NE(r.out.find(listed), std::string::npos) << listed;
  }
  r = run({"--list-posts"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(" 0  \" OFF \""), std::string::npos);
  EXPECT_NE(r.out.find("19  \" Negatif \""), std::string::npos);
  r = run({"--list-styles"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("31  \" Spirelle \""), std::string::npos);
  EXPECT_NE(r.out.find("35  \"No Work\""), std::string::npos);
  EXPECT_NE(r.out.find("38  \"Brosse sèche au fil\""), std::string::npos);
}

TEST_F(CliTest, FileErrorsExitWithOneAndNameTheFile) {
  Result r = run({"--quiet", path("missing.jpg"), path("o.png")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot read " + path("missing.jpg")), std::string::npos) << r.err;

  std::ofstream(path("junk.jpg")) << "\xff\xd8 this is no JPEG";
  r = run({"--quiet", path("junk.jpg"), path("o.png")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot read " + path("junk.jpg") + ": "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(path("o.png")));

  const std::string nowhere = path("no/such/folder/o.png");
  r = run({"--quiet", "--style", "35", photo, nowhere});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot write " + nowhere + ": "), std::string::npos) << r.err;
}

TEST_F(CliTest, SameSeedSameFileAtThePictureSize) {
  const std::vector<std::string> common = {"--quiet", "--seed", "42", "--canvas", "90x70", "--style", "Croix", "--post", "2"};
  auto a = common, b = common;
  a.insert(a.end(), {photo, path("a.png")});
  b.insert(b.end(), {photo, path("b.png")});
  ASSERT_EQ(run(a).code, 0);
  ASSERT_EQ(run(b).code, 0);
  EXPECT_EQ(slurp(path("a.png")), slurp(path("b.png")));
  Image img;
  ASSERT_TRUE(decode_image_file(path("a.png"), img));
  EXPECT_EQ(img.width, 48);
  EXPECT_EQ(img.height, 36);

  ASSERT_EQ(run({"--quiet", "--canvas", "90x70", "--keep-canvas-size", "--style", "35", photo, path("c.png")}).code, 0);
  ASSERT_TRUE(decode_image_file(path("c.png"), img));
  EXPECT_EQ(img.width, 90);
  EXPECT_EQ(img.height, 70);
}

// The first bytes that tell each format.
std::string format_of(const std::string& bytes) {
  if (bytes.rfind("\x89PNG", 0) == 0) return "png";
  if (bytes.rfind("\xff\xd8\xff", 0) == 0) return "jpg";
  if (bytes.rfind("BM", 0) == 0) return "bmp";
  return "?";
}

TEST_F(CliTest, OutputFormatFollowsTheExtensionOrFormat) {
  struct Case {
    std::vector<std::string> options;
    std::string output;  // "-": standard output
    std::string want;
  };
  const std::vector<Case> cases = {
      {{}, "o.png", "png"},        {{}, "o.jpg", "jpg"},
      {{}, "o.JPEG", "jpg"},       {{}, "o.bmp", "bmp"},
      {{"--format=jpg"}, "o.png", "jpg"}, {{"--format", "BMP"}, "o.jpg", "bmp"},
      {{}, "-", "png"},            {{"--format", "jpg"}, "-", "jpg"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--quiet", "--style", "35"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("-");  // the photo comes on standard input
    args.push_back(c.output == "-" ? "-" : path(c.output));
    const Result r = run(args, photo);
    SCOPED_TRACE(c.output + " " + c.want);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string bytes = c.output == "-" ? r.out : slurp(path(c.output));
    EXPECT_EQ(format_of(bytes), c.want);
    Image img;
    ASSERT_TRUE(decode_image_memory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), img));
    EXPECT_EQ(img.width, 48);  // the picture's own size, as for a file
    if (c.output != "-") fs::remove(path(c.output));
  }
  // --quality reaches the encoder.
  ASSERT_EQ(run({"--quiet", "--style", "35", "--quality", "5", photo, path("low.jpg")}).code, 0);
  ASSERT_EQ(run({"--quiet", "--style", "35", photo, path("default.jpg")}).code, 0);
  EXPECT_LT(fs::file_size(path("low.jpg")), fs::file_size(path("default.jpg")));
}

TEST_F(CliTest, SpellingsOfOneChoicePaintTheSamePicture) {
  // Each row: the same painting asked for in other words.
  const std::vector<std::vector<std::string>> spellings = {
      {"--seed", "5", "--style", "1", "--post", "2", "--opacity", "200"},
      {"--seed=5", "--style=1", "--post=2", "--opacity=200"},
      {"--seed", "5", "--style", " croix ", "--post", "  LIGHT ++", "--opacity", "200"},
  };
  std::string first;
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    auto args = spellings[i];
    args.insert(args.begin(), {"--quiet", "--canvas", "90x70"});
    const std::string out = path("s" + std::to_string(i) + ".png");
    args.insert(args.end(), {photo, out});
    ASSERT_EQ(run(args).code, 0) << i;
    if (i == 0) first = slurp(out);
    else EXPECT_TRUE(slurp(out) == first) << i;
  }
}

TEST_F(CliTest, OutputFolderIsMadeWithItsParents) {
  const Result r = run({"--quiet", "--style", "35", "--format", "bmp", "-o", path("made/for/us"), photo});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(format_of(slurp(path("made/for/us/photo.bmp"))), "bmp");
  // A file where the folder should be cannot become one.
  std::ofstream(path("plain")) << "x";
  const Result blocked = run({"--quiet", "--style", "35", "-o", path("plain/sub"), photo});
  EXPECT_EQ(blocked.code, 1);
  EXPECT_NE(blocked.err.find("cannot write to " + path("plain/sub")), std::string::npos) << blocked.err;
}

TEST_F(CliTest, SemiAutoAndProgressOnRequest) {
  const Result r = run({"--progress", "--seed", "1", "--canvas", "90x70", "--style", "12", "--semi-auto", "--strokes",
                        "20", "--size-x", "30", photo, path("s.png")});
  EXPECT_EQ(r.code, 0) << r.err;
  // Not a terminal: one line per status text.
  EXPECT_EQ(r.err, "Phase 1/9\nTerminé !\n");
}

TEST_F(CliTest, SeveralInputsIntoAFolderInParallel) {
  fs::create_directories(path("out"));
  fs::copy_file(photo, path("second.png"));
  const Result r = run({"--quiet", "--seed", "3", "--canvas", "60x50", "--style", "9", "-j", "2", "-o", path("out"),
                        photo, path("second.png"), path("missing.bmp")});
  EXPECT_EQ(r.code, 1);  // one input could not be read
  EXPECT_NE(r.err.find("cannot read " + path("missing.bmp")), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(path("out/photo.png")));
  EXPECT_TRUE(fs::exists(path("out/second.png")));
  // Each input is painted in its own session with the same seed: same picture, same file.
  EXPECT_EQ(slurp(path("out/photo.png")), slurp(path("out/second.png")));
}

// PNG frames: seconds x fps of them, the first the blank canvas, the last the
// saved painting; the same seed gives the same film; the painting is the one
// made without a film.
TEST_F(CliTest, TimelapseFramesFollowThePainting) {
  auto paint = [&](const std::string& style, const std::string& seed, const std::string& film, const std::string& out) {
    std::vector<std::string> args = {"--quiet", "--seed", seed, "--canvas", "52x40", "--keep-canvas-size", "--style",
                                     style, "--post", "2", "--timelapse-seconds", "2", "--fps", "4"};
    if (!film.empty()) args.insert(args.end(), {"--timelapse", path(film)});
    args.insert(args.end(), {photo, path(out)});
    return run(args).code;
  };
  ASSERT_EQ(paint("1", "9", "a/", "a.png"), 0);
  ASSERT_EQ(paint("1", "9", "b/", "b.png"), 0);
  ASSERT_EQ(paint("1", "9", "", "plain.png"), 0);
  ASSERT_EQ(paint("12", "3", "other/", "other.png"), 0);
  EXPECT_EQ(slurp(path("a.png")), slurp(path("plain.png")));

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path("a"))) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(names.front(), "frame-00000.png");
  EXPECT_EQ(names.back(), "frame-00007.png");
  for (const std::string& n : names) EXPECT_EQ(slurp(path("a/" + n)), slurp(path("b/" + n))) << n;
  // Nothing is painted yet in the first frame: another style and seed start alike.
  EXPECT_EQ(slurp(path("a/frame-00000.png")), slurp(path("other/frame-00000.png")));
  EXPECT_NE(slurp(path("a/frame-00007.png")), slurp(path("other/frame-00007.png")));

  Image last, painting;
  ASSERT_TRUE(decode_image_file(path("a/frame-00007.png"), last));
  ASSERT_TRUE(decode_image_file(path("a.png"), painting));
  // The saved canvas keeps the control's 2-pixel edge beyond the surface the frames show.
  ASSERT_EQ(painting.width, last.width + 4);
  for (int y = 0; y < last.height; ++y)
    ASSERT_TRUE(std::equal(last.at(0, y), last.at(0, y) + last.stride(), painting.at(0, y))) << "row " << y;
}

TEST_F(CliTest, TimelapsesOfSeveralInputsAreNamedAfterThem) {
  fs::copy_file(photo, path("second.png"));
  fs::create_directories(path("films"));
  for (const std::string film : {"films/any.mp4", "frames/"}) {
    const Result r = run({"--quiet", "--canvas", "40x30", "--style", "35", "--timelapse", path(film),
                          "--timelapse-seconds", "1", "--fps", "5", "-o", path("out"), photo, path("second.png")});
    EXPECT_EQ(r.code, 0) << r.err;
  }
  EXPECT_TRUE(fs::exists(path("films/photo.mp4")));
  EXPECT_TRUE(fs::exists(path("films/second.mp4")));
  EXPECT_FALSE(fs::exists(path("films/any.mp4")));
  EXPECT_TRUE(fs::exists(path("frames/photo/frame-00004.png")));
  EXPECT_TRUE(fs::exists(path("frames/second/frame-00004.png")));
}

// A film that cannot be written stops the run before any painting starts.
TEST_F(CliTest, UnwritableFilmIsRefusedBeforePainting) {
  std::ofstream(path("plain")) << "a file";
  for (const std::string film : {"no/such/folder/f.mp4", "plain/frames/", "plain/"}) {
    const Result r = run({"--progress", "--style", "35", "--timelapse", path(film), photo, path("o.png")});
    EXPECT_EQ(r.code, 1) << film;
    EXPECT_NE(r.err.find("cannot write " + path(film) + ": "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Phase"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("o.png"))) << film;
  }
}

TEST_F(CliTest, InterruptStopsThePaintingAndWritesNothing) {
  // Without a film, then with one: the film under way is dropped with its temporary file.
  const std::string film = path("films/never.mp4");
  fs::create_directories(path("films"));
  for (const bool filming : {false, true}) {
    // A semi-automatic pass that would take hours: only the signal can end it.
    const std::string out = path("never.png"), err = path("stderr");
    fs::remove(err);  // the last round's "Phase" must not pass for this one's
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(126);
      execl(TL_RENDER_PATH, TL_RENDER_PATH, "--progress", "--canvas", "90x70", "--style", "0", "--semi-auto",
            "--strokes", "2000000000", filming ? "--timelapse" : "--fps", filming ? film.c_str() : "30", photo.c_str(),
            out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // The first status text says the painting is under way.
    for (int i = 0; i < 3000 && slurp(err).find("Phase") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(slurp(err).find("interrupted, " + out + " not written"), std::string::npos) << slurp(err);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(fs::is_empty(path("films"))) << filming;
  }
}

TEST_F(CliTest, ReplayWritesTheCanvasOrRefusesTheJournal) {
  JournalRecorder rec;
  rec.start(9, 94, 74, 96, {});
  rec.load(photo);
  rec.command(journal_step(StepKind::Style, 2));
  rec.command(journal_step(StepKind::Draw, 2));
  rec.change(journal_step(StepKind::Field, kOpacityField, "90"));
  rec.command(journal_step(StepKind::Post, 19));
  const std::string journal = path("session.journal");
  std::ofstream(journal, std::ios::binary) << rec.text();

  Result r = run({"--replay", journal, "--keep-canvas-size", path("o.png")});
  ASSERT_EQ(r.code, 0) << r.err;
  JournalReplay replay(*parse_journal(rec.text(), nullptr));
  replay.run_to_end();
  ASSERT_TRUE(save_painting_file(replay.session(), path("want.png"), true));
  EXPECT_TRUE(slurp(path("o.png")) == slurp(path("want.png")));
  fs::remove(path("o.png"));

  EXPECT_EQ(run({"--replay", journal, path("o.png")}).code, 2);
  EXPECT_EQ(run({"--replay", journal, "--keep-canvas-size"}).code, 2);

  std::ofstream(path("damaged.journal"), std::ios::binary) << rec.text() << "draw x\n";
  r = run({"--replay", path("damaged.journal"), "--keep-canvas-size", path("o.png")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(path("damaged.journal") + ": line 10: "), std::string::npos) << r.err;

  std::ofstream(photo, std::ios::binary | std::ios::app) << "changed";
  r = run({"--replay", journal, "--keep-canvas-size", path("o.png")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("line 5: the picture " + photo + " has changed"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(path("o.png")));
}

}  // namespace
}  // namespace tl::test
