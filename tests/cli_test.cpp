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

#include "platform/image_codec.h"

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
  Result run(const std::vector<std::string>& args) {
    std::string cmd = std::string("'") + TL_RENDER_PATH + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " >'" + (dir / "stdout").string() + "' 2>'" + (dir / "stderr").string() + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "stderr"), slurp(dir / "stdout")};
  }
  std::string path(const std::string& name) { return (dir / name).string(); }
};

TEST_F(CliTest, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {photo},
      {"--bogus", photo, path("o.png")},
      {"--style", "36", photo, path("o.png")},
      {"--style", "Brosse 99", photo, path("o.png")},
      {"--style"},
      {"--post", "20", photo, path("o.png")},
      {"--post", "-1", photo, path("o.png")},
      {"--seed", "-3", photo, path("o.png")},
      {"--seed", "12x", photo, path("o.png")},
      {"--canvas", "3x3", photo, path("o.png")},
      {"--canvas", "750", photo, path("o.png")},
      {"--strokes", "many", photo, path("o.png")},
      {"--opacity", "", photo, path("o.png")},
      {"-j", "0", "-o", path(""), photo},
      {photo, path("a.png"), path("b.png")},
  };
  for (const auto& args : cases) {
    const Result r = run(args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.code, 2) << joined;
    EXPECT_NE(r.err.find("tachelune-render: "), std::string::npos) << joined;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << joined;
    EXPECT_FALSE(fs::exists(path("o.png")));
  }
}

TEST_F(CliTest, InformationOptionsExitWithZero) {
  Result r = run({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Version 1.14"), std::string::npos);
  r = run({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("--semi-auto"), std::string::npos);
  r = run({"--list-styles"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("31  \" Spirelle \""), std::string::npos);
  EXPECT_NE(r.out.find("35  \"No Work\""), std::string::npos);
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

TEST_F(CliTest, InterruptStopsThePaintingAndWritesNothing) {
  // A semi-automatic pass that would take hours: only the signal can end it.
  const std::string out = path("never.png"), err = path("stderr");
  const pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(126);
    execl(TL_RENDER_PATH, TL_RENDER_PATH, "--progress", "--canvas", "90x70", "--style", "0", "--semi-auto",
          "--strokes", "2000000000", photo.c_str(), out.c_str(), static_cast<char*>(nullptr));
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
}

}  // namespace
}  // namespace tl::test
