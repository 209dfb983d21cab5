// "Load_image" and "Sauve": the dialogs and the name rules here, the decoding,
// resizing and encoding in the core.
#include <QLabel>
#include <filesystem>
#include <system_error>

#include "app/core_bridge.h"
#include "app/picture_paths.h"
#include "app/qt_image.h"
#include "app/shell.h"
#include "paint/canvas_ops.h"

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

  bridge::decode_picture_file(s, kPictureSlot, st.picture_path);
  const Image* picture = s.images.get(kPictureSlot);
  st.decoded_width = picture ? picture->width : 0;
  st.decoded_height = picture ? picture->height : 0;
  bridge::resize_slot(s, kPictureSlot, canvas_width(), canvas_height());

  int thumbnail = 0;
  if (s.images.has(kPictureSlot)) {
    thumbnail = s.images.new_slot();
    s.images.copy(kPictureSlot, thumbnail);
    bridge::resize_slot(s, thumbnail, 200, 100);
  }
  auto* preview = control_as<QLabel>(kLogoImage);
  preview->setVisible(true);
  if (thumbnail != 0) {
    if (thumbnail_slot_ != 0) s.images.free(thumbnail_slot_);
    thumbnail_slot_ = thumbnail;
    preview->setPixmap(to_pixmap(s.images.get(thumbnail), true));
  }
  build_colour_grids(s, canvas_width(), canvas_height());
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
  switch (bridge::save_painting_file(s, st.save_path, reason)) {
    case bridge::SaveResult::Saved: break;
    case bridge::SaveResult::SavedAtCanvasSize: set_status("Sauvée à la taille du canevas : " + reason); break;
    case bridge::SaveResult::NotSaved: set_status("Peinture non sauvée : " + reason); break;
  }
}

}  // namespace tl
