#!/usr/bin/env bash
# Whole-process timings, side by side in one run, each against a peer or a floor and its goal:
#   convert        kestrup-cli convert of a 640 x 480 bitmap of random colours, against Pillow's
#                  quantize(palette=..., dither=NONE) as a whole process, and ImageMagick's remap
#   matching       MatchColor in process, 307200 random colours, the matcher made fresh (ns/pixel)
#   replace/append on a 64 MB file, against cp of that file
#   export-all     10000 images into tmpfs, against cp -r of the same pictures
#   unpack, pack   the file of 10000 icons as a folder in tmpfs and back, against cp -r of that
#                  folder and cat of its files
#   build          a file of the 10000 pictures export-all wrote, against cat of the pictures
#   export-all png 1000 frames of 640 x 480 as PNG, against pigz -1 of the same raw indices, both
#                  on every core
#   GUI start      kestrup to its main window on the screen (Xvfb, splash on), against a minimal
#                  Qt 6 Widgets program showing one window
#   info           loading 9999 images of the 64 MB file, against cat of the file
#   start-up       kestrup-cli --help
# Each pair runs ROUNDS times (default 7) in turn, every run after a sync, on the core found
# fastest just before (see below); the medians, their ratio and the goal are printed, with "met"
# or "NOT met".
# The inputs, and the files replace, append and cp write, lie in a fresh folder in ${TMPDIR:-/tmp}
# (ext4 on the build machine): the rewrites and cp copy file to file there, so their ratio depends
# on that file system, whose type the first line names. export-all writes into /dev/shm (tmpfs).
#
#   bash bench/compare.sh            (KESTRUP_CLI=path to compare another build)
set -euo pipefail
source "$(dirname "$0")/common.sh"
ROUNDS="${ROUNDS:-7}"
bench_setup

# Runs two commands ROUNDS times in turn; sets A_US and B_US to their median wall times in
# microseconds.
pair() {
  local -n a_cmd=$1 b_cmd=$2
  local a=() b=() i
  for ((i = 0; i < ROUNDS; ++i)); do
    a+=("$(time_us "${a_cmd[@]}")")
    b+=("$(time_us "${b_cmd[@]}")")
  done
  A_US=$(median "${a[@]}")
  B_US=$(median "${b[@]}")
}

ms() { awk -v x="$1" 'BEGIN { printf (x < 10000 ? "%.1f" : "%.0f"), x / 1000 }'; }

# One line of the table: task, Kestrup, peer, ratio Kestrup / peer, goal (at most).
row() {
  local task=$1 ours=$2 peer=$3 goal=$4
  awk -v t="$task" -v a="$ours" -v b="$peer" -v g="$goal" 'BEGIN {
    if (b < 1) b = 1
    r = a / b
    printf "%-44s %9.1f ms %9.1f ms  %6.2f  <= %-5s %s\n", t, a / 1000, b / 1000, r, g,
      (r <= g ? "met" : "NOT met")
  }'
}

echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), median wall time of $ROUNDS paired runs, $(nproc) cores," \
  "load $(cut -d' ' -f1-3 /proc/loadavg), files on $(findmnt -n -o FSTYPE -T "$WORK" 2> /dev/null || stat -f -c %T "$WORK")"
printf '%-44s %12s %12s  %6s  %s\n' task kestrup-cli "peer/floor" ratio goal

# The cores of a virtual machine do not all run at the same speed: on the build machine a few of
# them, changing from minute to minute, run a plain loop at two to four times its usual time while
# the host runs other work, and a process that lands on one of them takes that much longer. So
# before each task the core that runs a fixed loop (the plain scan of 307200 colours) fastest is
# chosen, and both sides of the pair run there, in turn; the last line names the cores chosen with
# their figures, and the slowest core seen. Only the pairs where a side works on several threads
# (ImageMagick's remap, export-all, unpack, pack, build, pigz, the GUI) run on every core.
CHOSEN=()
SLOWEST=0
# The cores this script may use, read once: a pinned shell sees only its own.
ALLOWED=$(taskset -cp $$ | sed 's/.*: //')
CORE_LIST=()
IFS=, read -ra parts <<< "$ALLOWED"
for part in "${parts[@]}"; do
  for ((c = ${part%-*}; c <= ${part#*-}; ++c)); do CORE_LIST+=("$c"); done
done
# This shell, and what it starts from now on, runs on the fastest core (pin) or on every core.
pin() {
  local c ms best_ms=999999
  for c in "${CORE_LIST[@]}"; do
    ms=$(taskset -c "$c" "$BENCH" --benchmark_filter='BM_LinearScan307200Random/noFlash:0$' \
      --benchmark_min_time=0.1 2> /dev/null | awk '/BM_LinearScan/ { print $2; exit }')
    ms=${ms%%.*}
    ms=${ms:-999999}
    if ((ms < best_ms)); then best_ms=$ms CORE=$c; fi
    if ((ms > SLOWEST)); then SLOWEST=$ms; fi
  done
  CHOSEN+=("$CORE ($best_ms ms)")
  taskset -cp "$CORE" $$ > /dev/null
}
unpin() { taskset -cp "$ALLOWED" $$ > /dev/null; }

# Pillow's conversion to the same 255 candidates, as a whole process; its palette image is made
# from the candidates bitmap (one pixel a candidate), padded to 256 entries with the first.
cat > "$WORK/pillow.py" << 'EOF'
import sys
from PIL import Image
colours = list(Image.open(sys.argv[2]).convert("RGB").getdata())
colours += [colours[0]] * (256 - len(colours))
palette = Image.new("P", (1, 1))
palette.putpalette([v for c in colours[:256] for v in c])
Image.open(sys.argv[1]).convert("RGB").quantize(palette=palette, dither=Image.Dither.NONE).save(
    sys.argv[3])
EOF
kestrup_convert=("$KESTRUP_CLI" convert "$RANDOM_BMP" --record "$WORK/c.sdf" --shp "$WORK/c.shp")
pillow=("$PYTHON" "$WORK/pillow.py" "$RANDOM_BMP" "$CANDIDATES_BMP" "$WORK/pillow.bmp")
pin
pair kestrup_convert pillow
row "convert 640 x 480 random colours / Pillow" "$A_US" "$B_US" 0.10
convert_us=$A_US
im_remap=("$IM_CONVERT" "$RANDOM_BMP" +dither -remap "$CANDIDATES_BMP" "$WORK/im.bmp")
unpin
pair kestrup_convert im_remap
row "convert / ImageMagick remap" "$A_US" "$B_US" 0.05

# In process: the benchmark of a matcher made for one picture (Google Benchmark's median).
pin
match_ms=$("$BENCH" --benchmark_filter='BM_ColorMatcherFresh307200Random/noFlash:0/block:0$' \
  --benchmark_repetitions="$ROUNDS" --benchmark_report_aggregates_only=true 2> /dev/null |
  awk '/_median/ { print $2; exit }')
awk -v m="$match_ms" 'BEGIN { ns = m * 1e6 / 307200
  printf "%-44s %9.2f ns/pixel                     <= 5     %s\n", "MatchColor, fresh matcher, random colours", ns,
    (ns <= 5 ? "met" : "NOT met") }'

big_mb=$(($(stat -c %s "$BIG_SHP") / 1000000))
copy=(cp "$BIG_SHP" "$WORK/copy.shp")
pin
kestrup_replace=("$KESTRUP_CLI" replace "$BIG_SHP" 5000 "$RECORD" -o "$WORK/replaced.shp")
pair kestrup_replace copy
row "replace image 5000 of ${big_mb} MB / cp" "$A_US" "$B_US" 1.3

pin
kestrup_append=("$KESTRUP_CLI" append "$BIG_SHP" "$RECORD" -o "$WORK/appended.shp")
pair kestrup_append copy
row "append to ${big_mb} MB / cp" "$A_US" "$B_US" 1.3

# export-all into tmpfs, against copying the pictures it writes there.
shm="${BENCH_TMPFS:-/dev/shm}"
[ -d "$shm" ] && [ -w "$shm" ] || shm="$WORK"
exports="$(mktemp -d "$shm/kestrup-export.XXXXXX")"
trap 'rm -rf "$WORK" "$exports"' EXIT
"$KESTRUP_CLI" export-all "$ICONS_SHP" "$exports/pictures" > /dev/null 2>&1
kestrup_export=(bash -c 'rm -rf "$1" && exec "$0" export-all "$2" "$1"' "$KESTRUP_CLI" \
  "$exports/out" "$ICONS_SHP")
copy_pictures=(bash -c 'rm -rf "$1" && exec cp -r "$2" "$1"' _ "$exports/copy" "$exports/pictures")
unpin
pair kestrup_export copy_pictures
row "export-all 10000 images into tmpfs / cp -r" "$A_US" "$B_US" 1.2

# The sprite-folder commands on the same file, in tmpfs: unpack against copying the folder it
# writes, pack against reading that folder's files (cached), build against reading its pictures.
"$KESTRUP_CLI" unpack "$ICONS_SHP" "$exports/folder" > /dev/null 2>&1
kestrup_unpack=(bash -c 'rm -rf "$1" && exec "$0" unpack "$2" "$1"' "$KESTRUP_CLI" \
  "$exports/unpacked" "$ICONS_SHP")
copy_folder=(bash -c 'rm -rf "$1" && exec cp -r "$2" "$1"' _ "$exports/copy" "$exports/folder")
unpin
pair kestrup_unpack copy_folder
row "unpack 10000 icons into tmpfs / cp -r" "$A_US" "$B_US" 1.5
kestrup_pack=("$KESTRUP_CLI" pack "$exports/folder" -o "$exports/packed.shp")
cat_folder=(bash -c 'exec cat "$0"/* > /dev/null' "$exports/folder")
pair kestrup_pack cat_folder
row "pack 10000 icons from tmpfs / cat" "$A_US" "$B_US" 1.5
kestrup_build=(bash -c 'exec "$0" build -o "$1" "$2"/*.bmp' "$KESTRUP_CLI" "$exports/built.shp" \
  "$exports/pictures")
cat_pictures=(bash -c 'exec cat "$0"/*.bmp > /dev/null' "$exports/pictures")
unpin
pair kestrup_build cat_pictures
row "build of 10000 pictures / cat" "$A_US" "$B_US" 1.5
rm -rf "$exports/folder" "$exports/unpacked" "$exports/copy" "$exports/out"

# 1000 frames of 640 x 480 as PNG against pigz -1 over their raw indices (the indexed bitmaps'
# pixel rows, 307 MB), both on every core.
"$KESTRUP_CLI" export-all "$FRAMES_SHP" "$exports/indexed" --indexed > /dev/null 2>&1
"$PYTHON" - "$exports/indexed" "$exports/frames.raw" << 'EOF'
import glob, sys
with open(sys.argv[2], "wb") as out:
    for name in sorted(glob.glob(sys.argv[1] + "/*.bmp")):
        b = open(name, "rb").read()
        out.write(b[int.from_bytes(b[10:14], "little"):])
EOF
rm -rf "$exports/indexed"
kestrup_frames=(bash -c 'rm -rf "$1" && exec "$0" export-all "$2" "$1" --format png' \
  "$KESTRUP_CLI" "$exports/frames" "$FRAMES_SHP")
pigz_frames=(bash -c 'exec pigz -1 -c "$0" > "$1"' "$exports/frames.raw" "$exports/frames.gz")
unpin
pair kestrup_frames pigz_frames
row "export-all --format png 1000 frames / pigz -1" "$A_US" "$B_US" 2
rm -rf "$exports/frames" "$exports/frames.raw" "$exports/frames.gz"

kestrup_info=("$KESTRUP_CLI" info "$BIG_SHP")
cat_big=(bash -c 'exec cat "$0" > /dev/null' "$BIG_SHP")
pin
pair kestrup_info cat_big
row "info, 9999 images of ${big_mb} MB / cat" "$A_US" "$B_US" 1.2

# Start-up: the median wall and CPU time of the process alone, from the rusage of each run. The
# process is started with posix_spawn: a child forked by subprocess.Popen first closes every file
# descriptor Python may hold, and that work, done before the exec, was counted as ours (about
# 0.6 ms of CPU).
pin
"$PYTHON" - "$ROUNDS" "$KESTRUP_CLI" << 'EOF'
import os, statistics, sys, time
walls, cpus, faults = [], [], []
null = os.open(os.devnull, os.O_WRONLY)
for _ in range(max(int(sys.argv[1]), 1) * 3):
    start = time.perf_counter()
    pid = os.posix_spawn(sys.argv[2], [sys.argv[2], "--help"], os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
    _, _, use = os.wait4(pid, 0)
    walls.append(time.perf_counter() - start)
    cpus.append(use.ru_utime + use.ru_stime)
    faults.append(use.ru_minflt)
wall, cpu = statistics.median(walls) * 1000, statistics.median(cpus) * 1000
print("%-44s %9.1f ms (CPU %.1f ms, %d page faults)  <= 2 ms CPU  %s" % (
    "start-up (kestrup-cli --help)", wall, cpu, statistics.median(faults),
    "met" if cpu <= 2 else "NOT met"))
EOF

# The start of the windows: the time from the start of a program to its first window mapped on
# an X screen (kestrup-window-start), kestrup with its splash against a minimal Qt 6 Widgets
# program. Both run on every core, as a desktop starts them; on Xvfb when no display is set.
unpin
if gui_bench_setup; then
  starts_a=() starts_b=()
  for ((i = 0; i < ROUNDS * 3; ++i)); do
    starts_a+=("$("$WINDOW_START" "$KESTRUP_GUI_BIN" 2> /dev/null)")
    starts_b+=("$("$WINDOW_START" "$MINIMAL_WINDOW" 2> /dev/null)")
  done
  row "GUI start to the main window / minimal Qt" "$(median "${starts_a[@]}")" \
    "$(median "${starts_b[@]}")" 1.3
else
  echo "GUI start: skipped ($GUI_SKIPPED)"
fi
echo "tasks on one core ran on core ${CHOSEN[*]}; the plain loop took up to $SLOWEST ms on the slowest"
