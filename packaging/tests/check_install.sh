#!/usr/bin/env bash
# Installs a native build into an empty prefix: exactly the tool, its manual
# page (compressed), its bash completion, the copyright file, the Debian
# changelog (compressed), README.md and SECURITY.md, and the installed tool
# runs and knows its version.
#   check_install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
prefix="$build/install-check"
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/quarmel-sign
share/bash-completion/completions/quarmel-sign
share/doc/quarmel-sign/README.md
share/doc/quarmel-sign/SECURITY.md
share/doc/quarmel-sign/changelog.Debian.gz
share/doc/quarmel-sign/copyright
share/man/man1/quarmel-sign.1.gz"
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  printf 'installed files differ from the expected ones:\n' >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
[ -x "$prefix/bin/quarmel-sign" ] || { echo "bin/quarmel-sign is not executable" >&2; exit 1; }
output=$("$prefix/bin/quarmel-sign" --version)
[ "$output" = "quarmel-sign $version" ] || { echo "--version printed '$output'" >&2; exit 1; }
grep -q "^License: MIT$" "$prefix/share/doc/quarmel-sign/copyright" ||
  { echo "copyright names no MIT licence" >&2; exit 1; }
page=$(gzip -dc "$prefix/share/man/man1/quarmel-sign.1.gz")  # whole: grep -q would cut the pipe
grep -q "^\.TH QUARMEL-SIGN 1 .*quarmel-sign $version" <<<"$page" ||
  { echo "the manual page does not carry version $version" >&2; exit 1; }
echo "installed: $(echo "$actual" | tr '\n' ' ')"
