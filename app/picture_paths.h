// The name rules of the load and save commands. Paths are the user's text, kept
// as typed; "\" and "/" both separate folders.
#pragma once

#include <string>
#include <string_view>

namespace tl {

// Every ".jpg" becomes ".png" (letter case counts: ".JPG" stays).
std::string jpg_to_png(std::string_view path);
// The text after the last "\" or "/".
std::string file_name_part(std::string_view path);
// The text up to the last "\" or "/" (empty when there is none).
std::string folder_part(std::string_view path);
// ".png" appended unless the last four characters are exactly ".png".
std::string with_png_suffix(std::string_view path);

}  // namespace tl
