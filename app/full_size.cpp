/*
 * Runs the library's C interface for the window: a journal text becomes a painting in memory, and
 * a painting becomes a file. Both functions return the library's status and copy its message into
 * `why`, which is empty on success. The image and metadata filled by the first are what the second
 * takes, so one repaint can serve several writes.
 */
#include "app/full_size.h"

#include <algorithm>
#include <cstring>

namespace tl {

tl_status repaint_journal_text(const std::string& journal_text, RepaintProgress& progress, Image& painting,
                               PaintingMeta& meta, std::string& why) {
  painting = Image();
  meta.reset();
  tl_message m{};
  tl_journal* journal = nullptr;
  // Each step runs only if the one before gave TL_OK, so `st` and `m` keep the first failure. The
  // handles start null, and the three frees at the end are reached on every path.
  tl_status st = tl_journal_parse(journal_text.data(), journal_text.size(), &journal, &m);
  tl_request* request = nullptr;
  if (st == TL_OK) st = tl_request_new(&request, &m);
  tl_image* repainted = nullptr;
  if (st == TL_OK) {
    tl_observer o{};
    o.user = &progress;
    // The callbacks are plain function pointers and cannot capture, so `progress` travels through
    // `user`. Its fields are atomic because another thread may cancel or read them meanwhile.
    o.cancelled = [](void* u) { return static_cast<RepaintProgress*>(u)->cancelled.load(); };
    o.progress = [](void* u, double done, const char*) { static_cast<RepaintProgress*>(u)->done = done; };
    st = tl_replay(journal, request, &o, &repainted, &m);
  }
  if (st == TL_OK) {
    // Into the window's own image type, row by row (the library's rows may be padded).
    const int w = tl_image_width(repainted), h = tl_image_height(repainted), c = tl_image_channels(repainted);
    painting = Image(w, h, c);
    const std::uint8_t* from = tl_image_data(repainted);
    // Only the pixels of a row are copied: 5 pixels of 3 channels are 15 bytes, even where the
    // stride is 16.
    const auto row = static_cast<std::size_t>(w) * static_cast<std::size_t>(c);
    for (int y = 0; y < h; ++y)
      std::memcpy(painting.pixels.data() + static_cast<std::size_t>(y) * painting.stride(),
                  from + static_cast<std::ptrdiff_t>(y) * tl_image_stride(repainted), row);
    meta = PaintingMeta(tl_image_meta(repainted), tl_meta_free);
  }
  why = st == TL_OK ? std::string() : std::string(m.text);
  tl_image_free(repainted);
  tl_request_free(request);
  tl_journal_free(journal);
  return st;
}

tl_status write_painting(const Image& painting, const PaintingMeta& meta, const std::string& path, std::string& why,
                         std::string& warning) {
  // The pixels are borrowed, not copied, so `painting` must stay unchanged until the save returns.
  const tl_pixels pixels{painting.pixels.data(), painting.width, painting.height, painting.bytes_per_pixel,
                         static_cast<std::ptrdiff_t>(painting.stride())};
  tl_message m{};
  tl_observer o{};
  o.user = &warning;
  // Each warning replaces the one before; without any, the caller's text stays as it was.
  o.warning = [](void* user, const char* text) { *static_cast<std::string*>(user) = text; };
  const tl_status st =
      tl_save_painting(&pixels, meta.get(), TL_METADATA_CARRY, path.c_str(), TL_FORMAT_AUTO, 0, &o, &m);
  why = st == TL_OK ? std::string() : std::string(m.text);
  return st;
}

}  // namespace tl
