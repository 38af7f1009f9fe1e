#!/usr/bin/env bash
# kestrup-cli.exe under wine on many threads: the whole-file commands give with --jobs 8 the very
# files and messages they give with --jobs 1, and every worker thread ends cleanly (a thread that
# ends must not take the program down, which a crash report of wine's on stderr would show).
#   bash tests/windows/threads.sh KESTRUP-CLI.EXE SAMPLES-DIR
set -Eeuo pipefail
cli=$1
samples=$2
export WINEDEBUG=${WINEDEBUG:--all}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
cd "$work"
cp "$samples/demo.shp" demo.shp

# Runs the program with JOBS threads; its stdout and stderr (less wine's note on the missing
# 32-bit part) go to OUT.out and OUT.err.
run() {
  local jobs=$1 out=$2
  shift 2
  local rc=0
  wine "$cli" "$@" --jobs "$jobs" > "$out.out" 2> "$out.err.raw" || rc=$?
  grep -v -e wine32 -e multiarch -e 'execute "dpkg' "$out.err.raw" > "$out.err" || true
  if grep -q -i -e 'page fault' -e 'unhandled exception' "$out.err"; then
    cat "$out.err" >&2
    echo "FAIL: kestrup-cli.exe $* --jobs $jobs crashed" >&2
    exit 1
  fi
  return $rc
}

for jobs in 1 8; do
  run "$jobs" "export$jobs" export-all demo.shp "pictures$jobs"
  run "$jobs" "unpack$jobs" unpack demo.shp "folder$jobs"
  run "$jobs" "pack$jobs" pack folder1 -o "packed$jobs.shp"
  # shellcheck disable=SC2046
  run "$jobs" "build$jobs" build -o "built$jobs.shp" $(ls pictures1/*.bmp | head -n 24)
done
cmp packed1.shp demo.shp
cmp packed8.shp demo.shp
cmp built1.shp built8.shp
diff -r pictures1 pictures8
diff -r folder1 folder8
for step in export unpack pack build; do
  diff "${step}1.out" "${step}8.out"
  # export-all's last line names the folder it wrote to.
  diff <(sed 's/pictures1/pictures/g' "${step}1.err") <(sed 's/pictures8/pictures/g' "${step}8.err")
done
echo "threads: export-all, unpack, pack and build agree on 1 and 8 threads"
