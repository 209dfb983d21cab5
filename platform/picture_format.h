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

enum class PictureFormat { Png, Jpeg, Bmp };

// By name ("png", "jpg", "jpeg", "bmp"), whatever the letter case.
std::optional<PictureFormat> format_named(std::string_view name);
// By a file name's extension (".png", ".jpg", ".jpeg", ".bmp"), whatever the letter case.
std::optional<PictureFormat> format_of_path(std::string_view path);
// The extension written for a format: ".png", ".jpg", ".bmp".
std::string_view extension_of(PictureFormat format);
// "png, jpg or bmp": the names, for messages.
std::string format_names();

// Encodes `img`; `quality` (1..100) is read by JPEG only, `runner` (the
// threads that may share the work) by PNG only.
bool encode_picture(const Image& img, PictureFormat format, int quality, std::vector<std::uint8_t>& out,
                    std::string* reason = nullptr, BandRunner* runner = nullptr);

// encode_picture of resize_smooth(img, w, h, runner): the same bytes. An area
// averaged picture is made a row (PNG: a band of rows) at a time, never held
// whole.
bool encode_picture_resized(const Image& img, int w, int h, PictureFormat format, int quality,
                            std::vector<std::uint8_t>& out, std::string* reason = nullptr,
                            BandRunner* runner = nullptr);

}  // namespace tl
