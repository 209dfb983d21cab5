// The window's way to its painting at the picture's own size, through the
// library: the journal, given as text, repainted in memory on the calling
// thread (any but the GUI's), and that painting written as a picture file.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/image.h"
#include "tachelune.h"

namespace tl {

// What a repaint obeys and reports.
struct RepaintProgress {
  std::atomic<int> cancelled{0};
  std::atomic<double> done{0.0};  // the fraction of the session repainted
};

// What the library says a painting's file carries besides its pixels.
using PaintingMeta = std::shared_ptr<const tl_meta>;

// Replays `journal_text` at the size of the last picture it loads into
// `painting`, with what its file carries in `meta`. Returns TL_OK,
// TL_CANCELLED (the painting left empty) or why not, in `why`.
tl_status repaint_journal_text(const std::string& journal_text, RepaintProgress& progress, Image& painting,
                               PaintingMeta& meta, std::string& why);

// As a full-size save writes it: in the format of the name's extension (PNG
// for any other) carrying `meta`, the whole file or nothing; what of the
// picture's metadata was left out is said in `warning`.
tl_status write_painting(const Image& painting, const PaintingMeta& meta, const std::string& path, std::string& why,
                         std::string& warning);

}  // namespace tl
