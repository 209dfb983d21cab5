// All-or-nothing file replacement.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/image_codec.h"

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

// The file a name finally points to: symbolic links followed (a dangling one
// to the name it would create), up to the kernel's own hop limit.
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

bool write_all(int fd, const std::vector<std::uint8_t>& bytes, std::string* reason) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail_errno(reason, "cannot write file");
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string temp_name(const std::string& path) {
  std::random_device rd;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(rd()));
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + suffix + ".tmp";
}

// Gives the complete unnamed file its final name. linkat cannot replace a name,
// so an existing file is replaced by a rename from a fresh name, which lives for
// the two calls only.
bool link_in(int fd, const std::string& path, std::string* reason) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) return fail_errno(reason, "cannot create file");
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string temp = temp_name(path);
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

}  // namespace

bool write_file_atomically(const std::string& given, const std::vector<std::uint8_t>& bytes, std::string* reason) {
  if (given.empty()) return fail(reason, "no file name");
  std::string path = given;
  if (!resolve_links(path, reason)) return false;
  struct stat old;
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return fail(reason, "not a regular file");

  const std::string folder = folder_of(path);
  // Unnamed until complete: a kill or a full disk leaves nothing behind.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  std::string named_temp;
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A filesystem without unnamed files: a named temporary, removed on every
    // failure below.
    named_temp = temp_name(path);
    fd = ::open(named_temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  }
  if (fd < 0) return fail_errno(reason, "cannot create file");

  bool ok = write_all(fd, bytes, reason);
  if (ok && exists) {
    // The replacement keeps what the user set on the old file.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    if (::fchmod(fd, old.st_mode & 07777) != 0) ok = fail_errno(reason, "cannot set file permissions");
  }
  if (ok && ::fsync(fd) != 0) ok = fail_errno(reason, "cannot write file");
  if (ok) {
    if (named_temp.empty()) {
      ok = link_in(fd, path, reason);
    } else if (::rename(named_temp.c_str(), path.c_str()) != 0) {
      ok = fail_errno(reason, "cannot replace file");
    }
  }
  if (!ok && !named_temp.empty()) ::unlink(named_temp.c_str());
  ::close(fd);
  return ok;
}

}  // namespace tl
