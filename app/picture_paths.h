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
// The name as typed when it ends in the extension, in small letters, of a
// format the program writes (".png", ".jpg", ".tif", ".webp"...); else with
// ".png" appended, as with_png_suffix does (".PNG" still gets ".PNG.png").
std::string with_picture_suffix(std::string_view path);
// "NAME-painted.png" for a picture NAME.EXT: the name a save proposes, beside
// the picture and never the picture itself.
std::string painted_name(std::string_view picture_path);

}  // namespace tl
