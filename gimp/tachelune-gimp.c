/* tachelune-gimp: Filters > Artistic > Tachelune... in GIMP 2.10.
 *
 * The active drawable (the selection's bounds when there is one) is read
 * whole, painted by the library at its own size and written back through
 * the shadow buffer as one undo step, so the selection's mask and the
 * layer's alpha stay GIMP's business. Only tachelune.h is used: the same
 * pixels, style and seed give the renderer's bytes.
 */
#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>
#include <string.h>

#include <tachelune.h>

/* Registers one GIMP procedure and, when called, fills the shared style and seed in `values` from
   the dialog, the caller's arguments or the last stored run, then checks the style and paints.
   Both the preview and the final result copy pixels into a `Region` and go through the same paint
   function; the preview just reads a shrunken copy and skips progress. Only the final pass writes
   to the image, and what it returns decides whether the settings are remembered. GEGL has to be
   started before a drawable's buffer is read and stopped last. */
#define PROCEDURE "plug-in-tachelune"
#define BINARY "tachelune-gimp"
/* The preview paints the drawable with its long side at this many pixels. */
#define PREVIEW_SIDE 256

/* Stored and fetched by GIMP as raw bytes under the procedure's name, so it must stay plain data
   without pointers. */
typedef struct {
  gint32 style;
  gint32 seed;
} Values;

/* The dialog's handlers write here directly, even if the user then cancels; a cancelled run stops
   before these values are stored with GIMP. */
static Values values = {0, 0};

static void query(void);
static void run(const gchar* name, gint nparams, const GimpParam* param, gint* nreturn_vals, GimpParam** return_vals);

/* The slots are init, quit, query and run, in that order; the first two are not needed here. */
const GimpPlugInInfo PLUG_IN_INFO = {NULL, NULL, query, run};

MAIN()

static void query(void) {
  /* The order is the calling contract: run() reads the image, drawable, style and seed by their
     positions 1 to 4 and expects exactly five arguments from a script. */
  static const GimpParamDef args[] = {
      {GIMP_PDB_INT32, "run-mode", "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }"},
      {GIMP_PDB_IMAGE, "image", "Input image"},
      {GIMP_PDB_DRAWABLE, "drawable", "Input drawable"},
      {GIMP_PDB_INT32, "style", "The style, 0 to the last of tachelune-render --list-styles"},
      {GIMP_PDB_INT32, "seed", "The seed of the random strokes (the same seed, the same painting)"},
  };
  /* "RGB*" admits RGB layers with or without alpha, which matches the two pixel formats used for
     reading and writing. The image type would have to widen together with those formats. */
  gimp_install_procedure(PROCEDURE, "Repaint the layer as if painted by hand",
                         "Lays strokes coloured from the picture where they land, coarse to fine, in one of the "
                         "styles of Tachelune, at the layer's own size (the selection's bounds when there is one).",
                         "Tachelune", "Tachelune", "2027", "Tachelune…", "RGB*", GIMP_PLUGIN, G_N_ELEMENTS(args), 0,
                         (GimpParamDef*)args, NULL);
  gimp_plugin_menu_register(PROCEDURE, "<Image>/Filters/Artistic");
}

/* Pixels read from a drawable: RGB, with the alpha kept aside. */
typedef struct {
  /* The origin stays in the drawable's full-size coordinates, while width and height are those of
     the pixels actually read, after scaling. */
  gint x, y, width, height;
  gboolean alpha;
  guchar* rgb;   /* width * height * 3 */
  guchar* rgba;  /* with alpha: width * height * 4, else NULL */
} Region;

/* Frees the two pixel buffers but not the struct itself, which its callers keep on the stack or
   inside the dialog. g_free accepts NULL, so a region without alpha or with a failed allocation
   can be passed too. */
static void region_free(Region* r) {
  g_free(r->rgb);
  g_free(r->rgba);
}

/* Reads the region at `scale` (1.0: pixel for pixel). */
static gboolean read_region(gint32 drawable, gint x, gint y, gint w, gint h, gdouble scale, Region* out) {
  GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
  /* GEGL takes the rectangle in scaled coordinates, so the origin is scaled as well as the size.
     At scale 0.25 a 1024 x 300 area at (40, 80) is read as 256 x 75 at (10, 20). The minimum of 1
     keeps a very thin layer from shrinking to nothing. */
  const GeglRectangle rect = {(gint)(x * scale), (gint)(y * scale), MAX(1, (gint)(w * scale)), MAX(1, (gint)(h * scale))};
  gint i, n;
  memset(out, 0, sizeof *out);
  if (!buffer) return FALSE;
  out->x = x, out->y = y, out->width = rect.width, out->height = rect.height;
  out->alpha = gimp_drawable_has_alpha(drawable);
  n = rect.width * rect.height;
  /* The g_try_ variant returns NULL when memory runs out, where g_malloc would abort the plug-in,
     so a huge layer ends in an error message instead. */
  out->rgb = g_try_malloc((gsize)n * 3);
  if (out->alpha) out->rgba = g_try_malloc((gsize)n * 4);
  if (!out->rgb || (out->alpha && !out->rgba)) {
    region_free(out);
    g_object_unref(buffer);
    return FALSE;
  }
  if (out->alpha) {
    gegl_buffer_get(buffer, &rect, scale, babl_format("R'G'B'A u8"), out->rgba, GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
    /* The library is given three channels, so the colours are packed into their own buffer; the
       RGBA copy stays behind to supply the alpha when the result is written back. */
    for (i = 0; i < n; ++i) memcpy(out->rgb + i * 3, out->rgba + i * 4, 3);
  } else {
    gegl_buffer_get(buffer, &rect, scale, babl_format("R'G'B' u8"), out->rgb, GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
  }
  g_object_unref(buffer);
  return TRUE;
}

typedef struct {
  gint64 last;  /* when the bar last moved, in microseconds */
} Progress;

/* Called by the library during a paint. Updates closer than 100,000 microseconds to the last one
   shown are dropped, except that a fraction of 1.0 always gets through, so the bar can reach its
   end. */
static void on_progress(void* user, double fraction, const char* phase) {
  Progress* p = user;
  const gint64 now = g_get_monotonic_time();
  (void)phase;
  /* Each update is a message to GIMP: ten a second are plenty. */
  if (now - p->last < 100000 && fraction < 1.0) return;
  p->last = now;
  gimp_progress_update(fraction);
}

/* Each step runs only if the one before succeeded, so the status and message returned belong to
   the first failure. On TL_OK the caller owns `painting` and must free it; `observer` may be NULL,
   as it is for the preview. */
static tl_status paint_region(const Region* r, gint32 style, gint32 seed, const tl_observer* observer,
                              tl_image** painting, tl_message* message) {
  tl_request* request = NULL;
  tl_pixels picture;
  tl_status st = tl_request_new(&request, message);
  if (st == TL_OK) st = tl_request_set_style(request, style, message);
  if (st == TL_OK) {
    /* Going through guint32 keeps a negative seed from being sign-extended: -1 becomes 4294967295,
       not the largest 64-bit value. */
    tl_request_set_seed(request, (uint64_t)(guint32)seed);
    picture.data = r->rgb, picture.width = r->width, picture.height = r->height, picture.channels = 3;
    picture.stride = (ptrdiff_t)r->width * 3;
    st = tl_paint(request, &picture, observer, painting, message);
  }
  tl_request_free(request);
  return st;
}

/* Paints the drawable's selected bounds and writes them back as one undo step. */
static GimpPDBStatusType paint_drawable(gint32 image, gint32 drawable, gint32 style, gint32 seed, gchar** why) {
  /* Static because on failure `why` points into its text, which run() hands to GIMP after this
     function has returned. */
  static tl_message message;
  gint x, y, w, h, i, n;
  Region region;
  tl_image* painting = NULL;
  tl_observer observer;
  Progress progress = {0};
  GeglBuffer* shadow;
  const guchar* painted;
  guchar* rows = NULL;
  if (!gimp_drawable_mask_intersect(drawable, &x, &y, &w, &h)) return GIMP_PDB_SUCCESS; /* nothing selected here */
  if (!read_region(drawable, x, y, w, h, 1.0, &region)) {
    *why = "not enough memory for the layer";
    return GIMP_PDB_EXECUTION_ERROR;
  }
  gimp_progress_init("Tachelune");
  memset(&observer, 0, sizeof observer);
  observer.user = &progress;
  observer.progress = on_progress;
  if (paint_region(&region, style, seed, &observer, &painting, &message) != TL_OK) {
    region_free(&region);
    *why = message.text;
    return GIMP_PDB_EXECUTION_ERROR;
  }
  painted = tl_image_data(painting);
  n = w * h;
  if (region.alpha) {
    /* Borrows the region's RGBA buffer and overwrites only its colours, so each pixel keeps the
       alpha it was read with. The region still owns this memory, so `rows` is never freed on its
       own. */
    rows = region.rgba;
    for (i = 0; i < n; ++i) memcpy(rows + i * 4, painted + i * 3, 3);
  }
  gimp_image_undo_group_start(image);
  shadow = gimp_drawable_get_shadow_buffer(drawable);
  {
    const GeglRectangle rect = {x, y, w, h};
    gegl_buffer_set(shadow, &rect, 0, babl_format(region.alpha ? "R'G'B'A u8" : "R'G'B' u8"),
                    region.alpha ? (const void*)rows : (const void*)painted, GEGL_AUTO_ROWSTRIDE);
  }
  /* The shadow buffer is released before the merge, since dropping the reference flushes the
     written pixels to GIMP; the merge would otherwise work from incomplete data. */
  g_object_unref(shadow);
  /* The merge applies the shadow through the selection mask, and TRUE records it for undo. */
  gimp_drawable_merge_shadow(drawable, TRUE);
  gimp_drawable_update(drawable, x, y, w, h);
  gimp_image_undo_group_end(image);
  gimp_progress_update(1.0);
  tl_image_free(painting);
  region_free(&region);
  return GIMP_PDB_SUCCESS;
}

/* The dialog: the style list with its thumbnails, the seed, a preview of
 * the drawable painted small. */
typedef struct {
  gint32 drawable;
  Region small;
  GtkWidget* preview;
  GtkWidget* seed;
  GtkTreeSelection* selection;
  /* Id of the waiting preview timer, or 0 when none is waiting. */
  guint pending;
} Dialog;

/* Runs as a timer callback and once directly from the dialog. It clears `pending` first, because
   returning G_SOURCE_REMOVE ends the timer and its id must not be removed again later. If painting
   fails, the previous preview stays on screen. */
static gboolean repaint_preview(gpointer data) {
  Dialog* d = data;
  tl_message message;
  tl_image* painting = NULL;
  d->pending = 0;
  if (paint_region(&d->small, values.style, values.seed, NULL, &painting, &message) == TL_OK) {
    gimp_preview_area_draw(GIMP_PREVIEW_AREA(d->preview), 0, 0, d->small.width, d->small.height, GIMP_RGB_IMAGE,
                           tl_image_data(painting), (gint)tl_image_stride(painting));
    tl_image_free(painting);
  }
  return G_SOURCE_REMOVE;
}

/* Starts a timer only if none is waiting, so a burst of changes shares one repaint. Changes at 0,
   50 and 100 ms give a single paint at about 150 ms, using the values current at that moment. */
static void preview_later(Dialog* d) {
  if (!d->pending) d->pending = g_timeout_add(150, repaint_preview, d);
}

static void on_style(GtkTreeSelection* selection, gpointer data) {
  GtkTreeModel* model;
  GtkTreeIter iter;
  /* A change can also mean that nothing is selected any more; the last chosen style is then kept. */
  if (!gtk_tree_selection_get_selected(selection, &model, &iter)) return;
  gtk_tree_model_get(model, &iter, 0, &values.style, -1);
  preview_later(data);
}

static void on_seed(GtkSpinButton* button, gpointer data) {
  values.seed = gtk_spin_button_get_value_as_int(button);
  preview_later(data);
}

/* Returns a pixbuf the caller must unref, or NULL when the library has no thumbnail to give; the
   style's row is still listed, without a picture. */
static GdkPixbuf* thumbnail_of(int style) {
  tl_image* thumb = NULL;
  GdkPixbuf* pixbuf;
  const guchar* from;
  gint y, w, h, channels;
  if (tl_style_thumbnail(style, &thumb, NULL) != TL_OK) return NULL;
  w = tl_image_width(thumb), h = tl_image_height(thumb), channels = tl_image_channels(thumb);
  pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, channels == 4, 8, w, h);
  from = tl_image_data(thumb);
  /* Copied row by row because the two strides can differ: GdkPixbuf pads its rows to multiples of
     4 bytes, so 5 RGB pixels take 16 bytes rather than 15. */
  for (y = 0; y < h; ++y)
    memcpy(gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf), from + y * tl_image_stride(thumb),
           (size_t)w * channels);
  tl_image_free(thumb);
  return pixbuf;
}

static gboolean run_dialog(gint32 drawable) {
  Dialog d;
  GtkWidget *dialog, *box, *scroll, *tree, *side, *seed_box;
  GtkListStore* store;
  GtkTreeIter iter;
  gint x, y, w, h, i;
  gdouble scale;
  gboolean ok;
  memset(&d, 0, sizeof d);
  d.drawable = drawable;
  gimp_ui_init(BINARY, FALSE);
  gimp_drawable_mask_intersect(drawable, &x, &y, &w, &h);
  /* Shrinks the longer side to the preview size but never enlarges: 1024 x 300 gives 0.25, while
     100 x 80 stays at 1.0. The inner MAX avoids dividing by zero. */
  scale = MIN(1.0, (gdouble)PREVIEW_SIDE / MAX(1, MAX(w, h)));
  if (!read_region(drawable, x, y, w, h, scale, &d.small)) return FALSE;

  dialog = gimp_dialog_new("Tachelune", BINARY, NULL, 0, gimp_standard_help_func, PROCEDURE, "_Cancel",
                           GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, NULL);
  gimp_window_set_transient(GTK_WINDOW(dialog));
  box = gtk_hbox_new(FALSE, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);

  store = gtk_list_store_new(3, G_TYPE_INT, GDK_TYPE_PIXBUF, G_TYPE_STRING);
  for (i = 0; i < tl_list_count(TL_STYLES); ++i) {
    GdkPixbuf* thumb = thumbnail_of(i);
    gchar* label = g_strdup_printf("%2d  %s", i, tl_list_label(TL_STYLES, i));
    gtk_list_store_append(store, &iter);
    gtk_list_store_set(store, &iter, 0, i, 1, thumb, 2, label, -1);
    /* The store copies the string and takes its own reference to the pixbuf, so both local ones
       are released here. */
    g_free(label);
    if (thumb) g_object_unref(thumb);
  }
  tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree), FALSE);
  gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(tree), -1, "", gtk_cell_renderer_pixbuf_new(), "pixbuf",
                                              1, NULL);
  gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(tree), -1, "", gtk_cell_renderer_text_new(), "text", 2,
                                              NULL);
  scroll = gtk_scrolled_window_new(NULL, NULL);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request(scroll, 260, 420);
  gtk_container_add(GTK_CONTAINER(scroll), tree);
  gtk_box_pack_start(GTK_BOX(box), scroll, FALSE, FALSE, 0);

  side = gtk_vbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(box), side, TRUE, TRUE, 0);
  d.preview = gimp_preview_area_new();
  gtk_widget_set_size_request(d.preview, d.small.width, d.small.height);
  gtk_box_pack_start(GTK_BOX(side), d.preview, FALSE, FALSE, 0);
  seed_box = gtk_hbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(seed_box), gtk_label_new_with_mnemonic("_Seed:"), FALSE, FALSE, 0);
  d.seed = gtk_spin_button_new_with_range(0, G_MAXINT32, 1);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(d.seed), values.seed);
  gtk_box_pack_start(GTK_BOX(seed_box), d.seed, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(side), seed_box, FALSE, FALSE, 0);

  d.selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(tree));
  /* After the loop `i` is the number of styles, so a remembered style past the end selects the
     last row. */
  if (gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store), &iter, NULL, CLAMP(values.style, 0, i - 1)))
    gtk_tree_selection_select_iter(d.selection, &iter);
  /* Connected only after the initial selection and seed are set, so filling in the dialog neither
     alters `values` nor queues a repaint. The first preview is painted explicitly below. */
  g_signal_connect(d.selection, "changed", G_CALLBACK(on_style), &d);
  g_signal_connect(d.seed, "value-changed", G_CALLBACK(on_seed), &d);
  gtk_widget_show_all(dialog);
  repaint_preview(&d);
  ok = gimp_dialog_run(GIMP_DIALOG(dialog)) == GTK_RESPONSE_OK;
  /* A waiting timer holds a pointer to `d`, which lives on this stack frame, so it has to be
     cancelled before the function returns. */
  if (d.pending) g_source_remove(d.pending);
  gtk_widget_destroy(dialog);
  g_object_unref(store);
  region_free(&d.small);
  return ok;
}

static void run(const gchar* name, gint nparams, const GimpParam* param, gint* nreturn_vals,
                GimpParam** return_vals) {
  /* Static because GIMP reads the returned array after run() has ended. */
  static GimpParam out[2];
  const GimpRunMode mode = (GimpRunMode)param[0].data.d_int32;
  GimpPDBStatusType status = GIMP_PDB_SUCCESS;
  gchar* why = NULL;
  gint32 image, drawable;
  (void)name;
  *nreturn_vals = 1;
  *return_vals = out;
  out[0].type = GIMP_PDB_STATUS;
  gegl_init(NULL, NULL);
  image = param[1].data.d_image;
  drawable = param[2].data.d_drawable;
  switch (mode) {
    case GIMP_RUN_INTERACTIVE:
      /* Leaves `values` untouched when nothing has been stored yet, so the first run starts from
         style 0 and seed 0. */
      gimp_get_data(PROCEDURE, &values);
      if (!run_dialog(drawable)) status = GIMP_PDB_CANCEL;
      break;
    case GIMP_RUN_NONINTERACTIVE:
      if (nparams != 5) {
        status = GIMP_PDB_CALLING_ERROR;
        break;
      }
      values.style = param[3].data.d_int32;
      values.seed = param[4].data.d_int32;
      break;
    case GIMP_RUN_WITH_LAST_VALS: gimp_get_data(PROCEDURE, &values); break;
  }
  /* Checked for every mode, since a script's argument or a stored value can be out of range just
     as well. */
  if (status == GIMP_PDB_SUCCESS && (values.style < 0 || values.style >= tl_list_count(TL_STYLES))) {
    status = GIMP_PDB_CALLING_ERROR;
    why = "no such style";
  }
  if (status == GIMP_PDB_SUCCESS) status = paint_drawable(image, drawable, values.style, values.seed, &why);
  if (status == GIMP_PDB_SUCCESS) {
    /* Only an accepted and successful dialog run is remembered, so scripts don't change what the
       user sees next time. Refreshing the displays is likewise left to the script in
       non-interactive runs. */
    if (mode == GIMP_RUN_INTERACTIVE) gimp_set_data(PROCEDURE, &values, sizeof values);
    if (mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
  }
  out[0].data.d_status = status;
  /* The second return value is the error text, sent only when there is one; a wrong argument count
     or a cancel returns the status alone. */
  if (why) {
    *nreturn_vals = 2;
    out[1].type = GIMP_PDB_STRING;
    out[1].data.d_string = why;
  }
  gegl_exit();
}
