/*
 * Derives file names by plain text search, without looking at the disk.
 */
#include "app/picture_paths.h"

namespace tl {

std::string jpg_to_png(std::string_view path) {
  std::string out(path);
  // Both suffixes have four characters, so the search resumes just after the replacement:
  // "a.jpg.b.jpg" becomes "a.png.b.png".
  for (std::size_t at = out.find(".jpg"); at != std::string::npos; at = out.find(".jpg", at + 4)) {
    out.replace(at, 4, ".png");
  }
  return out;
}

std::string file_name_part(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string folder_part(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? std::string{} : std::string(path.substr(0, cut));
}

std::string with_png_suffix(std::string_view path) {
  std::string out(path);
  // The length is tested first because size() - 4 would wrap round on a shorter text.
  if (out.size() < 4 || out.compare(out.size() - 4, 4, ".png") != 0) out += ".png";
  return out;
}

}  // namespace tl
