#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds the example host against
# it with find_package(Quarmel), and runs the host under Wine on a folder
# without an index: the check must report -3 through the installed DLL.
#   check_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
work="$build/package-check"
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$source/interface/tests/host_example" -B "$work/host" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchain-mingw-i686.cmake" \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/host" >/dev/null
cp "$work/prefix/bin/quarmel.dll" "$work/prefix/bin/qntrace.dll" "$work/host/"
mkdir -p "$work/empty"
set +e
output=$(QUARMEL_WINE_ROOT="$build" "$source/scripts/wine-run.sh" "$work/host/host.exe" \
  "Z:$(readlink -f "$work/empty" | tr / '\\')" main.dat | tr -d '\r')
status=$?
set -e
echo "host: $output (exit $status)"
[ "$status" = 1 ] && [ "$output" = "check gave -3" ]
