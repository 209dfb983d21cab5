#include "platform/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

namespace tl {

namespace {

constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

std::uint64_t left_of(std::uint64_t limit, std::uint64_t used) { return used >= limit ? 0 : limit - used; }

// Fields of /proc/self/statm, in bytes: the whole address space and the data segments.
void address_space_in_use(std::uint64_t& size, std::uint64_t& data) {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0, resident = 0, shared = 0, text = 0, lib = 0, data_pages = 0;
  statm >> pages >> resident >> shared >> text >> lib >> data_pages;
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  size = pages * page;
  data = data_pages * page;
}

std::uint64_t limit_left(int resource, std::uint64_t used) {
  rlimit r{};
  if (::getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return kUnbounded;
  return left_of(r.rlim_cur, used);
}

// A control group's file holding a byte count; "max", a missing file and v1's
// near 2^63 mean no limit.
std::uint64_t cgroup_value(const std::string& file) {
  std::ifstream in(file);
  std::string word;
  if (!(in >> word) || word == "max") return kUnbounded;
  try {
    const std::uint64_t v = std::stoull(word);
    return v >= (std::uint64_t{1} << 62) ? kUnbounded : v;
  } catch (...) {
    return kUnbounded;
  }
}

// What the memory limits of a control group and of those above it leave,
// from `mount` + `path` up to `mount` (v2: memory.max, v1: limit_in_bytes).
std::uint64_t cgroup_left(const std::string& mount, std::string path, const char* max_file, const char* used_file) {
  std::uint64_t left = kUnbounded;
  for (;;) {
    const std::string dir = mount + (path == "/" ? std::string() : path);
    const std::uint64_t max = cgroup_value(dir + "/" + max_file);
    if (max != kUnbounded) left = std::min(left, left_of(max, cgroup_value(dir + "/" + used_file)));
    if (path == "/" || path.empty()) return left;
    const std::size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
}

std::uint64_t cgroups_left() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  std::uint64_t left = kUnbounded;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) == 0)
      left = std::min(left, cgroup_left("/sys/fs/cgroup", line.substr(3), "memory.max", "memory.current"));
    else if (const std::size_t at = line.find(":memory:"); at != std::string::npos)
      left = std::min(left, cgroup_left("/sys/fs/cgroup/memory", line.substr(at + 8), "memory.limit_in_bytes",
                                        "memory.usage_in_bytes"));
  }
  return left;
}

// MemAvailable and SwapFree of /proc/meminfo.
std::uint64_t machine_left() {
  std::ifstream in("/proc/meminfo");
  std::string key, unit;
  std::uint64_t value = 0, available = kUnbounded, swap = 0;
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemAvailable:") available = value << 10;
    if (key == "SwapFree:") swap = value << 10;
  }
  return available == kUnbounded ? kUnbounded : available + swap;
}

}  // namespace

std::uint64_t memory_the_process_may_use() {
  std::uint64_t size = 0, data = 0;
  address_space_in_use(size, data);
  return std::min({limit_left(RLIMIT_AS, size), limit_left(RLIMIT_DATA, data), cgroups_left(), machine_left()});
}

}  // namespace tl
