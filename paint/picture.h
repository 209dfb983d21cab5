// Loading a picture file into the session and saving the canvas as PNG: the
// parts of the Load and Save commands below their dialogs, shared by the window
// and the headless renderer. Both return whether they worked, with a reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "paint/session.h"
#include "platform/image_codec.h"
#include "platform/picture_format.h"

namespace tl {

inline constexpr int kThumbnailWidth = 200, kThumbnailHeight = 100;

// Decodes `path` into slot 102 (a file that cannot be opened leaves the slot as
// it was, one that does not decode empties it), records the decoded size,
// stretches the picture to the canvas control's size, makes the 200 x 100
// thumbnail (state.picture_thumbnail) and rebuilds both colour grids. The steps
// after the decode run even when it failed, as the window has always done.
// `decoded_copy` receives the picture as decoded, before the stretch;
// `warnings` what is wrong with a damaged picture that decoded in part.
bool load_picture_file(Session& s, const std::string& path, std::string* reason = nullptr,
                       Image* decoded_copy = nullptr, std::vector<std::string>* warnings = nullptr);
// As load_picture_file, for a caller that needs the picture at the canvas size
// only (the renderer): a larger picture is decoded straight to that size, never
// held whole (see decode_image). decoded_width / decoded_height are its own size.
bool load_picture_file_for_canvas(Session& s, const std::string& path, std::string* reason = nullptr,
                                  std::vector<std::string>* warnings = nullptr);
// The steps after the decode again, for a picture decoded earlier, keeping the
// thumbnail: the window refits its picture to a resized canvas.
void refit_picture(Session& s, const Image& decoded);
// load_picture_file_for_canvas from a file's bytes already read (standard input).
bool load_picture_memory(Session& s, const std::vector<std::uint8_t>& bytes, std::string* reason = nullptr,
                         std::vector<std::string>* warnings = nullptr);

// The steps after a decode that worked, for a picture decoded by the caller at
// `own` size (or shrunk from it): load_picture_file's, from its decoded size on.
void load_decoded_picture(Session& s, Image picture, PixelSize own);
// The full-size path: the session paints from now on on a surface of w x h at
// the scale of that area (Session::paint_at_size); `picture` goes into slot 102,
// resized to w x h when its size differs, and fills both colour grids. No
// thumbnail is made. False, with nothing changed, for an empty picture.
bool use_picture_at_size(Session& s, Image picture, int w, int h);

// How a saved painting carries the picture's colour profile and metadata:
// by default it is written in sRGB and says so, with the picture's EXIF, XMP
// and IPTC made the painting's (see painted_meta) and `software` as the
// program that made it.
struct SaveMeta {
  bool keep_profile = false;  // converted back into the picture's profile, which it carries
  bool strip = false;         // neither profile nor metadata
  std::string software;
};

// Grabs the canvas surface into slot 103.
void grab_canvas_for_save(Session& s);

// `painting` (sRGB) in `format`, enlarged to w x h unless 0 x 0, carrying what
// a painting of a picture that said `picture` carries, as `how` asks; what of
// the picture's metadata was unreadable and left out is said in `warning`.
bool encode_painting(const Image& painting, int w, int h, const PictureMeta& picture, PictureFormat format, int quality,
                     std::vector<std::uint8_t>& bytes, std::string* reason, const SaveMeta& how,
                     BandRunner* runner = nullptr, std::string* warning = nullptr);

// Slot 103 in `format`, at the decoded picture size (unless keep_canvas_size or
// no picture was ever loaded), with the session's picture's metadata (see
// encode_painting); `quality` is that of the lossy formats.
bool encode_saved_painting(Session& s, bool keep_canvas_size, PictureFormat format, int quality,
                           std::vector<std::uint8_t>& bytes, std::string* reason = nullptr, const SaveMeta& meta = {},
                           std::string* warning = nullptr);

// Slot 103 as encode_saved_painting would fit it, in memory; empty when the canvas is.
Image saved_painting(Session& s, bool keep_canvas_size);
// Writes slot 103 at the decoded picture size (unless keep_canvas_size or no
// picture was ever loaded), once and atomically, then frees slot 103: as PNG,
// or in the format of the name's extension when it has one we write (at
// quality 92). No extension is added to the name.
bool write_saved_painting(Session& s, const std::string& path, bool keep_canvas_size, std::string* reason = nullptr,
                          const SaveMeta& meta = {}, std::string* warning = nullptr);

// Both at once, for the headless renderer. The window grabs before its dialog
// and writes after it, so that what happens to the canvas meanwhile (a resize
// clears it) does not reach the file.
bool save_painting_file(Session& s, const std::string& path, bool keep_canvas_size, std::string* reason = nullptr,
                        const SaveMeta& meta = {});

}  // namespace tl
