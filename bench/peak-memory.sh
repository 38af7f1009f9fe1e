#!/usr/bin/env bash
# Peak memory (largest resident set, from GNU time) of every kestrup-cli command at the largest
# sizes: a 64 MB file of 9999 images, a file of 10000 images, a 640 x 480 image of random codes,
# a 640 x 480 bitmap of random colours, the largest export scale, and a build of many bitmaps.
# The commands that work on every image of a file (export-all, build, unpack, pack) use every
# core and are held to a target of their own, which does not grow with the image count. Then
# unpack, pack and remap of a file of 10000 pictures of 640 x 480 (target: under 128 MB, whatever
# the count), and pack of a manifest that names one picture 10000 times.
#
#   bash bench/peak-memory.sh        (KESTRUP_CLI=path to measure another build)
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_setup
LIMIT_KB=$((16 * 1024))
WHOLE_FILE_LIMIT_KB=$((64 * 1024))

worst=0
worst_whole=0
# Runs one command under GNU time and prints its peak resident set in KB.
peak() {
  local name=$1
  shift
  local kb
  if ! "$GNU_TIME" -f %M -o "$WORK/time.txt" "$KESTRUP_CLI" "$@" > /dev/null 2> "$WORK/err.txt"; then
    echo "$name: failed: $(cat "$WORK/err.txt")" >&2
    return 1
  fi
  kb=$(tail -1 "$WORK/time.txt")
  if [ "${WHOLE:-0}" = 1 ]; then
    ((kb > worst_whole)) && worst_whole=$kb
  else
    ((kb > worst)) && worst=$kb
  fi
  printf '%-44s %6d KB\n' "$name" "$kb"
}

cp "$BIG_SHP" "$WORK/patch.shp"
mkdir -p "$WORK/all-icons" "$WORK/all-big" "$WORK/scaled"
builds=()
for i in $(seq 1 200); do builds+=("$RANDOM_BMP"); done

peak "info (9999 images, 64 MB)" info "$BIG_SHP"
peak "info --json (9999 images, 64 MB)" info "$BIG_SHP" --json
peak "show 640 x 480 random codes -o bmp" show "$CODES_SHP" 1 -o "$WORK/show.bmp"
peak "show 640 x 480 random codes -o png" show "$CODES_SHP" 1 -o "$WORK/show.png"
peak "collage of 60 x 50 images (10000 images)" collage "$ICONS_SHP" -o "$WORK/collage.bmp"
peak "palette of an image (64 MB file)" palette "$BIG_SHP" 2 -o "$WORK/palette.bmp"
peak "export-all 640 x 480 --scale 8 --format png" export-all "$CODES_SHP" "$WORK/scaled" \
  --scale 8 --format png
peak "export-all 640 x 480 --scale 8 (bmp)" export-all "$CODES_SHP" "$WORK/scaled" --scale 8
peak "convert 640 x 480 random colours" convert "$RANDOM_BMP" --record "$WORK/c.sdf" \
  --shp "$WORK/c.shp" -o "$WORK/preview.bmp"
peak "replace (64 MB)" replace "$BIG_SHP" 5000 "$RECORD" -o "$WORK/replaced.shp"
peak "append (64 MB)" append "$BIG_SHP" "$RECORD" -o "$WORK/appended.shp"
peak "sp-show 640 x 480 random codes -o mag.bmp" sp-show "$CODES_SHP" 1 -o "$WORK/mag.bmp"
peak "sp-write (64 MB)" sp-write "$WORK/patch.shp" 5000 128 80 0 0 0 0 127 79
echo "largest: $worst KB (target: under $LIMIT_KB KB)"

# Whole files, on every core ($(nproc) threads).
WHOLE=1
peak "export-all (10000 images)" export-all "$ICONS_SHP" "$WORK/all-icons"
peak "export-all --format png (10000 images)" export-all "$ICONS_SHP" "$WORK/png-icons" \
  --format png
peak "export-all --format png (1000 frames 640 x 480)" export-all "$FRAMES_SHP" \
  "$WORK/png-frames" --format png
rm -rf "$WORK/png-frames"
icon_pictures=("$WORK"/all-icons/*.bmp)
peak "build of 200 random 640 x 480 bitmaps" build -o "$WORK/built.shp" "${builds[@]}"
peak "build of the 10000 icon pictures" build -o "$WORK/icons-built.shp" "${icon_pictures[@]}"
peak "unpack (10000 images)" unpack "$ICONS_SHP" "$WORK/unpacked"
peak "pack (10000 images)" pack "$WORK/unpacked" -o "$WORK/packed.shp"
echo "largest of these: $worst_whole KB (target: under $WHOLE_FILE_LIMIT_KB KB)"

# 10000 frames of 640 x 480 with a few shapes in them, as a game's large images are.
WHOLE=0
worst=0
"$IM_CONVERT" -size 640x480 xc:'rgb(40,120,40)' -fill 'rgb(200,180,60)' \
  -draw 'circle 320,240 320,40' -fill 'rgb(20,20,90)' -draw 'rectangle 40,40 200,440' \
  BMP3:"$WORK/frame.bmp"
frames=()
for i in $(seq 1 10000); do frames+=("$WORK/frame.bmp"); done
"$KESTRUP_CLI" build -o "$WORK/shape-frames.shp" "${frames[@]}" > /dev/null
peak "unpack (10000 pictures of 640 x 480)" unpack "$WORK/shape-frames.shp" "$WORK/shape-frames"
peak "pack (10000 pictures of 640 x 480)" pack "$WORK/shape-frames" -o "$WORK/packed.shp"
peak "remap (10000 images of 640 x 480)" remap "$WORK/shape-frames.shp" --map 1:2 -o "$WORK/remapped.shp"
sed -i 's/"picture":"[0-9]*\.png"/"picture":"00001.png"/' "$WORK/shape-frames/sprites.json"
peak "pack (one picture named 10000 times)" pack "$WORK/shape-frames" -o "$WORK/packed.shp"
echo "largest of the folder commands: $worst KB (target: under $((128 * 1024)) KB)"
