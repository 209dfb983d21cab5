#include "paint/picture.h"

#include "paint/canvas_ops.h"
#include "paint/stroke_loop.h"
#include "platform/image_codec.h"

namespace tl {

namespace {

bool fail(std::string* reason, const std::string& why) {
  if (reason) *reason = why;
  return false;
}

}  // namespace

bool load_picture_file(Session& s, const std::string& path, std::string* reason) {
  const bool decoded = s.images.load_file(kPictureSlot, path, reason);
  const Image* picture = s.images.get(kPictureSlot);
  s.state.decoded_width = picture ? picture->width : 0;
  s.state.decoded_height = picture ? picture->height : 0;
  const int cw = s.canvas_width(), ch = s.canvas_height();
  if (picture) s.images.resize(kPictureSlot, cw, ch);
  if (decoded) {
    // One thumbnail at a time: the window shows only the last one.
    if (s.state.picture_thumbnail) s.images.free(s.state.picture_thumbnail);
    const int thumb = s.images.new_slot();
    s.images.copy(kPictureSlot, thumb);
    s.images.resize(thumb, kThumbnailWidth, kThumbnailHeight);
    s.state.picture_thumbnail = thumb;
  }
  build_colour_grids(s, cw, ch);
  return decoded;
}

void grab_canvas_for_save(Session& s) {
  if (s.draw.begin_drawing(s.canvas_output())) {
    s.state.drawing_active = true;
    s.draw.grab_region(kSaveBufferSlot, 0, 0, s.canvas_width(), s.canvas_height());
    end_canvas(s);
  }
}

bool save_painting_file(Session& s, const std::string& path, bool keep_canvas_size, std::string* reason) {
  grab_canvas_for_save(s);
  return write_saved_painting(s, path, keep_canvas_size, reason);
}

bool write_saved_painting(Session& s, const std::string& path, bool keep_canvas_size, std::string* reason) {
  const Image* grab = s.images.get(kSaveBufferSlot);
  if (!grab) return fail(reason, "the canvas is empty");
  // Fitted to the picture as it was loaded in memory and written once, so that a
  // failed or interrupted save never leaves a wrong-size picture or no picture.
  const bool fit = !keep_canvas_size && s.state.decoded_width > 0 && s.state.decoded_height > 0;
  if (!save_png_at_size(*grab, fit ? s.state.decoded_width : grab->width, fit ? s.state.decoded_height : grab->height,
                        path, reason))
    return false;
  s.images.free(kSaveBufferSlot);
  return true;
}

}  // namespace tl
