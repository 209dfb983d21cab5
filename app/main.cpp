// tachelune: the window. Start-up, the event loop, shut-down.
#include <QApplication>
#include <QRandomGenerator>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/shell.h"
#include "platform/heap.h"
#include "tachelune.h"

int main(int argc, char** argv) {
  tl::keep_freed_memory();
  // Paintings with letters would not be those of other machines: said before anything.
  if (tl_message faces; tl_check_faces(&faces) != TL_OK) std::fprintf(stderr, "tachelune: warning: %s\n", faces.text);
  QApplication app(argc, argv);
  tl::QtFileDialogs dialogs;
  tl::Shell shell(dialogs, QRandomGenerator::system()->generate64());
  std::error_code ec;
  const tl::PreferencesPlaces places{std::filesystem::current_path(ec),
                                     tl::default_config_folder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"))};
  // --journal FILE: the session's journal is written to FILE as it happens.
  QStringList arguments = QApplication::arguments();
  QString journal;
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--journal")); at > 0) {
    if (at + 1 >= arguments.size()) {
      std::fputs("tachelune: --journal needs a file name\n", stderr);
      return 2;
    }
    journal = arguments.at(at + 1);
    arguments.remove(at, 2);
  }
  shell.start_up(places);
  if (!journal.isEmpty()) {
    std::string reason;
    if (!shell.open_journal_file(journal.toStdString(), &reason)) std::fprintf(stderr, "tachelune: %s\n", reason.c_str());
  }
  shell.open_from_arguments(arguments);
  shell.run();
  shell.shut_down();
  return 0;
}
