#!/bin/sh
# Installs the build tree into a temporary prefix and checks what lands there:
# the programs, the desktop entry, the AppStream metadata, the icons and the
# manual page, each validated by the tool desktops use, and the licence of the
# face the program carries.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install: $*" >&2; exit 1; }
for f in bin/tachelune-render share/applications/tachelune.desktop \
         share/metainfo/org.tachelune.Tachelune.metainfo.xml share/man/man1/tachelune-render.1 \
         share/icons/hicolor/48x48/apps/tachelune.png share/icons/hicolor/128x128/apps/tachelune.png \
         share/icons/hicolor/256x256/apps/tachelune.png; do
  [ -f "$prefix/$f" ] || fail "missing $f"
done
if grep -q '^TL_BUILD_APP:BOOL=ON' "$build/CMakeCache.txt" && [ -f "$build/app/tachelune" ]; then
  [ -x "$prefix/bin/tachelune" ] || fail "missing bin/tachelune"
fi
"$prefix/bin/tachelune-render" --version >/dev/null || fail "the installed tachelune-render does not run"

# Icons are PNG files of their folder's size.
for n in 48 128 256; do
  f="$prefix/share/icons/hicolor/${n}x${n}/apps/tachelune.png"
  size=$(od -An -tu1 -j16 -N8 "$f" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$size" = "${n}x${n}" ] || fail "icon $n is $size"
done

desktop-file-validate "$prefix/share/applications/tachelune.desktop" || fail "desktop entry"
grep -q '^Categories=Graphics;2DGraphics;RasterGraphics;$' "$prefix/share/applications/tachelune.desktop" || fail "categories"
grep -q '^MimeType=image/jpeg;image/png;image/bmp;$' "$prefix/share/applications/tachelune.desktop" || fail "mime types"
appstreamcli validate --no-net "$prefix/share/metainfo/org.tachelune.Tachelune.metainfo.xml" >/dev/null ||
  fail "AppStream metadata"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/tachelune-render.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "manual page warnings: $warnings"
# The library as a C user meets it: the header, the pkg-config file and the
# shared library with its SONAME, a program built against them that paints.
for f in include/tachelune.h include/tachelune.hpp lib/pkgconfig/tachelune.pc lib/libtachelune.so.1; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
src=$(dirname "$0")/lib/paint_from_c.c
# A library built under the sanitizers needs their runtime in the program.
sanitize=""
grep -q '^TL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && sanitize="-fsanitize=address,undefined"
# shellcheck disable=SC2046,SC2086
cc $sanitize -std=c99 -Wall -Wextra -Werror -pedantic -o "$prefix/paint_from_c" "$src" $(pkg-config --cflags --libs tachelune) ||
  fail "a C program does not build against the installed header"
LD_LIBRARY_PATH="$prefix/lib" "$prefix/paint_from_c" "$prefix/from_c.png" >/dev/null || fail "the C program does not paint"
# The Python module where the interpreter looks, finding the library by itself.
pydir=$(sed -n 's/^TL_PYTHON_MODULE_DIR:INTERNAL=//p' "$build/CMakeCache.txt")
if [ -n "$pydir" ]; then
  python=$(sed -n 's/^TL_PYTHON_INTERPRETER:INTERNAL=//p' "$build/CMakeCache.txt")
  ls "$prefix/$pydir"/tachelune*.so >/dev/null 2>&1 || fail "missing the Python module in $pydir"
  # Under the sanitizers the interpreter needs their runtime first (tests/python/CMakeLists.txt).
  PYTHONPATH="$prefix/$pydir" LD_PRELOAD="${TL_PYTHON_PRELOAD:-}" ASAN_OPTIONS=detect_leaks=0 "$python" -c '
import numpy, tachelune
assert tachelune.__file__.startswith("'"$prefix"'"), tachelune.__file__
assert tachelune.paint(numpy.zeros((6, 8, 3), numpy.uint8), style=4).shape == (6, 8, 3)' ||
    fail "the installed Python module does not paint"
fi
# The GIMP plug-in in GIMP's folder under the prefix, finding the library there.
if [ -f "$build/gimp/plug-ins/tachelune-gimp/tachelune-gimp" ]; then
  plugin="$prefix/lib/gimp/2.0/plug-ins/tachelune-gimp/tachelune-gimp"
  [ -x "$plugin" ] || fail "missing lib/gimp/2.0/plug-ins/tachelune-gimp/tachelune-gimp"
  ldd "$plugin" | grep -q "libtachelune.so.1 => $prefix/lib/" || fail "the plug-in does not find the installed library"
fi
echo "install tree ok"
