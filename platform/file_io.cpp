// Bounded reads of regular files and all-or-nothing file replacement.
#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <random>


namespace tl {
namespace {

bool fail(std::string* reason, const std::string& why) {
  if (reason) *reason = why;
  return false;
}

bool fail_errno(std::string* reason, const char* what) { return fail(reason, std::string(what) + ": " + std::strerror(errno)); }

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What a name is when it is not a regular file, in words.
std::string what_it_is(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "not a regular file";
}

// Why a file did not open: a missing file and one we may not read call for
// different fixes, so they are told apart.
std::string open_failure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "no such file";
    case EACCES:
    case EPERM: return "permission denied";
    case ELOOP: return "too many levels of symbolic links";
    default: return std::string("cannot open file: ") + std::strerror(error);
  }
}

constexpr char kTempLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTempSuffix = 6;

std::string proc_name(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives the complete unnamed file its final name. linkat cannot replace a name,
// so an existing file is replaced by a rename from a fresh name, which lives for
// the two calls only.
bool link_in(int fd, const std::string& path, std::string* reason) {
  const std::string proc = proc_name(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) return fail_errno(reason, "cannot create file");
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string temp = hidden_temporary_name(path);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return fail_errno(reason, "cannot create file");
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      const int e = errno;
      ::unlink(temp.c_str());
      errno = e;
      return fail_errno(reason, "cannot replace file");
    }
    return true;
  }
  return fail(reason, "cannot create file: no free temporary name");
}

// "png" for "a/b.PNG"; empty for a name without an extension.
std::string extension_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A run killed on a file system without unnamed files leaves its hidden
// temporary behind: the next save of that kind of file in the folder takes
// away those that no writer holds.
void remove_abandoned_files(const std::string& folder, const std::string& extension) {
  if (extension.empty()) return;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* e = ::readdir(dir)) {
    std::string name;
    if (!hidden_temporary_target(e->d_name, name) || extension_of(name) != extension) continue;
    const std::string path = folder + "/" + e->d_name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !abandoned_temporary(path)) continue;
    ::unlink(path.c_str());
  }
  ::closedir(dir);
}

}  // namespace

bool abandoned_temporary(const std::string& path) {
  constexpr std::time_t kQuiet = 10;  // seconds
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || std::time(nullptr) - st.st_mtime < kQuiet) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

int open_regular_file(const std::string& path, std::uint64_t max_bytes, std::string* reason) {
  // Opening a FIFO without a writer would wait for ever, and a device can be
  // read for ever: only regular files are read, checked before and after opening.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    fail(reason, open_failure(errno));
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    fail(reason, what_it_is(st.st_mode));
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    fail(reason, open_failure(errno));
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fail(reason, what_it_is(st.st_mode));
    ::close(fd);
    return -1;
  }
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    fail(reason, "file too large");
    ::close(fd);
    return -1;
  }
  return fd;
}

bool read_stream(int fd, std::vector<std::uint8_t>& bytes, std::uint64_t max_bytes, std::string* reason,
                 const std::function<bool(const std::vector<std::uint8_t>&)>& enough) {
  bytes.clear();
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes.clear();
      return fail(reason, "cannot read: " + std::string(std::strerror(errno)));
    }
    if (n == 0) return true;
    if (bytes.size() + static_cast<std::uint64_t>(n) > max_bytes) {
      bytes = {};
      return fail(reason, "file too large");
    }
    // Grown by doubling, never past the limit.
    if (bytes.size() + static_cast<std::size_t>(n) > bytes.capacity())
      bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, std::max<std::uint64_t>(
                                                                                     1 << 16, 2 * bytes.capacity()))));
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (enough && enough(bytes)) return true;
  }
}

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* reason,
                     std::uint64_t max_bytes) {
  bytes.clear();
  const int fd = open_regular_file(path, max_bytes, reason);
  if (fd < 0) return false;
  const bool ok = read_stream(fd, bytes, max_bytes, reason);
  ::close(fd);
  return ok;
}

bool write_all(int fd, const std::vector<std::uint8_t>& bytes, std::string* reason) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(reason, std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool resolve_links(std::string& path, std::string* reason) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return fail_errno(reason, "cannot read link");
    target.resize(static_cast<std::size_t>(n));
    path = !target.empty() && target[0] == '/' ? target : folder_of(path) + "/" + target;
  }
  return fail(reason, "too many levels of symbolic links");
}

std::string hidden_temporary_name(const std::string& target) {
  std::random_device rd;
  std::string suffix(kTempSuffix, 'x');
  for (char& c : suffix) c = kTempLetters[rd() % (sizeof kTempLetters - 1)];
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + name + "." + suffix;
}

bool hidden_temporary_target(const std::string& entry, std::string& name) {
  if (entry.size() < kTempSuffix + 3 || entry[0] != '.' || entry[entry.size() - kTempSuffix - 1] != '.') return false;
  for (std::size_t i = entry.size() - kTempSuffix; i < entry.size(); ++i)
    if (!std::strchr(kTempLetters, entry[i]) || entry[i] == '\0') return false;
  name = entry.substr(1, entry.size() - kTempSuffix - 2);
  return !name.empty();
}

bool check_replaceable(const std::string& given, std::string* reason) {
  if (given.empty()) return fail(reason, "no file name");
  std::string target = given;
  if (!resolve_links(target, reason)) return false;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return fail(reason, S_ISDIR(st.st_mode) ? "is a folder" : "not a regular file");
  const std::string folder = folder_of(target);
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(reason, "no such folder");
  // access() answers for the permission bits and a read-only mount alike.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return fail_errno(reason, ("cannot write in " + folder).c_str());
  return true;
}

ReplacingFile::~ReplacingFile() { drop(); }

void ReplacingFile::drop() {
  if (!named_.empty()) ::unlink(named_.c_str());
  named_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ReplacingFile::open(const std::string& given, std::string* reason) {
  drop();
  if (given.empty()) return fail(reason, "no file name");
  target_ = given;
  if (!resolve_links(target_, reason)) return false;
  struct stat old;
  existed_ = ::stat(target_.c_str(), &old) == 0;
  if (existed_ && !S_ISREG(old.st_mode)) return fail(reason, S_ISDIR(old.st_mode) ? "is a folder" : "not a regular file");
  if (existed_) {
    old_mode_ = old.st_mode & 07777;
    old_uid_ = old.st_uid;
    old_gid_ = old.st_gid;
  }
  remove_abandoned_files(folder_of(target_), extension_of(target_));
  // Unnamed until complete: a kill or a full disk leaves nothing behind. The
  // mode is the one any new file gets (the process's umask applies).
  // It is named through /proc/self/fd at the end: without /proc, a named one.
  const bool proc = ::access("/proc/self/fd", X_OK) == 0;
  fd_ = proc ? ::open(folder_of(target_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666) : -1;
  if (fd_ < 0 && (!proc || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a hidden name, locked while we write
    // it so that a later run can tell it from one left by a killed run.
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
      const std::string name = hidden_temporary_name(target_);
      fd_ = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        named_ = name;
        ::flock(fd_, LOCK_EX | LOCK_NB);
      } else if (errno != EEXIST) {
        break;
      }
    }
  }
  if (fd_ < 0) return fail_errno(reason, "cannot create file");
  return true;
}

std::string ReplacingFile::reopen_name() const { return named_.empty() ? proc_name(fd_) : named_; }

bool ReplacingFile::commit(std::string* reason, const std::function<bool()>& cancelled) {
  if (fd_ < 0) return fail(reason, "the file is closed");
  bool ok = true;
  if (existed_) {
    // The replacement keeps what the user set on the old file.
    if (::fchown(fd_, old_uid_, old_gid_) != 0) (void)!::fchown(fd_, static_cast<uid_t>(-1), old_gid_);
    if (::fchmod(fd_, old_mode_) != 0) ok = fail_errno(reason, "cannot set file permissions");
  }
  if (ok && ::fsync(fd_) != 0) ok = fail_errno(reason, "cannot write file");
  // The last moment a stop can still leave the old file: after the encode and
  // the flush to disk, which take most of a save's time.
  if (ok && cancelled && cancelled()) ok = fail(reason, "interrupted");
  if (ok) {
    if (named_.empty()) {
      ok = link_in(fd_, target_, reason);
    } else if (::rename(named_.c_str(), target_.c_str()) != 0) {
      ok = fail_errno(reason, "cannot replace file");
    } else {
      named_.clear();
    }
  }
  drop();
  return ok;
}

bool write_file_atomically(const std::string& given, const std::vector<std::uint8_t>& bytes, std::string* reason,
                           const std::function<bool()>& cancelled) {
  ReplacingFile file;
  if (!file.open(given, reason)) return false;
  if (!write_all(file.fd(), bytes, reason)) {
    if (reason) *reason = "cannot write file: " + *reason;
    return false;
  }
  return file.commit(reason, cancelled);
}

}  // namespace tl
