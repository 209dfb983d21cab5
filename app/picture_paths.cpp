/*
 * Plain text rules for picture paths: they cut, extend or rename the string and never touch the
 * disk. The save rules build on the name part, so dots in folder names do not count as extensions.
 */
#include "app/picture_paths.h"

#include "platform/picture_format.h"

namespace tl {

std::string jpg_to_png(std::string_view path) {
  std::string out(path);
  // Both texts have four characters, so the search resumes right after the replacement:
  // "a.jpg.jpg" gives "a.png.png".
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
  // The length test comes first, as size() - 4 would wrap round on a shorter text.
  if (out.size() < 4 || out.compare(out.size() - 4, 4, ".png") != 0) out += ".png";
  return out;
}

std::string with_picture_suffix(std::string_view path) {
  const std::string name = file_name_part(path);
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension: ".jpg" becomes ".jpg.png".
  if (dot != std::string::npos && dot > 0)
    for (std::string_view e : format_extensions())
      if (name.compare(dot + 1, std::string::npos, e) == 0) return std::string(path);
  return with_png_suffix(path);
}

std::string painted_name(std::string_view picture_path) {
  std::string name = file_name_part(picture_path);
  // Only the last extension goes: "a.b.jpg" gives "a.b-painted.png".
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? std::string() : name + "-painted.png";
}

}  // namespace tl
