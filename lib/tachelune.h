/* Tachelune: repaints a photograph as if painted by hand.
 *
 * The library's one door, in C99 for every language that can call C. Pixels
 * come and go in memory (8-bit RGB or RGBA rows of any stride); what to paint is
 * a request made of values; an observer hears the progress, may cancel, and may
 * take frames of the canvas as it is laid (a film). Calls that can fail return a
 * status and, when `message` is not NULL, a message saying why (a file's name and
 * the reason, as the renderer prints it). Nothing is kept between calls: two
 * threads may paint at once, each with its own request.
 *
 * The same request, pixels and seed give the same bytes on any number of
 * threads and from every front end: the renderer, the window's full-size save,
 * the Python module and the GIMP plug-in all paint through these calls.
 */
#ifndef TACHELUNE_H
#define TACHELUNE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TL_API __attribute__((visibility("default")))
#else
#define TL_API
#endif

#define TL_API_VERSION 1

/* A painting's side and area at most: larger ones are refused before anything is painted. */
#define TL_MAX_SIDE 32767
#define TL_MAX_PIXELS (1 << 28)

typedef enum tl_status {
  TL_OK = 0,
  TL_ERROR_ARGUMENT = 1, /* a value out of its range, a refused option: a usage error */
  TL_ERROR_FILE = 2,     /* a picture, journal or film that cannot be read or written */
  TL_ERROR_LIMIT = 3,    /* a painting over TL_MAX_SIDE or TL_MAX_PIXELS */
  TL_ERROR_MEMORY = 4,   /* not enough memory: refused by its estimate before painting, or ran out */
  TL_CANCELLED = 5       /* the observer cancelled: nothing was written */
} tl_status;

/* Why a call failed, filled when its `message` argument is not NULL ("" on success). */
typedef struct tl_message {
  char text[4096];
} tl_message;

/* Pixels the caller owns: `height` rows of `width` pixels of `channels` bytes
 * (3: red, green, blue; 4: and alpha), `stride` bytes from one row to the next. */
typedef struct tl_pixels {
  const uint8_t* data;
  int width, height;
  int channels;
  ptrdiff_t stride;
} tl_pixels;

/* A picture the library made: the painting, a decoded file, a thumbnail. */
typedef struct tl_image tl_image;
TL_API int tl_image_width(const tl_image* image);
TL_API int tl_image_height(const tl_image* image);
TL_API int tl_image_channels(const tl_image* image); /* 3, or 4 for a picture with alpha */
TL_API ptrdiff_t tl_image_stride(const tl_image* image);
TL_API const uint8_t* tl_image_data(const tl_image* image);
/* The image as tl_pixels, for handing it back to the library. */
TL_API tl_pixels tl_image_pixels(const tl_image* image);
TL_API void tl_image_free(tl_image* image);

/* "1.14": the program's version. */
TL_API const char* tl_version(void);

/* The lists: the styles (a painting's look) and the post-process entries (a
 * filter over the whole painting, run in order after the style). Labels are
 * the window's, blanks included. */
typedef enum tl_list { TL_STYLES = 0, TL_POSTS = 1 } tl_list;
TL_API int tl_list_count(tl_list list);
/* The label of entry `index`, or NULL outside the list. */
TL_API const char* tl_list_label(tl_list list, int index);
/* The entry a user typed: its index as digits, or its label (blanks around it
 * and letter case do not matter). On TL_ERROR_ARGUMENT, `nearest` (when not
 * NULL) receives up to `nearest_cap` entries a few typing slips away, and
 * `nearest_count` how many. */
TL_API tl_status tl_list_find(tl_list list, const char* typed, int* index, int* nearest, int nearest_cap,
                              int* nearest_count, tl_message* message);
/* A style's thumbnail as the window's style list shows it. */
TL_API tl_status tl_style_thumbnail(int style, tl_image** thumbnail, tl_message* message);

/* The size a painting is made at. */
typedef enum tl_size_kind {
  TL_SIZE_OWN = 0,       /* the picture's own size */
  TL_SIZE_LONG_SIDE = 1, /* the long side at `width` pixels, the shape kept */
  TL_SIZE_EXACT = 2,     /* exactly width x height, the picture stretched */
  TL_SIZE_CANVAS = 3,    /* on the window's canvas (width x height: the control's size, 0 x 0 for
                            750 x 610), then stretched to the picture's size as "Sauve" does */
  TL_SIZE_CANVAS_KEPT = 4 /* on the canvas, and kept at the canvas's size */
} tl_size_kind;

typedef enum tl_format {
  TL_FORMAT_AUTO = 0,
  TL_FORMAT_PNG = 1,
  TL_FORMAT_JPEG = 2,
  TL_FORMAT_BMP = 3,
  TL_FORMAT_TIFF = 4,
  TL_FORMAT_WEBP = 5,
  TL_FORMAT_AVIF = 6,
  TL_FORMAT_HEIC = 7
} tl_format;
/* A format by name ("png", "jpg", "jpeg", "bmp", "tif", "tiff", "webp", "avif", "heic",
 * "heif", any case), TL_FORMAT_AUTO for none. */
TL_API tl_format tl_format_named(const char* name);
/* A format by a file name's extension, TL_FORMAT_AUTO for none. */
TL_API tl_format tl_format_of_path(const char* path);
/* ".png", ".jpg", ".bmp", ".tif", ".webp", ".avif", ".heic"; NULL for TL_FORMAT_AUTO. */
TL_API const char* tl_format_extension(tl_format format);
/* "png, jpg, bmp, tif, webp, avif or heic", for messages. */
TL_API const char* tl_format_names(void);
/* ".png, .jpg, .jpeg, .bmp, .tif, .tiff, .webp, .avif, .heic, .heif": every extension
 * told by name, for messages. */
TL_API const char* tl_format_extensions(void);
/* Whether this build can write the format: AVIF and HEIC need libheif's encoders
 * (TL_ERROR_ARGUMENT, with the reason, when it has none). */
TL_API tl_status tl_format_check_write(tl_format format, tl_message* message);

/* What to paint: every value has a default (style 0, no entries, seed 0, the
 * machine's cores, the picture's own size, the automatic run, PNG by the
 * output's extension, JPEG quality 92, no film). */
typedef struct tl_request tl_request;
TL_API tl_status tl_request_new(tl_request** request, tl_message* message);
TL_API void tl_request_free(tl_request* request);
TL_API tl_status tl_request_set_style(tl_request* request, int style, tl_message* message);
/* By index or label, as tl_list_find reads it. */
TL_API tl_status tl_request_set_style_named(tl_request* request, const char* style, tl_message* message);
/* Post-process entries run in the order added. */
TL_API tl_status tl_request_add_post(tl_request* request, int entry, tl_message* message);
TL_API void tl_request_clear_posts(tl_request* request);
TL_API void tl_request_set_seed(tl_request* request, uint64_t seed);
/* The threads that lay the strokes; 0: the machine's cores. The bytes are the same for every number. */
TL_API tl_status tl_request_set_threads(tl_request* request, int threads, tl_message* message);
TL_API tl_status tl_request_set_size(tl_request* request, tl_size_kind kind, int width, int height,
                                     tl_message* message);
/* The semi-automatic run: one pass of the style's painter with these values
 * (strokes 0..2^31-1, opacity 0..255, sizes 1 to the canvas's width and height).
 * The opacity is also what the post-process entries read, in either run. */
TL_API tl_status tl_request_set_semi_auto(tl_request* request, int on, tl_message* message);
TL_API tl_status tl_request_set_values(tl_request* request, int strokes, int opacity, int size_x, int size_y,
                                       tl_message* message);
/* Pictures of more pixels than this are refused (0: the decoders' own budget of 2^27). */
TL_API void tl_request_set_max_pixels(tl_request* request, uint64_t max_pixels);
/* For tl_paint_file: the output's format (TL_FORMAT_AUTO: by its extension, PNG for
 * standard output) and the quality 1..100 of JPEG, WebP, AVIF and HEIC. */
TL_API tl_status tl_request_set_output(tl_request* request, tl_format format, int quality, tl_message* message);
/* For tl_paint_file: what the painting's file carries of the picture's. By default
 * (TL_METADATA_CARRY) it is written in sRGB and says so, with the picture's EXIF, XMP and
 * IPTC made the painting's (upright, its size, no thumbnail, naming the program, style and
 * seed); TL_METADATA_KEEP_PROFILE writes it in the picture's own colour profile and embeds
 * it; TL_METADATA_STRIP writes neither profile nor metadata. */
typedef enum tl_metadata { TL_METADATA_CARRY = 0, TL_METADATA_KEEP_PROFILE = 1, TL_METADATA_STRIP = 2 } tl_metadata;
TL_API tl_status tl_request_set_metadata(tl_request* request, tl_metadata metadata, tl_message* message);
/* For tl_paint_file: a film of the painting as it is laid, FILE.mp4 (H.264) or DIR/ (PNG
 * frames), `seconds` long (1..3600) at `fps` frames a second (1..240). NULL: none. */
TL_API tl_status tl_request_set_film(tl_request* request, const char* path, int seconds, int fps,
                                     tl_message* message);

/* What a painting tells and asks while it runs; every member may be NULL/0. */
typedef struct tl_observer {
  void* user;
  /* The fraction done of the phase under way (0..1) and its text. Called when either changes. */
  void (*progress)(void* user, double fraction, const char* phase);
  /* Every status text the painting shows, as it shows it (repeats included). */
  void (*status)(void* user, const char* text);
  /* Asked often while painting (every stroke): non-zero stops the painting, and nothing is written. */
  int (*cancelled)(void* user);
  /* What is wrong with a damaged picture that was painted all the same. */
  void (*warning)(void* user, const char* text);
  /* A film: `film_frames` frames (2 or more) of the canvas taken at evenly spaced stroke
   * counts, the first the blank canvas, the last ones (1.5 s at `film_fps`) the finished
   * painting; `frame` is called with each, in order, and may return non-zero to fail. */
  int film_frames, film_fps;
  int (*frame)(void* user, const tl_pixels* canvas, int index);
} tl_observer;

/* Paints `picture` as the request says and gives the painting (3 channels). */
TL_API tl_status tl_paint(const tl_request* request, const tl_pixels* picture, const tl_observer* observer,
                          tl_image** painting, tl_message* message);
/* Reads `input` ("-": standard input), paints it and writes `output` ("-": standard
 * output) whole or not at all, with the request's film. TL_ERROR_LIMIT when the
 * painting's size is over the limits. */
TL_API tl_status tl_paint_file(const tl_request* request, const char* input, const char* output,
                               const tl_observer* observer, tl_message* message);
/* Whether `path` holds a clip (a video FFmpeg's libraries read) rather than a picture,
 * told by its content: 1 or 0. */
TL_API int tl_is_clip(const char* path);
/* Paints the clip `input` frame by frame into `output` (.mp4, .mkv, .mov: H.264; .webm:
 * VP9) at the constant rate factor `crf` (below 0: the codec's default), each frame's
 * strokes carried on from the frame before along the picture's motion. The frames'
 * times, the frame rate, the sound and the subtitles are kept; the request's film and
 * format are not read, nor a canvas size. The observer's progress tells the frames done;
 * the output appears whole or not at all. */
TL_API tl_status tl_paint_video(const tl_request* request, const char* input, const char* output, int crf,
                                const tl_observer* observer, tl_message* message);
/* TL_ERROR_ARGUMENT, "OUTPUT would replace its input INPUT", when writing `output` would
 * replace `input`: the same name, or the same file through a link or "..". tl_paint_file
 * and tl_replay_file (for the pictures the journal loads) refuse such an output themselves. */
TL_API tl_status tl_check_not_input(const char* input, const char* output, tl_message* message);
/* What makes a request's film impossible for these names, found before anything is read:
 * a film that would overwrite `input` or `output`, or holds more frames than its kind. */
TL_API tl_status tl_check_film(const tl_request* request, const char* input, const char* output,
                               tl_message* message);
/* Whether the folder a film goes into can take it (TL_ERROR_FILE when not). */
TL_API tl_status tl_check_film_folder(const char* path, tl_message* message);
/* Whether `output` could be written ("-", standard output, always can): its folder
 * exists and takes files, and nothing but a regular file is under the name
 * (TL_ERROR_FILE when not). For a check of every output before any painting;
 * tl_paint_file checks its own before it reads the picture. */
TL_API tl_status tl_check_output(const char* output, tl_message* message);
/* Whether a film's name is one (FILE.mp4 or DIR/). */
TL_API tl_status tl_check_film_name(const char* path, tl_message* message);

/* A journal the window recorded, repainted: at the size of the last picture it
 * loaded (TL_SIZE_OWN), a long side, W x H, or the canvas byte for byte
 * (TL_SIZE_CANVAS_KEPT). Only `size`, `threads` and `max_pixels` of the request
 * are read, and for tl_replay_file its output and metadata. A journal whose
 * pictures are missing or changed is refused. */
typedef struct tl_journal tl_journal;
TL_API tl_status tl_journal_read(const char* path, tl_journal** journal, tl_message* message);
/* From the journal's text, as the window writes it. */
TL_API tl_status tl_journal_parse(const char* text, size_t length, tl_journal** journal, tl_message* message);
TL_API void tl_journal_free(tl_journal* journal);
/* The size of the last picture the journal loads, as it decodes now; 0 x 0 when none does. */
TL_API void tl_journal_picture_size(const tl_journal* journal, int* width, int* height);
/* The painting carries what its file would (see tl_image_meta). */
TL_API tl_status tl_replay(const tl_journal* journal, const tl_request* request, const tl_observer* observer,
                           tl_image** painting, tl_message* message);
/* Repaints and writes `output` whole or not at all, as tl_paint_file writes a painting of
 * the picture the session shows at its end: in the request's format (by the output's
 * extension, PNG for any other name), carrying that picture's profile and metadata as the
 * request's metadata says, the software tag naming the session's style and seed. Metadata
 * that cannot be read is left out, with a warning through the observer. */
TL_API tl_status tl_replay_file(const tl_journal* journal, const tl_request* request, const char* output,
                                const tl_observer* observer, tl_message* message);
/* Films the whole session at the size of its last picture, fitted as a film is fitted:
 * `seconds` of frames spaced by strokes, the finished painting held at the end. An MP4
 * names the photographer, copyright, description, date and place the picture's
 * metadata gives, and the program, style and seed, unless the request strips metadata. */
TL_API tl_status tl_replay_film(const tl_journal* journal, const tl_request* request, const char* film,
                                int seconds, int fps, const tl_observer* observer, tl_message* message);

/* Picture files: PNG, JPEG, BMP, TIFF, WebP, HEIC and AVIF, told by their content. A damaged picture that
 * decodes in part is given with a warning through the observer. */
TL_API tl_status tl_load(const char* path, uint64_t max_pixels, const tl_observer* observer, tl_image** picture,
                         tl_message* message);
/* Writes `pixels` (3 or 4 channels) whole or not at all, in `format` (TL_FORMAT_AUTO: by
 * the name's extension); `quality` 1..100 for the lossy formats (0: 92). */
TL_API tl_status tl_save(const tl_pixels* pixels, const char* path, tl_format format, int quality,
                         tl_message* message);

/* What a painting's file carries besides its pixels: the colour profile, EXIF, XMP and
 * IPTC of the picture it was painted from, and the program, style and seed that made it. */
typedef struct tl_meta tl_meta;
/* A copy of what `image` carries, for tl_save_painting: a painting tl_replay made carries
 * the picture its session shows at the end. NULL for any other image. */
TL_API tl_meta* tl_image_meta(const tl_image* image);
TL_API void tl_meta_free(tl_meta* meta);
/* Writes the painting `pixels` (sRGB, 3 or 4 channels) as tl_replay_file writes one:
 * whole or not at all, in `format` (TL_FORMAT_AUTO: by the name's extension, PNG for any
 * other name), said to be sRGB and carrying `meta` (NULL: none) as `metadata` says. Metadata
 * that cannot be read is left out, with a warning through `observer` (which may be NULL,
 * and may cancel). */
TL_API tl_status tl_save_painting(const tl_pixels* pixels, const tl_meta* meta, tl_metadata metadata,
                                  const char* path, tl_format format, int quality, const tl_observer* observer,
                                  tl_message* message);

/* Whether the face letters are painted with is on this machine as it should be; when
 * not (TL_ERROR_FILE), letters come from whatever face stands in and may differ from
 * other machines', and the message says so: a front end says it at start-up. */
TL_API tl_status tl_check_faces(tl_message* message);

/* A front end's choice, made first thing in its main(): freed blocks stay with the
 * process for the next painting instead of going back to the kernel. */
TL_API void tl_keep_freed_memory(void);

#ifdef __cplusplus
}
#endif

#endif
