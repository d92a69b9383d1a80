#!/usr/bin/env bash
# Builds one package and prints its path:
#   bash scripts/package.sh deb       the publisher's tool as a Debian package
#                                     (optimised, without tests or benchmarks)
#   bash scripts/package.sh hostkit   the Windows host kit as a zip
# Both take the key record named by QUARMEL_BUILTIN_KEY as the built-in key (a
# release build, which refuses the development key). Without it they build
# with the development TEST KEY and say so; the host kit's zip name then ends
# in "-testkey".
# QUARMEL_PACKAGE_DIR, when set, is the build folder to use instead of
# build/package-deb or build/package-hostkit.
# Exit status 0 when the package was made, 1 when a step failed, 2 for usage.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

key=
if [ -n "${QUARMEL_BUILTIN_KEY:-}" ]; then
  key=$(readlink -f "$QUARMEL_BUILTIN_KEY")
  [ -f "$key" ] || { echo "package: QUARMEL_BUILTIN_KEY: no such file: $QUARMEL_BUILTIN_KEY" >&2; exit 1; }
fi
configure() {
  local log="$build/configure.log"
  mkdir -p "$build"
  "$@" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
}

case ${1:-} in
  deb)
    build=${QUARMEL_PACKAGE_DIR:-build/package-deb}
    # Debian's hardening of a packaged program: checked buffer functions,
    # and relocations resolved at start and then made read-only.
    hardening=(-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=2 "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro,-z,now")
    if [ -n "$key" ]; then
      configure cmake --preset native-release -B "$build" -DQUARMEL_BUILD_TESTS=OFF \
        -DQUARMEL_BUILD_BENCH=OFF "${hardening[@]}" -DQUARMEL_RELEASE=ON -DQUARMEL_BUILTIN_KEY="$key"
    else
      echo "package: no QUARMEL_BUILTIN_KEY given: the tool's built-in key is the development TEST KEY" >&2
      configure cmake --preset native-release -B "$build" -DQUARMEL_BUILD_TESTS=OFF \
        -DQUARMEL_BUILD_BENCH=OFF "${hardening[@]}" -DQUARMEL_RELEASE=OFF \
        -DQUARMEL_BUILTIN_KEY="$(pwd)/tests/keys/development.pub"
    fi
    cmake --build "$build" --target quarmel-sign quarmel_sign_compressed_docs -j6 >/dev/null
    ;;
  hostkit)
    build=${QUARMEL_PACKAGE_DIR:-build/package-hostkit}
    if [ -n "$key" ]; then
      configure cmake --preset release -B "$build" -DQUARMEL_BUILTIN_KEY="$key"
    else
      echo "package: no QUARMEL_BUILTIN_KEY given: the kit accepts the development TEST KEY" >&2
      configure cmake --preset win32 -B "$build" -DQUARMEL_BUILD_TESTS=OFF -DQUARMEL_RELEASE=OFF \
        -DQUARMEL_BUILTIN_KEY="$(pwd)/tests/keys/development.pub"
    fi
    cmake --build "$build" -j6 >/dev/null
    ;;
  *)
    echo "usage: bash scripts/package.sh deb|hostkit" >&2
    exit 2
    ;;
esac
rm -rf "$build/packages"
(cd "$build" && cpack >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
# CPack names the one file it made; that line, not a listing, gives the path.
package=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$build/cpack.log")
if [ -z "$package" ] || [ ! -f "$package" ]; then
  echo "package: cpack reported no package:" >&2
  cat "$build/cpack.log" >&2
  exit 1
fi
if [ "$1" = deb ]; then
  # Debian's checks: an error fails the package; warnings are shown.
  report=$(lintian "$package" 2>&1) || true
  if [ -n "$report" ]; then printf 'lintian: %s\n' "$report" >&2; fi
  if grep -q '^E: ' <<<"$report"; then echo "package: lintian reports errors" >&2; exit 1; fi
fi
printf '%s\n' "$package"
