#!/usr/bin/env bash
# Builds the host kit zip of a Windows build and checks it: it holds exactly
# what the build installs, the files a host needs are among them (the kit's
# own README among them), every DLL and program in it is stripped and names
# its debugging information, which holds the symbols; SHA256SUMS covers
# every other file; the README names every export and no template marker is
# left; the changelog's newest entry is this version. Then, as a host would:
# the trace template built with the kit's compiler family into a qntrace.dll
# that quarmel.dll loads and calls under Wine; the example host built with
# the kit's CMake package (which copies every DLL it runs with beside it) and
# with its pkg-config flags, run on the kit's sample and on an empty folder;
# and the kit's check program run from the unpacked kit, which passes the
# sample and must not write a single file into it.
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
            include/qntrace.h src/qntrace/qntrace.cpp src/qntrace/qntrace_format.cpp \
            CHANGELOG.md SHA256SUMS lib/quarmel.def lib/quarmelc.def lib/qntrace.def \
            lib/pkgconfig/quarmel.pc lib/pkgconfig/quarmelc.pc example/CMakeLists.txt example/host.c \
            sample/zeq.dnx sample/main.dat; do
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
  # The debug link names debug/NAME.debug with the CRC-32 of its bytes.
  debug="$work/prefix/debug/$(basename "$binary").debug"
  link=$(python3 - "$objdump" "$work/prefix/$binary" "$debug" <<'PY'
import struct, subprocess, sys, zlib
objdump, binary, debug = sys.argv[1:]
dump = subprocess.run([objdump.replace("objdump", "objcopy"), "--dump-section", ".gnu_debuglink=/dev/stdout",
                       binary, "/dev/null"], capture_output=True).stdout
name = dump.split(b"\0", 1)[0].decode()
crc = struct.unpack("<I", dump[-4:])[0] if len(dump) >= 8 else None
print("ok" if name == debug.rsplit("/", 1)[1] and crc == zlib.crc32(open(debug, "rb").read()) else
      f"names {name!r} with CRC {crc}")
PY
)
  [ "$link" = ok ] || fail "$binary: its debug link $link, not $debug"
  if grep -qx 'no symbols' <<<"$("$objdump" -t "$debug")"; then fail "$debug holds no symbols"; fi
  printf '%s %s bytes\n' "$binary" "$(stat -c %s "$work/prefix/$binary")"
done
kit="$work/unpacked/$top"
head -n 1 "$kit/README.md" | grep -qxF '# Quarmel host kit' || fail "the kit's README.md is not the kit's own"
if grep -n '<!-- kit:' "$kit/README.md" >&2; then fail "the kit's README keeps template markers"; fi
exports=$("$objdump" -p "$kit/bin/quarmelc.dll" | sed -n 's/^\s*\[ *[0-9]*\] \(QuarmelC_[A-Za-z]*\)$/\1/p')
[ -n "$exports" ] || fail "no export of quarmelc.dll read"
for export in $exports; do
  grep -qF "| \`$export\` | \`" "$kit/README.md" || fail "the README's function table lacks $export"
done
grep -qF "| \`bin/quarmel.dll\` | $(stat -c %s "$kit/bin/quarmel.dll") |" "$kit/README.md" ||
  fail "the README does not give quarmel.dll's size"
sums=$(cd "$kit" && sha256sum -c SHA256SUMS 2>&1) || fail "SHA256SUMS does not verify: $sums"
[ "$(sed 's/^[0-9a-f]*  //' "$kit/SHA256SUMS")" = "$(grep -vxF SHA256SUMS <<<"$listed")" ] ||
  fail "SHA256SUMS does not name every other file of the kit once"
[ "$(grep -m1 '^## ' "$kit/CHANGELOG.md")" = "## $version" ] || fail "the changelog's newest entry is not $version"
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

# The example host, as the kit's README builds it: every DLL it runs with
# copied beside it by the package's targets; the sample passes and gives its
# release and a base; an empty folder fails with its word.
source="$(cd "$(dirname "$0")/../.." && pwd)"
cmake -S "$kit/example" -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$kit" \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchain-mingw-i686.cmake" >"$work/example.log" 2>&1 &&
  cmake --build "$work/example" >>"$work/example.log" 2>&1 ||
  { cat "$work/example.log" >&2; echo "the example host does not build from the kit" >&2; exit 1; }
for dll in quarmel.dll quarmelc.dll qntrace.dll; do
  cmp -s "$work/example/$dll" "$kit/bin/$dll" || fail "the example's build did not copy $dll beside host.exe"
done
# Each imported target's run-time DLLs, as $<TARGET_RUNTIME_DLLS> lists them.
mkdir -p "$work/runtime-dlls"
cat >"$work/runtime-dlls/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.21)
project(RuntimeDlls LANGUAGES C CXX)
find_package(Quarmel 1 REQUIRED COMPONENTS quarmel quarmelc)
file(WRITE "${CMAKE_BINARY_DIR}/host.c" "int main(void) { return 0; }\n")
foreach(target quarmel quarmelc)
  add_executable(${target}_host "${CMAKE_BINARY_DIR}/host.c")
  target_link_libraries(${target}_host PRIVATE Quarmel::${target})
  file(GENERATE OUTPUT "${target}.txt" CONTENT "$<TARGET_RUNTIME_DLLS:${target}_host>")
endforeach()
CMAKE
cmake -S "$work/runtime-dlls" -B "$work/runtime-dlls/build" -G Ninja -DCMAKE_PREFIX_PATH="$kit" \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchain-mingw-i686.cmake" >"$work/runtime-dlls.log" 2>&1 ||
  { cat "$work/runtime-dlls.log" >&2; fail "the package's targets do not configure"; }
for want in "quarmel:qntrace.dll quarmel.dll" "quarmelc:qntrace.dll quarmel.dll quarmelc.dll"; do
  got=$(tr ';' '\n' <"$work/runtime-dlls/build/${want%%:*}.txt" | xargs -n1 basename | LC_ALL=C sort | xargs)
  [ "$got" = "${want#*:}" ] || fail "Quarmel::${want%%:*} runs with $got, not ${want#*:}"
done

# The same host from pkg-config's flags alone.
"${cxx%g++*}gcc${cxx##*g++}" "$kit/example/host.c" -o "$work/example/pc-host.exe" \
  $(PKG_CONFIG_PATH="$kit/lib/pkgconfig" pkg-config --define-prefix --cflags --libs quarmelc) ||
  fail "the example host does not build from pkg-config's flags"
mkdir -p "$work/empty"
while IFS='|' read -r folder want_status want; do
  set +e
  out=$(QUARMEL_WINE_ROOT="$build" "$wine_run" "$work/example/host.exe" "$(winpath "$folder")" main.dat | tr -d '\r')
  code=$?
  set -e
  want=$(printf '%b' "$want")
  [ "$code" = "$want_status" ] && [ "$out" = "$want" ] ||
    fail "the example host on $folder exited $code with:
$out
expected $want_status with:
$want"
done <<CASES
$kit/sample|0|check: 0\nfailure: none\nrelease: serial 0:1, expires 0:0 (FILETIME halves; 0:0 none)\nmain.dat: $(winpath "$kit/sample/main.dat" | sed 's/\\/\\\\/g')
$work/empty|1|check: -3\nfailure: index-missing\t$(winpath "$work/empty" | sed 's/\\/\\\\/g')\\\\zeq.dnx\nrelease: none (the check did not pass)
CASES
[ $status = 0 ] || exit $status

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
XDG_CACHE_HOME="$build/wine-cache" "$wine_run" "$outside/$top/bin/quarmel-check.exe" \
  "$(winpath "$outside/$top/sample")" main.dat names.dat >"$work/sample.out"
sample_code=$?
set -e
[ "$code" = 3 ] || { cat "$work/kit.out" >&2; echo "the kit's check program exited $code, expected 3" >&2; exit 1; }
[ "$sample_code" = 0 ] || { cat "$work/sample.out" >&2; echo "the kit's check program failed its sample" >&2; exit 1; }
[ "$(snapshot)" = "$before" ] || { echo "running the kit's program changed the kit:" >&2;
  diff <(echo "$before") <(snapshot) >&2; exit 1; }
echo "$(basename "$zip"): $(wc -l <<<"$listed") files, binaries stripped with debug links, sums verify;" \
  "the trace template and the example host build and run; the sample passes"
