// Files read and written whole. Reads take regular files only, bounded in
// size; writes replace a file all at once: the new bytes go to a file with no
// name in the target's folder (a hidden named one where the file system has no
// unnamed files), which takes the target's name only when committed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tl {

// A descriptor open for reading on `path`, or -1 with a reason: "no such
// file", "permission denied", "cannot open file: " and why else, "too many
// levels of symbolic links", "file too
// large" (more than max_bytes), "is a folder", or what else it is ("is a FIFO,
// not a regular file", a device, a socket), found before it is opened: a FIFO
// would wait for ever, a device could be read for ever.
int open_regular_file(const std::string& path, std::uint64_t max_bytes, std::string* reason = nullptr);

// Reads `fd` to its end, refusing more than max_bytes ("file too large") as the
// count grows: standard input has no size to check first. `enough`, when given,
// is asked after each read whether what came so far is all the caller needs.
bool read_stream(int fd, std::vector<std::uint8_t>& bytes, std::uint64_t max_bytes, std::string* reason = nullptr,
                 const std::function<bool(const std::vector<std::uint8_t>&)>& enough = {});

// The whole of a regular file (open_regular_file), at most max_bytes long.
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* reason = nullptr,
                     std::uint64_t max_bytes = std::uint64_t{1} << 31);

// All of `bytes` to `fd`, through interruptions; errno and its words on failure.
bool write_all(int fd, const std::vector<std::uint8_t>& bytes, std::string* reason = nullptr);

// Replaces `path` with `bytes` so that, whatever happens (a full disk, a kill),
// the name holds either the old file whole or the new one whole, and no
// temporary file outlives the call (ReplacingFile). A symbolic link is written
// through (the link stays, its target changes); an existing file keeps its
// permission bits and, where allowed, its owner; a device, FIFO or folder under
// the name is refused. When `cancelled` answers true just before the new file
// would take the name, the old one stays and the reason is "interrupted".
bool write_file_atomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                           std::string* reason = nullptr, const std::function<bool()>& cancelled = {});

// Whether write_file_atomically could replace `path`, found without writing
// anything, for a check of every output before any painting starts: its folder
// exists and takes files, and nothing but a regular file (or a link to one) is
// under the name.
bool check_replaceable(const std::string& path, std::string* reason = nullptr);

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
  // or folder under the name is refused. The hidden temporaries that killed
  // saves of the same extension left in that folder are removed first
  // (abandoned_temporary).
  bool open(const std::string& path, std::string* reason = nullptr);
  int fd() const { return fd_; }
  // A name that opens this very file again while it is written, for libraries
  // that want a name rather than a descriptor.
  std::string reopen_name() const;
  // Gives the complete file the target's name; an existing file's permission
  // bits and, where allowed, owner are kept. Unless `cancelled` answers true
  // at the last moment: then nothing takes the name ("interrupted").
  bool commit(std::string* reason = nullptr, const std::function<bool()>& cancelled = {});

 private:
  void drop();

  int fd_ = -1;
  std::string target_;   // links resolved
  std::string named_;    // the hidden temporary name, when the file system needs one
  bool existed_ = false;
  unsigned old_mode_ = 0, old_uid_ = 0, old_gid_ = 0;
};

// Whether a hidden temporary of ours was left by a run that was killed: not
// changed for 10 s (a writer of another process may be between making and
// locking it) and locked by no writer.
bool abandoned_temporary(const std::string& path);

// A hidden name beside `target` for a temporary of ours: "." NAME "." and six
// random letters or digits. A writer holds an exclusive flock on what it names
// so, for as long as it lives.
std::string hidden_temporary_name(const std::string& target);
// The NAME of an entry of that shape; false for any other entry.
bool hidden_temporary_target(const std::string& entry, std::string& name);

}  // namespace tl
