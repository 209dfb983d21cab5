// Replacing files: what a save leaves under the name and beside it when it
// works, when the disk fills and when the process is killed mid-write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "paint/picture.h"
#include "platform/file_io.h"
#include "platform/image_codec.h"
#include "tests/support/scratch.h"
#include "tests/fake_host.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes filled(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

Bytes read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `body` in a child process whose files may not grow past `limit` bytes
// (a disk that fills after `limit` bytes); the child's exit status is body's result.
bool in_child_with_file_limit(rlim_t limit, const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct FileWriteTest : ::testing::Test {
  fs::path dir = scratch_folder("tl_write_");
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
};

TEST_F(FileWriteTest, KeepsModeFollowsLinksAndRefusesDevicesAndFifos) {
  const std::string out = path("out.png");
  ASSERT_TRUE(write_file_atomically(out, filled(10, 1)));
  ::chmod(out.c_str(), 0600);
  ASSERT_TRUE(write_file_atomically(out, filled(20, 2)));
  struct stat st;
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "an existing file keeps its permission bits";
  EXPECT_EQ(read_all(out), filled(20, 2));

  // A link stays a link; its target (even a dangling link's) gets the bytes.
  fs::create_directories(dir / "real");
  fs::create_symlink("real/target.png", dir / "link.png");
  ASSERT_TRUE(write_file_atomically(path("link.png"), filled(5, 3)));
  EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
  EXPECT_EQ(read_all(dir / "real" / "target.png"), filled(5, 3));
  ASSERT_TRUE(write_file_atomically(path("link.png"), filled(6, 4)));
  EXPECT_EQ(read_all(dir / "real" / "target.png"), filled(6, 4));

  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  std::string why;
  EXPECT_FALSE(write_file_atomically(path("fifo"), filled(5, 3), &why));
  EXPECT_EQ(why, "not a regular file");
  EXPECT_FALSE(write_file_atomically("/dev/null", filled(5, 3), &why));
  EXPECT_FALSE(write_file_atomically(dir.string(), filled(5, 3), &why));
  EXPECT_FALSE(write_file_atomically(path("none/x.png"), filled(5, 3), &why));
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"fifo", "link.png", "out.png", "real"}));
}

TEST_F(FileWriteTest, AFullDiskLeavesTheOldFileWholeAndNothingBeside) {
  const std::string out = path("existing.png");
  const Bytes old = filled(3000, 7);
  ASSERT_TRUE(write_file_atomically(out, old));
  for (rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{4096}, rlim_t{99999}}) {
    EXPECT_FALSE(in_child_with_file_limit(limit, [&] { return write_file_atomically(out, filled(100000, 9)); }))
        << limit;
    EXPECT_EQ(read_all(out), old) << limit;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"existing.png"}) << limit;
  }
  EXPECT_TRUE(in_child_with_file_limit(100000, [&] { return write_file_atomically(out, filled(100000, 9)); }));
  EXPECT_EQ(read_all(out), filled(100000, 9));
}

TEST_F(FileWriteTest, ASmallPictureSavesWhereItsCanvasWouldNotFit) {
  FakeHost host{750, 610};
  Session session{host, 1};
  Image photo(40, 30, 3);
  const std::string in = path("photo.png");
  ASSERT_TRUE(encode_png_file(photo, in));
  ASSERT_TRUE(load_picture_file(session, in));
  std::mt19937 rng(3);
  for (auto& v : session.canvas.pixels) v = static_cast<std::uint8_t>(rng());  // a canvas that does not compress
  // Room for the 40 x 30 painting but not for a canvas-size copy of it.
  const std::string out = path("painting.png");
  EXPECT_TRUE(in_child_with_file_limit(4000, [&] { return save_painting_file(session, out, false); }));
  Image saved;
  ASSERT_TRUE(decode_image_file(out, saved));
  EXPECT_EQ(saved.width, 40);
  EXPECT_EQ(saved.height, 30);
}

// Kills at random points of a writer that keeps replacing one name: the name
// always holds one whole version, and no temporary file survives.
TEST_F(FileWriteTest, KillsMidWriteLeaveOneWholeVersionAndAtMostOurHiddenName) {
  const std::string out = path("painting.png");
  const Bytes a = filled(3 << 20, 'a'), b = filled(1 << 20, 'b');
  ASSERT_TRUE(write_file_atomically(out, a));
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (int i = 0;; ++i) write_file_atomically(out, i % 2 ? a : b);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 30000));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const Bytes now = read_all(out);
    EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    // A kill in the two calls between naming the replacement and renaming it
    // over the old file leaves that name, hidden and marked as ours; nothing else.
    for (const std::string& name : names_in(dir)) {
      if (name == "painting.png") continue;
      std::string target;
      EXPECT_TRUE(hidden_temporary_target(name, target) && target == "painting.png") << "round " << round << ": " << name;
      fs::remove(dir / name);
    }
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"painting.png"}) << "round " << round;
  }
}

// A stop that comes while the file is written is seen at the last moment
// before the name changes: the old file stays whole and nothing is beside it.
TEST_F(FileWriteTest, AStopBeforeTheNameChangesLeavesTheOldFile) {
  const std::string out = path("painting.png");
  ASSERT_TRUE(write_file_atomically(out, filled(100, 1)));
  int asked = 0;
  std::string why;
  EXPECT_FALSE(write_file_atomically(out, filled(5000, 2), &why, [&] { return ++asked > 0; }));
  EXPECT_EQ(why, "interrupted");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(read_all(out), filled(100, 1));
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"painting.png"});
  EXPECT_TRUE(write_file_atomically(out, filled(5000, 3), &why, [] { return false; })) << why;
  EXPECT_EQ(read_all(out), filled(5000, 3));
}

// Where a file system has no unnamed files, a killed save leaves its hidden
// temporary: the next save of that kind of file in the folder removes it, but
// none that a writer holds, is new (its writer may not have locked it yet), is
// of another kind, or is not a file of our pattern.
TEST_F(FileWriteTest, ASaveRemovesTheTemporariesKilledSavesLeftBeside) {
  auto make = [&](const char* name, bool old) {
    std::ofstream(dir / name) << "partial";
    if (!old) return;
    const timespec times[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path(name).c_str(), times, 0), 0) << name;
  };
  make(".a.png.Xy3k9Q", true);
  make(".b.PNG.k9Qx2Z", true);
  make(".held.png.Q1w2E3", true);
  make(".new.png.Zz9Yy8", false);
  make(".photo.jpg.Ab12Cd", true);
  make(".notes.png", true);
  fs::create_directory(dir / ".frames.png.Ab12Cd");
  const int held = ::open(path(".held.png.Q1w2E3").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_TRUE(write_file_atomically(path("painting.png"), filled(10, 1)));
  ::close(held);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{".frames.png.Ab12Cd", ".held.png.Q1w2E3", ".new.png.Zz9Yy8",
                                                     ".notes.png", ".photo.jpg.Ab12Cd", "painting.png"}));
}

}  // namespace
}  // namespace tl::test
