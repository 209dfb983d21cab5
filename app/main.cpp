// tachelune: the window. Start-up, the event loop, shut-down.
#include <QApplication>
#include <QRandomGenerator>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/shell.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tl::QtFileDialogs dialogs;
  tl::Shell shell(dialogs, QRandomGenerator::system()->generate64());
  std::error_code ec;
  const tl::PreferencesPlaces places{std::filesystem::current_path(ec),
                                     tl::default_config_folder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"))};
  shell.start_up(places);
  shell.open_from_arguments(QApplication::arguments());
  shell.run();
  shell.shut_down();
  return 0;
}
