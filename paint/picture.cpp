/*
 * Brings pictures into the session and takes the finished painting out. Loads put the decoded
 * picture in kPictureSlot and, except at full size, share fit_loaded_picture, which records the
 * picture's size and prepares the canvas-sized copy, the thumbnail and the colour grids. Saving
 * has two steps: grab_canvas_for_save fills kSaveBufferSlot, then the encoding functions read that
 * slot. The two halves meet in state.decoded_width and decoded_height, which a load sets and a
 * save uses as its target size, and in picture_meta.
 */
#include "paint/picture.h"

#include "paint/canvas_ops.h"
#include "paint/stroke_loop.h"
#include "platform/file_io.h"
#include "platform/colour_profile.h"
#include "platform/image_codec.h"
#include "platform/metadata.h"
#include "platform/picture_format.h"
#include "platform/resize.h"

namespace tl {

namespace {

// Lets a caller record the reason and return false in one statement; a null `reason` is allowed.
bool fail(std::string* reason, const std::string& why) {
  if (reason) *reason = why;
  return false;
}

// What Load does once the decode is over, whether it worked or not. `own` is
// the picture's size when it was decoded at another one.
void fit_loaded_picture(Session& s, bool decoded, Image* kept = nullptr, PixelSize own = {}) {
  // The copy for `kept` and the recorded size must be taken before the resize below replaces the
  // slot's pixels with the stretched ones.
  const Image* picture = s.images.get(kPictureSlot);
  if (kept) *kept = picture ? *picture : Image();
  // A 6000 x 4000 picture decoded at 754 x 614 still records 6000 x 4000, through `own`. With no
  // picture both become 0, which a save takes as no fitting.
  s.state.decoded_width = !picture ? 0 : own.empty() ? picture->width : own.width;
  s.state.decoded_height = !picture ? 0 : own.empty() ? picture->height : own.height;
  const int cw = s.canvas_width(), ch = s.canvas_height();
  if (picture) s.images.resize(kPictureSlot, cw, ch);
  // Tests `decoded`, not `picture`: refit_picture passes false to keep its thumbnail although the
  // slot is filled.
  if (decoded) {
    // One thumbnail at a time: the window shows only the last one.
    if (s.state.picture_thumbnail) s.images.free(s.state.picture_thumbnail);
    const int thumb = s.images.new_slot();
    s.images.copy(kPictureSlot, thumb);
    s.images.resize(thumb, kThumbnailWidth, kThumbnailHeight);
    s.state.picture_thumbnail = thumb;
  }
  build_colour_grids(s, cw, ch);
}

}  // namespace

bool load_picture_file(Session& s, const std::string& path, std::string* reason, Image* decoded_copy,
                       std::vector<std::string>* warnings) {
  const bool decoded = s.images.load_file(kPictureSlot, path, reason, warnings, {}, nullptr, &s.picture_meta);
  fit_loaded_picture(s, decoded, decoded_copy);
  return decoded;
}

bool load_picture_file_for_canvas(Session& s, const std::string& path, std::string* reason,
                                  std::vector<std::string>* warnings) {
  PixelSize own;
  const bool decoded =
      s.images.load_file(kPictureSlot, path, reason, warnings, PixelSize{s.canvas_width(), s.canvas_height()},
                         &own, &s.picture_meta);
  fit_loaded_picture(s, decoded, nullptr, own);
  return decoded;
}

void refit_picture(Session& s, const Image& decoded) {
  // Starts again from the given decode, not from the stretched copy in the slot, so repeated
  // resizes do not add up their losses. The decoded size is taken from this image, so it must be
  // the picture at its own size.
  s.images.put(kPictureSlot, decoded);
  fit_loaded_picture(s, false);
}

bool load_picture_memory(Session& s, const std::vector<std::uint8_t>& bytes, std::string* reason,
                         std::vector<std::string>* warnings) {
  Image picture;
  DecodeResult r =
      decode_image(bytes.data(), bytes.size(), picture, s.images.max_pixels(),
                   PixelSize{s.canvas_width(), s.canvas_height()});
  const bool decoded = static_cast<bool>(r);
  // The result of fail is dropped on purpose: the steps below run after a failed decode too.
  if (!decoded) fail(reason, r.reason);
  if (warnings) *warnings = std::move(r.warnings);
  s.picture_meta = std::move(r.meta);
  s.images.put(kPictureSlot, std::move(picture));  // an empty image empties the slot
  fit_loaded_picture(s, decoded, nullptr, {r.width, r.height});
  return decoded;
}

// Leaves picture_meta as it is; a later save carries whatever it holds then.
void load_decoded_picture(Session& s, Image picture, PixelSize own) {
  s.images.put(kPictureSlot, std::move(picture));
  fit_loaded_picture(s, true, nullptr, own);
}

bool use_picture_at_size(Session& s, Image picture, int w, int h) {
  if (picture.empty() || w <= 0 || h <= 0) return false;
  s.paint_at_size(w, h);
  // At full size the surface is w x h with no edge, so recording the same size here lets a save
  // write the canvas without resizing it.
  s.state.decoded_width = w;
  s.state.decoded_height = h;
  // The store's resize, on the session's workers.
  if (picture.width != w || picture.height != h) picture = resize_smooth(picture, w, h, s.band_runner());
  s.images.put(kPictureSlot, std::move(picture));
  build_colour_grids(s, w, h);
  return true;
}

void grab_canvas_for_save(Session& s) {
  if (s.draw.begin_drawing(s.canvas_output())) {
    s.state.drawing_active = true;
    // The surface, not the control: the control is 4 pixels larger, and those
    // would come out as a black edge on the right and at the bottom.
    s.draw.grab_region(kSaveBufferSlot, 0, 0, s.canvas.width, s.canvas.height);
    end_canvas(s);
  }
}

bool save_painting_file(Session& s, const std::string& path, bool keep_canvas_size, std::string* reason,
                        const SaveMeta& meta) {
  // The grab returns nothing; if it leaves the slot empty, the write below fails with the reason.
  grab_canvas_for_save(s);
  return write_saved_painting(s, path, keep_canvas_size, reason, meta);
}

bool encode_painting(const Image& painting, int w, int h, const PictureMeta& picture, PictureFormat format, int quality,
                     std::vector<std::uint8_t>& bytes, std::string* reason, const SaveMeta& how, BandRunner* runner,
                     std::string* warning) {
  // A zero on either side means the painting's own size. A 750 x 610 painting with a target of
  // 1500 x 1000 is fitted; with 0 x 0 or 750 x 610 it is not.
  const bool fit = w > 0 && h > 0 && (w != painting.width || h != painting.height);
  // Back into the picture's own profile, when asked and it has one.
  Image converted;
  // Works on a copy, as `painting` must stay in sRGB. From here on an empty `converted` means the
  // pixels are still sRGB, whether no conversion was asked for or it failed.
  if (!how.strip && how.keep_profile && !picture.icc.empty()) {
    converted = painting;
    if (!convert_from_srgb(converted, picture.icc)) converted = Image();
  }
  PictureMeta meta;
  if (!how.strip)
    meta = painted_meta(picture, fit ? w : painting.width, fit ? h : painting.height, how.software, warning,
                        converted.empty());
  // The picture's profile is attached only when the pixels were really converted to it; otherwise
  // the file's colours would be read wrongly.
  if (!converted.empty()) meta.icc = picture.icc;
  const Image& pixels = converted.empty() ? painting : converted;
  const PictureMeta* carried = how.strip ? nullptr : &meta;
  if (fit) return encode_picture_resized(pixels, w, h, format, quality, bytes, reason, runner, carried);
  return encode_picture(pixels, format, quality, bytes, reason, runner, carried);
}

bool encode_saved_painting(Session& s, bool keep_canvas_size, PictureFormat format, int quality,
                           std::vector<std::uint8_t>& bytes, std::string* reason, const SaveMeta& how,
                           std::string* warning) {
  // The slot is only read, so the same grab can be encoded more than once.
  const Image* grab = s.images.get(kSaveBufferSlot);
  if (!grab) return fail(reason, "the canvas is empty");
  // Fitted to the picture as it was loaded in memory, so that a failed or
  // interrupted save never leaves a wrong-size picture.
  const int w = keep_canvas_size ? 0 : s.state.decoded_width, h = keep_canvas_size ? 0 : s.state.decoded_height;
  return encode_painting(*grab, w, h, s.picture_meta, format, quality, bytes, reason, how, s.band_runner(), warning);
}

Image saved_painting(Session& s, bool keep_canvas_size) {
  const Image* grab = s.images.get(kSaveBufferSlot);
  if (!grab) return {};
  const int w = s.state.decoded_width, h = s.state.decoded_height;
  // The same cases as `fit` in encode_painting leave the size alone; keep the two in step, or the
  // image in memory and the saved file will differ in size.
  if (keep_canvas_size || w <= 0 || h <= 0 || (w == grab->width && h == grab->height)) return *grab;
  return resize_smooth(*grab, w, h, s.band_runner());
}

bool write_saved_painting(Session& s, const std::string& path, bool keep_canvas_size, std::string* reason,
                          const SaveMeta& how, std::string* warning) {
  std::vector<std::uint8_t> bytes;
  const PictureFormat format = format_of_path(path).value_or(PictureFormat::Png);
  // The whole file is encoded in memory first, and a failed encode skips the write, so the path is
  // not touched.
  if (!encode_saved_painting(s, keep_canvas_size, format, 92, bytes, reason, how, warning) ||
      !write_file_atomically(path, bytes, reason))
    return false;
  // Freed only after a successful write: after a failure the grab is still there for another try.
  s.images.free(kSaveBufferSlot);
  return true;
}

}  // namespace tl
