#!/usr/bin/env bash
# Builds the Debian package of a native build and checks it: its name and
# version, the files it holds (manual page and changelog compressed, README.md
# and SECURITY.md beside the copyright), that the tool unpacked from it runs,
# and that lintian finds no error in it. Exits 77 (skipped) where dpkg-deb is
# missing; lintian comes with scripts/setup.sh.
#   check_deb.sh BUILD_DIR VERSION DEBIAN_REVISION
set -euo pipefail
build=$1 version=$2 revision=$3
command -v dpkg-deb >/dev/null || { echo "dpkg-deb not installed: skipped"; exit 77; }
command -v lintian >/dev/null || { echo "lintian not installed: run bash scripts/setup.sh" >&2; exit 1; }
work="$build/deb-check"
rm -rf "$work"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work.log" 2>&1 || { cat "$work.log" >&2; exit 1; }
# The test build carries the development key, which its file name says.
deb="$work/quarmel-sign_${version}-${revision}_$(dpkg --print-architecture)-testkey.deb"
[ -f "$deb" ] || { echo "cpack made no $deb:" >&2; cat "$work.log" >&2; exit 1; }

[ "$(dpkg-deb -f "$deb" Package)" = quarmel-sign ] || { echo "wrong package name" >&2; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version-$revision" ] || { echo "wrong package version" >&2; exit 1; }
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/quarmel-sign ./usr/share/man/man1/quarmel-sign.1.gz \
            ./usr/share/bash-completion/completions/quarmel-sign \
            ./usr/share/doc/quarmel-sign/copyright ./usr/share/doc/quarmel-sign/changelog.Debian.gz \
            ./usr/share/doc/quarmel-sign/README.md ./usr/share/doc/quarmel-sign/SECURITY.md; do
  grep -qxF "$path" <<<"$contents" || { echo "$deb lacks $path" >&2; echo "$contents" >&2; exit 1; }
done

# Dependencies come from the program's libraries, and the program is stripped.
depends=$(dpkg-deb -f "$deb" Depends)
grep -q libssl <<<"$depends" || { echo "Depends lacks OpenSSL: $depends" >&2; exit 1; }
# Tokens are reached through p11-kit's proxy module, loaded at run time.
[ "$(dpkg-deb -f "$deb" Recommends)" = p11-kit ] || { echo "Recommends is not p11-kit" >&2; exit 1; }
grep -q p11-kit <<<"$depends" && { echo "Depends names p11-kit: $depends" >&2; exit 1; }
dpkg-deb -x "$deb" "$work/root"
sections=$(readelf -S "$work/root/usr/bin/quarmel-sign")
if grep -q '\.symtab' <<<"$sections"; then
  echo "usr/bin/quarmel-sign is not stripped" >&2; exit 1
fi
"$work/root/usr/bin/quarmel-sign" --version | grep -qxF "quarmel-sign $version"
# The changelog's newest entry is this version.
gzip -dc "$work/root/usr/share/doc/quarmel-sign/changelog.Debian.gz" | head -n 1 |
  grep -q "^quarmel-sign ($version-$revision) " || { echo "the changelog's newest entry is not $version-$revision" >&2; exit 1; }

# lintian: no error. Its warnings are printed for the reader; the ones a
# test build carries (hardening of an unoptimised, sanitised build) are not
# the released package's.
report=$(lintian --no-tag-display-limit "$deb" 2>&1) || true
printf '%s\n' "$report" | sed -n '/^[EW]: /p'
if grep -q '^E: ' <<<"$report"; then echo "lintian reports errors" >&2; exit 1; fi
echo "$(basename "$deb"): $(echo "$contents" | grep -v '/$' | tr '\n' ' ')"
