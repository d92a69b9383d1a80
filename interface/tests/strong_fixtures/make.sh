#!/usr/bin/env bash
# Remakes the strong test fixtures with the native quarmel-sign (argument: the
# program) and the development TEST KEYS: bases/ holds a folder signed with
# both keys (index and every base carry the strong triple after the legacy
# line), other_key/main.dat the same content as bases/main.dat signed with the
# legacy key and a throwaway strong key, role_swap/ a folder whose index is a
# file of index text signed as a base (with bases/main.dat beside it),
# second_key/ a folder signed with the rotation TEST KEY and the development
# strong key, third_key/ one signed with a throwaway legacy key and the
# development strong key. Their indexes name a release (serial 7, expiring
# 2099-01-01T00:00:00Z); no_release/ holds an index signed with both keys
# that names none, listing bases/main.dat beside it.
# version1/main.dat, bases/main.dat as the first, never released, version of
# the triple signed it, is kept as it is: no tool makes that version. Legacy
# lines differ on every run.
set -euo pipefail
tool=${1:?usage: make.sh path/to/quarmel-sign}
here=$(cd "$(dirname "$0")" && pwd)
keys=$here/../../../tests/keys
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

main_content() { printf '[main]\r\nversion=3\r\nrecords=12\r\n'; }

# The index of folder $1, signed with legacy key $2 and the development strong
# key, again with the release section appended to its content (the index
# command writes none yet): its legacy line and triple (256 bytes) are cut
# off first.
with_release() {
  local index=$1/zeq.dnx
  local size
  size=$(stat -c %s "$index")
  head -c $((size - 256)) "$index" >"$scratch/content"
  printf '\r\n[Release]\r\nSerial=7\r\nExpires=2099-01-01T00:00:00Z' >>"$scratch/content"
  cp "$scratch/content" "$index"
  "$tool" sign --key "$2" --strong-key "$keys/development-strong.key" --index-role --quiet "$index"
}

rm -rf "$here/bases" "$here/other_key" "$here/role_swap" "$here/second_key" "$here/third_key" \
  "$here/no_release"
mkdir -p "$here/bases" "$here/other_key" "$here/role_swap" "$here/second_key" "$here/third_key" \
  "$here/no_release"
main_content >"$here/bases/main.dat"
# Above the file drivers' 64 KiB read block, so the streaming path is taken.
for i in $(seq 1 6000); do printf 'record %05d\r\n' "$i"; done >"$here/bases/large.dat"
"$tool" index --key "$keys/development.key" --strong-key "$keys/development-strong.key" \
  --sign-bases --quiet "$here/bases"
with_release "$here/bases" "$keys/development.key"

"$tool" keygen --strong --no-password --out "$scratch/other" >/dev/null
main_content >"$here/other_key/main.dat"
"$tool" sign --key "$keys/development.key" --strong-key "$scratch/other.key" --quiet \
  "$here/other_key/main.dat"
cp "$here/bases/main.dat" "$here/role_swap/main.dat"
main_size=$(stat -c %s "$here/bases/main.dat")
main_text=$(tail -c 60 "$here/bases/main.dat" | head -c 58)
printf '[Bases]\r\n0=main.dat,%s,%s,' "$main_text" "$main_size" >"$here/role_swap/zeq.dnx"
"$tool" sign --key "$keys/development.key" --strong-key "$keys/development-strong.key" --quiet \
  "$here/role_swap/zeq.dnx"
cp "$here/bases/main.dat" "$here/no_release/main.dat"
printf '[Bases]\r\n0=main.dat,%s,%s,' "$main_text" "$main_size" >"$here/no_release/zeq.dnx"
"$tool" sign --key "$keys/development.key" --strong-key "$keys/development-strong.key" \
  --index-role --quiet "$here/no_release/zeq.dnx"
# A private key other than the development key must be private to its owner.
install -m 0600 "$keys/rotation-test.key" "$scratch/rotation-test.key"
"$tool" keygen --no-password --out "$scratch/third" >/dev/null
for folder in second_key:rotation-test third_key:third; do
  main_content >"$here/${folder%%:*}/main.dat"
  "$tool" index --key "$scratch/${folder##*:}.key" --strong-key "$keys/development-strong.key" \
    --sign-bases --quiet "$here/${folder%%:*}" >/dev/null
  with_release "$here/${folder%%:*}" "$scratch/${folder##*:}.key"
done
"$tool" verify --strong-key "$keys/development-strong.pub" "$here/bases/"*
