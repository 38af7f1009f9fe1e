#!/usr/bin/env bash
# Whole-process timings, side by side in one run: kestrup-cli convert of a 640 x 480 bitmap of
# random colours against ImageMagick's remap to the same 255 candidate colours, and kestrup-cli
# replace and append on a 64 MB shp file against cp of that file. Each pair runs ROUNDS times
# (default 5) in turn, every run after a sync; the medians and their ratio are printed.
#
#   bash bench/compare.sh            (KESTRUP_CLI=path to compare another build)
set -euo pipefail
source "$(dirname "$0")/common.sh"
ROUNDS="${ROUNDS:-5}"
bench_setup

# Runs two commands ROUNDS times in turn; sets A_MS and B_MS to their median wall times.
pair() {
  local -n a_cmd=$1 b_cmd=$2
  local a=() b=() i
  for ((i = 0; i < ROUNDS; ++i)); do
    a+=("$(time_once "${a_cmd[@]}")")
    b+=("$(time_once "${b_cmd[@]}")")
  done
  A_MS=$(median "${a[@]}")
  B_MS=$(median "${b[@]}")
}

ratio() { awk -v x="$1" -v y="$2" 'BEGIN { if (y < 1) y = 1; printf "%.1f", x / y }'; }

echo "== median wall time of $ROUNDS runs each, $(nproc) cores"

kestrup_convert=("$KESTRUP_CLI" convert "$RANDOM_BMP" --record "$WORK/c.sdf" --shp "$WORK/c.shp")
im_remap=("$IM_CONVERT" "$RANDOM_BMP" +dither -remap "$CANDIDATES_BMP" "$WORK/im.bmp")
pair kestrup_convert im_remap
echo "convert 640 x 480 random colours: kestrup-cli ${A_MS} ms, ImageMagick remap ${B_MS} ms;" \
  "ImageMagick / kestrup-cli = $(ratio "$B_MS" "$A_MS") (target: at least 20)"

big_mb=$(($(stat -c %s "$BIG_SHP") / 1000000))
copy=(cp "$BIG_SHP" "$WORK/copy.shp")
kestrup_replace=("$KESTRUP_CLI" replace "$BIG_SHP" 5000 "$RECORD" -o "$WORK/replaced.shp")
pair kestrup_replace copy
echo "replace image 5000 of ${big_mb} MB: kestrup-cli ${A_MS} ms, cp ${B_MS} ms;" \
  "kestrup-cli / cp = $(ratio "$A_MS" "$B_MS") (target: at most 3)"

kestrup_append=("$KESTRUP_CLI" append "$BIG_SHP" "$RECORD" -o "$WORK/appended.shp")
pair kestrup_append copy
echo "append to ${big_mb} MB: kestrup-cli ${A_MS} ms, cp ${B_MS} ms;" \
  "kestrup-cli / cp = $(ratio "$A_MS" "$B_MS") (target: at most 3)"
