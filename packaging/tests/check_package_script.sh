#!/usr/bin/env bash
# scripts/package.sh as a user runs it, in clean build folders of the test's
# own: exit status 0, and its one line of output names the package it made.
#   check_package_script.sh deb SCRATCH_DIR
#       the tool's package with the development key, named "-testkey"
#   check_package_script.sh hostkit SCRATCH_DIR
#       the test-key kit, built twice from this commit in two folders, one
#       after the other: the same zip byte for byte
#   check_package_script.sh release SCRATCH_DIR QUARMEL_SIGN
#       a release from keys made here with QUARMEL_SIGN (skipped, 77,
#       without it): the kit with a sample signed by those keys and an
#       Authenticode certificate made here, built twice (the same zip: the
#       signatures are reproducible for a fixed key), every binary's
#       signature verifies and a changed byte fails it, the kit's DLL passes
#       its sample and refuses the test-key sample; copies of the test keys
#       refused whatever their path; a kit without a strong
#       key only with QUARMEL_ALLOW_LEGACY_ONLY=1; the tool's package from
#       the same keys, carrying the new key, named without "-testkey"
set -euo pipefail
kind=$1 scratch=$2
source="$(cd "$(dirname "$0")/../.." && pwd)"
wine_run="$source/scripts/wine-run.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$scratch"
scratch="$(cd "$scratch" && pwd)"
winpath() { printf 'Z:%s' "$(readlink -f "$1" | tr / '\\')"; }

# package NAME [VAR=VALUE...]: package.sh ${kind of NAME} in $scratch/NAME
# with only the given key variables; prints the package's path.
package() {
  local name=$1 kit=${1%%-*} output status
  shift
  # A clean build every time: nothing of an earlier run is reused.
  rm -rf "${scratch:?}/$name"
  mkdir -p "$(dirname "$scratch/$name")"
  set +e
  output=$(env -u QUARMEL_BUILTIN_KEY -u QUARMEL_STRONG_KEY -u QUARMEL_ALLOW_LEGACY_ONLY \
    -u QUARMEL_SAMPLE_BASES -u QUARMEL_AUTHENTICODE_CERT -u QUARMEL_AUTHENTICODE_KEY \
    QUARMEL_PACKAGE_DIR="$scratch/$name" "$@" bash "$source/scripts/package.sh" "$kit" 2>"$scratch/$name.stderr")
  status=$?
  set -e
  [ "$status" = 0 ] || { cat "$scratch/$name.stderr" >&2; fail "package.sh $kit ($name) exited $status"; }
  [ "$(wc -l <<<"$output")" = 1 ] || fail "package.sh $kit printed more than its package: $output"
  [ -f "$output" ] || fail "package.sh $kit named no file: $output"
  printf '%s\n' "$output"
}
# unpack ZIP: the kit's top folder, unpacked under $scratch/unpacked.
unpack() {
  local top
  top=$(basename "$1" .zip)
  mkdir -p "$scratch/unpacked"
  (cd "$scratch/unpacked" && rm -rf "$top" && cmake -E tar xf "$1")
  head -n 1 "$scratch/unpacked/$top/README.md" | grep -qxF '# Quarmel host kit' ||
    fail "the README.md of $1 is not the kit's own"
  (cd "$scratch/unpacked/$top" && sha256sum --quiet -c SHA256SUMS) || fail "the SHA256SUMS of $1 do not verify"
  printf '%s\n' "$scratch/unpacked/$top"
}
same_zip() {
  cmp -s "$1" "$2" || fail "two builds of the same commit differ: $1 $2
$(cd "$scratch" && diff <(unzip -lv "$1") <(unzip -lv "$2") | head -20)"
}

case $kind in
  deb)
    deb=$(package deb)
    [ "$(dpkg-deb -f "$deb" Package)" = quarmel-sign ] || fail "$deb is not the tool's package"
    case $deb in *-testkey.deb) ;; *) fail "a package with the development key is named $deb" ;; esac
    echo "package.sh deb: exit 0, $(basename "$deb")"
    ;;
  hostkit)
    first=$(package hostkit-a)
    case $(basename "$first" .zip) in *-testkey) ;; *) fail "a kit with the development key is named $first" ;; esac
    unpack "$first" >/dev/null
    # The second build in a folder of another depth, a second later at least,
    # so that neither a path nor a time can go unseen.
    sleep 1
    second=$(package hostkit-b/deeper)
    [ "$(basename "$second")" = "$(basename "$first")" ] || fail "the two builds name their kits differently"
    same_zip "$first" "$second"
    echo "package.sh hostkit: exit 0, $(basename "$first"), the same zip from two builds"
    ;;
  release)
    sign=${3:-}
    [ -x "$sign" ] || { echo "no quarmel-sign at '$sign' (the native preset's build): skipped"; exit 77; }
    keys="$scratch/keys"
    rm -rf "$keys" && mkdir -p "$keys"
    legacy_id=$("$sign" keygen -o "$keys/legacy" --no-password | sed -n 's/^key identifier: //p')
    "$sign" keygen --strong -o "$keys/strong" --no-password >/dev/null
    sample="$scratch/sample"
    rm -rf "$sample" && mkdir -p "$sample"
    printf 'A release sample base.\n' >"$sample/main.dat"
    "$sign" index -k "$keys/legacy.key" --strong-key "$keys/strong.key" --sign-bases --serial 7 "$sample" \
      >/dev/null 2>&1 || fail "the sample cannot be signed with the new keys"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/code.key" -out "$keys/code.pem" -days 30 \
      -subj "/CN=Quarmel package test publisher" >/dev/null 2>&1
    release=(QUARMEL_BUILTIN_KEY="$keys/legacy.pub" QUARMEL_STRONG_KEY="$keys/strong.pub"
             QUARMEL_SAMPLE_BASES="$sample" QUARMEL_AUTHENTICODE_CERT="$keys/code.pem"
             QUARMEL_AUTHENTICODE_KEY="$keys/code.key")
    first=$(package hostkit-release-a "${release[@]}")
    case $(basename "$first" .zip) in *-testkey) fail "a release kit is named $first" ;; esac
    kit=$(unpack "$first")
    sleep 1
    same_zip "$first" "$(package hostkit-release-b "${release[@]}")"
    binaries=$(cd "$kit" && ls bin/*.dll bin/*.exe)
    [ "$(wc -l <<<"$binaries")" = 4 ] || fail "the kit's binaries are not the four expected: $binaries"
    for binary in $binaries; do
      osslsigncode verify -CAfile "$keys/code.pem" -in "$kit/$binary" >"$scratch/verify.log" 2>&1 ||
        { cat "$scratch/verify.log" >&2; fail "the Authenticode signature of $binary does not verify"; }
    done
    # A byte of the code changed: the signature's digest no longer matches.
    python3 - "$kit/bin/quarmel.dll" "$scratch/changed.dll" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[0x400] ^= 1
open(sys.argv[2], "wb").write(data)
PY
    if osslsigncode verify -CAfile "$keys/code.pem" -in "$scratch/changed.dll" >/dev/null 2>&1; then
      fail "a changed quarmel.dll still verifies"
    fi
    # The release DLL passes its sample and refuses the test key's.
    cp -r "$source/packaging/hostkit/sample" "$scratch/test-key-sample"
    for case in "$kit/sample|0" "$scratch/test-key-sample|1"; do
      set +e
      QUARMEL_WINE_ROOT="$scratch" "$wine_run" "$kit/bin/quarmel-check.exe" "$(winpath "${case%|*}")" main.dat \
        >"$scratch/check.out" 2>&1
      code=$?
      set -e
      [ "$code" = "${case#*|}" ] || { cat "$scratch/check.out" >&2; fail "the release kit's check of ${case%|*} exited $code"; }
    done
    # Without a strong key: refused, unless asked for knowingly.
    set +e
    env -u QUARMEL_STRONG_KEY -u QUARMEL_ALLOW_LEGACY_ONLY QUARMEL_BUILTIN_KEY="$keys/legacy.pub" \
      QUARMEL_PACKAGE_DIR="$scratch/hostkit-legacy-refused" bash "$source/scripts/package.sh" hostkit \
      >/dev/null 2>"$scratch/refused.stderr"
    status=$?
    set -e
    [ "$status" = 1 ] || fail "a release kit without a strong key exited $status, not 1"
    grep -q "strong key" "$scratch/refused.stderr" || fail "the refusal does not say why: $(cat "$scratch/refused.stderr")"
    # A byte copy of a test key, whatever its path, never makes a release.
    cp "$source/tests/keys/development.pub" "$keys/copied-legacy.pub"
    cp "$source/tests/keys/development-strong.pub" "$keys/copied-strong.pub"
    for copied in "QUARMEL_BUILTIN_KEY=$keys/copied-legacy.pub QUARMEL_STRONG_KEY=$keys/strong.pub" \
                  "QUARMEL_BUILTIN_KEY=$keys/legacy.pub QUARMEL_STRONG_KEY=$keys/copied-strong.pub"; do
      set +e
      # shellcheck disable=SC2086 # two assignments, split on purpose
      env $copied QUARMEL_PACKAGE_DIR="$scratch/hostkit-copied" bash "$source/scripts/package.sh" hostkit \
        >/dev/null 2>"$scratch/copied.stderr"
      status=$?
      set -e
      [ "$status" = 1 ] || fail "a release kit with a copied test key ($copied) exited $status, not 1"
      grep -qi "test key" "$scratch/copied.stderr" ||
        fail "the copied test key's refusal does not say why: $(cat "$scratch/copied.stderr")"
    done
    legacy_only=$(package hostkit-legacy QUARMEL_BUILTIN_KEY="$keys/legacy.pub" QUARMEL_ALLOW_LEGACY_ONLY=1)
    case $(basename "$legacy_only" .zip) in *-testkey) fail "a legacy-only release kit is named $legacy_only" ;; esac
    deb=$(package deb-release QUARMEL_BUILTIN_KEY="$keys/legacy.pub" QUARMEL_STRONG_KEY="$keys/strong.pub")
    case $deb in *-testkey.deb) fail "a release package is named $deb" ;; esac
    rm -rf "$scratch/deb-root" && dpkg-deb -x "$deb" "$scratch/deb-root"
    "$scratch/deb-root/usr/bin/quarmel-sign" params | grep -qx "builtin_key_ids: $legacy_id" ||
      fail "the release package's tool does not carry the new key $legacy_id"
    echo "package.sh release: $(basename "$first") signed, verifying and the same from two builds;" \
      "legacy-only on request; $(basename "$deb")"
    ;;
esac
