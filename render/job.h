// One painting job: a picture loaded as "Load_image" loads it, painted as
// "Draw" paints it, passed through post-process entries and saved as "Sauve"
// saves it. The window runs the same steps one command at a time; the
// renderer runs them all at once, so both paint the same picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "paint/session.h"
#include "platform/film.h"
#include "platform/image_codec.h"
#include "platform/picture_format.h"

namespace tl {

inline constexpr const char* kStandardStream = "-";

// Limits of a painting's size: a side as large as a picture's, and an area whose
// surfaces, picture and colour grids fit in a few gigabytes.
inline constexpr int kMaxPaintingSide = 32767;
inline constexpr std::int64_t kMaxPaintingPixels = std::int64_t{1} << 28;

// The size a job paints at: on the window's canvas (stretched to the picture's
// size when saved), at the picture's own size, with its long side at N pixels
// (its shape kept), or at exactly W x H.
struct PaintingSize {
  enum class Kind { Canvas, Picture, LongSide, Exact };
  Kind kind = Kind::Canvas;
  int width = 0, height = 0;  // LongSide: width is N
};

// The painting's size for a picture of pw x ph, or a reason when it is over the limits.
bool painting_size_for(const PaintingSize& size, int pw, int ph, int& w, int& h, std::string* reason = nullptr);

struct PaintingJob {
  std::string input;   // "-": standard input
  std::string output;  // "-": standard output
  int style = 0;
  std::vector<int> posts;  // post-process entries, run in order
  PaintingSize size{};
  bool keep_canvas_size = false;  // on the canvas only
  PictureFormat format = PictureFormat::Png;
  int quality = 92;  // the lossy formats only
  // The picture's profile back on the painting (--keep-profile), or no profile
  // and no metadata at all (--strip).
  bool keep_profile = false;
  bool strip = false;
  // A time-lapse of the painting (FILE.mp4 or DIR/, see platform/film.h) when not empty.
  std::string film{};
  int film_seconds = 10;
  int fps = 30;
  int film_frames = 0;  // 0: film_seconds x fps
};

// The canvas as the window shows it at start-up: black, with a white top row
// and left column. Sparse styles leave much of it showing.
void start_canvas(Session& s);

// Draw with `style`, whatever index an earlier recipe left behind.
void draw_style(Session& s, int style);

// What makes a job's film impossible, found before anything is read or painted:
// a name that is no film, more frames than its kind holds, or a film that
// would overwrite the job's picture or painting. Empty when there is none.
std::string film_problem(const PaintingJob& job);

// The software a painting names in its metadata: the program, its version,
// the style (none when negative) and the seed.
std::string painting_software(int style, std::uint64_t seed);

// Whether writing `output` would replace `input`: the same name, or the same
// file reached through a link or "..". Standard streams never do.
bool would_replace(const std::string& input, const std::string& output);
// "OUTPUT would replace its input INPUT" when it would, else empty.
std::string replaces_input_problem(const std::string& input, const std::string& output);

// Every step on a session whose host gives the canvas size and the fields.
// Nothing is written when `cancelled` answers true once the painting is done
// (a film under way is dropped). The film, when asked for, is opened after the
// picture is loaded and before anything is painted.
struct JobResult {
  std::string error;        // "" when the painting was written, else a message naming the file
  bool over_limit = false;  // the painting's size is over the limits (a usage error)
  bool out_of_memory = false;  // refused by its estimate, or memory ran out while painting
  std::vector<std::string> warnings;  // what is wrong with a damaged picture that was painted all the same
  bool ok() const { return error.empty(); }
};
JobResult run_painting_job(Session& s, const PaintingJob& job, const std::function<bool()>& cancelled = {});

// The steps after the picture is read (decoded at `own` size, or shrunk to the
// job's size): placed at the job's size, painted, the entries run, then
// `deliver` (a failure's reason is its message), then the film finished. The
// film goes into `film_writer` when given, else into job.film when named.
JobResult paint_picture(Session& s, Image picture, PixelSize own, const PaintingJob& job, FilmWriter* film_writer,
                        const std::function<bool()>& cancelled, const std::function<bool(std::string&)>& deliver);

}  // namespace tl
