#!/usr/bin/env bash
# Builds the benchmarks in Release and prints the median of REPS runs (default 5) of each, pinned
# to one core. Arguments are passed on to the benchmark binary (e.g. --benchmark_filter=Collage).
#
#   bash bench/run.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps"
build="${KESTRUP_BENCH_BUILD:-$root/build-bench}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTRUP_GUI=OFF \
  -DKESTRUP_TESTS=OFF && cmake --build "$build" -j"$(nproc)" --target kestrup_bench; } \
  > "$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
pin=()
command -v taskset > /dev/null && pin=(taskset -c "$(($(nproc) - 1))")
"${pin[@]}" "$build/bench/kestrup_bench" --benchmark_repetitions="${REPS:-5}" \
  --benchmark_report_aggregates_only=true "$@" | grep -E '^(Benchmark|-|BM_)' |
  grep -vE '_(mean|stddev|cv) '
