// "Load_image" and "Sauve": the dialogs and the name rules here, the decoding,
// resizing and encoding in the core.
#include <QLabel>
#include <filesystem>
#include <system_error>

#include "app/picture_paths.h"
#include "app/qt_image.h"
#include "app/shell.h"
#include "paint/canvas_ops.h"
#include "paint/picture.h"

namespace tl {

namespace {

// The load dialog opens where the remembered picture is (its folder when it names a file).
std::string load_folder(const std::string& picture_path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(picture_path, ec)) return folder_part(picture_path);
  return picture_path;
}

}  // namespace

void Shell::load_picture() {
  Session& s = *session_;
  SharedState& st = s.state;
  const DialogRequest request{"Load Picture", st.picture_path, load_folder(st.picture_path),
                              {"all pictures (*.jpg *.jpeg *.png *.bmp)", "*.jpg", "*.png", "*.bmp", "*.*"}, 0};
  open_picture(dialogs_.open_file(request));
}

void Shell::open_picture(const std::string& path) {
  Session& s = *session_;
  SharedState& st = s.state;
  st.picture_path = path;
  if (st.picture_path.empty()) return;
  // Decode, stretch to the canvas, thumbnail and colour grids are the core's.
  const int thumbnail = st.picture_thumbnail;
  run_command(load_step(st.picture_path));
  const std::vector<std::string>& warnings = steps_.warnings;
  // A damaged picture is painted all the same; the user is told why it looks
  // wrong. The status text is narrow: its tooltip holds every reason.
  if (!warnings.empty()) {
    std::string all = st.picture_path;
    for (const std::string& w : warnings) all += "\n" + w;
    set_status("Image abîmée : " + warnings.front());
    control(kStatusText)->setToolTip(QString::fromStdString(all));
  }
  auto* preview = control_as<QLabel>(kLogoImage);
  preview->setVisible(true);
  if (s.images.has(kPictureSlot) && st.picture_thumbnail != thumbnail) {
    preview->setPixmap(to_pixmap(s.images.get(st.picture_thumbnail), true));
  }
}

void Shell::open_from_arguments(const QStringList& arguments) {
  if (arguments.size() < 2) return;
  const std::string given = arguments.at(1).toStdString();
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
  open_picture(ec ? given : absolute.string());
}

void Shell::save_painting() {
  Session& s = *session_;
  SharedState& st = s.state;
  grab_canvas_for_save(s);
  if (!s.images.has(kSaveBufferSlot)) return;
  st.picture_path = jpg_to_png(st.picture_path);
  const DialogRequest request{"SavePicture", file_name_part(st.picture_path), folder_part(st.picture_path), {"*.png"}, 0};
  st.save_path = dialogs_.save_file(request);
  if (st.save_path.empty()) return;
  st.save_path = with_png_suffix(st.save_path);
  std::string reason;
  // A failed save is said, not swallowed: the user would lose the painting
  // unawares. The status text is narrow: its tooltip holds the whole reason.
  if (!write_saved_painting(s, st.save_path, false, &reason)) {
    const std::string said = "Peinture non sauvée : " + reason;
    set_status(said);
    control(kStatusText)->setToolTip(QString::fromStdString(said + "\n" + st.save_path));
  }
}

}  // namespace tl
