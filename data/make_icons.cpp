// Draws the application icon in the hicolor sizes from the mascot the program
// carries: make_icons OUTDIR writes OUTDIR/<n>x<n>/apps/tachelune.png.
#include <cstdio>
#include <filesystem>
#include <string>

#include "assets/embedded.h"
#include "platform/image_codec.h"
#include "platform/resize.h"

// Decodes the embedded picture once and makes each size from that one image, never from another
// size. The first failed write ends the run with 1, leaving the sizes already written in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_icons OUTDIR\n", stderr);
    return 2;
  }
  tl::Image mascot;
  if (!tl::decode_embedded_picture(1, mascot)) {
    std::fputs("make_icons: the stored mascot does not decode\n", stderr);
    return 1;
  }
  for (int size : {48, 128, 256}) {
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::error_code ec;
    // Passing ec keeps this from throwing; a directory that cannot be made shows up as the failed
    // write below.
    std::filesystem::create_directories(dir, ec);
    // Only the width is compared; on a match the pixels are copied without resampling.
    const tl::Image icon = size == mascot.width ? mascot : tl::resize_mitchell(mascot, size, size);
    std::string reason;
    if (!tl::encode_png_file(icon, (dir / "tachelune.png").string(), &reason)) {
      std::fprintf(stderr, "make_icons: %s: %s\n", (dir / "tachelune.png").c_str(), reason.c_str());
      return 1;
    }
  }
  return 0;
}
