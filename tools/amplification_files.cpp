// Writes the amplification set (tests/support/amplification_files.h) into
// FOLDER and lists it, one "NAME<TAB>what it is" a line, for
// scripts/bench-amplification.
#include <cstdio>
#include <filesystem>

#include "tests/support/amplification_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tl_amplification_files FOLDER\n", stderr);
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(argv[1], ec);
  const auto files = tl::test::write_amplification_files(argv[1]);
  if (files.empty()) {
    std::fprintf(stderr, "tl_amplification_files: cannot write into %s\n", argv[1]);
    return 1;
  }
  for (const auto& f : files) std::printf("%s\t%s\n", f.name.c_str(), f.what.c_str());
  return 0;
}
