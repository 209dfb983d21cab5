/* A C99 program as a user of the installed library writes it: it paints a small
 * picture of its own from memory, reads the style list and writes the painting
 * with the library's writer. Built against the installed header with pkg-config.
 *
 *   paint_from_c OUT.png [THREADS]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tachelune.h>

static int frames_seen;
static int count_frame(void* user, const tl_pixels* canvas, int index) {
  (void)user;
  if (canvas->width <= 0 || canvas->channels != 3 || index != frames_seen) return 1;
  ++frames_seen;
  return 0;
}

int main(int argc, char** argv) {
  enum { W = 61, H = 47, STRIDE = W * 4 + 12 };
  static uint8_t rgba[H * STRIDE];
  tl_message m;
  tl_request* r = NULL;
  tl_image* painting = NULL;
  tl_pixels picture;
  tl_observer o;
  int x, y, index = -1;
  if (argc < 2) return 2;
  for (y = 0; y < H; ++y)
    for (x = 0; x < W; ++x) {
      uint8_t* p = rgba + y * STRIDE + x * 4;
      p[0] = (uint8_t)(x * 4), p[1] = (uint8_t)(y * 5), p[2] = (uint8_t)(255 - x * 2), p[3] = 255;
    }
  picture.data = rgba, picture.width = W, picture.height = H, picture.channels = 4, picture.stride = STRIDE;

  if (tl_list_count(TL_STYLES) < 1 || !tl_list_label(TL_STYLES, 0) || tl_list_label(TL_STYLES, -1)) return 3;
  if (tl_list_find(TL_STYLES, " spirelle ", &index, NULL, 0, NULL, &m) != TL_OK || index != 31) {
    fprintf(stderr, "find: %s\n", m.text);
    return 3;
  }
  if (tl_request_new(&r, &m) != TL_OK || tl_request_set_style(r, 12, &m) != TL_OK ||
      tl_request_set_threads(r, argc > 2 ? atoi(argv[2]) : 0, &m) != TL_OK) {
    fprintf(stderr, "request: %s\n", m.text);
    return 4;
  }
  tl_request_set_seed(r, 7);
  /* A refusal says why and changes nothing. */
  if (tl_request_set_style(r, 999, &m) != TL_ERROR_ARGUMENT || strstr(m.text, "999") == NULL) return 5;
  memset(&o, 0, sizeof o);
  o.film_frames = 5, o.film_fps = 2, o.frame = count_frame;
  if (tl_paint(r, &picture, &o, &painting, &m) != TL_OK) {
    fprintf(stderr, "paint: %s\n", m.text);
    return 6;
  }
  if (tl_image_width(painting) != W || tl_image_height(painting) != H || tl_image_channels(painting) != 3 ||
      frames_seen != 5)
    return 7;
  {
    const tl_pixels out = tl_image_pixels(painting);
    if (tl_save(&out, argv[1], TL_FORMAT_AUTO, 0, &m) != TL_OK) {
      fprintf(stderr, "save: %s\n", m.text);
      return 8;
    }
  }
  tl_image_free(painting);
  tl_request_free(r);
  printf("painted %dx%d with %s\n", W, H, tl_version());
  return 0;
}
