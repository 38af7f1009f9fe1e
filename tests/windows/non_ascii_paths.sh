#!/usr/bin/env bash
# kestrup-cli.exe under wine with file and folder names outside ASCII (a German umlaut and CJK
# characters, which no single Windows code page holds together): every command reads and writes
# them, prints them back as they were given, and writes the very bytes it writes for plain names.
#   bash tests/windows/non_ascii_paths.sh KESTRUP-CLI.EXE SAMPLES-DIR
set -Eeuo pipefail
cli=$1
samples=$2
export WINEDEBUG=${WINEDEBUG:--all}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Runs the program, its stderr passed on without wine's note on the missing 32-bit part.
run() {
  local rc=0
  wine "$cli" "$@" 2> "$work/stderr" || rc=$?
  grep -v -e wine32 -e multiarch -e 'execute "dpkg' "$work/stderr" >&2 || true
  return $rc
}

name='Panzer Ü 戦車'
folder='Ordner Ü 戦車'
mkdir "$folder"
cp "$samples/demo.shp" plain.shp
cp "$samples/demo.shp" "$folder/$name.shp"
cp "$samples/dusk.pal" plain.pal
cp "$samples/dusk.pal" "$folder/Dämmerung 夕.pal"

# info names the file as it was typed; everything after the name is what a plain name gives.
run info "$folder/$name.shp" > wide-info.txt
run info plain.shp > plain-info.txt
[ "$(head -n 1 wide-info.txt | tr -d '\r')" = "$name.shp" ] ||
  fail "info printed $(head -n 1 wide-info.txt) for $name.shp"
cmp <(tail -n +2 wide-info.txt) <(tail -n +2 plain-info.txt) || fail "info differs"

# show -o, with a palette of such a name, into the folder by a Windows path (drive and '\').
windir=$(winepath -w "$PWD/$folder" 2> /dev/null)
case "$windir" in *'\Ordner Ü 戦車') ;; *) fail "winepath gave $windir" ;; esac
run --palette "$folder/Dämmerung 夕.pal" show "$folder/$name.shp" 3 --full-pal \
  -o "$windir\\Bild Ü 戦車.bmp" > /dev/null
run --palette plain.pal show plain.shp 3 --full-pal -o plain.bmp > /dev/null
cmp "$folder/Bild Ü 戦車.bmp" plain.bmp || fail "show -o wrote other bytes"

# convert and replace -o, into the folder that now holds the names above.
run convert "$folder/Bild Ü 戦車.bmp" --record "$folder/Satz 戦.sdf" --shp "$folder/Eins 戦.shp"
run convert plain.bmp --record plain.sdf --shp plain-one.shp > /dev/null
cmp "$folder/Satz 戦.sdf" plain.sdf || fail "convert --record wrote other bytes"
cmp "$folder/Eins 戦.shp" plain-one.shp || fail "convert --shp wrote other bytes"
run replace "$folder/$name.shp" 5 "$folder/Satz 戦.sdf" -o "$folder/Neu Ü 戦車.shp" > /dev/null
run replace plain.shp 5 plain.sdf -o plain-new.shp > /dev/null
cmp "$folder/Neu Ü 戦車.shp" plain-new.shp || fail "replace -o wrote other bytes"
# Written in place of an existing file of such a name, too.
run replace "$folder/Neu Ü 戦車.shp" 6 "$folder/Satz 戦.sdf" -o "$folder/Neu Ü 戦車.shp" > /dev/null
run replace plain-new.shp 6 plain.sdf -o plain-new.shp > /dev/null
cmp "$folder/Neu Ü 戦車.shp" plain-new.shp || fail "replace over the file wrote other bytes"

# unpack into a new folder of such a name and pack it back into the very file.
run unpack "$folder/$name.shp" "$folder/Bilder 戦車" > /dev/null
[ -f "$folder/Bilder 戦車/sprites.json" ] || fail "unpack wrote no sprites.json"
run pack "$folder/Bilder 戦車" -o "$folder/Gepackt Ü.shp" > /dev/null
cmp "$folder/Gepackt Ü.shp" plain.shp || fail "unpack and pack did not give back the file"

# The header of such a file changed in place, as for a plain one.
run sp-write "$folder/Gepackt Ü.shp" 2 60 50 0 0 1 2 58 48 > /dev/null
run sp-write plain.shp 2 60 50 0 0 1 2 58 48 > /dev/null
cmp "$folder/Gepackt Ü.shp" plain.shp || fail "sp-write changed other bytes"

# A name that is not there is named right in the message.
if run info "$folder/Fehlt Ü 戦車.shp" > /dev/null 2> missing.txt; then
  fail "info of a missing file succeeded"
fi
grep -qx "Could not open file $folder/Fehlt Ü 戦車.shp." <(tr -d '\r' < missing.txt) ||
  fail "the message was: $(cat missing.txt)"

# Nothing but the files written above was left behind (no scratch file).
leftover=$(find . -name '.~kestrup-*' | head -n 1)
[ -z "$leftover" ] || fail "a scratch file was left: $leftover"
echo "non-ASCII names: info, show, convert, replace, unpack, pack, sp-write and a missing file"
