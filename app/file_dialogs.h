// The open and save dialogs behind an interface, so that tests can answer them.
#pragma once

#include <string>
#include <vector>

namespace tl {

struct DialogRequest {
  std::string title;
  std::string default_file;        // proposed file (a path, or a bare name)
  std::string folder;              // folder to open in (empty: the dialog's own choice)
  // Patterns such as "*.jpg", each shown as itself, or a text ending in its
  // patterns in brackets: "all pictures (*.jpg *.png)".
  std::vector<std::string> filters;
  int initial_filter = 0;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen path, or an empty text when cancelled.
  virtual std::string open_file(const DialogRequest& request) = 0;
  virtual std::string save_file(const DialogRequest& request) = 0;
  // Whether the user says yes to `question` (a yes/no box titled `title`).
  virtual bool confirm(const std::string& title, const std::string& question) = 0;
};

// Qt's modal dialogs, parented to the main window.
class QtFileDialogs : public FileDialogs {
 public:
  std::string open_file(const DialogRequest& request) override;
  std::string save_file(const DialogRequest& request) override;
  bool confirm(const std::string& title, const std::string& question) override;
};

}  // namespace tl
