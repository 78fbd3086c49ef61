#!/usr/bin/env bash
# Checks the committed icons: the icons script makes them again unchanged; the Windows icon
# holds exactly the 16, 24, 32, 48 and 256 px entries; every hicolor size is square, of its
# size, with transparent corners; the 256 px master is the tray image on a square canvas; the
# scalable drawing looks like the master; the symbolic one is of filled shapes only; and the
# build's window image is the icon's largest entry without its transparent rows. (Their clean
# edges: the icon tests, orvella-icon-tests.)
#   icons_test.sh <icons folder> <build folder>
set -euo pipefail
icons=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
id=it.orvella.drive
hicolor=$icons/hicolor
# Pixels that differ between two images (0 when they are the same picture).
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
# Whether two images are the same picture but for the smoothing of edges, which another
# version of the rasteriser may do a little differently (normalised RMSE below 1 %).
alike() {
  local error
  error=$(compare -metric RMSE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
  awk -v e="$error" 'BEGIN { exit !(e < 0.01) }'
}

# The script run again on a copy gives the same pictures.
cp -r "$icons" "$work/icons"
"$work/icons/generate"
(cd "$icons" && find . -name '*.png' -o -name '*.svg') | while read -r file; do
  if [[ $file == *.svg ]]; then
    cmp -s "$icons/$file" "$work/icons/$file" || fail "$file is not what the script draws"
  else
    alike "$icons/$file" "$work/icons/$file" || fail "$file is not what the script draws"
  fi
done
[ "$(find "$work/icons" -newer "$work/icons/generate" -type f | wc -l)" -gt 0 ] ||
  fail "the script wrote nothing"

entries=$(identify -format '%wx%h %[channels]\n' "$icons/icon.ico")
[ "$entries" = "$(printf '%s srgba\n' 16x16 24x24 32x32 48x48 256x256)" ] ||
  fail "icon.ico holds: $entries"
for index in 0 1 2 3 4; do
  size=$(identify -format '%w' "$icons/icon.ico[$index]")
  [ "$(differing "$icons/icon.ico[$index]" "$hicolor/${size}x$size/apps/$id.png")" = 0 ] ||
    fail "the $size px entry of icon.ico is not the hicolor image"
done

master=$hicolor/256x256/apps/$id.png
for size in 16 24 32 48 64 128 256; do
  file=$hicolor/${size}x$size/apps/$id.png
  [ "$(identify -format '%wx%h %[channels]' "$file")" = "${size}x$size srgba" ] ||
    fail "$file is $(identify -format '%wx%h %[channels]' "$file")"
  # The corners are transparent, the middle opaque: the mark is drawn, centred.
  [ "$(convert "$file" -format '%[fx:p{0,0}.a == 0 && p{w-1,h-1}.a == 0 && p{w/2,h/2}.a == 1]' info:)" = 1 ] ||
    fail "$file does not show the mark on a transparent canvas"
done
convert "$master" -gravity center -crop 256x239+0+0 +repage "PNG32:$work/cropped.png"
[ "$(differing "$work/cropped.png" "$icons/icon.png")" = 0 ] ||
  fail "the master is not the tray image centred on a square canvas"

# Scalable: drawn at 256 px by librsvg, as the desktop draws it, it matches the master but for
# the edges' smoothing (normalised root mean square error below 3 %).
rsvg-convert -w 256 -h 256 "$hicolor/scalable/apps/$id.svg" -o "$work/scalable.png"
error=$(compare -metric RMSE "$work/scalable.png" "$master" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
awk -v e="$error" 'BEGIN { exit !(e < 0.03) }' || fail "the scalable drawing differs: $error"

symbolic=$hicolor/symbolic/apps/$id-symbolic.svg
rsvg-convert -w 16 -h 16 "$symbolic" -o "$work/symbolic.png"
! grep -q 'stroke' "$symbolic" || fail "the symbolic drawing uses strokes"
[ "$(grep -o 'fill="#[0-9a-fA-F]*"' "$symbolic" | sort -u | wc -l)" = 1 ] ||
  fail "the symbolic drawing uses more than one colour"

cmp -s "$build/src/config/window_icon.rgba" "$build/src/config/tray_icon.rgba" ||
  fail "the window image is not the tray image"
echo "icons: 5 Windows entries, 7 hicolor sizes, scalable within $error of the master"
