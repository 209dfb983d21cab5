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

namespace tl {

enum class PictureFormat { Png, Jpeg, Bmp };

inline constexpr const char* kStandardStream = "-";

struct PaintingJob {
  std::string input;   // "-": standard input
  std::string output;  // "-": standard output
  int style = 0;
  std::vector<int> posts;  // post-process entries, run in order
  bool keep_canvas_size = false;
  PictureFormat format = PictureFormat::Png;
  int quality = 92;  // JPEG only
  // A time-lapse of the painting (FILE.mp4 or DIR/, see platform/film.h) when not empty.
  std::string film{};
  int film_seconds = 10;
  int fps = 30;
};

// The canvas as the window shows it at start-up: black, with a white top row
// and left column. Sparse styles leave much of it showing.
void start_canvas(Session& s);

// Draw with `style`, whatever index an earlier recipe left behind.
void draw_style(Session& s, int style);

bool encode_picture(const Image& img, PictureFormat format, int quality, std::vector<std::uint8_t>& out,
                    std::string* reason = nullptr);

// What makes a job's film impossible, found before anything is read or painted:
// a name that is no film, more frames than its kind holds, or a film that
// would overwrite the job's picture or painting. Empty when there is none.
std::string film_problem(const PaintingJob& job);

// Every step on a session whose host gives the canvas size and the fields.
// Nothing is written when `cancelled` answers true once the painting is done
// (a film under way is dropped). The film, when asked for, is opened after the
// picture is loaded and before anything is painted.
// Returns "" when the painting was written, else a message naming the file;
// `warnings` gets what is wrong with a damaged picture that was painted all the same.
std::string run_painting_job(Session& s, const PaintingJob& job, const std::function<bool()>& cancelled = {},
                             std::vector<std::string>* warnings = nullptr);

}  // namespace tl
