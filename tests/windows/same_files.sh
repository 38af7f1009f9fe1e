#!/usr/bin/env bash
# The edit road through kestrup-cli on Linux and kestrup-cli.exe under wine: every bitmap, record,
# shp file and palette file the two write for the same steps is the same to the byte. PNG files
# come from two encoders (libpng, Windows Imaging) and may differ in their bytes; their pixels are
# checked through a pack of the folder, which must give the same shp file on both.
#   bash tests/windows/same_files.sh KESTRUP-CLI KESTRUP-CLI.EXE SAMPLES-DIR
set -Eeuo pipefail
linux=$1
windows=$2
samples=$3
export WINEDEBUG=${WINEDEBUG:--all}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
mkdir "$work/linux" "$work/windows"
for side in linux windows; do cp "$samples/demo.shp" "$samples/dusk.pal" "$work/$side/"; done

steps=(
  "show demo.shp 30 -o tank.bmp"
  "show demo.shp 30 --indexed -o tank8.bmp"
  "convert tank.bmp --like demo.shp 30 --record New_shp.sdf --shp New_shp.shp"
  "replace demo.shp 30 New_shp.sdf -o Bignew.shp"
  "append Bignew.shp New_shp.sdf -o Bignew2.shp"
  "collage demo.shp -o collage.bmp"
  "palette demo.shp 30 -o palette.bmp"
  "palette -o full.gpl"
  "palette demo.shp 30 -o winter.act"
  "palette demo.shp 30 -o winter.pal"
  "sp-show demo.shp 13 -o magnified.bmp"
  "export-all demo.shp pictures"
  "unpack demo.shp folder"
  "pack folder -o packed.shp"
  "--palette dusk.pal show demo.shp 5 -o dusk.bmp"
)
for step in "${steps[@]}"; do
  # shellcheck disable=SC2086
  (cd "$work/linux" && "$linux" $step > /dev/null 2> "$work/stderr") ||
    { cat "$work/stderr" >&2; echo "FAIL: linux: $step" >&2; exit 1; }
  # shellcheck disable=SC2086
  (cd "$work/windows" && wine "$windows" $step > /dev/null 2> "$work/stderr") ||
    { cat "$work/stderr" >&2; echo "FAIL: windows: $step" >&2; exit 1; }
done
for side in linux windows; do
  cp "$work/$side/demo.shp" "$work/$side/fixed.shp"
done
(cd "$work/linux" && "$linux" sp-write fixed.shp 13 49 59 0 0 -24 -16 25 9 > /dev/null)
(cd "$work/windows" && wine "$windows" sp-write fixed.shp 13 49 59 0 0 -24 -16 25 9 > /dev/null 2>&1)
diff -r -x '*.png' "$work/linux" "$work/windows"
count=$(find "$work/linux" -type f ! -name '*.png' | wc -l)
echo "same files: $count files written by both builds are the same to the byte"
