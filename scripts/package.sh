#!/usr/bin/env bash
# Builds one package and prints its path:
#   bash scripts/package.sh deb       the publisher's tool as a Debian package
#                                     (optimised, without tests or benchmarks)
#   bash scripts/package.sh hostkit   the Windows host kit as a zip
# Both take the key records named by QUARMEL_BUILTIN_KEY (legacy) and
# QUARMEL_STRONG_KEY (strong; a CMake list each) as the built-in keys: a
# release build, which the release configuration checks (it refuses the test
# keys and wants a strong key unless QUARMEL_ALLOW_LEGACY_ONLY=1). Without
# QUARMEL_BUILTIN_KEY they build with the development TEST KEY and say so.
# A build that carries a test key has "-testkey" in its package's file name.
# The host kit also takes:
#   QUARMEL_SAMPLE_BASES       a bases folder signed with the built-in keys,
#                              shipped as the kit's sample (a test-key kit
#                              ships the committed one)
#   QUARMEL_AUTHENTICODE_CERT  PEM certificate and private key: every DLL and
#   QUARMEL_AUTHENTICODE_KEY   program of the kit is signed, without a time-
#                              stamping service, at the commit's time
# The kit is reproducible: its binaries and zip take no build folder and no
# time but SOURCE_DATE_EPOCH, the commit's time unless given.
# QUARMEL_PACKAGE_DIR, when set, is the build folder to use instead of
# build/package-deb or build/package-hostkit.
# Exit status 0 when the package was made, 1 when a step failed, 2 for usage.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# A key list's files, made absolute; each must exist.
key_list() {
  local name=$1 list=$2 file out=()
  IFS=';' read -ra files <<<"$list"
  for file in "${files[@]}"; do
    [ -f "$file" ] || { echo "package: $name: no such file: $file" >&2; exit 1; }
    out+=("$(readlink -f "$file")")
  done
  (IFS=';'; printf '%s' "${out[*]}")
}
release=()
if [ -n "${QUARMEL_BUILTIN_KEY:-}" ]; then
  legacy=$(key_list QUARMEL_BUILTIN_KEY "$QUARMEL_BUILTIN_KEY")
  strong=$(key_list QUARMEL_STRONG_KEY "${QUARMEL_STRONG_KEY:-}")
  release=("-DQUARMEL_BUILTIN_KEY=$legacy" "-DQUARMEL_STRONG_KEY=$strong")
  if [ "${QUARMEL_ALLOW_LEGACY_ONLY:-}" = 1 ]; then release+=(-DQUARMEL_ALLOW_LEGACY_ONLY=ON); fi
elif [ -n "${QUARMEL_STRONG_KEY:-}" ]; then
  echo "package: QUARMEL_STRONG_KEY without QUARMEL_BUILTIN_KEY: a release needs the legacy key too" >&2
  exit 1
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    { echo "package: no SOURCE_DATE_EPOCH and no commit to take it from" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
test_key=(-DQUARMEL_RELEASE=OFF "-DQUARMEL_BUILTIN_KEY=$(pwd)/tests/keys/development.pub" -DQUARMEL_STRONG_KEY=)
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
    if [ ${#release[@]} = 0 ]; then
      echo "package: no QUARMEL_BUILTIN_KEY given: the tool's built-in key is the development TEST KEY" >&2
      configure cmake --preset native-release -B "$build" -DQUARMEL_BUILD_TESTS=OFF \
        -DQUARMEL_BUILD_BENCH=OFF "${hardening[@]}" "${test_key[@]}"
    else
      configure cmake --preset native-release -B "$build" -DQUARMEL_BUILD_TESTS=OFF \
        -DQUARMEL_BUILD_BENCH=OFF "${hardening[@]}" -DQUARMEL_RELEASE=ON "${release[@]}"
    fi
    cmake --build "$build" --target quarmel-sign quarmel_sign_compressed_docs -j6 >/dev/null
    ;;
  hostkit)
    build=${QUARMEL_PACKAGE_DIR:-build/package-hostkit}
    if [ ${#release[@]} = 0 ]; then
      echo "package: no QUARMEL_BUILTIN_KEY given: the kit accepts the development TEST KEY" >&2
      preset=(--preset win32 -DQUARMEL_BUILD_TESTS=OFF "${test_key[@]}")
    else
      preset=(--preset release "${release[@]}")
    fi
    sample=
    if [ -n "${QUARMEL_SAMPLE_BASES:-}" ]; then
      [ -f "$QUARMEL_SAMPLE_BASES/zeq.dnx" ] ||
        { echo "package: QUARMEL_SAMPLE_BASES: no index zeq.dnx in $QUARMEL_SAMPLE_BASES" >&2; exit 1; }
      sample=$(readlink -f "$QUARMEL_SAMPLE_BASES")
    fi
    # The kit's binaries carry their debugging information until the
    # install splits it off into debug/.
    configure cmake "${preset[@]}" -B "$build" \
      "-DCMAKE_C_FLAGS_RELEASE=-O2 -g" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -g" "-DQUARMEL_SAMPLE_BASES=$sample"
    cmake --build "$build" -j6 >/dev/null
    ;;
  *)
    echo "usage: bash scripts/package.sh deb|hostkit" >&2
    exit 2
    ;;
esac
rm -rf "$build/packages"
if [ "$1" = hostkit ]; then
  # The kit is the install tree under the package's name, zipped in a fixed
  # order with fixed times (cpack's zip would take the files' own).
  top=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
  [ -n "$top" ] || { echo "package: $build/CPackConfig.cmake names no package file" >&2; exit 1; }
  stage="$build/packages/stage"
  cmake --install "$build" --prefix "$stage/$top" >"$build/install.log" 2>&1 ||
    { cat "$build/install.log" >&2; exit 1; }
  package="$(pwd)/$build/packages/$top.zip"
  case $build in /*) package="$build/packages/$top.zip" ;; esac
  python3 packaging/hostkit/kit_zip.py "$stage" "$top" "$package" "$SOURCE_DATE_EPOCH"
  printf '%s\n' "$package"
  exit 0
fi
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
