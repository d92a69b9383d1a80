#!/usr/bin/env bash
# The main job: builds everything, makes an example bases folder signed with
# the development key by the publisher's tool, and checks it with the host
# program under Wine, showing the trace. Then checks a tampered copy, which
# the library refuses.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh

log() { printf '\n== %s\n' "$*"; }
# Runs a build step quietly; a failing one shows what it printed.
quiet() {
  mkdir -p build
  "$@" >build/main-step.log 2>&1 || { cat build/main-step.log >&2; echo "main: failed: $*" >&2; exit 1; }
}

log "building the publisher's tool (native)"
quiet cmake --preset native-release
quiet cmake --build --preset native-release --target quarmel-sign -j6
# The programs by their place in each preset's output folder: the build
# holds other programs of the same names (the strong DLL's check program,
# test installs), which must never stand in for these.
sign_tool=build/native-release/tools/quarmel-sign
[ -x "$sign_tool" ] || { echo "main: $sign_tool was not built" >&2; exit 1; }

log "building the DLL, the trace stand-in and the host program (win32)"
quiet cmake --preset win32
quiet cmake --build --preset win32 -j6
bin_dir=build/win32/bin
check_exe=$bin_dir/quarmel-check.exe
[ -f "$check_exe" ] || { echo "main: $check_exe was not built" >&2; exit 1; }

example=build/example
rm -rf "$example"
mkdir -p "$example/bases/sub"
printf 'main base: %s\n' "$(date -u +%F)" >"$example/bases/main.dat"
head -c 300000 /dev/urandom >"$example/bases/records.bin"
printf 'a base in a subfolder\n' >"$example/bases/sub/extra.dat"

log "signing the bases and the index with the development key"
"$sign_tool" index --key tests/keys/development.key --sign-bases "$example/bases"
sed -n '1,/^;/p' "$example/bases/zeq.dnx" | tr -d '\r' | grep -v '^;' || true

winpath() { printf 'Z:%s' "$(readlink -f "$1" | tr / '\\')"; }

run_check() {
  local folder=$1 trace=$2; shift 2
  rm -f "$trace"
  set +e
  QNTRACE_FILE=$(winpath "$trace") WINEPATH=$(winpath "$bin_dir") \
    scripts/wine-run.sh "$check_exe" "$(winpath "$folder")" "$@"
  local rc=$?
  set -e
  echo "-- trace:"
  [ -f "$trace" ] && cat "$trace"
  return $rc
}

log "checking the example bases folder"
# missing.dat is not a base of the folder: the check passes and that one
# lookup fails, which the program reports with exit status 3.
status=0
run_check "$example/bases" "$root/$example/trace-good.txt" main.dat extra.dat missing.dat || status=$?
if [ "$status" != 3 ]; then
  echo "main: the check of the example folder exited $status (expected 3: passed, missing.dat not found)" >&2
  exit 1
fi

log "checking a tampered copy (one byte of records.bin changed)"
cp -r "$example/bases" "$example/tampered"
# Flip every bit of byte 1000, so the copy differs whatever the byte was.
byte=$(od -An -tu1 -j1000 -N1 "$example/tampered/records.bin" | tr -d ' ')
printf "\\$(printf %03o $((byte ^ 255)))" |
  dd of="$example/tampered/records.bin" bs=1 seek=1000 conv=notrunc status=none
cmp -s "$example/bases/records.bin" "$example/tampered/records.bin" && { echo "main: tampering failed" >&2; exit 1; }
status=0
run_check "$example/tampered" "$root/$example/trace-tampered.txt" main.dat || status=$?
if [ "$status" != 1 ]; then
  echo "main: the check of the tampered folder exited $status (expected 1: refused)" >&2
  exit 1
fi
echo
echo "main: passed: the example folder was signed and accepted, and its tampered copy was refused"
