// The picture formats the program writes, one row each: the names a user may
// give, the extension it writes, its encoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image.h"
#include "platform/image_codec.h"

namespace tl {

enum class PictureFormat { Png, Jpeg, Bmp, Tiff, Webp, Avif, Heic };

// By name ("png", "jpg", "jpeg", "bmp", "tif", "tiff", "webp", "avif", "heic",
// "heif"), whatever the letter case.
std::optional<PictureFormat> format_named(std::string_view name);
// By a file name's extension (".png", ".jpg", ".tiff"...), whatever the letter case.
std::optional<PictureFormat> format_of_path(std::string_view path);
// The extension written for a format: ".png", ".jpg", ".bmp", ".tif", ".webp", ".avif", ".heic".
std::string_view extension_of(PictureFormat format);
// "png, jpg, bmp, tif, webp, avif or heic": the names, for messages.
std::string format_names();
// Every name a picture file's extension may have, without its dot: "png", "jpg", "jpeg"...
std::vector<std::string_view> format_extensions();
// Whether this build can write the format (HEIC and AVIF need libheif's
// encoders); a reason when it cannot.
bool can_write(PictureFormat format, std::string* reason = nullptr);
// Whether --quality changes the file.
bool is_lossy(PictureFormat format);

// Encodes `img`; `quality` (1..100) is read by the lossy formats only, `runner`
// (the threads that may share the work) by PNG only. `meta`, when given, is the
// profile and metadata the file carries.
bool encode_picture(const Image& img, PictureFormat format, int quality, std::vector<std::uint8_t>& out,
                    std::string* reason = nullptr, BandRunner* runner = nullptr, const PictureMeta* meta = nullptr);

// encode_picture of resize_smooth(img, w, h, runner): the same bytes. An area
// averaged picture is made a row (PNG: a band of rows) at a time, never held
// whole.
bool encode_picture_resized(const Image& img, int w, int h, PictureFormat format, int quality,
                            std::vector<std::uint8_t>& out, std::string* reason = nullptr,
                            BandRunner* runner = nullptr, const PictureMeta* meta = nullptr);

}  // namespace tl
