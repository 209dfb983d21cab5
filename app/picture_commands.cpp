// "Load_image" and "Sauve": the dialogs and the name rules here, the decoding,
// resizing and encoding in the core.
#include <QLabel>
#include <unistd.h>

#include <filesystem>
#include <vector>
#include <string_view>
#include <system_error>

#include "app/full_size.h"
#include "app/picture_paths.h"
#include "app/qt_image.h"
#include "app/shell.h"
#include "paint/canvas_ops.h"
#include "paint/picture.h"
#include "render/job.h"

namespace tl {

namespace {

// The load dialog opens where the remembered picture is (its folder when it names a file).
std::string load_folder(const std::string& picture_path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(picture_path, ec)) return folder_part(picture_path);
  return picture_path;
}

// Why a picture did not load, in a few French words, from the decoder's reason.
std::string load_failure_text(std::string_view reason) {
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"no such file", "fichier introuvable"},
      {"permission denied", "accès refusé"},
      {"cannot open", "fichier illisible"},
      {"not a regular file", "pas un fichier"},
      {"file too large", "fichier trop gros"},
      {"empty file", "fichier vide"},
      {"not a PNG, JPEG, BMP", "pas une image"},
      {"image too large", "image trop grande"},
      {"has no pixels", "image vide"},
      {"truncated", "image tronquée"},
      {"unsupported", "format non lu"},
      {"out of memory", "mémoire pleine"},
  };
  for (const auto& [english, french] : kWords)
    if (reason.find(english) != std::string_view::npos) return std::string(french);
  return "image abîmée";
}

// Why a painting was not saved, in a few French words: what the folder says
// first, the writer's reason for the rest.
std::string save_failure_text(const std::string& path, std::string_view reason) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
  if (!std::filesystem::is_directory(folder, ec)) return "dossier introuvable";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "accès refusé";
  if (std::filesystem::is_directory(path, ec)) return "c'est un dossier";
  if (reason.find("No space") != std::string_view::npos) return "disque plein";
  if (reason.find("Read-only") != std::string_view::npos) return "disque en lecture seule";
  if (reason.find("ermission") != std::string_view::npos) return "accès refusé";
  return "écriture impossible";
}

// What both saves offer: a name ending in one of them is written in that format.
std::vector<std::string> picture_save_filters() { return {"*.png", "*.jpg", "*.tif", "*.webp", "*.avif", "*.heic"}; }

}  // namespace

void Shell::load_picture() {
  Session& s = *session_;
  SharedState& st = s.state;
  const DialogRequest request{"Load Picture", st.picture_path, load_folder(st.picture_path),
                              {"all pictures (*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.webp *.heic *.heif *.avif)",
                               "*.jpg", "*.png", "*.bmp", "*.tif", "*.webp", "*.heic", "*.avif", "*.*"},
                              0};
  open_picture(dialogs_.open_file(request));
}

void Shell::open_picture(const std::string& path) {
  Session& s = *session_;
  SharedState& st = s.state;
  st.picture_path = path;
  if (st.picture_path.empty()) return;
  // Decode, stretch to the canvas, thumbnail and colour grids are the core's.
  run_command(load_step(st.picture_path));
  loaded_picture_ = st.picture_path;
  // What failed is said: a picture that does not load leaves none (or the one
  // before, when the file could not even be opened), and Draw would paint nothing.
  const std::string failed = "Image non chargée : ";
  const std::string damaged = "Image abîmée : ";
  const std::vector<std::string>& warnings = steps_.warnings;
  if (!steps_.load_failure.empty()) {
    set_status(failed + load_failure_text(steps_.load_failure));
    control(kStatusText)->setToolTip(QString::fromStdString(steps_.load_failure + "\n" + path));
  } else if (!warnings.empty()) {
    // A damaged picture is painted all the same; the user is told why it looks
    // wrong. The status text is narrow: its tooltip holds every reason.
    std::string all = st.picture_path;
    for (const std::string& w : warnings) all += "\n" + w;
    set_status(damaged + warnings.front());
    control(kStatusText)->setToolTip(QString::fromStdString(all));
  } else if (status_.starts_with(failed)) {
    set_status("");  // an earlier failure is no longer true
  }
  show_preview();
}

void Shell::open_from_arguments(const QStringList& arguments) {
  if (arguments.size() < 2) return;
  const std::string given = arguments.at(1).toStdString();
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
  open_picture(ec ? given : absolute.string());
}

void Shell::save_painting() {
  Session& s = *session_;
  SharedState& st = s.state;
  grab_canvas_for_save(s);
  if (!s.images.has(kSaveBufferSlot)) return;
  // The picture as loaded, before its name's ".jpg" becomes ".png" below.
  const std::string picture = st.picture_path;
  st.picture_path = jpg_to_png(st.picture_path);
  // Beside the picture, under a name that is not the picture's.
  const DialogRequest request{"SavePicture", painted_name(st.picture_path), folder_part(st.picture_path),
                              picture_save_filters(), 0};
  st.save_path = dialogs_.save_file(request);
  if (st.save_path.empty()) return;
  st.save_path = with_picture_suffix(st.save_path);
  if ((would_replace(picture, st.save_path) || would_replace(loaded_picture_, st.save_path)) &&
      !dialogs_.confirm("SavePicture", "Remplacer l'image elle-même par la peinture ?\n" + st.save_path))
    return;
  std::string reason;
  // A failed save is said, not swallowed: the user would lose the painting
  // unawares. The status text is narrow: a short reason there, the writer's
  // own words and the whole path in its tooltip.
  const SaveMeta meta{false, false, painting_software(st.current_style, s.first_seed)};
  if (!write_saved_painting(s, st.save_path, false, &reason, meta)) {
    set_status("Peinture non sauvée : " + save_failure_text(st.save_path, reason));
    control(kStatusText)->setToolTip(QString::fromStdString(reason + "\n" + st.save_path));
  }
}

// The session repainted at the picture's size by the library, saved or filmed.
void Shell::start_full_size_worker(tl_journal* journal, bool film) {
  full_size_->worker = std::thread([this, journal, film] {
    FullSizeSave& f = *full_size_;
    tl_request* r = nullptr;
    tl_request_new(&r, nullptr);
    tl_observer o{};
    o.user = &f;
    o.cancelled = [](void* u) { return static_cast<FullSizeSave*>(u)->cancelled.load(); };
    o.progress = [](void* u, double done, const char*) { static_cast<FullSizeSave*>(u)->done = done; };
    o.warning = [](void* u, const char* text) { static_cast<FullSizeSave*>(u)->warning = text; };
    tl_message m;
    f.status = film ? tl_replay_film(journal, r, f.path.c_str(), 10, 30, &o, &m)
                    : tl_replay_file(journal, r, f.path.c_str(), &o, &m);
    f.result = f.status == TL_OK ? "" : m.text;
    tl_request_free(r);
    tl_journal_free(journal);
    f.finished = true;
  });
}

void Shell::save_full_size(bool film) {
  if (full_size_) {
    full_size_->cancelled = 1;
    return;
  }
  SharedState& st = session_->state;
  // The repaint has a journal and a session of its own, in the library: the
  // window's canvas and journal are not touched.
  const std::string text = journal_.text();
  tl_journal* journal = nullptr;
  int pw = 0, ph = 0;
  if (tl_journal_parse(text.data(), text.size(), &journal, nullptr) != TL_OK ||
      (tl_journal_picture_size(journal, &pw, &ph), pw <= 0)) {
    tl_journal_free(journal);
    set_status("Aucune image chargée");
    return;
  }
  const std::string name = file_name_part(jpg_to_png(st.picture_path));
  const DialogRequest request{film ? "SaveFilm" : "SavePicture",
                              film ? name.substr(0, name.rfind('.')) + ".mp4" : painted_name(st.picture_path),
                              folder_part(st.picture_path),
                              film ? std::vector<std::string>{"*.mp4"} : picture_save_filters(), 0};
  const std::string path = dialogs_.save_file(request);
  if (path.empty()) {
    tl_journal_free(journal);
    return;
  }
  full_size_.emplace();
  full_size_->film = film;
  full_size_->path = film ? path : with_picture_suffix(path);
  full_size_->start = std::chrono::steady_clock::now();
  if (!film && view_ready_) {
    // The view holds this very painting: it is only written.
    tl_journal_free(journal);
    full_size_->worker = std::thread([this, painting = view_painting_, meta = view_meta_] {
      FullSizeSave& f = *full_size_;
      f.status = write_painting(*painting, meta, f.path, f.result, f.warning);
      f.finished = true;
    });
  } else {
    // One repaint at the picture's size at a time; the view's starts again after.
    cancel_view_repaint();
    ++full_size_replays_;
    start_full_size_worker(journal, film);
  }
  full_size_timer_.setInterval(200);
  full_size_timer_.disconnect();
  QObject::connect(&full_size_timer_, &QTimer::timeout, [this] { watch_full_size(); });
  full_size_timer_.start();
  watch_full_size();
}

void Shell::watch_full_size() {
  if (!full_size_) return;
  FullSizeSave& f = *full_size_;
  if (!f.finished) {
    const double done = f.done;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - f.start).count();
    std::string text = (f.film ? "Film : " : "Pleine taille : ") + std::to_string(static_cast<int>(done * 100)) + " %";
    if (done > 0 && seconds > 2) {
      const double left = seconds * (1 - done) / done;
      text += ", reste " + std::to_string(static_cast<int>(left)) + " s";
    }
    set_status(text);
    return;
  }
  f.worker.join();
  full_size_timer_.stop();
  if (f.status == TL_OK) {
    set_status(f.film ? "Film enregistré" : "Sauvée en pleine taille");
    control(kStatusText)->setToolTip(QString::fromStdString(f.path + (f.warning.empty() ? "" : "\n" + f.warning)));
  } else if (f.status == TL_CANCELLED) {
    set_status(f.film ? "Film annulé" : "Sauvegarde annulée");
  } else {
    set_status((f.film ? "Film non enregistré : " : "Peinture non sauvée : ") + save_failure_text(f.path, f.result));
    control(kStatusText)->setToolTip(QString::fromStdString(f.result + "\n" + f.path));
  }
  full_size_.reset();
  if (in_view() && !view_ready_ && !view_job_) start_view_repaint();
}

}  // namespace tl
