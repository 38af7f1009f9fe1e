# Shared set-up of bench/compare.sh and bench/peak-memory.sh: installs what the comparisons need,
# builds kestrup-cli and the input writer in Release, and writes the inputs into a fresh folder.
# Sets KESTRUP_CLI, WORK (removed at exit) and the input paths.

bench_setup() {
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  "$root/scripts/install-deps"

  # ImageMagick and Pillow for the conversions to compare with, GNU time for peak memory, pigz
  # to compress beside the PNG export, Xlib for the timer of a window's start.
  local wanted=(imagemagick python3-pil time pigz libx11-dev) missing=() p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "bench: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" < /dev/null > /dev/null
  fi
  # The Debian binary itself, whatever else may stand first on the PATH.
  IM_CONVERT=/usr/bin/convert
  PYTHON=/usr/bin/python3
  GNU_TIME=/usr/bin/time

  WORK="$(mktemp -d "${TMPDIR:-/tmp}/kestrup-bench.XXXXXX")"
  trap 'rm -rf "$WORK"' EXIT
  local build="${KESTRUP_BENCH_BUILD:-$root/build-bench}"
  if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTRUP_GUI=OFF \
    -DKESTRUP_TESTS=OFF && cmake --build "$build" -j"$(nproc)" \
    --target kestrup-cli kestrup-bench-inputs kestrup_bench; } > "$WORK/build.log" 2>&1; then
    cat "$WORK/build.log" >&2
    return 1
  fi
  KESTRUP_CLI="${KESTRUP_CLI:-$build/src/cli/kestrup-cli}"
  BENCH="$build/bench/kestrup_bench"
  "$build/bench/kestrup-bench-inputs" "$WORK"
  RANDOM_BMP="$WORK/random.bmp"
  CANDIDATES_BMP="$WORK/candidates.bmp"
  BIG_SHP="$WORK/big.shp"
  ICONS_SHP="$WORK/icons.shp"
  CODES_SHP="$WORK/random_codes.shp"
  FRAMES_SHP="$WORK/frames.shp"
  RECORD="$WORK/new.sdf"
  "$KESTRUP_CLI" convert "$RANDOM_BMP" --record "$RECORD" > /dev/null
}

# Builds the GUI and the window timer in Release into build-bench-gui/ and finds a display (an
# Xvfb of its own when DISPLAY is not set, ended at exit). Sets KESTRUP_GUI_BIN, WINDOW_START and
# MINIMAL_WINDOW; fails, with the reason in GUI_SKIPPED, when they cannot be had.
gui_bench_setup() {
  local root build n
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build="${KESTRUP_BENCH_GUI_BUILD:-$root/build-bench-gui}"
  if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTRUP_GUI=ON \
    -DKESTRUP_TESTS=OFF && cmake --build "$build" -j"$(nproc)" \
    --target kestrup kestrup-window-start kestrup-minimal-window; } > "$WORK/gui-build.log" 2>&1; then
    GUI_SKIPPED="the GUI build failed"
    return 1
  fi
  KESTRUP_GUI_BIN="${KESTRUP_GUI_BIN:-$build/src/gui/kestrup}"
  WINDOW_START="$build/bench/kestrup-window-start"
  MINIMAL_WINDOW="$build/bench/kestrup-minimal-window"
  export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$WORK}"
  if [ -z "${DISPLAY:-}" ]; then
    for ((n = 90; n < 110; ++n)); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
    XVFB_PID=$!
    trap 'kill "$XVFB_PID" 2> /dev/null; rm -rf "$WORK" "${exports:-}"' EXIT
    export DISPLAY=":$n"
    for ((n = 0; n < 50; ++n)); do
      [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break
      sleep 0.1
    done
  fi
  # A first start of each, so that both find their libraries cached.
  if ! "$WINDOW_START" "$KESTRUP_GUI_BIN" > /dev/null 2>&1 ||
    ! "$WINDOW_START" "$MINIMAL_WINDOW" > /dev/null 2>&1; then
    GUI_SKIPPED="no window appeared on $DISPLAY"
    return 1
  fi
}

# Milliseconds since the epoch.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Runs a command with its output dropped after letting the disk catch up, and prints its wall time
# in milliseconds.
time_once() {
  sync
  local start end
  start=$(now_ms)
  "$@" > /dev/null 2>&1 || { echo "bench: failed: $*" >&2; return 1; }
  end=$(now_ms)
  echo $((end - start))
}

# Runs a command with its output dropped after letting the disk catch up, and prints its wall time
# in microseconds, read from the shell's own clock so that no other process is timed with it.
time_us() {
  sync
  local start end
  start=${EPOCHREALTIME//[!0-9]/}
  "$@" > /dev/null 2>&1 || { echo "bench: failed: $*" >&2; return 1; }
  end=${EPOCHREALTIME//[!0-9]/}
  echo $((end - start))
}

# The median of numbers given as arguments.
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
