// tachelune-render: the headless front end. Until the styles land it only
// reports its version.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("tachelune-render Version 1.14");
    return 0;
  }
  std::fputs("usage: tachelune-render [options] INPUT OUTPUT (painting is not built yet)\n", stderr);
  return 2;
}
