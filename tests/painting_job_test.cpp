// A painting job under what goes wrong around it: a stop during the save,
// outputs that cannot be written, memory that cannot hold the painting.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "platform/image_codec.h"
#include "render/job.h"
#include "styles/catalogue.h"
#include "tests/support/scratch.h"
#include "tests/fake_host.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

struct PaintingJobTest : ::testing::Test {
  fs::path dir = scratch_folder("tl_job_");
  std::string photo;

  void SetUp() override {
    Image img(48, 36, 3);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        std::uint8_t* p = img.at(x, y);
        p[0] = static_cast<std::uint8_t>(x * 5), p[1] = static_cast<std::uint8_t>(y * 7), p[2] = 90;
      }
    photo = path("photo.png");
    ASSERT_TRUE(encode_png_file(img, photo));
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }

  PaintingJob job(const std::string& output, PaintingSize size = {PaintingSize::Kind::Picture}) const {
    PaintingJob j;
    j.input = photo;
    j.output = output;
    j.style = kNoWorkStyle;  // quick: the job's steps are what is tested
    j.size = size;
    return j;
  }
  JobResult run(const PaintingJob& j, const std::function<bool()>& cancelled = {}) const {
    FakeHost host(750, 610);
    Session s(host, 7);
    return run_painting_job(s, j, cancelled);
  }
};

// The stop is asked after the painting and again just before the file takes
// its name: a stop that came while the painting was encoded and written is
// seen there, and the file that was there stays.
TEST_F(PaintingJobTest, AStopDuringTheSaveLeavesTheOldFile) {
  const std::string out = path("keep.png");
  { std::ofstream(out) << "the old painting"; }
  int asked = 0;
  const JobResult stopped = run(job(out), [&] { return ++asked >= 2; });
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(stopped.error, "interrupted, " + out + " not written");
  EXPECT_EQ(slurp(out), "the old painting");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "nothing beside it";

  const JobResult written = run(job(out), [] { return false; });
  EXPECT_TRUE(written.ok()) << written.error;
  Image back;
  EXPECT_TRUE(decode_image_file(out, back));
}

// An output that cannot be written is said before the picture is even read
// (here the picture does not exist: the output is what is named).
TEST_F(PaintingJobTest, AnOutputThatCannotBeWrittenIsFoundBeforeThePicture) {
  fs::create_directories(path("folder.png"));
  const std::pair<std::string, std::string> cases[] = {
      {path("folder.png"), "is a folder"},
      {path("no/such/o.png"), "no such folder"},
  };
  for (const auto& [out, why] : cases) {
    PaintingJob j = job(out);
    j.input = path("missing.png");
    EXPECT_EQ(run(j).error, "cannot write " + out + ": " + why);
  }
}

// Run in a child whose data may grow by `room` bytes only; its exit status
// is body's verdict.
bool in_child_with_room(rlim_t room, const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
    statm >> pages >> resident >> shared >> text >> lib >> data;
    const rlim_t limit = data * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + room;
    const rlimit r{limit, limit};
    ::_exit(::setrlimit(RLIMIT_DATA, &r) == 0 && body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A painting whose estimate is more than the process may take is refused for
// its own picture before it starts, and the next one paints: a batch under a
// memory limit loses that picture only.
TEST_F(PaintingJobTest, APaintingThatCannotFitIsRefusedAndTheBatchGoesOn) {
  EXPECT_TRUE(in_child_with_room(rlim_t{96} << 20, [&] {
    const JobResult big = run(job(path("big.png"), {PaintingSize::Kind::Exact, 6000, 4000}));
    const JobResult small = run(job(path("small.png"), {PaintingSize::Kind::Exact, 60, 40}));
    return big.out_of_memory && big.error == photo + ": not enough memory (needs about 781 MB)" &&
           !fs::exists(path("big.png")) && small.ok() && fs::exists(path("small.png"));
  }));
}

// Memory that runs out all the same, past the estimate, is said as well.
TEST_F(PaintingJobTest, MemoryRunningOutWhilePaintingIsSaidForItsPicture) {
  const JobResult r = run(job(path("o.png"), {PaintingSize::Kind::Exact, 60, 40}), []() -> bool { throw std::bad_alloc(); });
  EXPECT_TRUE(r.out_of_memory);
  EXPECT_EQ(r.error, photo + ": not enough memory (needs about 49 MB)");
  EXPECT_FALSE(fs::exists(path("o.png")));
}

}  // namespace
}  // namespace tl::test
