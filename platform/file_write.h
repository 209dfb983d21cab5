// Replacing a file whole, for writers that fill it themselves (the film) and
// for write_file_atomically. The new bytes go to a file with no name in the
// target's folder (a hidden named one where the file system has no unnamed
// files), which takes the target's name only when committed.
#pragma once

#include <string>

namespace tl {

// The file a name finally points to: symbolic links followed (a dangling one to
// the name it would create). False with a reason for a loop.
bool resolve_links(std::string& path, std::string* reason = nullptr);

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Whatever was not committed goes: nothing is left under any name.
  ~ReplacingFile();

  // Opened for reading and writing beside what `path` points to. A device, FIFO
  // or folder under the name is refused.
  bool open(const std::string& path, std::string* reason = nullptr);
  int fd() const { return fd_; }
  // A name that opens this very file again while it is written, for libraries
  // that want a name rather than a descriptor.
  std::string reopen_name() const;
  // Gives the complete file the target's name; an existing file's permission
  // bits and, where allowed, owner are kept.
  bool commit(std::string* reason = nullptr);

 private:
  void drop();

  int fd_ = -1;
  std::string target_;   // links resolved
  std::string named_;    // the hidden temporary name, when the file system needs one
  bool existed_ = false;
  unsigned old_mode_ = 0, old_uid_ = 0, old_gid_ = 0;
};

// A hidden name beside `target` for a temporary of ours: "." NAME "." and six
// random letters or digits. A writer holds an exclusive flock on what it names
// so, for as long as it lives.
std::string hidden_temporary_name(const std::string& target);
// The NAME of an entry of that shape; false for any other entry.
bool hidden_temporary_target(const std::string& entry, std::string& name);

}  // namespace tl
