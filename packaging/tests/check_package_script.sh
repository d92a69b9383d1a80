#!/usr/bin/env bash
# scripts/package.sh as a user runs it, in a build folder of the test's own:
# exit status 0, and its one line of output names the package it made (for
# the host kit, one that holds the kit's own README).
#   check_package_script.sh deb|hostkit SCRATCH_DIR
set -euo pipefail
kind=$1 scratch=$2
source="$(cd "$(dirname "$0")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$scratch"
build="$(cd "$scratch" && pwd)/$kind"

set +e
output=$(env -u QUARMEL_BUILTIN_KEY QUARMEL_PACKAGE_DIR="$build" bash "$source/scripts/package.sh" "$kind" \
  2>"$scratch/$kind.stderr")
status=$?
set -e
[ "$status" = 0 ] || { cat "$scratch/$kind.stderr" >&2; fail "package.sh $kind exited $status"; }
[ "$(wc -l <<<"$output")" = 1 ] || fail "package.sh $kind printed more than its package: $output"
[ -f "$output" ] || fail "package.sh $kind named no file: $output"
case $kind in
  deb)
    [ "$(dpkg-deb -f "$output" Package)" = quarmel-sign ] || fail "$output is not the tool's package"
    ;;
  hostkit)
    top=$(basename "$output" .zip)
    case $top in *-testkey) ;; *) fail "a kit with the development key is named $top" ;; esac
    # The listing is taken whole: grep -q stops reading early, and under
    # pipefail the lister's broken pipe would read as a missing file.
    listing=$(cmake -E tar tf "$output")
    grep -qxF "$top/README.md" <<<"$listing" || fail "$output holds no README.md"
    mkdir -p "$scratch/unpacked"
    (cd "$scratch/unpacked" && rm -rf "$top" && cmake -E tar xf "$output")
    head -n 1 "$scratch/unpacked/$top/README.md" | grep -qxF '# Quarmel host kit' ||
      fail "the kit's README.md is not the kit's own"
    ;;
esac
echo "package.sh $kind: exit 0, $(basename "$output")"
