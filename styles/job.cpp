/*
 * Carries out one painting job from input file to saved output, returning an empty string on
 * success and a message on failure.
 */
#include "styles/job.h"

#include "paint/canvas_ops.h"
#include "paint/picture.h"
#include "styles/draw.h"
#include "styles/post_process.h"

namespace tl {

void start_canvas(Session& s) {
  s.resize_canvas();
  clear_canvas(s);
}

void draw_style(Session& s, int style) {
  s.state.current_style = style;
  run_style(s);
}

std::string run_painting_job(Session& s, const PaintingJob& job, const std::function<bool()>& cancelled) {
  start_canvas(s);
  std::string reason;
  if (!load_picture_file(s, job.input, &reason)) return "cannot read " + job.input + ": " + reason;
  draw_style(s, job.style);
  for (int entry : job.posts) run_post_process_entry(s, entry);
  // Asked only once the style and post-processing are finished, so cancelling here prevents the
  // save, not the painting.
  if (cancelled && cancelled()) return "interrupted, " + job.output + " not written";
  if (!save_painting_file(s, job.output, job.keep_canvas_size, &reason)) return "cannot write " + job.output + ": " + reason;
  return "";
}

}  // namespace tl
