#!/usr/bin/env bash
# Rewrites one byte of a verified index from outside the library's handle
# while hosts check its folder: a native process flips the "1" of
# "Serial=1" to "9" and back, which Wine's share modes do not hold off,
# while each DLL checks a few hundred times with a minimum serial of 5. The
# index never says 9 with a valid signature, so every check must fail: as
# index-stale when it read the signed bytes, as index-signature when it
# read flipped ones, and never pass with serial 9.
#   check_index_race.sh WORK_DIR QUARMEL_SIGN SOURCE_DIR RACE_HOST DLL...
# Exits 77 (skipped) when QUARMEL_SIGN, the native preset's tool, is not built.
set -euo pipefail
work=$1 tool=$2 source=$3 host=$4
shift 4
wine_run="$source/scripts/wine-run.sh"
[ -x "$tool" ] || { echo "skipped: $tool is not built (cmake --build --preset native)"; exit 77; }
winpath() { printf 'Z:%s' "$(readlink -f "$1" | tr / '\\')"; }

mkdir -p "$work"
folder=$(mktemp -d "$work/race.XXXXXX")
flipper=
cleanup() {
  [ -z "$flipper" ] || kill "$flipper" 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT
printf 'a base of the race\n' >"$folder/main.dat"
"$tool" index -k "$source/tests/keys/development.key" \
  --strong-key "$source/tests/keys/development-strong.key" --sign-bases --serial 1 -q "$folder" >/dev/null
offset=$(grep -abo 'Serial=1' "$folder/zeq.dnx" | cut -d: -f1)
offset=$((offset + 7))

python3 - "$folder/zeq.dnx" "$offset" <<'PY' &
import os, sys
fd = os.open(sys.argv[1], os.O_WRONLY)
at = int(sys.argv[2])
while True:
    os.pwrite(fd, b"9", at)
    os.pwrite(fd, b"1", at)
PY
flipper=$!

failures=0
for dll in "$@"; do
  output=$("$wine_run" "$host" "$(winpath "$dll")" "$(winpath "$folder")" 300 5 | tr -d '\r') || true
  echo "$dll: $output"
  case "$output" in
    "checks 300 passed 0 "*) ;;
    *) echo "FAIL: $dll: a check passed or the host failed" >&2; failures=$((failures + 1)); continue ;;
  esac
  # Both kinds of read happened: the race was run, not missed.
  for word in index-stale index-signature; do
    grep -q " $word [0-9]" <<<"$output" || { echo "FAIL: $dll: no check failed as $word" >&2; failures=$((failures + 1)); }
  done
done
[ "$failures" = 0 ] || exit 1
echo "no check passed on bytes that were not verified"
