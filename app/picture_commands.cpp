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
                              {"*.jpg", "*.png", "*.bmp", "*.*"}, 0};
  st.picture_path = dialogs_.open_file(request);
  if (st.picture_path.empty()) return;

  // Decode, stretch to the canvas, thumbnail and colour grids are the core's.
  const bool decoded = load_picture_file(s, st.picture_path);
  auto* preview = control_as<QLabel>(kLogoImage);
  preview->setVisible(true);
  if (decoded && s.images.has(st.picture_thumbnail)) {
    preview->setPixmap(to_pixmap(s.images.get(st.picture_thumbnail), true));
  }
}

void Shell::save_painting() {
  Session& s = *session_;
  SharedState& st = s.state;
  if (s.draw.begin_drawing(s.canvas_output())) {
    st.drawing_active = true;
    s.draw.grab_region(kSaveBufferSlot, 0, 0, canvas_width(), canvas_height());
    s.draw.end_drawing();
    st.drawing_active = false;
  }
  if (!s.images.has(kSaveBufferSlot)) return;
  st.picture_path = jpg_to_png(st.picture_path);
  const DialogRequest request{"SavePicture", file_name_part(st.picture_path), folder_part(st.picture_path), {"*.png"}, 0};
  st.save_path = dialogs_.save_file(request);
  if (st.save_path.empty()) return;
  st.save_path = with_png_suffix(st.save_path);
  std::string reason;
  // A failed save is said, not swallowed: the user would lose the painting unawares.
  if (!save_painting_file(s, st.save_path, false, &reason)) set_status("Peinture non sauvée : " + reason);
}

}  // namespace tl
