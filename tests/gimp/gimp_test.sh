#!/bin/sh
# The plug-in as GIMP runs it in batch mode, from a GIMP profile of the test's
# own that finds it in the build tree: a layer painted by plug-in-tachelune is
# what tachelune-render paints of the same picture, style and seed, and a style
# that does not exist is refused.
#   gimp_test.sh PLUGIN_DIR TACHELUNE_RENDER
set -eu
plugins=$1
render=$2
here=$(dirname "$0")
command -v gimp-console-2.10 >/dev/null || { echo "gimp-console-2.10 is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export GIMP2_DIRECTORY="$tmp/profile" HOME="$tmp"
mkdir -p "$GIMP2_DIRECTORY"
# GIMP's own plug-ins stay on the path: Script-Fu runs the batch.
echo "(plug-in-path \"\${gimp_dir}/plug-ins:\${gimp_plug_in_dir}/plug-ins:$plugins\")" > "$GIMP2_DIRECTORY/gimprc"
# GIMP's own libraries keep what they allocate until the end: not the plug-in's leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
python3 "$here/png.py" write "$tmp/in.png"

gimp() {
  timeout 120 gimp-console-2.10 -i -d -f -s -n -b "$1" -b '(gimp-quit 0)' >"$tmp/gimp.log" 2>&1
}
paint='(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE "@IN@" "@IN@")))
              (drawable (car (gimp-image-get-active-drawable image))))
         (plug-in-tachelune RUN-NONINTERACTIVE image drawable @STYLE@ 7)
         (file-png-save-defaults RUN-NONINTERACTIVE image drawable "@OUT@" "@OUT@"))'
for style in 12 36; do
  script=$(echo "$paint" | sed "s|@IN@|$tmp/in.png|g; s|@OUT@|$tmp/gimp-$style.png|g; s|@STYLE@|$style|")
  gimp "$script" || { cat "$tmp/gimp.log"; echo "gimp failed on style $style"; exit 1; }
  [ -f "$tmp/gimp-$style.png" ] || { cat "$tmp/gimp.log"; echo "no painting for style $style"; exit 1; }
  "$render" --quiet --style "$style" --seed 7 "$tmp/in.png" "$tmp/render-$style.png"
  python3 "$here/png.py" same "$tmp/gimp-$style.png" "$tmp/render-$style.png"
done

script=$(echo "$paint" | sed "s|@IN@|$tmp/in.png|g; s|@OUT@|$tmp/none.png|g; s|@STYLE@|99|")
gimp "$script" || true
[ ! -f "$tmp/none.png" ] || { echo "style 99 was painted"; exit 1; }
grep -q "no such style" "$tmp/gimp.log" || { cat "$tmp/gimp.log"; echo "style 99 not said"; exit 1; }
echo "gimp plug-in ok"
