// Renders the style thumbnails that the program carries (stored pictures 2..17
// and 37 on) and writes them as picture_02.png .. into the
// folder given.
// Each is a landscape drawn here in code, painted by its style through the core
// with a fixed seed on a canvas a few times the thumbnail's size, then shrunk by
// area averaging. The files are checked in: the core embeds them, so this
// program, which needs the core, cannot run while the core is being built.
//
//   render_thumbnails FOLDER [--sheet FILE]
//
// --sheet also writes every thumbnail enlarged on one sheet, for review.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/image_codec.h"
#include "platform/resize.h"
#include "tachelune.hpp"

namespace {

constexpr std::uint64_t kSeed = 1414;

struct Thumbnail {
  int picture, style, w, h, bpp;
  // Canvas pixels per thumbnail pixel. The recipes' marks have fixed sizes in
  // pixels, so each style has the scale at which they still read at 64 pixels:
  // small for the crosses and flakes, large for the washes and blurs, which
  // only cover the picture in patches on a canvas near the window's size.
  int scale;
};

// Stored picture, the style whose list entry shows its slot, format and scale.
// Style 35 ("No Work") shares slot 153 with style 9, which is the one shown.
constexpr Thumbnail kThumbnails[] = {
    {2, 3, 64, 48, 3, 2},   {3, 9, 64, 49, 3, 3},   {4, 8, 64, 48, 3, 3},   {5, 10, 64, 48, 3, 6},
    {6, 4, 64, 48, 3, 1},   {7, 0, 64, 48, 3, 2},   {8, 5, 64, 48, 3, 1},   {9, 2, 64, 48, 3, 1},
    {10, 1, 64, 48, 3, 1},  {11, 7, 64, 48, 3, 2},  {12, 6, 64, 48, 3, 8},  {13, 11, 64, 48, 3, 11},
    {14, 31, 64, 64, 4, 2}, {15, 32, 64, 64, 4, 1}, {16, 33, 64, 64, 3, 2}, {17, 34, 64, 64, 3, 3},
};
// From the first flow style on, picture 37 + k is style 36 + k's, painted as the flow styles are.
constexpr int kFirstAddedStyle = 36, kFirstAddedPicture = 37;
constexpr Thumbnail added_thumbnail(int style) {
  return {kFirstAddedPicture + style - kFirstAddedStyle, style, 64, 48, 3, 6};
}

struct Rgb {
  double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Smooth value noise in 0..1 with features about 1/freq apart: the texture that
// gives a style's strokes something to pick up, as the grain of a photograph does.
double noise(double x, double y, double freq) {
  auto corner = [](int i, int j) {
    std::uint32_t h = static_cast<std::uint32_t>(i) * 73856093u ^ static_cast<std::uint32_t>(j) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFF) / 65535.0;
  };
  const double fx = (x + 3) * freq, fy = (y + 3) * freq;
  const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  const double tx = fx - ix, ty = fy - iy;
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double top = corner(ix, iy) + (corner(ix + 1, iy) - corner(ix, iy)) * sx;
  const double bottom = corner(ix, iy + 1) + (corner(ix + 1, iy + 1) - corner(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

Rgb shade(Rgb c, double amount) {
  return {std::clamp(c.r + amount, 0.0, 255.0), std::clamp(c.g + amount, 0.0, 255.0), std::clamp(c.b + amount, 0.0, 255.0)};
}

// The sample landscape at (x, y): y from 0 (top) to 1 (bottom), x centred on 0.
// Everything that matters lies within |x| < 0.5, so a square frame keeps it.
Rgb scene(double x, double y) {
  // Sky, deep at the top, pale at the horizon.
  Rgb c = shade(mix({35, 80, 190}, {175, 215, 245}, y / 0.55), 14 * (noise(x, y, 6) - 0.5));
  // The sun with a warm rim.
  const double sun = std::hypot(x - 0.27, y - 0.19);
  if (sun < 0.13) c = mix({255, 150, 40}, c, (sun - 0.105) / 0.025);
  if (sun < 0.1) c = {255, 228, 70};
  // A cloud of three puffs.
  if (std::hypot(x + 0.12, y - 0.14) < 0.06 || std::hypot(x + 0.04, y - 0.12) < 0.075 ||
      std::hypot(x - 0.05, y - 0.15) < 0.05 || (y > 0.13 && y < 0.19 && x > -0.17 && x < 0.09))
    c = mix({250, 250, 252}, {200, 210, 225}, (y - 0.08) / 0.11);
  // Far blue-green hills, then the near meadow.
  const double far = 0.5 + 0.05 * std::sin(x * 9.0 + 0.7) + 0.03 * std::sin(x * 23.0);
  if (y > far) c = shade(mix({95, 140, 125}, {70, 115, 90}, (y - far) / 0.15), 40 * (noise(x, y, 20) - 0.5));
  const double near = 0.64 + 0.045 * std::sin(x * 6.0 - 1.2);
  if (y > near)
    c = shade(mix({120, 190, 55}, {45, 120, 30}, (y - near) / 0.36),
              50 * (noise(x, y, 12) - 0.5) + 30 * (noise(x * 4, y * 0.5, 40) - 0.5));
  // A path winding down to the front.
  const double path_x = 0.12 + (y - near) * 0.9 + 0.04 * std::sin(y * 14.0);
  if (y > near && std::abs(x - path_x) < 0.01 + (y - near) * 0.22) c = {215, 185, 130};
  // A house with a red roof, a door and a window.
  const double hx0 = 0.08, hx1 = 0.3, hy0 = 0.5, hy1 = 0.66;
  if (x > hx0 && x < hx1 && y > hy0 && y < hy1) {
    c = {238, 228, 205};
    if (x > 0.17 && x < 0.21 && y > 0.58) c = {90, 50, 30};
    if (x > 0.235 && x < 0.275 && y > 0.545 && y < 0.585) c = {60, 110, 170};
  }
  if (y <= hy0 && y > hy0 - 0.12 && std::abs(x - (hx0 + hx1) / 2) < (y - (hy0 - 0.12)) / 0.12 * 0.14)
    c = {200, 45, 35};
  // The tree: a trunk and a round crown with a lit side.
  if (x > -0.33 && x < -0.28 && y > 0.42 && y < 0.76) c = {105, 65, 30};
  const double crown = std::hypot((x + 0.305) / 1.1, y - 0.36);
  if (crown < 0.16)
    c = shade(mix({95, 175, 60}, {25, 95, 35}, (x + 0.42) / 0.22 + (y - 0.28) / 0.3), 60 * (noise(x, y, 35) - 0.5));
  // Poppies and buttercups in the grass at the front.
  const double fx[] = {-0.46, -0.38, -0.2, -0.12, 0.02, 0.33, 0.42, 0.47, -0.05};
  const double fy[] = {0.86, 0.93, 0.84, 0.95, 0.9, 0.83, 0.92, 0.8, 0.78};
  for (int i = 0; i < 9; ++i)
    if (std::hypot(x - fx[i], y - fy[i]) < 0.022) c = i % 3 == 2 ? Rgb{250, 215, 40} : Rgb{225, 30, 35};
  return c;
}

// The scene over a w x h area, 3 x 3 samples per pixel for clean edges.
tl::Image render_scene(int w, int h) {
  tl::Image img(w, h, 3);
  const double unit = static_cast<double>(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb sum{0, 0, 0};
      for (int sy = 0; sy < 3; ++sy)
        for (int sx = 0; sx < 3; ++sx) {
          const Rgb c = scene((x + (sx + 0.5) / 3 - w / 2.0) / unit, (y + (sy + 0.5) / 3) / unit);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      std::uint8_t* p = img.at(x, y);
      p[0] = static_cast<std::uint8_t>(std::lround(sum.r / 9));
      p[1] = static_cast<std::uint8_t>(std::lround(sum.g / 9));
      p[2] = static_cast<std::uint8_t>(std::lround(sum.b / 9));
    }
  return img;
}

// Paints the scene with one style on a canvas whose painted area, from (1, 1)
// on, is w x h (row 0 and column 0 are the canvas's untouched edge).
tl::Image paint(int style, int w, int h) {
  // The control is 4 pixels wider and taller than the surface it holds.
  const int control_w = w + 5, control_h = h + 5;
  // As loaded: the picture at the control's size, its first row and column
  // under the canvas edge.
  tl::Image picture(control_w, control_h, 3);
  const tl::Image art = render_scene(w, h);
  for (int y = 0; y < control_h; ++y)
    for (int x = 0; x < control_w; ++x) {
      const std::uint8_t* from = art.at(std::clamp(x - 1, 0, w - 1), std::clamp(y - 1, 0, h - 1));
      std::copy(from, from + 3, picture.at(x, y));
    }
  tachelune::Request r;
  r.style(style).seed(kSeed).threads(1).size(TL_SIZE_CANVAS_KEPT, control_w, control_h);
  const tl_pixels pixels{picture.pixels.data(), control_w, control_h, 3, picture.stride()};
  const tachelune::Image painted = tachelune::paint(r, pixels);
  tl::Image out(w, h, 3);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = painted.data() + painted.stride() * (y + 1) + 3;
    std::copy(row, row + 3 * w, out.at(0, y));
  }
  return out;
}

// Opaque with rounded corners, antialiased: the two list entries whose
// thumbnails carry alpha.
tl::Image with_rounded_corners(const tl::Image& rgb) {
  constexpr double kRadius = 7.0;
  tl::Image out(rgb.width, rgb.height, 4);
  for (int y = 0; y < rgb.height; ++y)
    for (int x = 0; x < rgb.width; ++x) {
      const double cx = std::clamp(x + 0.5, kRadius, rgb.width - kRadius);
      const double cy = std::clamp(y + 0.5, kRadius, rgb.height - kRadius);
      const double inside = kRadius - std::hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5;
      std::uint8_t* p = out.at(x, y);
      std::copy(rgb.at(x, y), rgb.at(x, y) + 3, p);
      p[3] = static_cast<std::uint8_t>(std::lround(255 * std::clamp(inside, 0.0, 1.0)));
    }
  return out;
}

// Every thumbnail enlarged `zoom` times on the window's green, four to a row,
// alpha shown over that green.
tl::Image contact_sheet(const std::vector<tl::Image>& thumbs, int zoom) {
  constexpr int kPerRow = 4, kGap = 8;
  const int cell_w = 64 * zoom + kGap, cell_h = 64 * zoom + kGap;
  const int rows = (static_cast<int>(thumbs.size()) + kPerRow - 1) / kPerRow;
  tl::Image sheet(kPerRow * cell_w + kGap, rows * cell_h + kGap, 3);
  for (std::size_t i = 0; i < sheet.pixels.size(); i += 3) {
    sheet.pixels[i] = 0x1D, sheet.pixels[i + 1] = 0x34, sheet.pixels[i + 2] = 0x1A;
  }
  for (std::size_t n = 0; n < thumbs.size(); ++n) {
    const tl::Image& t = thumbs[n];
    const int ox = kGap + static_cast<int>(n % kPerRow) * cell_w, oy = kGap + static_cast<int>(n / kPerRow) * cell_h;
    for (int y = 0; y < t.height * zoom; ++y)
      for (int x = 0; x < t.width * zoom; ++x) {
        const std::uint8_t* p = t.at(x / zoom, y / zoom);
        std::uint8_t* q = sheet.at(ox + x, oy + y);
        const int a = t.bytes_per_pixel == 4 ? p[3] : 255;
        for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>((p[c] * a + q[c] * (255 - a) + 127) / 255);
      }
  }
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder, sheet_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sheet" && i + 1 < argc) {
      sheet_path = argv[++i];
    } else if (folder.empty() && !arg.empty() && arg[0] != '-') {
      folder = arg;
    } else {
      folder.clear();
      break;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: render_thumbnails FOLDER [--sheet FILE]\n");
    return 2;
  }

  std::vector<tl::Image> done;
  done.push_back(tl::resize_box_average(render_scene(256, 192), 64, 48));  // the sample leads the sheet
  std::vector<Thumbnail> all(std::begin(kThumbnails), std::end(kThumbnails));
  for (int style = kFirstAddedStyle; style < tl_list_count(TL_STYLES); ++style) all.push_back(added_thumbnail(style));
  for (const Thumbnail& t : all) {
    std::fprintf(stderr, "picture %2d: style %2d \"%s\"\n", t.picture, t.style, tl_list_label(TL_STYLES, t.style));
    tl::Image thumb = tl::resize_box_average(paint(t.style, t.w * t.scale, t.h * t.scale), t.w, t.h);
    if (t.bpp == 4) thumb = with_rounded_corners(thumb);
    char name[32];
    std::snprintf(name, sizeof name, "/picture_%02d.png", t.picture);
    std::string reason;
    if (!tl::encode_png_file(thumb, folder + name, &reason)) {
      std::fprintf(stderr, "render_thumbnails: %s%s: %s\n", folder.c_str(), name, reason.c_str());
      return 1;
    }
    done.push_back(std::move(thumb));
  }
  if (!sheet_path.empty()) {
    std::string reason;
    if (!tl::encode_png_file(contact_sheet(done, 4), sheet_path, &reason)) {
      std::fprintf(stderr, "render_thumbnails: %s: %s\n", sheet_path.c_str(), reason.c_str());
      return 1;
    }
  }
  return 0;
}
