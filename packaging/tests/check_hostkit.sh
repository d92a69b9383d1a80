#!/usr/bin/env bash
# Builds the host kit zip of a Windows build and checks it: it holds exactly
# what the build installs, the files a host needs are among them (the kit's
# own README among them), and every DLL and program in it is stripped. Then,
# as a host would: the trace template built with the kit's compiler family
# into a qntrace.dll that quarmel.dll loads and calls under Wine, and the
# kit's check program run from the unpacked kit, which must not write a
# single file into it.
#   check_hostkit.sh BUILD_DIR OBJDUMP CXX MAKE_BASES VERSION
set -euo pipefail
build=$1 objdump=$2 cxx=$3 make_bases=$4 version=$5
wine_run="$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-run.sh"
winpath() { printf 'Z:%s' "$(readlink -f "$1" | tr / '\\')"; }
work="$(cd "$build" && pwd)/hostkit-check"
rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$work/zip" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
# The test key's kit: the build the tests run is never a release.
zip="$work/zip/quarmel-hostkit-$version-win32-testkey.zip"
[ -f "$zip" ] || { echo "cpack made no $zip:" >&2; cat "$work/cpack.log" >&2; exit 1; }
cmake --install "$build" --prefix "$work/prefix" >/dev/null

status=0
fail() { echo "$*" >&2; status=1; }
top=$(basename "$zip" .zip)
listed=$(cmake -E tar tf "$zip" | grep -v '/$' | sed "s|^$top/||" | LC_ALL=C sort)
installed=$(cd "$work/prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$listed" = "$installed" ] || fail "the kit differs from the install tree:
$(diff <(echo "$installed") <(echo "$listed"))"
for path in bin/quarmel.dll bin/quarmelc.dll bin/qntrace.dll bin/quarmel-check.exe \
            include/quarmel.h include/quarmelc.h lib/libquarmel.dll.a lib/libquarmelc.dll.a \
            lib/quarmelc.lib lib/cmake/Quarmel/QuarmelConfig.cmake \
            lib/cmake/Quarmel/QuarmelConfigVersion.cmake README.md SECURITY.md LICENSE \
            include/qntrace.h src/qntrace/qntrace.cpp src/qntrace/qntrace_format.cpp; do
  grep -qxF "$path" <<<"$listed" || fail "the kit lacks $path"
done

mkdir -p "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
for binary in $(grep -E '\.(dll|exe)$' <<<"$listed"); do
  for copy in "$work/unpacked/$top/$binary" "$work/prefix/$binary"; do
    symbols=$("$objdump" -t "$copy") sections=$("$objdump" -h "$copy")
    grep -qx 'no symbols' <<<"$symbols" || fail "$copy keeps its symbol table"
    if grep -q '\.debug_' <<<"$sections"; then fail "$copy keeps debugging sections"; fi
  done
  printf '%s %s bytes\n' "$binary" "$(stat -c %s "$work/prefix/$binary")"
done
kit="$work/unpacked/$top"
head -n 1 "$kit/README.md" | grep -qxF '# Quarmel host kit' || fail "the kit's README.md is not the kit's own"
[ $status = 0 ] || exit $status

# A host's own trace library from the template, as the kit's README builds
# it, in a host folder of its own beside the kit's quarmel.dll and check program.
host="$work/host"
mkdir -p "$host"
"$cxx" -std=c++17 -O2 -shared -DQNTRACE_BUILDING -I"$kit/include" \
  "$kit/src/qntrace/qntrace.cpp" "$kit/src/qntrace/qntrace_format.cpp" \
  -static -static-libgcc -static-libstdc++ -o "$host/qntrace.dll" ||
  { echo "the trace template does not build" >&2; exit 1; }
cp "$kit/bin/quarmel.dll" "$kit/bin/quarmel-check.exe" "$host/"
"$wine_run" "$make_bases" "$(winpath "$work")" >/dev/null
trace="$work/host.trace"
set +e
QNTRACE_FILE=$(winpath "$trace") "$wine_run" "$host/quarmel-check.exe" "$(winpath "$work/good")" first.dat \
  >"$work/host.out"
code=$?
set -e
[ "$code" = 0 ] || { cat "$work/host.out" >&2; echo "the host with the template's qntrace.dll exited $code" >&2; exit 1; }
[ "$(head -n 2 "$trace" | tr -d '\r')" = "InitTrace
StartTrace	3	(null)	6" ] || { echo "quarmel.dll did not call the template's qntrace.dll:" >&2; cat "$trace" >&2; exit 1; }

# The kit's own programs, run from the unpacked kit outside any build folder,
# leave it as it was: no Wine prefix, no trace file, nothing.
outside=$(mktemp -d)
trap 'rm -rf "$outside"' EXIT
cp -r "$kit" "$outside/"
snapshot() { (cd "$outside/$top" && find . -printf '%p %s %T@\n' | LC_ALL=C sort); }
before=$(snapshot)
set +e
XDG_CACHE_HOME="$build/wine-cache" "$wine_run" "$outside/$top/bin/quarmel-check.exe" "$(winpath "$work/good")" \
  first.dat missing.dat >"$work/kit.out"
code=$?
set -e
[ "$code" = 3 ] || { cat "$work/kit.out" >&2; echo "the kit's check program exited $code, expected 3" >&2; exit 1; }
[ "$(snapshot)" = "$before" ] || { echo "running the kit's program changed the kit:" >&2;
  diff <(echo "$before") <(snapshot) >&2; exit 1; }
echo "$(basename "$zip"): $(wc -l <<<"$listed") files, binaries stripped; the trace template builds and loads"
