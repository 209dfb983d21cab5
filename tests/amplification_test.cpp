// Small files that open into large pictures, at the real pixel budget: each is
// read by tachelune-render in a child process held under an address-space and
// a CPU limit, so that a regression (a picture held whole again, a stream read
// for ever) fails here rather than taking the machine down. The limits are
// guards set well above what each file costs now (scripts/bench-amplification
// measures that) and below what it cost when the picture was held whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/scratch.h"
#include "tests/support/amplification_files.h"

#ifndef TL_RENDER_PATH
#error "TL_RENDER_PATH names the tachelune-render binary"
#endif

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// AddressSanitizer reserves terabytes of address space for itself: under it
// only the CPU limit applies.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif
#else
constexpr bool kLimitAddressSpace = true;
#endif

constexpr rlim_t kMiB = rlim_t{1} << 20;
constexpr rlim_t kCpuSeconds = 30;

struct Outcome {
  bool exited = false;
  int code = -1;
  int signal = 0;
  std::string err;
};

class Amplification : public ::testing::Test {
 protected:
  static inline fs::path dir;

  static void SetUpTestSuite() {
    dir = fs::path(::testing::TempDir()) / ("tl_amplification_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  // Written by a child process: the progressive JPEGs cost libjpeg some 800 MB
  // while they are written.
  static bool write_set_in_child(const std::string& folder) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(write_amplification_files(folder).empty() ? 1 : 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // The renderer on `input` (- : standard input, fed zeros when asked until it
  // stops reading) with at most `address_space` bytes of address space beyond
  // what its threads' stacks take, and kCpuSeconds of CPU; the painting saved
  // at the canvas's size, or at the picture's when `enlarged`.
  static Outcome render(const std::string& input, rlim_t address_space, bool feed_zeros = false,
                        bool enlarged = false) {
    const fs::path err = dir / "stderr", out = dir / "out.png";
    int pipe_fds[2] = {-1, -1};
    if (feed_zeros && ::pipe(pipe_fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (feed_zeros) {
        ::dup2(pipe_fds[0], STDIN_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
      }
      const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(126);
      // One malloc arena: each further one reserves 64 MB of address space.
      ::setenv("MALLOC_ARENA_MAX", "1", 1);
      if (kLimitAddressSpace) {
        rlimit stack{};
        ::getrlimit(RLIMIT_STACK, &stack);
        const rlim_t per_thread = stack.rlim_cur == RLIM_INFINITY ? 8 * kMiB : stack.rlim_cur;
        const rlim_t room = address_space + per_thread * (std::thread::hardware_concurrency() + 2);
        const rlimit as{room, room};
        ::setrlimit(RLIMIT_AS, &as);
      }
      const rlimit cpu{kCpuSeconds, kCpuSeconds};
      ::setrlimit(RLIMIT_CPU, &cpu);
      if (enlarged)
        ::execl(TL_RENDER_PATH, TL_RENDER_PATH, "--quiet", "--style", "35", "--canvas", input.c_str(), out.c_str(),
                static_cast<char*>(nullptr));
      else
        ::execl(TL_RENDER_PATH, TL_RENDER_PATH, "--quiet", "--style", "35", "--canvas", "--keep-canvas-size",
                input.c_str(), out.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (feed_zeros) {
      ::close(pipe_fds[0]);
      // Zeros until the renderer stops reading (EPIPE) or 3 GB have gone.
      const std::vector<char> zeros(1 << 16, 0);
      const auto old = ::signal(SIGPIPE, SIG_IGN);
      for (std::uint64_t sent = 0; sent < (std::uint64_t{3} << 30);) {
        const ssize_t n = ::write(pipe_fds[1], zeros.data(), zeros.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::uint64_t>(n);
      }
      ::close(pipe_fds[1]);
      ::signal(SIGPIPE, old);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome o;
    o.exited = WIFEXITED(status);
    o.code = o.exited ? WEXITSTATUS(status) : -1;
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    o.err = slurp(err);
    fs::remove(out);
    return o;
  }
};

// Every picture of the set is read within its limit: shrunk as it is read,
// the progressive JPEGs within what libjpeg needs for their coefficients; and
// a painting saved at the size of the largest is written without that
// picture ever held whole.
TEST_F(Amplification, PicturesAreReadWithinTheirLimits) {
  ASSERT_TRUE(write_set_in_child(dir.string())) << "cannot write the amplification set in " << dir;
  // Address space at its peak, measured on two cores: the program's own (its
  // libraries, its threads) is some 200 MB.
  const struct {
    const char* file;
    rlim_t limit;  // address space on top of the threads' stacks
    bool enlarged = false;
  } cases[] = {
      // Shrunk as they are read: some 210 MB; held whole, 540 to 590.
      {"png-grey1-11000x11000.png", 352 * kMiB},
      {"png-rgb-16384x8192.png", 352 * kMiB},
      {"jpeg-11000x11000.jpg", 352 * kMiB},
      {"bmp-rle8-11000x11000.bmp", 352 * kMiB},
      {"png-rgb-11000x11000-interlaced.png", 352 * kMiB},  // pass by pass
      // Saved at 16384 x 8192 a band of rows at a time (the whole would be 400 MB more).
      {"png-rgb-16384x8192.png", 352 * kMiB, true},
      // libjpeg holds a progressive file's coefficients: 560 MB in all here,
      // 1 GB for the 4:4:4 one at the budget (905 MB and 1.38 GB held whole).
      {"jpeg-11000x11000-progressive.jpg", 704 * kMiB},
      {"jpeg-16384x8192-444-progressive.jpg", 1152 * kMiB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.enlarged ? ", saved at its size" : ""));
    const Outcome o = render((dir / c.file).string(), c.limit, false, c.enlarged);
    EXPECT_TRUE(o.exited) << "killed by signal " << o.signal << "\n" << o.err;
    EXPECT_EQ(o.code, 0) << o.err;
  }
}

// What is no picture is refused without being read: a file whose size is past
// what the budget allows, and standard input after its first bytes.
TEST_F(Amplification, WhatIsNoPictureIsRefusedUnread) {
  const fs::path sparse = dir / "sparse.png";
  std::ofstream(sparse, std::ios::binary) << "\x89PNG\r\n\x1a\n";
  fs::resize_file(sparse, std::uint64_t{3} << 29);  // 1.5 GB of holes
  Outcome o = render(sparse.string(), 256 * kMiB);
  EXPECT_TRUE(o.exited) << "killed by signal " << o.signal;
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("file too large"), std::string::npos) << o.err;

  o = render("-", 256 * kMiB, true);
  EXPECT_TRUE(o.exited) << "killed by signal " << o.signal;
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("cannot read standard input: not a PNG, JPEG, BMP, TIFF, WebP, HEIC or AVIF file"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace tl::test
