// A started shell in a scratch folder, with dialogs answered by the test and
// tones recorded instead of played.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QtTest/QTest>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/shell.h"

namespace tl::test {

struct ScriptedDialogs : FileDialogs {
  std::string open_file(const DialogRequest& r) override {
    opened.push_back(r);
    return open_answer;
  }
  std::string save_file(const DialogRequest& r) override {
    saved.push_back(r);
    if (while_saving) while_saving();
    return save_answer;
  }
  bool confirm(const std::string&, const std::string& question) override {
    asked.push_back(question);
    return confirm_answer;
  }
  std::string open_answer, save_answer;
  bool confirm_answer = false;
  std::function<void()> while_saving;  // what happens while the save dialog is open
  std::vector<DialogRequest> opened, saved;
  std::vector<std::string> asked;
};

struct Tone {
  int hz, ms;
  bool operator==(const Tone&) const = default;
};

// A fresh empty folder under the system's temporary folder, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("tachelune-app-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A left click on a list's entry, as a user chooses it.
inline void click_row(ListControl* list, int row) {
  list->scrollToItem(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// Whether a label's text shows whole inside it, wrapped at blanks as the label wraps it.
inline bool shows_whole(const QLabel* l) {
  const QRect room = l->contentsRect();
  const QRect need = l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000),
                                                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, l->text());
  return need.width() <= room.width() && need.height() <= room.height();
}

// Whether a field shows its whole text: QLineEdit keeps a margin of 2 pixels
// across and 1 down inside its frame.
inline bool shows_whole(const QLineEdit* f) {
  const int frame = f->hasFrame() ? f->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, f) : 0;
  const QMargins m = f->textMargins();
  const QFontMetrics fm = f->fontMetrics();
  return fm.horizontalAdvance(f->text()) + 2 * 2 + 2 * frame + m.left() + m.right() <= f->width() &&
         fm.height() + 2 * 1 + 2 * frame + m.top() + m.bottom() <= f->height();
}

class ShellTest : public testing::Test {
 protected:
  // Call before start() to put a preferences file in the current folder.
  void write_prefs(const std::string& text) {
    std::ofstream(folder.path() / "Velmora.prefs", std::ios::binary) << text;
  }
  void start() {
    shell.tone_output = [this](int hz, int ms) { tones.push_back({hz, ms}); };
    shell.start_up({folder.path(), folder.path() / "config"});
    QApplication::processEvents();
    settle();
  }
  // Lets Qt deliver what is pending and runs every queued command.
  void settle() {
    QApplication::processEvents();
    while (shell.pending_events() > 0) shell.turn(0);
  }
  template <class W>
  W* control(int n) {
    return shell.control_as<W>(n);
  }

  ScratchFolder folder;
  ScriptedDialogs dialogs;
  Shell shell{dialogs, 1234};
  std::vector<Tone> tones;
};

}  // namespace tl::test
